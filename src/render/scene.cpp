/*
 * render_scene drives each frame: it sets the flaggers from the race tick, stores the camera for
 * the other render modules, then draws back to front while switching depth, fog and alpha state
 * between the steps. The flagger functions change entries of the track's billboard list, which a
 * later step of the same frame draws. Bikes go through two passes linked by a per-slot fades array
 * that the first pass fills and the second reads. The order of calls matters because the matrix,
 * light and test state set for one step carries into the next. The loading screen stands apart and
 * sets up its own modelview and GL state.
 */
#include "render/scene.h"

#include <GL/gl.h>

#include <cmath>

#include "platform/log.h"
#include "race/laps.h"
#include "race/race.h"
#include "race/race_hooks.h"
#include "render/billboards.h"
#include "render/bike_draw.h"
#include "render/camera_state.h"
#include "render/font.h"
#include "render/gl_caps.h"
#include "render/ground_textures.h"
#include "render/render_state.h"
#include "render/shaders.h"
#include "render/statues.h"
#include "render/terrain_lod.h"
#include "render/texture.h"
#include "render/view.h"
#include "sim/bike.h"
#include "sim/bike_settings.h"
#include "sim/ground.h"
#include "sim/terrain.h"
#include "sim/track.h"
#include "sim/track_objects.h"

