// The editor's state, its input and left-hand menu, the pointer-to-ground
// mapping, the undo ring and the per-tick dispatch of the tools.
#include "editor/editor.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "files/util.h"
#include "sim/ground_blocks.h"
#include "sim/terrain.h"
#include "sim/track.h"

// One global record holds the whole editing session, and the functions here read it or change it.
// Key and button codes enter through editor_handle_input, which starts or ends a tool, moves the
// view, or passes a character on to the command keys; editor_apply_tool then advances the held
// tool once per tick. Height changes set the modified mark, and editor_commit turns that mark into
// an undo snapshot, which is also the baseline the next stroke measures from. editor_init has to
// come first, since it supplies the terrain and the buffers; without a terrain, input and ticks
// return at once.
EditorState editor;

// Indexed by mode number, so the order must match EditorMode; menu rows 0 to 15 select modes in
// this same order.
const char* const editor_mode_names[EDITOR_MODE_COUNT] = {
    "Raise", "Lower", "Smooth", "Smudge", "Snap", "Gradient Linear Paint", "Gradient Linear Add",
    "Gradient Radial Paint", "Gradient Radial Add", "Gradient Placement", "Gradient Edit", "Timing Gate",
    "Billboards", "Statues", "Tilemap Edit", "Decals"};
const char* const editor_submode_names[EDITOR_SUBMODE_COUNT] = {"Assign", "Raise Only", "Lower Only"};
const char* const decal_orientation_names[DECAL_ORIENTATION_COUNT] = {"Copy", "Random", "Flow", "Flow2", "Uphill"};

