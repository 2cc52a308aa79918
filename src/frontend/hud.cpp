/*
 * Draws the race HUD with fixed-function OpenGL and formats the numbers it shows. hud_draw_player
 * paints the instruments and the map, hud_draw_overlay the text column with results, status lines
 * and messages; both work between begin_hud and end_hud. Each part sets its origin with overlay_at
 * or carries on from where the last one left the modelview, so the order of calls is also the
 * layout. The data is read from shared state such as race_session, while the longest frame
 * interval and the render maxima are also written here. The functions at the end work out gaps,
 * best laps and time texts for the drawing code.
 */
#include "frontend/hud.h"

#include <GL/gl.h>
#include <ode/ode.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "files/message.h"
#include "frontend/app.h"
#include "frontend/console.h"
#include "frontend/settings.h"
#include "net/session.h"
#include "race/laps.h"
#include "race/race.h"
#include "race/series.h"
#include "render/font.h"
#include "render/render_state.h"
#include "render/texture.h"
#include "render/view.h"
#include "sim/bike.h"
#include "sim/bike_settings.h"
#include "sim/drivetrain.h"
#include "sim/ground.h"
#include "sim/terrain.h"
#include "sim/track.h"

namespace {

constexpr float TICK_SECONDS = 1.0f / TICKS_PER_SECOND;
// Units of the instruments, in view half heights.
// The screen centre's unit (lean indicator, series event name) is one unit of
// the overlay plane at the default field of view.
constexpr float TACH_UNIT = 0.2334025f, PITBOARD_UNIT = 0.6227179f, CENTRE_UNIT = 0.9336100f, MAP_UNIT = 0.4668050f;
constexpr float PITBOARD_TEXT_SCALE = 0.0703125f;
// The line is 20 text units wide at scale 0.1, so it spans 2 centre units.
constexpr float SERIES_NAME_SCALE = 0.1f, SERIES_NAME_LINE = 20.0f, SERIES_NAME_SECONDS = 3.0f;
constexpr int OVERLAY_LINES = 35;  // text lines per window height
// 36 degrees of lean against the ground; beyond it the indicator turns red.
constexpr float LEAN_WARNING = float(M_PI / 5);

// Half the width and height of the overlay plane, whose origin is the screen centre: (-w, h) is
// the top left corner and (w, -h) the bottom right one.
struct HalfExtent {
    float w, h;
};

HalfExtent half_extent() { return HalfExtent{view_half_w, view_half_h}; }


// The modelview at a point of the overlay plane, scaled to a unit.
void overlay_at(float x, float y, float unit) {
    glMatrixMode(GL_MODELVIEW);
    // Starting from the identity keeps one instrument's moves out of the next; the scene's own
    // matrix is already saved by begin_hud.
    glLoadIdentity();
    glTranslatef(x, y, -1.0f);
    glScalef(unit, unit, unit);
}

void blend_on() {
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

// Maps (s0, t0) to (x0, y0) and (s1, t1) to (x1, y1). Texturing stays enabled afterwards, so a
// caller that goes on with plain shapes has to disable it first.
void textured_quad(unsigned texture, float x0, float y0, float x1, float y1, float s0, float t0, float s1, float t1) {
    glEnable(GL_TEXTURE_2D);
    tex_bind(texture);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    // The texture is modulated by the current colour, so anything but white would tint it.
    glColor4f(1, 1, 1, 1);
    glBegin(GL_QUADS);
    glTexCoord2f(s0, t0);
    glVertex2f(x0, y0);
    glTexCoord2f(s0, t1);
    glVertex2f(x0, y1);
    glTexCoord2f(s1, t1);
    glVertex2f(x1, y1);
    glTexCoord2f(s1, t0);
    glVertex2f(x1, y0);
    glEnd();
}

// Emits vertices only and has to be called between glBegin(GL_QUADS) and glEnd.
void square(float x, float y, float half) {
    glVertex2f(x - half, y - half);
    glVertex2f(x - half, y + half);
    glVertex2f(x + half, y + half);
    glVertex2f(x + half, y - half);
}

// The 0-based place in the running order. A slot that is not in it gets running_count, so with 5
// riders in the order the pit board shows such a rider as P6.
int running_position(int slot) {
    const RaceSession& r = race_session;
    for (int i = 0; i < r.running_count; i++)
        if (r.running_order[i].slot == slot) return i;
    return r.running_count;
}

float seconds_of(int ticks) { return float(ticks) * TICK_SECONDS; }

void draw_tachometer(const Bike* bike, HalfExtent e) {
    overlay_at(e.w, -e.h, TACH_UNIT * e.h);
    // From the bottom right corner, one unit left and up brings the dial's 2 by 2 square flush
    // with both screen edges.
    glTranslatef(-1, 1, 0);
    blend_on();
    textured_quad(unsigned(app_context.textures[APP_TEX_TACH]), -1, 1, 1, -1, 0, 0, 1, 1);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glPushMatrix();
    // OpenGL turns counter-clockwise for positive angles, so the sign is flipped to make the
    // needle climb clockwise.
    glRotatef(-hud_needle_degrees(bike_engine_rpm(bike)), 0, 0, 1);
    glColor3f(0.75f, 0, 0);
    glBegin(GL_TRIANGLES);
    glVertex2f(0, 0.75f);
    glVertex2f(-0.1f, 0.25f);
    glVertex2f(0.1f, 0.25f);
    glEnd();
    glPopMatrix();
    int column, row;
    hud_gear_cell(bike_get_gear(bike), &column, &row);
    const float third = 1.0f / 3;
    blend_on();
    // One cell of the 3 by 3 shifter texture covers the middle third of the dial. Gear 4 is column
    // 1, row 1, which takes s and t from 1/3 to 2/3.
    textured_quad(unsigned(app_context.textures[APP_TEX_SHIFTER]), -third, third, third, -third, column * third,
                  row * third, (column + 1) * third, (row + 1) * third);
}

// The lap times of the pit board: in a time trial the demo's, else the laps'.
float last_lap_seconds(const Bike* bike) {
    const RaceSession& r = race_session;
    if (r.time_trial) return seconds_of(r.demo.last_lap);
    // Lap 1 is left out, as in hud_best_lap. Until a second lap is complete the result is 0, and
    // draw_pitboard leaves the line blank.
    return lap_completed_laps(bike) >= 2 ? lap_time(bike, -1) : 0.0f;
}

float best_lap_seconds(const Bike* bike) {
    const RaceSession& r = race_session;
    if (r.time_trial) return seconds_of(r.demo.best_lap);
    const int best = hud_best_lap(bike);
    return best ? lap_time(bike, best) : 0.0f;
}

// Moves the origin down one line at the current scale, so the caller's next line lands below this
// one.
void pitboard_line(const char* text) {
    text_draw(0, 0, 0, 1, text);
    glTranslatef(0, -1, 0);
}

void draw_pitboard(int slot, const Bike* bike, HalfExtent e) {
    const RaceSession& r = race_session;
    const int p = running_position(slot);
    overlay_at(-e.w, -e.h, PITBOARD_UNIT * e.h);
    blend_on();
    // t is 1 - y at both edges, so the used strip of the texture keeps its proportions and stands
    // upright.
    textured_quad(unsigned(app_context.textures[APP_TEX_PITBOARD]), 0, 0.125f, 1, 0.8125f, 0, 0.875f, 1, 0.1875f);
    glTranslatef(0.37109375f, 0.6796875f, 0);
    glScalef(PITBOARD_TEXT_SCALE, PITBOARD_TEXT_SCALE, PITBOARD_TEXT_SCALE);
    char text[64];
    pitboard_line(bike_get_plate_text(bike));
    glTranslatef(0, -1, 0);
    glPushMatrix();
    glScalef(1.25f, 1.25f, 1.25f);
    if (r.time_trial)
        snprintf(text, sizeof text, "P%d", p + 1);
    else
        snprintf(text, sizeof text, "L%d P%d", lap_completed_laps(bike) + 1, p + 1);
    pitboard_line(text);
    // The sign follows hud_gap_ticks: the leader sees a positive lead over second place, the
    // others a negative gap to the rider ahead. The check on p keeps a rider outside the order
    // from being looked up; that rider gets +0.0.
    snprintf(text, sizeof text, "%+.1f ", seconds_of(p < r.running_count ? hud_gap_ticks(r.running_order, r.running_count, p) : 0));
    pitboard_line(text);
    // The pop also undoes the two steps made at scale 1.25, which is why the next move goes down
    // by 2.5.
    glPopMatrix();
    glTranslatef(-2, -2.5f, 0);  // one large line below the gap
    char time[32];
    const float last = last_lap_seconds(bike), best = best_lap_seconds(bike);
    if (last > 0) {
        hud_format_tenths(time, sizeof time, last);
        snprintf(text, sizeof text, "Last - %s ", time);
        text_draw(0, 0, 0, 1, text);
    }
    glTranslatef(0, -1, 0);
    if (best > 0) {
        hud_format_tenths(time, sizeof time, best);
        snprintf(text, sizeof text, "Best - %s", time);
        text_draw(0, 0, 0, 1, text);
    }
}

void draw_lean_indicator(const Bike* bike, HalfExtent e) {
    if (!g_terrain) return;
    const dBodyID frame = bike_get_frame_body(bike);
    const dReal* at = dBodyGetPosition(frame);
    float normal[3];
    // Lean is measured against the ground's normal rather than the vertical, so a bike square to a
    // banked turn reads 0.
    terrain_ground_normal(g_terrain, float(at[0]), float(at[2]), normal);
    dVector3 local;
    dBodyVectorFromWorld(frame, normal[0], normal[1], normal[2], local);
    // In the bike's own axes the normal lies along y when the bike is square to the ground; its
    // sideways part x gives the signed angle.
    const float angle = float(std::atan2(local[0], local[1]));
    overlay_at(0, 0, CENTRE_UNIT * e.h);
    glDisable(GL_TEXTURE_2D);
    blend_on();
    const float red = std::fabs(angle) > LEAN_WARNING ? 1.0f : 0.0f;
    // The inner edge has alpha 0 and the outer edge 0.25, so the arc fades out toward the centre.
    const float inner[4] = {red, 0, 0, 0}, outer[4] = {red, 0, 0, 0.25f};
    // The arc grows upward from the horizontal by the lean angle, on the left for positive values
    // and on the right for negative ones. A lean of 0.5 runs from about -1.07 to -1.57 radians,
    // where 0 is straight up.
    if (angle >= 0)
        hud_draw_arc_strip(angle - float(M_PI / 2), float(-M_PI / 2), 0.5f, 1, inner, outer);
    else
        hud_draw_arc_strip(float(M_PI / 2), angle + float(M_PI / 2), 0.5f, 1, inner, outer);
}

// A frame body's place on the map, in map units (x right, y up).
void map_point(const Bike* bike, float* x, float* y) {
    // The origin is the map's top right corner, so positions from 0 to extent fall in -1..0 on
    // both axes. With an extent of 1000, x 250 and z 500 give (-0.75, -0.5). The terrain must be
    // loaded with a positive extent, which draw_track_map checks before it gets here.
    const dReal* p = dBodyGetPosition(bike_get_frame_body(bike));
    *x = -1.0f + float(p[0]) / g_terrain->extent;
    *y = -float(p[2]) / g_terrain->extent;
}

void map_arrow(const Bike* bike) {
    // ODE stores the rotation in rows of four values, so elements 2 and 10 are the x and z parts
    // of the body's z axis.
    const dReal* R = dBodyGetRotation(bike_get_frame_body(bike));
    // The heading: the frame's forward, its -z axis, in the ground plane.
    float hx = -float(R[2]), hz = -float(R[10]);
    const float length = std::sqrt(hx * hx + hz * hz);
    // A bike pointing straight up or down has no heading to divide by, so no arrow is drawn.
    // Written this way, the test also stops on NaN.
    if (!(length > 0)) return;
    hx /= length;
    hz /= length;
    // Arrow points (x, z) in map units, the tip at (0, -z): the arrow's -z
    // turns onto the heading and its x onto the heading's right, (-hz, hx);
    // the map's z runs down the screen.
    auto vertex = [hx, hz](float px, float pz) { glVertex2f(-px * hz - pz * hx, -(px * hx - pz * hz)); };
    // Each row is one triangle as three (x, z) pairs. The first two are the black head and tail,
    // the last two smaller red ones drawn over them, so the black remains as an outline.
    static const float shapes[4][6] = {
        {0, -0.03515625f, -0.03515625f, 0.03515625f, 0.03515625f, 0.03515625f},
        {0, -0.03515625f, -0.0234375f, 0.05859375f, 0.0234375f, 0.05859375f},
        {0, -0.0234375f, -0.0234375f, 0.0234375f, 0.0234375f, 0.0234375f},
        {0, -0.0234375f, -0.01171875f, 0.046875f, 0.01171875f, 0.046875f},
    };
    float x, y;
    map_point(bike, &x, &y);
    glPushMatrix();
    glTranslatef(x, y, 0);
    glBegin(GL_TRIANGLES);
    for (int k = 0; k < 4; k++) {
        glColor3f(k < 2 ? 0.0f : 1.0f, 0, 0);
        for (int v = 0; v < 3; v++) vertex(shapes[k][2 * v], shapes[k][2 * v + 1]);
    }
    glEnd();
    glPopMatrix();
}

void draw_track_map(HalfExtent e) {
    if (!g_track.map_texture || !g_terrain || !(g_terrain->extent > 0)) return;
    const RaceSession& r = race_session;
    // The map hangs from the top right corner and fills -1..0 on both axes, matching map_point.
    overlay_at(e.w, e.h, MAP_UNIT * e.h);
    blend_on();
    textured_quad(g_track.map_texture, -1, 0, 0, -1, 0, 0, 1, 1);
    glDisable(GL_TEXTURE_2D);
    float x, y;
    glBegin(GL_QUADS);
    glColor3f(0, 0, 0);
    // All black squares go down before any coloured one, so the border of one bike can't cover the
    // dot of another. A bike missing from the running order keeps just its black square.
    for (int slot = 0; slot < RACE_MAX_RIDERS; slot++)
        if (const Bike* b = race_slot_bike(slot)) {
            map_point(b, &x, &y);
            square(x, y, 1.0f / 64);
        }
    // Going from last to first draws the leader on top where riders bunch up.
    for (int i = r.running_count - 1; i >= 0; i--) {
        const Bike* b = race_slot_bike(r.running_order[i].slot);
        if (!b) continue;
        if (b->finished)
            glColor3f(0.25f, 0.25f, 0.25f);
        else if (i == 0)
            glColor3f(0, 1, 0);
        else
            glColor3f(1, 1, 1);
        map_point(b, &x, &y);
        square(x, y, 1.0f / 128);
    }
    glEnd();
    if (const Bike* viewed = race_slot_bike(app_context.viewed_slot)) map_arrow(viewed);
}

// The points-series event being raced, or null.
const char* raced_event_name() {
    const SeriesState& st = series_state;
    // An index outside its list means that no series event is being raced, so both are checked
    // before they are used.
    if (st.raced < 0 || st.raced >= st.count) return nullptr;
    const SeriesRecord& s = st.series[st.raced];
    return st.raced_event >= 0 && st.raced_event < s.event_count ? s.events[st.raced_event].name : nullptr;
}

// The event's name over the race's first seconds, fading out in the last.
void draw_series_event_name(HalfExtent e) {
    const char* name = raced_event_name();
    const float time = seconds_of(race_session.tick);
    if (!name || !(time < SERIES_NAME_SECONDS)) return;
    overlay_at(0, 0, CENTRE_UNIT * e.h);
    glScalef(SERIES_NAME_SCALE, SERIES_NAME_SCALE, SERIES_NAME_SCALE);
    // The terms reduce to minus half the text width, which centres the name: a width of 6 gives 7
    // - 10 = -3.
    glTranslatef((SERIES_NAME_LINE - text_width(name)) * 0.5f - SERIES_NAME_LINE * 0.5f, 0, 0);
    // Opacity is the time left, held to 0..1: full until 2 s, half at 2.5 s, and gone at 3 s.
    text_draw_shadowed_color(1, 1, 1, std::clamp(SERIES_NAME_SECONDS - time, 0.0f, 1.0f), name);
}

// Text right-aligned at x, centred in [x0, x1], or from x, on the current line.
void text_at(float x, const char* text, const float colour[4]) {
    // The push keeps the row's origin, so every column's x is counted from the same left edge.
    glPushMatrix();
    glTranslatef(x, 0, 0);
    text_draw_shadowed_color(colour[0], colour[1], colour[2], colour[3], text);
    glPopMatrix();
}
void text_right(float x, const char* text, const float colour[4]) { text_at(x - text_width(text), text, colour); }
void text_centred(float x0, float x1, const char* text, const float colour[4]) {
    text_at((x0 + x1 - text_width(text)) * 0.5f, text, colour);
}

const RaceOrderEntry* results_entries() {
    const RaceSession& r = race_session;
    // Callers walk either order up to running_count. The final order can hold ticks and gate
    // counts that differ from the bike's own, which draw_penalties relies on.
    return r.results_final ? r.final_order : r.running_order;
}

void draw_results_row(const RaceOrderEntry& entry, int i, int highlight) {
    const RaceSession& r = race_session;
    Bike* bike = race_slot_bike(entry.slot);
    const float white[4] = {1, 1, 1, 1}, grey[4] = {0.75f, 0.75f, 0.75f, 1};
    const float* colour = entry.slot == highlight ? white : grey;
    char text[64];
    snprintf(text, sizeof text, "%3s", bike_get_plate_text(bike));
    text_right(2, text, colour);
    // The laps come from the entry's gate count, not the bike's, so a final result shows laps
    // after any deduction.
    snprintf(text, sizeof text, "L%d", lap_laps_of_gates(entry.gates_passed));
    text_right(4.25f, text, colour);
    // This is the gap to the rider one place ahead, not to the leader. hud_gap_ticks gives -150
    // for a rider 150 ticks behind, shown as 150; the leader's positive lead is cut to 0.
    const int gap = std::max(0, -hud_gap_ticks(results_entries(), r.running_count, i));
    snprintf(text, sizeof text, "%7.3f", seconds_of(gap));
    text_right(9, text, colour);
    const int best = hud_best_lap(bike);
    // Without a timed lap this prints 0:00.000, and the lap column reads (0).
    hud_format_thousandths(text, sizeof text, best ? lap_time(bike, best) : 0.0f);
    text_right(14.5f, text, colour);
    snprintf(text, sizeof text, "(%d)", best);
    text_right(17, text, colour);
}

void draw_penalties() {
    const RaceSession& r = race_session;
    const float red[4] = {1, 0, 0, 1};
    glTranslatef(0, -2, 0);
    glScalef(0.5f, 0.5f, 0.5f);
    for (int i = 0; i < r.running_count; i++) {
        const RaceOrderEntry& entry = r.final_order[i];
        const Bike* bike = race_slot_bike(entry.slot);
        if (!bike || bike->gates_passed <= 0) continue;
        // A penalty shows as an entry tick later than the time of the bike's last gate. If that
        // gate was passed at tick 9000 and the entry says 9500, the line reports 500 ticks in
        // seconds.
        const int last_gate = lap_gate_time(bike, bike->gates_passed - 1);
        if (last_gate < 0 || last_gate >= entry.tick) continue;
        char text[160];
        int n = snprintf(text, sizeof text, "%3s penalized ", bike_get_plate_text(bike));
        // Laps by the bike's own gates minus laps by the entry's gates are the laps taken away;
        // the lap part is left out when there are none.
        const int lost = lap_completed_laps(bike) - lap_laps_of_gates(entry.gates_passed);
        if (lost > 0) n += snprintf(text + n, sizeof text - size_t(n), "%d %s ", lost, lost == 1 ? "lap" : "laps");
        snprintf(text + n, sizeof text - size_t(n), "%.2f seconds for cutting track", seconds_of(entry.tick - last_gate));
        text_at(0, text, red);
        glTranslatef(0, -1, 0);
    }
    // Scaling back by 2 instead of popping a saved matrix keeps the downward steps, so whatever
    // follows starts below the last penalty line.
    glScalef(2, 2, 2);
    glTranslatef(0, -0.5f, 0);
}

// The results once the leader has finished, the origin left below them.
void draw_results(int slot) {
    RaceSession& r = race_session;
    // Each early return leaves the origin untouched, so the status lines then begin at the top of
    // the screen.
    if (r.running_count <= 0) return;
    Bike* leader = race_slot_bike(r.running_order[0].slot);
    if (!leader || !lap_check_finished(leader)) return;
    const float white[4] = {1, 1, 1, 1}, grey[4] = {0.75f, 0.75f, 0.75f, 1};
    glTranslatef(0.25f, -0.25f, 0);
    hud_draw_rect(0, 0, 0, 0.25f, 0, 1, 17, -0.5f);
    text_centred(0, 17, r.results_final ? "Final Results" : "Unofficial Results", white);
    glTranslatef(0, -1, 0);
    glPushMatrix();
    // Headings are placed at half scale, so their 0..34 spans the table's 17 units; the Gap
    // heading between 8.5 and 19 sits over 4.25 to 9.5.
    glScalef(0.5f, 0.5f, 0.5f);
    text_centred(0, 4, "No.", white);
    text_centred(4, 8.5f, "Lap", white);
    text_centred(8.5f, 19, "Gap", white);
    text_centred(19, 29, "Best Time", white);
    text_centred(29, 34, "BLap", white);
    glPopMatrix();
    glTranslatef(0, -1, 0);
    const RaceOrderEntry* entries = results_entries();
    // Counts the rows drawn, not the places, so the stripes still alternate when unfinished riders
    // are skipped.
    int drawn = 0;
    for (int i = 0; i < r.running_count; i++) {
        Bike* bike = race_slot_bike(entries[i].slot);
        if (!bike || !lap_check_finished(bike)) continue;
        if (drawn++ % 2 == 1) hud_draw_rect(1, 1, 1, 0.25f, 0, 1, 17, 0);
        draw_results_row(entries[i], i, slot);
        glTranslatef(0, -1, 0);
    }
    if (r.results_final) {
        char text[64], time[32];
        // The winner's tick counted from the gate drop; entry 0 exists because an empty order has
        // already returned.
        hud_format_thousandths(time, sizeof time, seconds_of(entries[0].tick - r.gate_drop_tick));
        snprintf(text, sizeof text, "Total Race Time: %s", time);
        text_at(0, text, grey);
        draw_penalties();
    }
    // The status lines follow below the table.
    glTranslatef(-0.25f, -0.5f, 0);
}

// Moving down after each text is what stacks status lines and messages without a line counter.
void status_line(const char* text) {
    text_draw_shadowed(text);
    glTranslatef(0, -1, 0);
}

void draw_render_stats() {
    RenderStatsMax& m = hud_render_stats_max;
    const RenderStats& s = render_stats;
    const struct {
        const char* name;
        int now;
        int* max;
    } rows[] = {
        {"Ground polygons", s.ground_polygons, &m.ground_polygons},
        {"Model polygons", s.model_polygons, &m.model_polygons},
        {"Billboards", s.billboards, &m.billboards},
        {"Decals", s.ground_texture_elements, &m.decals},
        {"Texture Changes", s.texture_changes, &m.texture_changes},
        {"Shader Changes", s.shader_changes, &m.shader_changes},
    };
    char text[96];
    // The maximum is raised before it is printed, so it is never below the current value. This
    // happens only while the statistics are being drawn.
    for (const auto& row : rows) {
        *row.max = std::max(*row.max, row.now);
        snprintf(text, sizeof text, "%s - %d max=%d", row.name, row.now, *row.max);
        status_line(text);
    }
}

void draw_status_lines() {
    const int fps = hud_frames_per_second(app_context.frame_time_max);
    // Starts a new measuring interval at each overlay draw, even with the FPS line off, so turning
    // it on doesn't report an old slow frame.
    app_context.frame_time_max = 0.0;
    char text[64];
    if (run_options.draw_fps) {
        snprintf(text, sizeof text, "FPS - %d", fps);
        status_line(text);
    }
    if (run_options.draw_time) {
        char time[32];
        // Before the gate drops the difference is negative and is held at 0.
        hud_format_tenths(time, sizeof time, seconds_of(std::max(0, race_session.tick - race_session.gate_drop_tick)));
        snprintf(text, sizeof text, "Time - %s ", time);
        status_line(text);
    }
    const NetSession& n = net_session;
    // The slot test has to come before the lookup, since own_slot is the index into the ping
    // table.
    if (run_options.draw_ping && net_socket_open() && n.own_slot < RACE_NO_SLOT) {
        hud_format_ping(text, sizeof text, n.ping[n.own_slot], n.server_tick_estimate, race_session.tick);
        status_line(text);
    }
    if (run_options.draw_render_stats) draw_render_stats();
}

void draw_messages() {
    for (int k = msg_ring.visible_count; k >= 1; k--) status_line(msg_line_back(k));
}

// The HUD draws flat over the frame, its quads in either winding; what it
// switches goes back as it was for the menus and the next frame's scene.
void begin_hud() {
    // Saves the enables, blend function, colour and texture state that the HUD changes. Each call
    // needs its end_hud, or both the attribute and the modelview stack keep growing.
    glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_CURRENT_BIT | GL_TEXTURE_BIT);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_LIGHTING);
    glDisable(GL_FOG);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
}