namespace {

constexpr float SKY_SCALE = 2886.0f;  // corners 2886 sqrt 3 feet away: inside the far plane
// Sky texture coordinates stop 1/128 short of each edge, so filtering along a seam between two
// faces samples inside the picture rather than at its border.
constexpr float SKY_EDGE_A = 1.0f / 128.0f, SKY_EDGE_B = 127.0f / 128.0f;
// Race ticks per second: tick 320 is 2.5 seconds.
constexpr float TICKS = 128.0f;
constexpr float MESSAGE_LINE = 0.04f;     // of the window's height
constexpr float BUILD_LINE_PARTS = 16.0f;  // of the view's half height
const char* const BUILD_STRING = "2010-06-20 snapshot";

// Corners of the five faces in the order of their texture coordinates
// (a, a), (a, b), (b, b), (b, a).
const float SKY_FACES[5][4][3] = {
    {{-1, 1, -1}, {-1, -1, -1}, {1, -1, -1}, {1, 1, -1}},  // north
    {{1, 1, -1}, {1, -1, -1}, {1, -1, 1}, {1, 1, 1}},      // east
    {{1, 1, 1}, {1, -1, 1}, {-1, -1, 1}, {-1, 1, 1}},      // south
    {{-1, 1, 1}, {-1, -1, 1}, {-1, -1, -1}, {-1, 1, -1}},  // west
    {{-1, 1, 1}, {-1, 1, -1}, {1, 1, -1}, {1, 1, 1}},      // up
};

// A flagger's picture changes: the old one's animation stops, the new one's
// starts at this tick.
void show_picture(int billboard, unsigned texture, int tick) {
    // A flagger without a billboard has a negative index and is skipped here, so callers need not
    // check the upper bound themselves.
    if (billboard < 0 || billboard >= g_track.objects.billboards.count) return;
    Billboard& b = g_track.objects.billboards[billboard];
    // This runs every frame; without the early return an unchanged picture would restart its
    // animation each time and stay near its first frame.
    if (b.texture == texture) return;
    tex_anim_stop(b.texture);
    tex_anim_start(texture, tick);
    b.texture = texture;
}

void update_start_flagger(float t, float s, int tick) {
    const StartFlagger& f = g_track.start_flagger;
    if (f.billboard < 0 || f.billboard >= g_track.objects.billboards.count) return;
    const float D = f.move_duration;
    // The walk begins one second after s and lasts D seconds: with s = 10 and D = 2, t = 12 gives
    // u = 0.5. A duration of zero has no slope to divide by, so the flagger jumps to the end place
    // at s + 1.
    float u = D > 0.0f ? (t - (s + 1.0f)) / D : (t >= s + 1.0f ? 1.0f : 0.0f);
    u = u < 0.0f ? 0.0f : u > 1.0f ? 1.0f : u;
    Billboard& b = g_track.objects.billboards[f.billboard];
    b.x = f.start[0] + u * (f.end[0] - f.start[0]);
    b.z = f.start[2] + u * (f.end[2] - f.start[2]);
    // The y values of start and end are offsets above the ground, so x and z must already be
    // updated for the terrain height to be taken under the new place.
    b.y = (g_terrain ? terrain_height_at(g_terrain, b.x, b.z) : 0.0f) + f.start[1] + u * (f.end[1] - f.start[1]);
    show_picture(f.billboard, f.textures[render_start_flagger_picture(t, s, D)], tick);
}

void update_lap_flagger(int tick) {
    const LapFlagger& f = g_track.lap_flagger;
    if (f.billboard < 0) return;
    const RaceSession& r = race_session;
    // The first entry of the running order decides the picture; with nobody running the count of
    // gates is 0, as before the first gate.
    const Bike* leader = r.running_count > 0 ? race_slot_bike(r.running_order[0].slot) : nullptr;
    const int gates = leader ? lap_get_gates_passed(leader) : 0;
    const int picture =
        render_lap_flagger_picture(gates, g_track.first_lap_length, g_track.normal_lap_length, r.final_lap, r.half_lap);
    show_picture(f.billboard, f.textures[picture], tick);
}

// A rider who had a mishap warns the flaggers of the gate ahead of them.
void update_course_flaggers(int tick) {
    // Warnings are rebuilt from nothing on every update, so one lasts only as long as
    // bike_had_mishap still reports the rider.
    for (int i = 0; i < g_track.gate_count; i++) g_track.gates[i].warning = 0;
    const RaceSession& r = race_session;
    for (int i = 0; i < r.running_count; i++) {
        const Bike* bike = race_slot_bike(r.running_order[i].slot);
        if (!bike || !bike_had_mishap(bike)) continue;
        if (const TimingGate* gate = lap_entry_gate(lap_get_gates_passed(bike)))
            const_cast<TimingGate*>(gate)->warning = 1;
    }
    for (const Flagger& f : g_track.flaggers) {
        bool warned = false;
        // Gate entries outside the track's range, negative ones included, count as no gate.
        for (int g : f.gates) warned |= g >= 0 && g < g_track.gate_count && g_track.gates[g].warning;
        show_picture(f.billboard, f.textures[warned ? 1 : 0], tick);
    }
}

// The sun as light 0, switched on here: the bikes drawn next light with it,
// and the statue pass after them must not be the first to turn it on (the
// first frame of a run would show its bikes in ambient light only).
void set_light() {
    const TrackLighting& l = g_track.lighting;
    // The fourth component 0 makes the light directional. GL transforms the position by the
    // modelview current at the call, so the camera rotation must already be loaded; the eye
    // translation has no effect on a direction.
    const GLfloat position[4] = {l.sun_vector[0], l.sun_vector[1], l.sun_vector[2], 0.0f};
    const GLfloat ambient[4] = {l.ambient[0], l.ambient[1], l.ambient[2], 1.0f};
    const GLfloat sun[4] = {l.sun_colour[0], l.sun_colour[1], l.sun_colour[2], 1.0f};
    const GLfloat global[4] = {l.global_ambient[0], l.global_ambient[1], l.global_ambient[2], 1.0f};
    glLightfv(GL_LIGHT0, GL_POSITION, position);
    glLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, sun);
    glLightfv(GL_LIGHT0, GL_SPECULAR, sun);
    glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, GL_TRUE);
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, global);
    glEnable(GL_LIGHT0);
}

// "--super-debug": every learned line, fading with distance.
void draw_learned_lines(const float eye[3]) {
    if (!g_track.line_store) return;
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // The lines are still tested against the scene's depth but write none, so overlapping
    // translucent lines do not cut each other out.
    glDepthMask(GL_FALSE);
    const int slots = (g_track.first_splits + g_track.normal_splits) * LINE_SLOTS_PER_SEGMENT;
    for (int i = 0; i < slots; i++) {
        const LineSlot& line = g_track.line_store[i];
        glBegin(GL_LINE_STRIP);
        for (int k = 0; k < line.point_count; k++) {
            const TrailPoint& p = line.points[k];
            const float dx = p.x - eye[0], dy = p.y - eye[1], dz = p.z - eye[2];
            // Opacity falls with the squared distance: 0.9 at 10 feet, 0.6 at 20, and the floor of
            // 1/16 from about 31 feet on, so distant lines stay faintly visible.
            float a = 1.0f - 0.001f * (dx * dx + dy * dy + dz * dz);
            a = a < 0.0625f ? 0.0625f : a > 1.0f ? 1.0f : a;
            glColor4f(1.0f, 1.0f, 1.0f, a);
            glVertex3f(p.x, p.y, p.z);
        }
        glEnd();
    }
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
}