namespace {

constexpr int CODE_BACKSPACE = 8, CODE_DELETE = 127;

// Widened before multiplying, so the product is not limited to the range of int.
size_t grid_points(const Terrain* t) { return size_t(t->grid_size) * size_t(t->grid_size); }

float clampf(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

// The status points into the record's own buffer, so the text outlives this call. It is set before
// the key is dispatched, so a command with its own message replaces it. For 's' it reads "Pressed
// 0x73 ('s')".
void set_pressed_status(int code) {
    EditorState& e = editor;
    const unsigned char c = (unsigned char)code;
    if (isalnum(c) || ispunct(c) || c == ' ')
        snprintf(e.pressed_text, sizeof e.pressed_text, "Pressed 0x%02x ('%c')", code, code);
    else
        snprintf(e.pressed_text, sizeof e.pressed_text, "Pressed 0x%02x", code);
    e.status = e.pressed_text;
}

// The two factors in use, 1.5 and 0.6666667, are near reciprocals, so a step in and a step out
// cancel unless a limit cut one short.
void scale_zoom(float factor) { editor.zoom = clampf(editor.zoom * factor, EDITOR_ZOOM_MIN, EDITOR_ZOOM_MAX); }

void scale_strength(float factor) {
    editor.strength = clampf(editor.strength * factor, 0.0f, editor.terrain->extent);
}

void save_with_status() { editor.status = editor_save() ? "Saved!" : "Save failed!"; }

// The menu gets the click first, so pressing on the panel never starts a stroke.
void tool_press() {
    EditorState& e = editor;
    if (editor_menu_click()) return;
    // Zero makes the first tick act at once, because the pacing in editor_apply_tool tests the
    // counter for multiples of 32 or 16.
    e.step_counter = 0;
    e.tool_held = 1;
    switch (e.mode) {
    case EDITOR_RAISE:
    case EDITOR_LOWER:
    case EDITOR_SMOOTH:
    case EDITOR_SNAP:
        e.status = "OK";
        // Closes any pending change as its own undo step and refreshes the stroke-start heights;
        // it does nothing when the ground is unmodified.
        editor_commit();
        break;
    case EDITOR_SMUDGE:
        e.status = "OK";
        // The trailing point starts under the pointer, and the smudge step returns while the two
        // are less than one ground unit apart, so nothing is smeared until the pointer moves.
        editor_cursor(&e.smudge_x, &e.smudge_z);
        editor_commit();
        break;
    case EDITOR_GRADIENT_PLACEMENT:
    case EDITOR_GRADIENT_EDIT: editor_gradient_press(); break;
    case EDITOR_TIMING_GATE: editor_gate_pick(); break;
    case EDITOR_BILLBOARDS: editor_billboard_pick(); break;
    case EDITOR_STATUES: editor_statue_pick(); break;
    case EDITOR_DECALS: editor_decal_pick(); break;
    default: break;
    }
}

void tool_release() {
    EditorState& e = editor;
    // A release without a matching press, such as one after a menu click, ends here.
    if (e.tool_held != 1) return;
    e.tool_held = 0;
    // These comparisons rely on the enum order: the five plain height brushes end at Snap, and the
    // four gradient paints follow them.
    if (e.mode <= EDITOR_SNAP) {
        e.status = "OK";
        editor_commit();
    } else if (e.mode <= EDITOR_GRADIENT_RADIAL_ADD) {
        // Gradient paint is committed on release too, so that one undo
        // takes back one stroke.
        editor_commit();
    } else if (e.mode == EDITOR_GRADIENT_PLACEMENT && e.drag_state != 0 && e.profile.selected == -2) {
        editor_profile_capture();
    }
}

// Delete, "x", "X", "d": per mode; 0 when the mode has no such command.
int object_key(int code) {
    EditorState& e = editor;
    if (code == CODE_DELETE || code == 'x') {
        if (e.mode == EDITOR_BILLBOARDS) editor_billboard_delete();
        else if (e.mode == EDITOR_STATUES) editor_statue_delete();
        else if (e.mode == EDITOR_DECALS) editor_decal_delete(0);
        else return 0;
        return 1;
    }
    if (code == 'X') {
        if (e.mode != EDITOR_DECALS) return 0;
        editor_decal_delete(50);
        return 1;
    }
    // Only 'd' is left here, since character_key passes on just the four codes of this group.
    if (e.mode == EDITOR_STATUES) editor_statue_duplicate();
    else if (e.mode == EDITOR_DECALS) editor_decal_add(1);
    else return 0;
    return 1;
}

int character_key(int code) {
    EditorState& e = editor;
    // '1' picks Smooth and '9' Timing Gate; the modes missing from this table still have their
    // menu rows.
    static const int digit_modes[9] = {EDITOR_SMOOTH,
                                       EDITOR_SNAP,
                                       EDITOR_GRADIENT_LINEAR_PAINT,
                                       EDITOR_GRADIENT_LINEAR_ADD,
                                       EDITOR_GRADIENT_RADIAL_PAINT,
                                       EDITOR_GRADIENT_RADIAL_ADD,
                                       EDITOR_GRADIENT_PLACEMENT,
                                       EDITOR_GRADIENT_EDIT,
                                       EDITOR_TIMING_GATE};
    switch (code) {
    case '=': scale_zoom(1.5f); return 1;
    case '-': scale_zoom(0.6666667f); return 1;
    case ']': scale_strength(2.0f); return 1;
    case '[': scale_strength(0.5f); return 1;
    case 's': save_with_status(); return 1;
    case 'p': e.status = pov_export() ? "Pov!" : "Pov failed!"; return 1;
    case 'u':
        e.status = "OK";
        editor_commit();
        return 1;
    case CODE_BACKSPACE: editor_undo(); return 1;
    case 'f': editor_profile_flatten(); return 1;
    case CODE_DELETE:
    case 'x':
    case 'X':
    case 'd': return object_key(code);
    default: break;
    }
    if (code >= '1' && code <= '9') {
        editor_set_mode(digit_modes[code - '1']);
        return 1;
    }
    return 0;
}

void menu_row_22(int left) {
    EditorState& e = editor;
    const float sign = left ? -1.0f : 1.0f;
    if (e.mode == EDITOR_BILLBOARDS) {
        e.billboard_spacing = clampf(e.billboard_spacing + sign * 0.25f, 0.25f, 10000.0f);
    } else if (e.mode == EDITOR_GRADIENT_EDIT) {
        // The selection is -1 or -2 when no point is under edit, so it must be checked before it
        // is used as an index. The toggle switches the segment after the point between straight
        // and curved, whichever half was clicked.
        if (e.profile.selected >= 0 && e.profile.selected < e.profile.count)
            e.profile.flags[e.profile.selected] ^= 1;
    } else if (e.mode == EDITOR_TILEMAP_EDIT) {
        editor_next_base_tile();
    } else if (e.mode == EDITOR_DECALS) {
        e.decal_spacing = clampf(e.decal_spacing + sign * 0.0625f, 0.25f, 10000.0f);
    }
}

void menu_row_23(int left) {
    EditorState& e = editor;
    if (e.mode == EDITOR_BILLBOARDS) {
        GrowArray<Billboard>& list = g_track.objects.billboards;
        if (e.selected_billboard < 0 || e.selected_billboard >= list.count) return;
        Billboard& b = list[e.selected_billboard];
        b.height += left ? -0.25f : 0.25f;
        // The height is kept relative to the ground, so y is rebuilt from the current ground below
        // the billboard.
        b.y = editor_height_at(b.x, b.z) + b.height;
    } else if (e.mode == EDITOR_DECALS) {
        e.decal_orientation = (e.decal_orientation + 1) % DECAL_ORIENTATION_COUNT;
    }
}

}  // namespace

void editor_init(Terrain* terrain) {
    EditorState& e = editor;
    // Must come before the memset, which would otherwise lose the pointers to the old buffers.
    editor_free();
    const float extent = terrain->extent;
    // The input belongs to the front end and has to survive the reset.
    const EditorInput input = e.input;
    memset(&e, 0, sizeof e);
    e.input = input;
    e.terrain = terrain;
    const size_t points = grid_points(terrain);
    e.stroke_heights = static_cast<float*>(util_xmalloc(points * sizeof(float)));
    memcpy(e.stroke_heights, terrain->heights, points * sizeof(float));
    e.view_x = e.view_z = extent / 2;
    e.zoom = 1;
    e.mode = EDITOR_RAISE;
    e.submode = EDITOR_ASSIGN;
    e.radius = 64;
    e.focus = 0.125f;
    e.strength = 8;
    e.selected_gate = -1;
    e.p0[0] = 0.5f * extent;
    e.p0[1] = 0.5f * extent;
    e.p1[0] = 0.6f * extent;
    e.p1[1] = 0.5f * extent;
    e.profile.selected = -2;
    e.placed_billboard = -1;
    e.billboard_spacing = 1;
    e.decal_orientation = DECAL_FLOW;
    e.decal_spacing = 0.75f;
    for (UndoLevel& u : e.undo) {
        u.heights = static_cast<float*>(util_xmalloc(points * sizeof(float)));
        u.shading = static_cast<unsigned char*>(util_xmalloc(points * 3));
    }
    // Forces the first commit, so the ring starts with the loaded ground as the state the earliest
    // undo returns to.
    e.modified = 1;
    editor_commit();
    e.status = "OK";
}

// Clearing the pointers makes a repeated call harmless. The terrain is only let go, not freed.
void editor_free() {
    EditorState& e = editor;
    free(e.stroke_heights);
    e.stroke_heights = nullptr;
    for (UndoLevel& u : e.undo) {
        free(u.heights);
        free(u.shading);
        u.heights = nullptr;
        u.shading = nullptr;
    }
    e.terrain = nullptr;
}

void editor_commit() {
    EditorState& e = editor;
    if (!e.modified || !e.terrain) return;
    e.modified = 0;
    const Terrain* t = e.terrain;
    const size_t points = grid_points(t);
    // undo_position is the next slot to write, so the newest snapshot sits one slot before it.
    // When all eight are full, this overwrites the oldest.
    UndoLevel& u = e.undo[e.undo_position];
    memcpy(e.stroke_heights, t->heights, points * sizeof(float));
    memcpy(u.heights, t->heights, points * sizeof(float));
    memcpy(u.shading, t->shading, points * 3);
    e.undo_position = (e.undo_position + 1) % EDITOR_UNDO_LEVELS;
    if (e.undo_count < EDITOR_UNDO_LEVELS) e.undo_count++;
}

void editor_undo() {
    EditorState& e = editor;
    // The newest snapshot is normally the present ground, so going back needs a second one.
    if (e.undo_count < 2) {
        e.status = "No more undo levels!";
        return;
    }
    Terrain* t = e.terrain;
    e.undo_count--;
    // Adding seven modulo eight steps back without going negative. With three snapshots in slots 0
    // to 2, position goes from 3 to 2 and slot 1 is restored.
    e.undo_position = (e.undo_position + EDITOR_UNDO_LEVELS - 1) % EDITOR_UNDO_LEVELS;
    const UndoLevel& u = e.undo[(e.undo_position + EDITOR_UNDO_LEVELS - 1) % EDITOR_UNDO_LEVELS];
    const size_t points = grid_points(t);
    memcpy(e.stroke_heights, u.heights, points * sizeof(float));
    memcpy(t->heights, u.heights, points * sizeof(float));
    memcpy(t->shading, u.shading, points * 3);
    // The ground now equals a stored snapshot, so the next commit must not store it again.
    e.modified = 0;
    t->modification_counter++;
    terrain_set_blocks_dirty(t, 0, 0, t->grid_size - 1, t->grid_size - 1);
    e.status = "Undo!";
}

void editor_set_mode(int mode) {
    EditorState& e = editor;
    if (mode != e.mode) {
        e.status = "OK";
        // Commits before the switch, so edits made in the old mode become a separate undo step.
        editor_commit();
    }
    e.mode = mode;
}

// At zoom 1 the window's height spans the whole ground: an extent of 1024 over 512 pixels gives 2
// units per pixel, and zoom 2 gives 1. A height of zero counts as one to avoid dividing by zero.
float editor_pixel_size() {
    const EditorState& e = editor;
    const int h = e.input.height > 0 ? e.input.height : 1;
    return e.terrain->extent / (float(h) * e.zoom);
}

// The window's centre maps to the view point, and z grows downwards with the pointer's y.
void editor_cursor(float* x, float* z) {
    const EditorState& e = editor;
    const float p = editor_pixel_size();
    *x = float(e.input.pointer_x - e.input.width / 2) * p + e.view_x;
    *z = float(e.input.pointer_y - e.input.height / 2) * p + e.view_z;
}

int editor_menu_click() {
    EditorState& e = editor;
    const int h = e.input.height > 0 ? e.input.height : 1;
    // Both axes use units of 1/32 of the window's height. At 640 pixels high, a unit is 20 pixels,
    // so pointer (130, 350) gives column 6, row 17, which saves. Truncation turns -5 pixels into
    // column 0, hence the separate test of the pointer's sign.
    const int c = int(std::trunc(float(e.input.pointer_x) * 32.0f / float(h)));
    const int r = int(std::trunc(float(e.input.pointer_y) * 32.0f / float(h)));
    // The panel is 12 units wide: columns 0..11.
    if (e.input.pointer_x < 0 || e.input.pointer_y < 0 || c < 0 || r < 0 || c >= 12) return 0;
    const int left = c < 6;
    if (r < EDITOR_MODE_COUNT) {
        editor_set_mode(r);
    } else if (r == 16) {
        e.submode = (e.submode + 1) % EDITOR_SUBMODE_COUNT;
    } else if (r == 17) {
        save_with_status();
    } else if (r == 18) {
        scale_zoom(left ? 0.6666667f : 1.5f);
    } else if (r == 19) {
        scale_strength(left ? 0.5f : 2.0f);
    } else if (r == 20) {
        e.focus = clampf(e.focus + (left ? -0.125f : 0.125f), 0.0f, 1.0f);
    } else if (r == 21) {
        // The radius is in pixels. Stepping down from 8 stops at 1, and the next step up gives 9.
        e.radius = clampf(e.radius + (left ? -8.0f : 8.0f), 1.0f, 64.0f);
    } else if (r == 22) {
        menu_row_22(left);
    } else if (r == 23) {
        menu_row_23(left);
    }
    return 1;
}

int editor_handle_input(int code, int pressed) {
    EditorState& e = editor;
    if (!e.terrain) return 0;
    if (pressed && code >= 0 && code < 256) set_pressed_status(code);
    const EditorInput& in = e.input;
    // Tool and pan releases are consumed here, so the tests below see only presses of those two. A
    // key code of zero means unbound.
    if (!pressed && editor_button_released(code)) return 1;
    if (in.key_tool && code == in.key_tool) {
        tool_press();
        return 1;
    }
    if (in.key_pan && code == in.key_pan) {
        e.pan_held = 1;
        e.pan_anchor_x = float(in.pointer_x);
        e.pan_anchor_y = float(in.pointer_y);
        return 1;
    }
    const float step = e.terrain->extent / e.zoom / 4;
    const int arrows[4] = {in.key_left, in.key_right, in.key_up, in.key_down};
    for (int k = 0; k < 4; k++) {
        if (!arrows[k] || code != arrows[k]) continue;
        // Even entries move towards smaller coordinates, odd ones towards larger. A release is
        // consumed without moving the view.
        if (pressed) *(k < 2 ? &e.view_x : &e.view_z) += (k % 2 ? step : -step);
        return 1;
    }
    if (!pressed || code < 0 || code >= 256) return 0;
    return character_key(code);
}

int editor_button_released(int code) {
    EditorState& e = editor;
    if (!e.terrain) return 0;
    const EditorInput& in = e.input;
    if (in.key_tool && code == in.key_tool) {
        tool_release();
        return 1;
    }
    if (in.key_pan && code == in.key_pan) {
        e.pan_held = 0;
        return 1;
    }
    return 0;
}

void editor_apply_tool() {
    EditorState& e = editor;
    if (!e.terrain) return;
    if (e.tool_held) {
        // Tested before the counter advances, so a held brush acts on ticks 0, 32, 64 and so on,
        // and Snap on every sixteenth.
        const int paced = e.step_counter % 32 == 0, snap_paced = e.step_counter % 16 == 0;
        switch (e.mode) {
        case EDITOR_SNAP:
            if (snap_paced) editor_snap_step();
            e.step_counter++;
            break;
        case EDITOR_GRADIENT_PLACEMENT:
        case EDITOR_GRADIENT_EDIT: editor_gradient_tick(); break;
        case EDITOR_TIMING_GATE: editor_gate_drag(); break;
        case EDITOR_BILLBOARDS: editor_billboard_drag(); break;
        case EDITOR_STATUES: editor_statue_drag(); break;
        case EDITOR_DECALS: editor_decal_drag(); break;
        case EDITOR_TILEMAP_EDIT:
            if (paced) {
                float x, z;
                editor_cursor(&x, &z);
                editor_tile_paint(x, z, e.radius * editor_pixel_size());
            }
            e.step_counter++;
            break;
        default:
            if (paced) editor_brush_step();
            e.step_counter++;
            break;
        }
    }
    if (e.pan_held) {
        const float p = editor_pixel_size();
        // Dragging right moves the view left, so the ground follows the pointer. The anchor then
        // moves to the pointer, so each tick adds only the movement since the last one.
        e.view_x += (e.pan_anchor_x - float(e.input.pointer_x)) * p;
        e.view_z += (e.pan_anchor_y - float(e.input.pointer_y)) * p;
        e.pan_anchor_x = float(e.input.pointer_x);
        e.pan_anchor_y = float(e.input.pointer_y);
    }
}