void end_hud() {
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glPopAttrib();
    tex_forget_bound();  // the pop gave back the binding from before the HUD
}

}  // namespace

// Blending and texturing are both off on return, so later drawing has to enable what it needs.
void hud_draw_rect(float r, float g, float b, float a, float x0, float y0, float x1, float y1) {
    glDisable(GL_TEXTURE_2D);
    blend_on();
    glColor4f(r, g, b, a);
    glBegin(GL_QUADS);
    glVertex3f(x0, y0, 0);
    glVertex3f(x0, y1, 0);
    glVertex3f(x1, y1, 0);
    glVertex3f(x1, y0, 0);
    glEnd();
    glDisable(GL_BLEND);
}

void hud_draw_arc_strip(float a0, float a1, float r_inner, float r_outer, const float inner[4],
                        const float outer[4]) {
    // There are about 31 steps to a half turn. A quarter turn gives n = 15, hence 17 vertex pairs
    // and 16 segments. Equal angles give n = 0, and dividing by n + 1 below still works.
    const int n = int(std::fabs(a0 - a1) * 31 / float(M_PI));
    glBegin(GL_QUAD_STRIP);
    for (int k = 0; k < n + 2; k++) {
        const float angle = a0 + (a1 - a0) * float(k) / float(n + 1);
        // Sine goes to x and cosine to y, so angle 0 points up and positive angles turn to the
        // right.
        const float s = std::sin(angle), c = std::cos(angle);
        glColor4fv(inner);
        glVertex2f(r_inner * s, r_inner * c);
        glColor4fv(outer);
        glVertex2f(r_outer * s, r_outer * c);
    }
    glEnd();
}

