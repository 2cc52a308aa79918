// The one place the ground's GL is issued: the mesh's fans, the compositing
// of ground textures, and the simulation's ground hooks.
#include <GL/gl.h>
#include <GL/glext.h>

#include <climits>
#include <cmath>
#include <cstring>

#include "files/message.h"
#include "platform/log.h"
#include "render/gl_caps.h"
#include "render/ground_textures.h"
#include "render/render_state.h"
#include "render/shaders.h"
#include "render/terrain_lod.h"
#include "render/texture.h"
#include "sim/ground_blocks.h"
#include "sim/terrain.h"

namespace {

// Program-wide: -1 until the renderer string was looked at.
int ati_x1270_workaround = -1;
// The "Framebuffer error" is said once until a composite succeeds again.
int fbo_error_said = 0;

// ---- Mesh ----

struct FanDraw {
    // Texture and level of the last fan, so that GL state is set only when one of them changes.
    // The level starts at -1 to make the first fan differ even if its texture is 0.
    unsigned bound_texture;
    int bound_level;
    int arrays;
    // In array mode GL's vertex pointers aim at these two arrays for the whole walk, so the struct
    // must not move and a fan's count must not exceed 10.
    float position[10][3];
    float uv[10][2];
};

void draw_fan(void* context, const TerrainFan& f) {
    auto* d = static_cast<FanDraw*>(context);
    if (f.texture != d->bound_texture || f.level != d->bound_level) {
        glDisable(GL_BLEND);
        glEnable(GL_TEXTURE_2D);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_DECAL);
        tex_bind(f.texture);
        d->bound_texture = f.texture, d->bound_level = f.level;
    }
    if (d->arrays) {
        memcpy(d->position, f.position, sizeof(float) * 3 * size_t(f.count));
        memcpy(d->uv, f.uv, sizeof(float) * 2 * size_t(f.count));
        glDrawArrays(GL_TRIANGLE_FAN, 0, f.count);
        return;
    }
    glBegin(GL_TRIANGLE_FAN);
    for (int i = 0; i < f.count; i++) {
        glTexCoord2fv(f.uv[i]);
        glVertex3fv(f.position[i]);
    }
    glEnd();
}

// ---- Compositing ----

struct QuadDraw {
    // No pass is set yet at -1. While open is true a glBegin is pending, and state calls or binds
    // are not allowed until glEnd.
    int pass = -1;
    unsigned texture = 0;
    bool open = false;
};

// Must run outside glBegin and glEnd. White is set because the decal pass multiplies the texture
// by the current colour.
void set_pass(int pass) {
    glColor4f(1, 1, 1, 1);
    if (pass == GROUND_PASS_TILES) {
        glDisable(GL_BLEND);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_DECAL);
    } else if (pass == GROUND_PASS_DECALS) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        // Modulate passes the texture's alpha on to the blend; the decal mode would keep the
        // colour's alpha of 1 and lose the cut-out shape.
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    } else {
        // The shading is stored at half intensity: twice texture x ground.
        glEnable(GL_BLEND);
        // Source times destination is added twice: a shading value of 0.5 leaves the ground as it
        // is, 0.25 halves it, and larger values brighten it up to the clamp at 1.
        glBlendFunc(GL_DST_COLOR, GL_SRC_COLOR);
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_DECAL);
    }
}

void draw_quad(void* context, const GroundQuad& q) {
    auto* d = static_cast<QuadDraw*>(context);
    if (q.pass != d->pass || q.texture != d->texture || !d->open) {
        if (d->open) glEnd();
        if (q.pass != d->pass) set_pass(q.pass);
        tex_bind(q.texture);
        d->pass = q.pass, d->texture = q.texture;
        glBegin(GL_QUADS);
        d->open = true;
    }
    for (int c = 0; c < 4; c++) {
        glTexCoord2fv(q.uv[c]);
        glVertex3f(q.xy[c][0], q.xy[c][1], -1.0f);
    }
}

// Depth as the rest of the frame expects it after a composite.
void depth_back_on() { glDepthMask(GL_TRUE); }

// Attaches level 0 only. On failure the window's framebuffer is bound again, so later drawing does
// not land in the incomplete one.
int bind_target_framebuffer(Terrain* t, unsigned texture) {
    gl_ext.BindFramebufferEXT(GL_FRAMEBUFFER_EXT, t->fbo);
    gl_ext.FramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D, texture, 0);
    const GLenum status = gl_ext.CheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT);
    if (status == GL_FRAMEBUFFER_COMPLETE_EXT) return 1;
    if (!fbo_error_said) msg_printf("Framebuffer error %x", unsigned(status));
    fbo_error_said = 1;
    gl_ext.BindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
    return 0;
}

