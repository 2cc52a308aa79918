// The editor's view: the track from straight above with every height
// flattened into the ground plane, the statues, the current tool's overlay
// and the left-hand menu in units of 1/32 of the window height.
#include <GL/gl.h>

#include <cmath>
#include <cstdio>

#include "editor/editor.h"
#include "render/gl_caps.h"
#include "render/ground_textures.h"
#include "render/model.h"
#include "render/texture.h"
#include "render/font.h"
#include "render/shaders.h"
#include "render/statues.h"
#include "render/terrain_lod.h"
#include "render/view.h"
#include "sim/ground_blocks.h"
#include "sim/terrain.h"
#include "sim/track.h"

namespace {

constexpr float PI = 3.14159265358979f;
constexpr float MENU_UNITS = 32.0f;
// Vertices of one curve segment and lines of one grid pass at most: each
// loop of the profile graph counts its steps, so it ends whatever the
// profile's numbers.
constexpr int GRAPH_STEPS_MAX = 1 << 16;

// Grey level v, 0 black to 1 white. The markers below use 1 for the selected item and 0 for the
// rest. Alpha shows only while blending is on, as untextured() leaves it.
void colour(float v, float a = 1.0f) { glColor4f(v, v, v, a); }

void circle(float x, float z, float r, int segments = 64) {
    glBegin(GL_LINE_LOOP);
    // The line loop closes itself, so i stops before segments; a vertex at the full turn would
    // only repeat the first one.
    for (int i = 0; i < segments; i++) {
        const float a = 2 * PI * float(i) / float(segments);
        glVertex3f(x + r * std::cos(a), 0, z + r * std::sin(a));
    }
    glEnd();
}

void line(float x0, float z0, float x1, float z1) {
    glBegin(GL_LINES);
    glVertex3f(x0, 0, z0);
    glVertex3f(x1, 0, z1);
    glEnd();
}

// State for plain coloured lines and quads. Culling is off so that quads show whichever way they
// wind; the menu's background quads run clockwise on the screen. Call it again after anything that
// turns texturing or lighting on.
void untextured() {
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_LIGHTING);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

// A point ahead of an object turned by heading: (x - d sin, z - d cos).
void ahead(float x, float z, float heading, float d, float side, float* ox, float* oz) {
    // Heading 0 looks along -z, which is up the screen. With d = 4 and side = 0 the point is (x, z
    // - 4); side = 1 moves it to x + 1, to the right.
    const float s = std::sin(heading), c = std::cos(heading);
    *ox = x - d * s + side * c;
    *oz = z - d * c - side * s;
}

// Circle, heading-handle circle and arrow of a statue or decal.
void object_marker(float x, float z, float heading) {
    float hx, hz, ax, az, bx, bz, lx, lz, rx, rz;
    circle(x, z, 0.5f);
    ahead(x, z, heading, 4, 0, &hx, &hz);
    circle(hx, hz, 0.5f);
    // The shaft runs from 0.5 to 3.5, from the rim of the object's circle to the rim of the handle
    // circle centred at 4. The two barbs go back to 2.5, one unit to each side.
    ahead(x, z, heading, 0.5f, 0, &ax, &az);
    ahead(x, z, heading, 3.5f, 0, &bx, &bz);
    ahead(x, z, heading, 2.5f, -1, &lx, &lz);
    ahead(x, z, heading, 2.5f, 1, &rx, &rz);
    line(ax, az, bx, bz);
    line(bx, bz, lx, lz);
    line(bx, bz, rx, rz);
}

// Text lying on the ground at (x, z), `size` units high, reading up the
// screen, in grey level v.
void ground_text(float x, float z, float size, float v, const char* text) {
    glPushMatrix();
    glTranslatef(x, 0, z);
    // Text is laid out in the xy plane; this turn sends its up direction to -z, so it lies in the
    // ground and reads upright from above.
    glRotatef(-90, 1, 0, 0);
    glScalef(size, size, size);
    text_draw(v, v, v, 1, text);
    glPopMatrix();
    // draw_gates sets the line state once, before its loop, so it has to be put back here for the
    // next gate's lines.
    untextured();
}

void draw_gates() {
    untextured();
    for (int i = 0; i < g_track.gate_count; i++) {
        const TimingGate& g = g_track.gates[i];
        const float v = i == editor.selected_gate ? 1.0f : 0.0f;
        colour(v);
        const float a0 = std::atan2(g.vector[2], g.vector[0]);
        glBegin(GL_LINE_STRIP);
        for (int k = 0; k <= 32; k++) {
            // k runs to 32 inclusive: 33 points span the half circle from a0 - 90 to a0 + 90
            // degrees. k = 16 falls on a0, the direction of the gate's vector, where the second
            // small circle is drawn.
            const float a = a0 - PI / 2 + PI * float(k) / 32;
            glVertex3f(g.centre[0] + g.radius * std::cos(a), 0, g.centre[2] + g.radius * std::sin(a));
        }
        glEnd();
        circle(g.centre[0], g.centre[2], 5);
        circle(g.centre[0] + g.radius * std::cos(a0), g.centre[2] + g.radius * std::sin(a0), 5);
        char label[16];
        snprintf(label, sizeof label, "%d", i);
        ground_text(g.centre[0], g.centre[2], 25, v, label);
    }
}

void draw_billboards() {
    untextured();
    glDisable(GL_BLEND);
    const TrackObjects& o = g_track.objects;
    const float p = editor_pixel_size();
    // Billboards before first_editable_billboard get no marker.
    for (int i = o.first_editable_billboard; i < o.billboards.count; i++) {
        const Billboard& b = o.billboards[i];
        colour(i == editor.selected_billboard ? 1.0f : 0.0f);
        circle(b.x, b.z, b.size * b.width_factor * b.size / 2);
        circle(b.x, b.z, 5 * p);
    }
}

void draw_statue_markers() {
    untextured();
    const TrackObjects& o = g_track.objects;
    for (int i = 0; i < o.statues.count; i++) {
        colour(i == editor.selected_statue ? 1.0f : 0.0f);
        object_marker(o.statues[i].x, o.statues[i].z, o.statues[i].heading);
    }
}

void draw_statue_models() {
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    colour(0);
    for (const Statue& s : g_track.objects.statues) {
        if (!s.model) continue;
        const float* m = s.orientation;
        // The orientation is stored by rows and OpenGL reads a matrix by columns, so each group of
        // four here is one column: m[0], m[3], m[6] first, the position last. Passing m in its own
        // order would turn the statue the opposite way.
        const float matrix[16] = {m[0], m[3], m[6], 0, m[1], m[4], m[7], 0, m[2], m[5], m[8], 0, s.x, s.y, s.z, 1};
        glPushMatrix();
        glMultMatrixf(matrix);
        model_draw_wireframe(s.model);
        glPopMatrix();
    }
}

void draw_decal_markers() {
    untextured();
    Terrain* t = editor.terrain;
    float cx, cz;
    editor_cursor(&cx, &cz);
    const GrowArray<int>* near = decal_grid_query(t, cx - 100, cz - 100, cx + 100, cz + 100);
    if (!near) return;
    for (int i : *near) {
        const Decal& d = t->decals[i];
        // The query covers a square whose corners lie about 141 units from the cursor; this test
        // cuts it to a circle of radius 100. Comparing squares avoids a root for each decal.
        if ((d.x - cx) * (d.x - cx) + (d.z - cz) * (d.z - cz) > 100 * 100) continue;
        colour(i == editor.selected_decal ? 1.0f : 0.0f);
        object_marker(d.x, d.z, d.heading);
    }
}

void draw_snap_square() {
    untextured();
    colour(1);
    float cx, cz;
    editor_cursor(&cx, &cz);
    // The square's side doubles with each snap level: a spacing of 1 at level 3 gives 8.
    const float s = editor.terrain->spacing * float(1 << editor_snap_level());
    // floor, not a cast, keeps the cursor inside the square at negative coordinates: with s = 8
    // and cx = -3 the square starts at -8, where truncation would give 0.
    const float x = std::floor(cx / s) * s, z = std::floor(cz / s) * s;
    glBegin(GL_LINE_LOOP);
    glVertex3f(x, 0, z);
    glVertex3f(x + s, 0, z);
    glVertex3f(x + s, 0, z + s);
    glVertex3f(x, 0, z + s);
    glEnd();
}

void draw_gradient_overlay() {
    const EditorState& e = editor;
    untextured();
    // Solid while the gradient is being placed, faint in the other modes, where it is only a
    // reference.
    colour(1, e.mode == EDITOR_GRADIENT_PLACEMENT ? 1.0f : 0.25f);
    line(e.p0[0], e.p0[1], e.p1[0], e.p1[1]);
    line(e.p0[0] - 10, e.p0[1], e.p0[0] + 10, e.p0[1]);
    line(e.p0[0], e.p0[1] - 10, e.p0[0], e.p0[1] + 10);
    circle(e.p0[0], e.p0[1], 5);
    circle(e.p1[0], e.p1[1], 5);
    colour(1, 0.25f);
    const GradientProfile& p = e.profile;
    // The faint circle around p0 passes through p1, unless a profile point is selected in the edit
    // mode; then its radius is that point's distance along the profile.
    float r = std::hypot(e.p1[0] - e.p0[0], e.p1[1] - e.p0[1]);
    if (e.mode == EDITOR_GRADIENT_EDIT && p.selected >= 0 && p.selected < p.count) r = p.points[p.selected][0];
    circle(e.p0[0], e.p0[1], r);
}

// Draws the profile on the ground as a graph with its origin at p0: distance runs along +x and
// height along -z, up the screen. The profile must hold at least one point, since the first and
// last are read unchecked; draw_mode_overlay tests the count.
void draw_profile_graph() {
    const EditorState& e = editor;
    const GradientProfile& p = e.profile;
    const float ox = e.p0[0], oz = e.p0[1];
    untextured();
    colour(0);
    const float first = p.points[0][0], last = p.points[p.count - 1][0];
    glBegin(GL_LINE_STRIP);
    // The strip starts and ends on the base line, so the outline drops to height 0 at both ends.
    glVertex3f(ox + first, 0, oz);
    for (int i = 0; i < p.count; i++) {
        glVertex3f(ox + p.points[i][0], 0, oz - p.points[i][1]);
        if (i + 1 < p.count && p.flags[i]) {
            const float d0 = p.points[i][0], d1 = p.points[i + 1][0];
            // Only the inside of a curve is sampled, every 0.25 units. From 0 to 1 that gives
            // 0.25, 0.5 and 0.75; point 0 is already in the strip and point 1 comes with the next
            // i.
            for (int k = 1; k < GRAPH_STEPS_MAX; k++) {
                const float d = d0 + 0.25f * float(k);
                // Written as a negation so that a NaN distance also ends the loop. Getting past it
                // means d1 lies beyond d0, so the division below has a positive divisor.
                if (!(d < d1)) break;
                glVertex3f(ox + d, 0, oz - editor_profile_value(i, (d - d0) / (d1 - d0)));
            }
        }
    }
    glVertex3f(ox + last, 0, oz);
    glEnd();
    // Each pass is a step and an alpha: strong lines every 10 units, then faint ones every 2.5.
    // Every fourth fine line falls on a strong one and darkens it slightly.
    const float passes[2][2] = {{10, 0.25f}, {2.5f, 0.0625f}};
    for (const auto& pass : passes) {
        colour(0, pass[1]);
        // Heights run from 0 to 100 inclusive, 11 lines in the first pass and 41 in the second;
        // the small excess in the limit keeps the line at 100.
        for (int k = 0; float(k) * pass[0] <= 100.001f; k++) {
            const float h = float(k) * pass[0];
            line(ox + first, oz - h, ox + last, oz - h);
        }
        for (int k = 0; k < GRAPH_STEPS_MAX; k++) {
            const float d = first + float(k) * pass[0];
            if (!(d <= last)) break;
            line(ox + d, oz, ox + d, oz - 100);
        }
    }
    for (int i = 0; i < p.count; i++) {
        colour(i == p.selected ? 1.0f : 0.0f);
        circle(ox + p.points[i][0], oz - p.points[i][1], e.terrain->spacing / 2);
    }
}

void draw_brush_circles() {
    const EditorState& e = editor;
    // This range test relies on the order of the mode enumerators: a mode inserted between these
    // two gets the gradient overlay as well.
    if (e.mode >= EDITOR_GRADIENT_LINEAR_PAINT && e.mode <= EDITOR_GRADIENT_RADIAL_ADD) draw_gradient_overlay();
    untextured();
    colour(1);
    float cx, cz;
    editor_cursor(&cx, &cz);
    // The same product is shown in the menu's Radius row, so a change to one belongs in the other.
    // Focus is a fraction of this radius.
    const float r = e.radius * editor_pixel_size();
    if (e.focus > 0) circle(cx, cz, r * e.focus);
    circle(cx, cz, r);
}

void draw_mode_overlay() {
    const EditorState& e = editor;
    switch (e.mode) {
    case EDITOR_TIMING_GATE: draw_gates(); break;
    case EDITOR_GRADIENT_PLACEMENT: draw_gradient_overlay(); break;
    case EDITOR_GRADIENT_EDIT:
        if (e.profile.count > 0) {
            draw_gradient_overlay();
            draw_profile_graph();
        }
        break;
    case EDITOR_BILLBOARDS: draw_billboards(); break;
    case EDITOR_STATUES: draw_statue_markers(); break;
    case EDITOR_DECALS: draw_decal_markers(); break;
    case EDITOR_SNAP: draw_snap_square(); break;
    // A mode without a case of its own gets the brush circles.
    default: draw_brush_circles(); break;
    }
}

// ---- The menu ----

void menu_line(int row, const char* text, float alpha = 1.0f) {
    glPushMatrix();
    // Row 0 is the top one and y grows upwards, so the text's origin for row 0 is at -0.875, an
    // eighth of a unit above the row's lower edge.
    glTranslatef(0.25f, -float(row + 1) + 0.125f, 0);
    text_draw_shadowed_color(1, 1, 1, alpha, text);
    glPopMatrix();
}

void draw_tile_quad() {
    const Terrain* t = editor.terrain;
    const int type = editor.selected_tile_type;
    // With no valid tile type nothing is drawn, but draw_mode_rows still uses up the row, so the
    // rows below keep their places.
    if (type < 0 || type >= t->tile_count) return;
    glEnable(GL_TEXTURE_2D);
    tex_bind(t->tiles[type].texture);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_DECAL);
    glDisable(GL_LIGHTING);
    glDisable(GL_BLEND);
    colour(1);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0), glVertex2f(0, 1);
    glTexCoord2f(1, 0), glVertex2f(1, 1);
    glTexCoord2f(1, 1), glVertex2f(1, 0);
    glTexCoord2f(0, 1), glVertex2f(0, 0);
    glEnd();
    // The environment mode is not part of what untextured() resets, so it is put back here;
    // otherwise textured drawing after the tile would still use GL_DECAL.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
}