void hud_draw_player(int slot) {
    const HalfExtent e = half_extent();
    begin_hud();
    // An empty slot has no instruments, but the map and the event name are still drawn.
    if (const Bike* bike = race_slot_bike(slot)) {
        draw_tachometer(bike, e);
        draw_pitboard(slot, bike, e);
        if (setting_lean_indicator.index) draw_lean_indicator(bike, e);
    }
    draw_track_map(e);
    draw_series_event_name(e);
    end_hud();
}

void hud_draw_overlay(int slot) {
    const HalfExtent e = half_extent();
    // One unit is one text line, 1/35 of the window height; the origin starts one unit below the
    // top so that the first line fits.
    const float u = 2 * e.h / OVERLAY_LINES;
    begin_hud();
    overlay_at(-e.w, e.h - u, u);
    draw_results(slot);
    draw_status_lines();
    draw_messages();
    end_hud();
}

// The other rider's tick minus this rider's: negative behind the rider ahead, positive for the
// leader, who is compared with second place. Ticks of 5120 here and 5000 ahead give -120. The
// result is 0 when there is nobody to compare with or a time is missing.
int hud_gap_ticks(const RaceOrderEntry* order, int count, int i) {
    if (count < 2 || i < 0 || i >= count) return 0;
    const RaceOrderEntry& own = order[i];
    const RaceOrderEntry& other = order[i == 0 ? 1 : i - 1];
    int own_tick = own.tick, other_tick = other.tick;
    if (own.gates_passed != other.gates_passed) {
        // With unequal gate counts the entry ticks belong to different gates, so both are timed at
        // the last gate they share. Counts of 12 and 14 give index 11, the twelfth gate.
        const int entry = std::min(own.gates_passed, other.gates_passed) - 1;
        const Bike* a = race_slot_bike(own.slot);
        const Bike* b = race_slot_bike(other.slot);
        own_tick = a ? lap_gate_time(a, entry) : -1;
        other_tick = b ? lap_gate_time(b, entry) : -1;
    }
    return own_tick > 0 && other_tick > 0 ? other_tick - own_tick : 0;
}