// The viewport of the window, as found when the frame's ground step began.
GLint window_viewport[4];

// The side of the square pieces a ground texture is composited in: the whole
// texture into a framebuffer object; through the back buffer the largest
// power of two the window holds, so a window smaller than the texture still
// fills it piece by piece. 0 when there is no window to draw in.
int composite_piece(const Terrain* t) {
    // A 512 texture in a 640 x 480 window does not fit the height, so the piece becomes 256 and
    // the texture is built from 2 x 2 pieces.
    int piece = t->ground_texture_size;
    if (t->fbo) return piece;
    while (piece > 0 && (piece > window_viewport[2] || piece > window_viewport[3])) piece /= 2;
    return piece;
}

// One piece (column, row) of a square cut into pieces x pieces: the frustum
// narrowed to that part of the plane z = -1, where the whole square spans
// -1..1. The number of tiles plus decals drawn.
int compose_piece(Terrain* t, int tx, int tz, int count, int pieces, int column, int row) {
    // The near plane lies at 0.5, so its extents double at z = -1. With 2 pieces, column 1 runs
    // from 0 to 0.5 on the near plane and from 0 to 1 on the square: its right half.
    const double step = 1.0 / pieces;
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glFrustum(-0.5 + column * step, -0.5 + (column + 1) * step, -0.5 + row * step, -0.5 + (row + 1) * step, 0.5, 2);
    glMatrixMode(GL_MODELVIEW);
    glEnable(GL_TEXTURE_2D);
    QuadDraw d;
    // Each piece is handed the whole square's quads; the narrowed frustum clips away what lies
    // outside it. The workaround flag makes the composer split large decals.
    const int elements = groundtex_compose(t, tx, tz, count, ati_x1270_workaround == 1, GroundQuadSink{&d, draw_quad});
    // The batch must be closed before the blend state changes.
    if (d.open) glEnd();
    glDisable(GL_BLEND);
    return elements;
}

// Textures are numbered row by row. With a count of 4 and level 3, index 6 is column 2, row 1: the
// 8 x 8 tiles starting at tile (16, 8).
int render_coarse(Terrain* t, int index) {
    const int span = 1 << t->coarse_level;
    const int cx = index % t->coarse_count, cz = index / t->coarse_count;
    return groundtex_render(t, t->coarse_textures[index], cx * span, cz * span, span);
}

// A bit is cleared only after a successful composite, so a failed texture stays dirty and is tried
// again at the next update.
void render_dirty_coarse(Terrain* t) {
    for (int i = 0; i < t->coarse_count * t->coarse_count; i++)
        if (terrain_bit(t->coarse_dirty, i) && render_coarse(t, i)) terrain_clear_bit(t->coarse_dirty, i);
}

int render_slot(Terrain* t, int k, int j, int i) {
    int tx, tz, count;
    groundtex_slot_square(t, k, j, i, &tx, &tz, &count);
    return groundtex_render(t, t->near_textures[k][j][i], tx, tz, count);
}

// ---- Hooks ----

int side(int size, int level) { return size >> level > 0 ? size >> level : 1; }

// The windows' filters: mipmaps from the framebuffer object, from the
// automatic generation, or none.
void set_window_filters(int has_fbo) {
    if (has_fbo) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
        gl_ext.GenerateMipmapEXT(GL_TEXTURE_2D);
    } else if (gl_caps.has_generate_mipmap) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
        // With this set, GL rebuilds the lower levels whenever level 0 is written, as
        // glCopyTexSubImage2D does in groundtex_render.
        glTexParameteri(GL_TEXTURE_2D, GL_GENERATE_MIPMAP_SGIS, GL_TRUE);
    } else {
        // Nothing refreshes the lower levels in this case, so the filter must read level 0 alone.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    }
}

unsigned hook_texture_create(void*, const unsigned char* chain, int w, int h, int kind) {
    const unsigned texture = tex_create_flags(chain, w, h, 3);
    if (!texture || kind == GROUND_TEXTURE_BLOCK) return texture;
    tex_bind(texture);
    set_window_filters(kind == GROUND_TEXTURE_FBO);
    tex_bind(0);
    return texture;
}

void hook_texture_replace(void*, unsigned texture, const unsigned char* chain, int w, int h) {
    tex_bind(texture);
    for (int level = 0;; level++) {
        const int lw = side(w, level), lh = side(h, level);
        glTexSubImage2D(GL_TEXTURE_2D, level, 0, 0, lw, lh, GL_RGB, GL_UNSIGNED_BYTE, chain);
        chain += size_t(lw) * size_t(lh) * 3;
        if (lw == 1 || lh == 1) break;
    }
    tex_bind(0);
}