void load_rotation_transposed(const float R[9]) {
    // R is stored row by row and GL reads columns, so copying it straight across loads the
    // transpose. For a rotation that is the inverse, turning camera-to-world into world-to-eye.
    const GLfloat m[16] = {R[0], R[1], R[2], 0, R[3], R[4], R[5], 0, R[6], R[7], R[8], 0, 0, 0, 0, 1};
    glLoadMatrixf(m);
}

}  // namespace

int render_start_flagger_picture(float t, float s, float D) {
    // With s = 10 and D = 2 the pictures change at 10.1, 10.4, 11 and 13 seconds. Picture 3 spans
    // exactly the walk in update_start_flagger, so the two must keep the same one-second delay;
    // with D = 0 it is never chosen.
    if (t < s + 0.1f) return 0;
    if (t < s + 0.4f) return 1;
    if (t < s + 1.0f) return 2;
    if (t < s + 1.0f + D) return 3;
    return 4;
}

int render_lap_flagger_picture(int gates_passed, int first, int per_lap, int laps, int half_lap) {
    int g = 0;
    // The added 1 turns the picture one gate before a lap is complete. With first = 5 and per_lap
    // = 10, g becomes 1 at 4 gates passed, 2 at 14 and 3 at 24. A per_lap of 0 leaves g at 0
    // instead of dividing by it.
    if (gates_passed + 1 >= first && per_lap > 0) g = (gates_passed - first + 1) / per_lap + 1;
    // The order settles ties: the finish wins over the last lap, and the last lap over the
    // half-way picture. In a race of one lap, g = 0 already gives picture 2.
    if (g >= laps) return 3;
    if (g == laps - 1) return 2;
    if (g == half_lap) return 1;
    return 0;
}

void render_update_flaggers(int tick) {
    if (!lap_track_has_gates()) return;
    const float t = float(tick) / TICKS;
    // The start time is cut down to a whole second: 1000 ticks are 7.8 seconds and give s = 7.
    const float s = std::floor(float(race_session.start_phase_ticks) / TICKS);
    update_start_flagger(t, s, tick);
    update_lap_flagger(tick);
    update_course_flaggers(tick);
}

void render_sky(const unsigned textures[5]) {
    glDisable(GL_BLEND);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_DECAL);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glPushMatrix();
    glScalef(SKY_SCALE, SKY_SCALE, SKY_SCALE);
    const float a = SKY_EDGE_A, b = SKY_EDGE_B;
    const float uv[4][2] = {{a, a}, {a, b}, {b, b}, {b, a}};
    for (int f = 0; f < 5; f++) {
        tex_bind(textures[f]);
        glBegin(GL_QUADS);
        for (int k = 0; k < 4; k++) glTexCoord2fv(uv[k]), glVertex3fv(SKY_FACES[f][k]);
        glEnd();
    }
    glPopMatrix();
}

float render_ghost_fade(float distance, float fade_distance) {
    const float G = fade_distance;
    // Written as a negation so that a NaN distance also means no fading.
    if (!(G > 0.0f)) return 1.0f;
    // With a fade distance of 10, a ghost is at 0 up to 5 feet, 0.5 at 7.5 feet and 1 from 10 feet
    // on.
    const float fade = (distance - G / 2) / (G - G / 2);
    return fade < 0.0f ? 0.0f : fade > 1.0f ? 1.0f : fade;
}