// Returns a lap number, not a time, and 0 when there is none. The search starts at lap 2 and skips
// times of 0; on a tie the earlier lap stays, so 62, 60 and 60 s for laps 2 to 4 give 3.
int hud_best_lap(const Bike* bike) {
    const int n = lap_completed_laps(bike);
    int best = 0;
    float best_time = 0;
    for (int d = 2; d <= n; d++) {
        const float t = lap_time(bike, d);
        if (t != 0 && (best == 0 || t < best_time)) {
            best = d;
            best_time = t;
        }
    }
    return best;
}

// Truncated toward zero, within a range no time the HUD shows leaves (a
// server's ticks can make any number of seconds).
static long long hud_whole(double v) {
    // The negated test also catches NaN, which becomes 0. Converting a double that doesn't fit a
    // long long is undefined, so the limits apply before the cast.
    if (!(v > -1e15)) return v != v ? 0 : -1000000000000000LL;
    return v < 1e15 ? (long long)v : 1000000000000000LL;
}

void hud_format_tenths(char* out, size_t size, float seconds) {
    // 83.46 s becomes 834 tenths: 834 / 600 is 1 minute, 83 % 60 is 23 seconds, and 4 is left,
    // giving 1:23.4. Minutes are not folded into hours.
    const long long tenths = hud_whole(double(seconds * 10));
    snprintf(out, size, "%lld:%02lld.%lld", tenths / 600, tenths / 10 % 60, tenths % 10);
}