// The rows from 22 on that belong to the mode; the next free row.
int draw_mode_rows(int row) {
    const EditorState& e = editor;
    char text[256];
    if (e.mode == EDITOR_BILLBOARDS) {
        snprintf(text, sizeof text, "Spacing - %5.2f", e.billboard_spacing);
        menu_line(row++, text);
        const GrowArray<Billboard>& list = g_track.objects.billboards;
        if (e.selected_billboard >= 0 && e.selected_billboard < list.count) {
            const Billboard& b = list[e.selected_billboard];
            snprintf(text, sizeof text, "Height - %5.2f", b.height);
            menu_line(row++, text);
            menu_line(row++, b.texture_name ? b.texture_name : "[none]");
        } else {
            menu_line(row++, "[none]");
        }
    } else if (e.mode == EDITOR_GRADIENT_EDIT) {
        const GradientProfile& p = e.profile;
        // Any selection outside the profile becomes -1, so the rows below need a single test
        // before they index points or flags.
        const int sel = p.selected >= 0 && p.selected < p.count ? p.selected : -1;
        // A flag belongs to the segment that starts at its point, as in draw_profile_graph.
        // Without a selection the row reads Line.
        menu_line(row++, sel >= 0 && p.flags[sel] ? "Segment type: Curve" : "Segment type: Line");
        if (sel >= 0) {
            snprintf(text, sizeof text, "Slope: %.3f", editor_profile_slope(sel));
            menu_line(row++, text);
            snprintf(text, sizeof text, "Height: %.2f", p.points[sel][1]);
            menu_line(row++, text);
        }
    } else if (e.mode == EDITOR_TILEMAP_EDIT) {
        glPushMatrix();
        glTranslatef(0.25f, -float(row + 1), 0);
        draw_tile_quad();
        glPopMatrix();
        row++;
    } else if (e.mode == EDITOR_DECALS) {
        snprintf(text, sizeof text, "Spacing: %3.3f", e.decal_spacing);
        menu_line(row++, text);
        snprintf(text, sizeof text, "Orientation: %s", decal_orientation_names[e.decal_orientation]);
        menu_line(row++, text);
    }
    return row;
}