namespace {

int bike_draw_kind(int slot, int first_person_slot) {
    if (slot != first_person_slot) return BIKE_DRAW_NORMAL;
    return render_options.hide_first_person_rider ? BIKE_DRAW_FP_HIDDEN : BIKE_DRAW_FP_BODY;
}

// How far a bike is faded: 1 drawn with the others, below 1 drawn after the
// billboards at that alpha, 0 not drawn. Ghosts fade as they near the local
// rider; online, a remote rider silent for a second is left out.
float bike_fade(int slot, const Bike* local) {
    const RaceSession& r = race_session;
    // Only replayed slots can fade. Online they are either fully drawn or left out, with no fading
    // by distance.
    if (r.kinds[slot] != RIDER_REPLAYED) return 1.0f;
    if (race_online()) {
        if (slot == race_own_slot()) return 1.0f;
        return race_heard_within_a_second(slot) ? 1.0f : 0.0f;
    }
    if (!local) return 1.0f;
    const dReal* a = dBodyGetPosition(local->bodies[BIKE_BODY_FRAME]);
    const dReal* b = dBodyGetPosition(r.bikes[slot]->bodies[BIKE_BODY_FRAME]);
    const float dx = float(a[0] - b[0]), dy = float(a[1] - b[1]), dz = float(a[2] - b[2]);
    return render_ghost_fade(std::sqrt(dx * dx + dy * dy + dz * dz), render_options.ghost_fade_distance);
}

// The bikes of every slot: faded ones go after the billboards (fades[slot]
// below 1).
void render_bikes(const float eye[3], int first_person_slot, float fades[RACE_MAX_RIDERS]) {
    const RaceSession& r = race_session;
    const Bike* local = nullptr;
    for (int i = 0; i < RACE_MAX_RIDERS && !local; i++)
        if (r.bikes[i] && r.kinds[i] == RIDER_LOCAL) local = r.bikes[i];
    for (int i = 0; i < RACE_MAX_RIDERS; i++) {
        // Every slot gets a value, empty ones too, because the caller's array starts uninitialised
        // and render_faded_bikes reads it later in the frame.
        fades[i] = 1.0f;
        if (!r.bikes[i]) continue;
        fades[i] = bike_fade(i, local);
        if (fades[i] >= 1.0f) draw_bike_and_rider(r.bikes[i], bike_draw_kind(i, first_person_slot), eye);
    }
}

// A bike faded out entirely is left out: its reflection pass adds light
// whatever the alpha, and would leave a helmet, a tank and a fork afloat.
void render_faded_bikes(const float eye[3], int first_person_slot, const float fades[RACE_MAX_RIDERS]) {
    for (int i = 0; i < RACE_MAX_RIDERS; i++) {
        if (!race_session.bikes[i] || fades[i] >= 1.0f || !(fades[i] > 0.0f)) continue;
        render_model_alpha = fades[i];
        draw_bike_and_rider(race_session.bikes[i], bike_draw_kind(i, first_person_slot), eye);
        // Back to 1 after each bike, since the value applies to every model drawn afterwards,
        // including the next frame's solid bikes.
        render_model_alpha = 1.0f;
    }
}

}  // namespace

