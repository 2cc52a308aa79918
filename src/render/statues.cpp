/*
 * Draws models in two passes over the same list, then lens flares. Both passes hand a statue to
 * render_statue, which tests its range and sets its transform; they track the bound maps in locals
 * that start at zero, so a pass must leave units 1 and 2 empty for the next. The flares are first
 * all measured against the finished picture, with the results in flare_views, and drawn
 * afterwards.
 */
#include "render/statues.h"

#include <GL/gl.h>

#include <cmath>
#include <vector>

#include "render/gl_caps.h"
#include "render/model.h"
#include "render/render_state.h"
#include "render/shaders.h"
#include "render/texture.h"
#include "render/view.h"
#include "sim/track.h"
#include "sim/track_objects.h"

namespace {

constexpr float LOW_DETAIL = 10.0f;        // at or below: far statues are left out
constexpr float BRIGHT_SKY_BYTE = 223;     // a flare shows only against brighter pixels
constexpr float SUN_DEPTH = 0.4f;          // nothing nearer may cover the sun
constexpr float EDGE_FADE_PARTS = 32.0f;
// DEPTH_SCALE is 1 / (5000 - 0.25), so a distance less NEAR_PLANE, times this, runs from 0 at the
// near plane to 1 at 5000.
constexpr float NEAR_PLANE = 0.25f, DEPTH_SCALE = 0.00020001f;

float clamp01(float v) { return v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v; }

// The statues' maps on units 1 and 2, each set only when it differs from
// the last one set, and the program they need.
struct MapUnits {
    unsigned normal = 0, specular = 0;
    bool used_normal = false, used_specular = false;