void draw_menu() {
    const EditorState& e = editor;
    // Replaces the ground transform with the menu's own: the origin is the window's top left
    // corner on the plane at distance 1, x runs right and rows go down into negative y. Anything
    // to be drawn in world coordinates must come before this.
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(-view_half_w, view_half_h, -1);
    const float unit = 2 * view_half_h / MENU_UNITS;
    glScalef(unit, unit, unit);
    untextured();
    glBegin(GL_QUADS);
    glColor4f(0, 0, 0, 0.5f);
    glVertex2f(0, 0), glVertex2f(12, 0), glVertex2f(12, -MENU_UNITS), glVertex2f(0, -MENU_UNITS);
    // The second quad is a soft right edge: its alpha falls from 0.5 to 0 between x = 12 and
    // 12.25, through the colours given per vertex.
    glColor4f(0, 0, 0, 0.5f);
    glVertex2f(12, 0);
    glColor4f(0, 0, 0, 0);
    glVertex2f(12.25f, 0), glVertex2f(12.25f, -MENU_UNITS);
    glColor4f(0, 0, 0, 0.5f);
    glVertex2f(12, -MENU_UNITS);
    glEnd();
    for (int r = 0; r < EDITOR_MODE_COUNT; r++) menu_line(r, editor_mode_names[r], r == e.mode ? 1.0f : 0.5f);
    char text[256];
    // Rows are handed out in sequence: the mode names, six common rows, those of the current mode,
    // then the cursor position and the status. The last two therefore move with the number of mode
    // rows.
    int row = EDITOR_MODE_COUNT;
    snprintf(text, sizeof text, "SubMode - %s", editor_submode_names[e.submode]);
    menu_line(row++, text);
    menu_line(row++, "Save");
    snprintf(text, sizeof text, "Zoom - %.2f", e.zoom);
    menu_line(row++, text);
    snprintf(text, sizeof text, "Strength - %.2f", e.strength);
    menu_line(row++, text);
    snprintf(text, sizeof text, "Focus - %.2f", e.focus);
    menu_line(row++, text);
    snprintf(text, sizeof text, "Radius - %.2f", e.radius * editor_pixel_size());
    menu_line(row++, text);
    row = draw_mode_rows(row);
    float cx, cz;
    editor_cursor(&cx, &cz);
    snprintf(text, sizeof text, "%.2f %.2f %.2f", cx, editor_height_at(cx, cz), cz);
    menu_line(row++, text);
    menu_line(row, e.status ? e.status : "");
}