void render_scene(const float eye[3], const float R[9], int first_person_slot) {
    RenderStats& st = render_stats;
    st.model_polygons = st.model_vertices = st.billboards = st.texture_changes = st.shader_changes = 0;
    const int tick = race_session.tick;
    // Flaggers come before the animation update, so an animation started by a picture change at
    // this tick is already running when the update sees it.
    render_update_flaggers(tick);
    tex_anim_update(tick);
    for (int k = 0; k < 3; k++) camera_state.eye[k] = eye[k];
    for (int k = 0; k < 9; k++) camera_state.rotation[k] = R[k];
    Terrain* ground = race_session.track_loaded ? g_terrain : nullptr;
    if (ground) {
        // The eye has to be stored before groundtex_update, which scrolls its texture windows to
        // the cell of the terrain's own eye.
        for (int k = 0; k < 3; k++) ground->camera_eye[k] = eye[k];
        // The camera looks along its negative z axis, the negated third column of R; an identity
        // rotation gives (0, 0, -1).
        ground->view_dir[0] = -R[2], ground->view_dir[1] = -R[5], ground->view_dir[2] = -R[8];
        groundtex_update(ground);
    }
    view_set_projection(view_window_w, view_window_h);
    // Only the rotation is loaded at first, which keeps the sky centred on the eye. The
    // translation follows once the sky is drawn.
    load_rotation_transposed(R);
    if (gl_caps.has_fragment_shader) shader_set_envmat(R);
    glEnable(GL_DEPTH_TEST);
    // GL writes no depth while the depth test is disabled, so it is enabled with a comparison that
    // lets everything pass.
    glDepthFunc(GL_ALWAYS);
    // Where nothing is drawn (below the sky, which has no bottom, when no
    // terrain covers it) the frame starts from the clear colour, and the
    // depth of the last frame never hides anything.
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (!render_options.flat_shading) render_sky(g_track.lighting.sky);
    const bool fog = g_track.lighting.fog_density > 0.0f;
    // Enabled after the sky, which therefore stays unfogged, and disabled again before the lens
    // flares.
    if (fog) glEnable(GL_FOG);
    glTranslatef(-eye[0], -eye[1], -eye[2]);
    if (ground) terrain_draw(ground);
    set_light();
    // From here on depth decides what is visible, so the bikes can be hidden by what was drawn
    // before them.
    glDepthFunc(GL_LEQUAL);
    glEnable(GL_ALPHA_TEST);
    glAlphaFunc(GL_GEQUAL, ALPHA_TEST_REF);
    float fades[RACE_MAX_RIDERS];
    render_bikes(eye, first_person_slot, fades);
    render_statues(eye);
    // The faded bikes need this test off: one drawn at alpha 0.5 would fail the 0.75 threshold and
    // vanish.
    glDisable(GL_ALPHA_TEST);
    render_billboards(eye, R);
    render_faded_bikes(eye, first_person_slot, fades);
    // Fixed-function drawing follows, both the debug lines and the flares, so no shader program
    // may stay bound.
    if (gl_caps.has_fragment_shader) shader_use(SHADER_FIXED);
    if (render_options.debug_level == 2) draw_learned_lines(eye);
    if (fog) glDisable(GL_FOG);
    glLoadIdentity();
    // The flares are laid over the finished picture with no comparison against its depth.
    glDepthFunc(GL_ALWAYS);
    render_lens_flares(eye, R);
}

void render_fog_set(const float colour[4], float density) {
    // The share of an object's own colour left is e to the power of minus density times distance:
    // a density of 0.001 leaves about 37 percent at 1000 feet. This sets parameters only;
    // render_scene switches fog on when the density is above 0.
    glFogi(GL_FOG_MODE, GL_EXP);
    glFogfv(GL_FOG_COLOR, colour);
    glFogf(GL_FOG_DENSITY, density);
}

unsigned render_title_texture = 0;

void render_loading_screen(const char* message) {
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_BLEND);
    // With lighting on, GL would ignore the plain colours set below.
    glDisable(GL_LIGHTING);
    // The title picture is a square of half the view's height, whatever the window's shape.
    const float w = view_half_w, h = view_half_h, s = view_half_h / 2;
    glTranslatef(0.0f, 0.0f, -1.0f);  // the overlay plane
    glDisable(GL_TEXTURE_2D);
    glColor4f(0.0f, 0.0f, 0.0f, 1.0f);
    glRectf(-w, -h, w, h);
    glEnable(GL_TEXTURE_2D);
    tex_bind(render_title_texture);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_DECAL);
    glColor4f(1.0f, 1.0f, 1.0f, 1.0f);
    glBegin(GL_QUADS);
    // The v coordinate is 1 at the bottom and 0 at the top, as the picture's first row is its top.
    glTexCoord2f(0, 1), glVertex2f(-s, -s);
    glTexCoord2f(1, 1), glVertex2f(s, -s);
    glTexCoord2f(1, 0), glVertex2f(s, s);
    glTexCoord2f(0, 0), glVertex2f(-s, s);
    glEnd();
    if (message && *message) {
        kobl_log("%s\n", message);
        const float line = 2 * h * MESSAGE_LINE;
        // The matrix is saved so that the build line below is placed from the centre of the
        // overlay plane, not from the message's scaled corner.
        glPushMatrix();
        glTranslatef(-w, h - line, 0.0f);
        glScalef(line, line, line);
        text_draw_white(message);
        glPopMatrix();
    }
    const float line = h / BUILD_LINE_PARTS;
    // The text width is in units of the line height, so it is multiplied by line before being
    // subtracted to end the text at the right edge.
    glTranslatef(w - text_width(BUILD_STRING) * line, -h, 0.0f);
    glScalef(line, line, line);
    text_draw_shadowed_color(0.75f, 0.75f, 0.75f, 1.0f, BUILD_STRING);
}