    void set(const Statue& s) {
        if (s.normal_map != normal) gl_bind_texture_unit(GL_TEXTURE1_ARB, normal = s.normal_map), used_normal = true;
        if (s.specular_map != specular) gl_bind_texture_unit(GL_TEXTURE2_ARB, specular = s.specular_map), used_specular = true;
        shader_use(specular ? SHADER_NORM_SPEC_LIT : normal ? SHADER_NORM_LIT : SHADER_LIT);
    }
    void empty() {
        if (used_specular) gl_bind_texture_unit(GL_TEXTURE2_ARB, 0);
        if (used_normal) gl_bind_texture_unit(GL_TEXTURE1_ARB, 0);
    }
};

void lit_pass(const float eye[3]) {
    // Fixed-function lighting takes a vertex's alpha from the diffuse material, which is how
    // render_model_alpha reaches the blend below.
    const GLfloat white[4] = {1.0f, 1.0f, 1.0f, render_model_alpha};
    glMaterialfv(GL_FRONT, GL_AMBIENT, white);
    glMaterialfv(GL_FRONT, GL_DIFFUSE, white);
    const bool shaders = gl_caps.has_fragment_shader;
    if (shaders) shader_use(SHADER_LIT);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    MapUnits maps;
    for (const Statue& s : g_track.objects.statues) {
        if (!s.model) continue;
        tex_bind(s.texture);
        if (shaders) maps.set(s);
        render_statue(&s, eye, 0);
    }
    maps.empty();
}

void reflection_pass(const float eye[3]) {
    const bool shaders = gl_caps.has_fragment_shader;
    if (shaders) shader_use(SHADER_ENV);
    glDisable(GL_LIGHTING);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    tex_bind(g_track.lighting.sky_env);
    unsigned normal = 0;
    bool used = false;
    for (const Statue& s : g_track.objects.statues) {
        if (!s.model || !model_has_reflective(s.model)) continue;
        if (shaders && s.normal_map != normal) {
            gl_bind_texture_unit(GL_TEXTURE1_ARB, normal = s.normal_map);
            shader_use(normal ? SHADER_NORM_ENV : SHADER_ENV);
            used = true;
        }
        render_statue(&s, eye, 1);
    }
    if (used) gl_bind_texture_unit(GL_TEXTURE1_ARB, 0);
    glDisable(GL_BLEND);
    if (shaders) shader_use(SHADER_FIXED);
}

// Where a flare lies on the screen, and how much of it shows.
struct FlareView {
    float screen[2];
    float visibility;
};
std::vector<FlareView> flare_views;

// Turns the flare's point into eye space, projects it on the plane z = -1 and returns 0 unless the
// pixel there is bright and deep enough. Kind 1 holds a direction, so the eye is not subtracted
// and moving does not shift it. The products run down the columns of R, its transpose, because R
// maps eye space to the world.
float flare_visibility(const LensFlare& f, const float eye[3], const float R[9], FlareView* view) {
    float v[3];
    for (int k = 0; k < 3; k++) v[k] = f.kind == 1 ? f.point[k] : f.point[k] - eye[k];
    const float x = R[0] * v[0] + R[3] * v[1] + R[6] * v[2];
    const float y = R[1] * v[0] + R[4] * v[1] + R[7] * v[2];
    const float z = R[2] * v[0] + R[5] * v[1] + R[8] * v[2];
    const float w = view_half_w, h = view_half_h;
    if (!(z < 0.0f && -w * z >= x && x >= w * z && -h * z >= y && y >= h * z)) return 0.0f;
    const float sx = x / -z, sy = y / -z;
    view->screen[0] = sx, view->screen[1] = sy;
    const int width = int(view_window_w), height = int(view_window_h);
    // The range -w..w becomes 0..width: the centre of an 800 pixel window gives 400, and the right
    // edge gives 800, which the test below rejects.
    const int px = int(clamp01((sx + w) / (2 * w)) * float(width));
    const int py = int(clamp01((sy + h) / (2 * h)) * float(height));
    if (px < 0 || px >= width || py < 0 || py >= height) return 0.0f;
    unsigned char rgb[3] = {0, 0, 0};
    glReadPixels(px, py, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, rgb);
    if (!(rgb[0] > BRIGHT_SKY_BYTE && rgb[1] > BRIGHT_SKY_BYTE && rgb[2] > BRIGHT_SKY_BYTE)) return 0.0f;
    float depth = 0.0f;
    glReadPixels(px, py, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    const float D = render_depth_to_linear(depth);
    // A point flare needs a depth of at least its own distance on the same 0..1 scale, about 0.2
    // for 1000 units; for kind 1 the limit of 0.4 stands for about 2000 units.
    const float needed = f.kind == 1 ? SUN_DEPTH : clamp01((-z - NEAR_PLANE) * DEPTH_SCALE);
    return D >= needed ? render_flare_edge_fade(sx, sy, w, h) : 0.0f;
}

void draw_flare(const LensFlare& f, const FlareView& view) {
    const float* S = view.screen;
    for (int e = 0; e < f.element_count && e < LENS_FLARE_MAX_ELEMENTS; e++) {
        const LensFlareElement& el = f.elements[e];
        tex_bind(el.texture);
        const float v = view.visibility;
        glColor4f(v * el.colour[0], v * el.colour[1], v * el.colour[2], 1.0f);
        const float a = el.placement[0], b = el.placement[1], s = el.size;
        // b slides the square along the line from the view centre to the flare and a moves it at
        // right angles: S = (0.4, 0.2) with b = -0.5 and a = 0 lands at (-0.2, -0.1), across the
        // centre.
        const float cx = b * S[0] + a * S[1], cy = b * S[1] - a * S[0];
        glBegin(GL_QUADS);
        glTexCoord2f(0, 1), glVertex3f(cx - s, cy + s, -1.0f);
        glTexCoord2f(0, 0), glVertex3f(cx - s, cy - s, -1.0f);
        glTexCoord2f(1, 0), glVertex3f(cx + s, cy - s, -1.0f);
        glTexCoord2f(1, 1), glVertex3f(cx + s, cy + s, -1.0f);
        glEnd();
    }
}

}  // namespace

int render_statue_in_range(float distance_squared, float detail) {
    if (detail > LOW_DETAIL) return 1;
    // The reach grows with the square of the detail: 5 gives 500 units, 10 gives 2000. Comparing
    // squares avoids a square root.
    const float reach = 20.0f * detail * detail;
    return !(distance_squared > reach * reach);
}

void render_statue(const Statue* s, const float eye[3], int pass) {
    const float d[3] = {s->x - eye[0], s->y - eye[1], s->z - eye[2]};
    if (!render_statue_in_range(d[0] * d[0] + d[1] * d[1] + d[2] * d[2], render_options.model_detail)) return;
    const float* R = s->orientation;
    // OpenGL reads the matrix column by column while orientation is stored by rows, hence the
    // steps of 3.
    const GLfloat m[16] = {R[0], R[3], R[6], 0, R[1], R[4], R[7], 0, R[2], R[5], R[8], 0, 0, 0, 0, 1};
    const float position[3] = {s->x, s->y, s->z};
    glPushMatrix();
    glTranslatef(s->x, s->y, s->z);
    glMultMatrixf(m);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    if (pass == 0) model_draw_plain(s->model, eye, position, R);
    else model_draw_reflective_plain(s->model, eye, position, R);
    glPopMatrix();
}

void render_statues(const float eye[3]) {
    lit_pass(eye);
    reflection_pass(eye);
}

// Inverts the perspective depth: 0 gives 1250 / 5000 - 0.25 = 0, and 1 gives 5000 - 0.25, scaled
// to 1. Depth 0.5 is still just half a unit from the eye.
float render_depth_to_linear(float d) { return (1250.0f / (5000.0f - 4999.75f * d) - 0.25f) * DEPTH_SCALE; }

float render_flare_edge_fade(float x, float y, float w, float h) {
    // With half extents 1.28 and 0.96, L is 0.03 on both axes; x = 1.265 is 0.015 from the edge
    // and gives 0.5. The weaker axis wins, so a corner does not fade twice.
    const float L = (w < h ? w : h) / EDGE_FADE_PARTS;
    auto fade = [L](float s, float half) {
        if (s < L - half) return clamp01((s + half) / L);
        if (s > half - L) return clamp01((half - s) / L);
        return 1.0f;
    };
    const float fx = fade(x, w), fy = fade(y, h);
    return fx < fy ? fx : fy;
}

void render_lens_flares(const float eye[3], const float rotation[9]) {
    const GrowArray<LensFlare>& flares = g_track.lighting.flares;
    if (flares.count == 0 || !render_options.lens_flares) return;
    // Also clears what the last frame left. The measuring loop has to finish before the first
    // square is drawn, since an added square would brighten the pixels that later tests read back.
    flare_views.assign(size_t(flares.count), FlareView{{0.0f, 0.0f}, 0.0f});
    for (int i = 0; i < flares.count; i++)
        flare_views[size_t(i)].visibility = flare_visibility(flares[i], eye, rotation, &flare_views[size_t(i)]);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    for (int i = 0; i < flares.count; i++)
        if (flare_views[size_t(i)].visibility != 0.0f) draw_flare(flares[i], flare_views[size_t(i)]);
}