void set_flat_light() {
    const float* sun = g_track.lighting.sun_vector;
    // The fourth component 0 makes the light directional. Diffuse and specular are black, so light
    // 0 adds only its ambient part and brightness does not depend on which way a surface faces.
    const float position[4] = {sun[0], sun[1], sun[2], 0}, white[4] = {1, 1, 1, 1}, black[4] = {0, 0, 0, 1};
    glLightfv(GL_LIGHT0, GL_POSITION, position);
    glLightfv(GL_LIGHT0, GL_AMBIENT, white);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, black);
    glLightfv(GL_LIGHT0, GL_SPECULAR, black);
    glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, GL_TRUE);
}

}  // namespace

// Draws one frame in painter's order: terrain, statues, overlay, menu. Without a terrain or its
// heights it returns before touching any OpenGL state.
void editor_draw_frame() {
    EditorState& e = editor;
    Terrain* t = e.terrain;
    if (!t || !t->heights) return;
    float cx, cz;
    editor_cursor(&cx, &cz);
    // The eye is the cursor on the ground, not the centre of the view. The terrain gets it through
    // camera_eye and the statues as an argument.
    const float eye[3] = {cx, 0, cz};
    for (int k = 0; k < 3; k++) {
        t->camera_eye[k] = eye[k];
        // No view direction: the mesh culls nothing behind a top-down eye.
        t->view_dir[k] = 0;
    }
    const int updates = e.mode == EDITOR_DECALS ? 4 : 1;
    for (int i = 0; i < updates; i++) groundtex_update(t);

    view_set_projection(view_window_w, view_window_h);
    if (gl_caps.has_fragment_shader) {
        const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        shader_set_envmat(identity);
    }
    // Every height is flattened to 0, so depth could not separate the layers; the order of the
    // calls decides what lies on top.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_FOG);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    // One world unit is 2 h / (extent / zoom) on the plane at distance 1,
    // looking straight down, heights flattened.
    const float scale = 2 * view_half_h * e.zoom / t->extent;
    // These calls act on a vertex from the last to the first: move the view centre to the origin,
    // drop the height, turn the ground to face the viewer with +z down the screen, scale, and push
    // it to distance 1. No glLoadIdentity comes first, so they build on the matrix that
    // view_set_projection leaves.
    glTranslatef(0, 0, -1);
    // With an extent of 1000 and zoom 1 the window's height covers 1000 units; at zoom 2 it covers
    // 500.
    glScalef(scale, scale, scale);
    glRotatef(90, 1, 0, 0);
    glScalef(1, 0, 1);
    glTranslatef(-e.view_x, 0, -e.view_z);

    // ground_options is shared beyond this function, so the level is changed for this one
    // terrain_draw and restored right after it.
    const int saved_level = ground_options.texture_min_level;
    if (e.mode != EDITOR_DECALS) ground_options.texture_min_level = 6;
    terrain_draw(t);
    ground_options.texture_min_level = saved_level;

    // Must follow the ground transform: OpenGL transforms a light's position by the modelview
    // matrix current at the call.
    set_flat_light();
    draw_statue_models();
    render_statues(eye);
    draw_mode_overlay();
    // Last, both to cover the rest and because it overwrites the modelview matrix.
    draw_menu();
}