// A zero in the terrain's fbo is what sends groundtex_render through the back buffer.
unsigned hook_fbo_create(void*) {
    if (!gl_caps.has_framebuffer_object) return 0;
    GLuint fbo = 0;
    gl_ext.GenFramebuffersEXT(1, &fbo);
    return fbo;
}

}  // namespace

void terrain_draw(Terrain* t) {
    FanDraw d{0, -1, !render_options.no_vertex_arrays, {}, {}};
    shader_use(SHADER_FIXED);
    glColor4f(1, 1, 1, 1);
    if (d.arrays) {
        glVertexPointer(3, GL_FLOAT, 0, d.position);
        glTexCoordPointer(2, GL_FLOAT, 0, d.uv);
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    }
    terrain_lod_prepare(t);
    terrain_lod_walk(t, TerrainFanSink{&d, draw_fan});
    // The pointers aim into the local d, so the arrays must be off before this function returns.
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    render_stats.ground_polygons = t->ground_polygons;
    // Wraps to 1 rather than overflowing, so the step never yields 0 from a positive count.
    t->frame_counter = t->frame_counter == INT_MAX ? 1 : t->frame_counter + 1;
}

int groundtex_render(Terrain* t, unsigned texture, int tx, int tz, int count) {
    const int s = t->ground_texture_size, piece = composite_piece(t);
    if (piece < 1) return 0;
    glDepthMask(GL_FALSE);
    glDisable(GL_DEPTH_TEST);
    if (t->fbo && !bind_target_framebuffer(t, texture)) {
        depth_back_on();
        return 0;
    }
    glViewport(0, 0, piece, piece);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    const int pieces = s / piece;
    for (int row = 0; row < pieces; row++)
        for (int column = 0; column < pieces; column++) {
            const int elements = compose_piece(t, tx, tz, count, pieces, column, row);
            if (row == 0 && column == 0) t->ground_elements += elements;
            if (t->fbo) continue;
            tex_bind(texture);
            glCopyTexSubImage2D(GL_TEXTURE_2D, 0, column * piece, row * piece, 0, 0, piece, piece);
        }
    if (t->fbo) {
        gl_ext.BindFramebufferEXT(GL_FRAMEBUFFER_EXT, 0);
        tex_bind(texture);
        gl_ext.GenerateMipmapEXT(GL_TEXTURE_2D);
    }
    depth_back_on();
    fbo_error_said = 0;
    return 1;
}

void groundtex_update(Terrain* t) {
    // Looked up once for the whole run, so gl_caps must have been probed before the first update.
    if (ati_x1270_workaround < 0) {
        ati_x1270_workaround = strstr(gl_caps.renderer, "ATI Radeon X1270") ? 1 : 0;
        if (ati_x1270_workaround) kobl_log("Working around ATI Radeon X1270 bug\n");
    }
    shader_use(SHADER_FIXED);
    glGetIntegerv(GL_VIEWPORT, window_viewport);
    int old[GROUND_NEAR_LEVELS][2];
    // The origins depend on the camera cell, so the old ones are taken before it is overwritten;
    // groundtex_scroll needs both to find the shift.
    groundtex_origins(t, old);
    render_dirty_coarse(t);
    t->camera_cell[0] = terrain_camera_cell(t->camera_eye[0], t->spacing);
    t->camera_cell[1] = terrain_camera_cell(t->camera_eye[2], t->spacing);
    // Reset after the coarse textures, so the statistic covers just the near slot drawn below.
    t->ground_elements = 0;
    groundtex_scroll(t, old);
    int k, j, i;
    // At most one near slot is composited per call, which spreads the cost over the frames.
    const int pick = groundtex_pick_slot(t, &k, &j, &i);
    // A slot whose composite failed stays as it was and is tried again.
    if (pick && render_slot(t, k, j, i)) {
        t->near_ready[k][j][i] = 1;
        t->near_dirty[k][j][i] = 0;
    }
    render_stats.ground_texture_elements = t->ground_elements;
    glViewport(window_viewport[0], window_viewport[1], window_viewport[2], window_viewport[3]);
}

void ground_fill_hooks() {
    GroundHooks& h = ground_hooks;
    h.context = nullptr;
    h.lod_error_step = [](void*, Terrain* t, int budget) { return terrain_lod_error_step(t, budget); };
    h.texture_create = hook_texture_create;
    h.texture_replace = hook_texture_replace;
    h.texture_delete = [](void*, unsigned texture, int w, int h) {
        tex_delete(texture, int(tex_chain_bytes(w, h, 3)));
    };
    h.fbo_create = hook_fbo_create;
    h.fbo_delete = [](void*, unsigned fbo) {
        GLuint name = fbo;
        gl_ext.DeleteFramebuffersEXT(1, &name);
    };
    h.decal_grid_rebuild = [](void*, Terrain* t) { decal_grid_rebuild(t); };
}