void hud_format_thousandths(char* out, size_t size, float seconds) {
    // 62.5 s becomes 62500 ms and prints as 1:02.500.
    const long long ms = hud_whole(double(seconds * 1000));
    snprintf(out, size, "%lld:%02lld.%03lld", ms / 60000, ms / 1000 % 60, ms % 1000);
}

void hud_format_ping(char* out, size_t size, uint32_t ping_ticks, int server_tick_estimate, int tick) {
    const double ms = TICK_SECONDS * 1000.0;
    // The offset is positive when the server's estimated tick is ahead. Both ticks are widened to
    // double first, so their difference can't overflow an int.
    snprintf(out, size, "Ping - %lldms (%lldms offset)", hud_whole(ping_ticks * ms),
             hud_whole((double(server_tick_estimate) - double(tick)) * ms));
}

// The needle points straight up at 8000 rpm, where 8000 * 0.000046875 is 0.375. At 0 rpm it is
// -135 degrees and at 16000 it is 135.
float hud_needle_degrees(float rpm) { return (rpm * 0.000046875f - 0.375f) * 360.0f; }

void hud_gear_cell(int gear, int* column, int* row) {
    *column = gear % 3;
    *row = gear / 3 % 3;
}

// Based on the longest interval, so it shows the slowest frame rather than an average: 0.03 s
// gives 33. An interval of 0 returns 0 instead of dividing by it.
int hud_frames_per_second(double longest_interval) {
    return longest_interval > 0 ? int(1.0 / longest_interval) : 0;
}
