// The track editor: edits the loaded track in place from a top-down view.
// Height brushes (raise, lower, smooth, smudge, snap) and the gradient
// tools reshape the ground, the object tools move timing gates and place
// billboards, statues, decals and tiles, an undo ring of eight snapshots
// holds the heights and shading, and the save writes the track files back
// (all of them or none) beside a scene export "track.pov". All of it lives in
// the one EditorState record; editor_init resets it with every track load.
// The front end hands in the pointer, the window size and the key codes
// through its `input` field before each call.
#pragma once
#include <cstddef>

struct DataStream;
struct Terrain;

enum EditorMode {
    EDITOR_RAISE,
    EDITOR_LOWER,
    EDITOR_SMOOTH,
    EDITOR_SMUDGE,
    EDITOR_SNAP,
    EDITOR_GRADIENT_LINEAR_PAINT,
    EDITOR_GRADIENT_LINEAR_ADD,
    EDITOR_GRADIENT_RADIAL_PAINT,
    EDITOR_GRADIENT_RADIAL_ADD,
    EDITOR_GRADIENT_PLACEMENT,
    EDITOR_GRADIENT_EDIT,
    EDITOR_TIMING_GATE,
    EDITOR_BILLBOARDS,
    EDITOR_STATUES,
    EDITOR_TILEMAP_EDIT,
    EDITOR_DECALS,
    EDITOR_MODE_COUNT
};
enum EditorSubMode { EDITOR_ASSIGN, EDITOR_RAISE_ONLY, EDITOR_LOWER_ONLY, EDITOR_SUBMODE_COUNT };
enum DecalOrientation { DECAL_COPY, DECAL_RANDOM, DECAL_FLOW, DECAL_FLOW2, DECAL_UPHILL, DECAL_ORIENTATION_COUNT };

enum { EDITOR_UNDO_LEVELS = 8, EDITOR_PROFILE_MAX = 4096 };
// How far "-" and "=" zoom: out until the ground spans an eighth of the
// window's height, in until the window's height spans 1/1024 of the ground.
// Every pointer position, brush and placement stays a finite distance from
// the ground, so no loop over them runs for ever.
constexpr float EDITOR_ZOOM_MIN = 0.125f, EDITOR_ZOOM_MAX = 1024.0f;

extern const char* const editor_mode_names[EDITOR_MODE_COUNT];
extern const char* const editor_submode_names[EDITOR_SUBMODE_COUNT];
extern const char* const decal_orientation_names[DECAL_ORIENTATION_COUNT];

struct UndoLevel {
    float* heights;          // G x G
    unsigned char* shading;  // G x G x 3
};

struct GradientProfile {
    float points[EDITOR_PROFILE_MAX][2];  // (distance from p0, height), distances increasing
    unsigned char flags[EDITOR_PROFILE_MAX];  // 1: the segment from point i on is a curve
    int count;
    int selected;  // -2 the captured profile, -1 none, else the point under edit
};

// What the front end tells the editor: the pointer in pixels (y down), the
// window size and the codes its named keys resolved to.
struct EditorInput {
    int pointer_x, pointer_y;
    int width, height;
    int key_up, key_down, key_left, key_right, key_tool, key_pan;
};

struct EditorState {
    Terrain* terrain;
    float* stroke_heights;  // the heights at the last snapshot
    int modified;
    float view_x, view_z;
    float zoom;
    int tool_held, pan_held;
    int step_counter;
    float pan_anchor_x, pan_anchor_y;
    int mode, submode;
    float radius, focus, strength;
    int selected_gate;
    int drag_state;
    float smudge_x, smudge_z;
    float p0[2], p1[2];
    GradientProfile profile;
    int selected_billboard, placed_billboard;
    float billboard_spacing;
    int selected_statue;
    int selected_tile_type;
    int selected_decal;
    int decal_orientation;
    float decal_spacing;
    UndoLevel undo[EDITOR_UNDO_LEVELS];
    int undo_position, undo_count;
    const char* status;
    char pressed_text[32];
    EditorInput input;
};

extern EditorState editor;

// ---- Core (editor.cpp) ----
void editor_init(Terrain* terrain);
void editor_free();
// Nonzero when the event was consumed.
int editor_handle_input(int code, int pressed);
// The release of the tool or pan button ends its stroke or pan, wherever
// the release went (a menu, another camera mode); a second release of the
// same button does nothing. Nonzero for those two buttons.
int editor_button_released(int code);
// Nonzero when the pointer is over the left-hand menu (the click was handled).
int editor_menu_click();
void editor_commit();
void editor_undo();
void editor_set_mode(int mode);
// The pointer's ground point and the size of one pixel on the ground.
void editor_cursor(float* x, float* z);
float editor_pixel_size();
// Once per tick in the editor view: the current tool's step, then panning.
void editor_apply_tool();

// ---- Height brushes (brushes.cpp) ----
void editor_brush_step();
void editor_snap_step();
// Level L of the snap block for the current strength.
int editor_snap_level();
float editor_height_at(float x, float z);
float editor_height_at_level_grid(int level, int i, int j);
float editor_height_at_level(int level, float x, float z);
// Heights were written in the rectangle of grid points: reshade, count.
void editor_heights_changed(int i0, int j0, int i1, int j1);

// ---- Gradient profiles (profile.cpp) ----
float editor_profile_slope(int i);
float editor_profile_value(int i, float f);
float editor_profile_lookup(float t);
float editor_gradient_linear_height(float x, float z);
float editor_gradient_radial_height(float x, float z);
float editor_max_chord_deviation(int first, int k);
// Simplifies points[0..n) in place; the new count.
int editor_profile_simplify(float (*points)[2], int n);
void editor_profile_capture();
void editor_profile_flatten();
void editor_gradient_press();
void editor_gradient_tick();

// ---- Object tools (objects.cpp) ----
void editor_gate_pick();
void editor_gate_drag();
void editor_billboard_pick();
void editor_billboard_drag();
void editor_billboard_delete();
// First billboard within r of (x, z), searching once round the list from
// the one after the selected billboard; -1 when none.
int editor_billboard_search(float x, float z, float r);
void editor_statue_pick();
void editor_statue_drag();
void editor_statue_delete();
void editor_statue_duplicate();
void editor_decal_pick();
void editor_decal_drag();
int editor_decal_add(int along);
void editor_decal_delete(float radius);
void editor_tile_paint(float x, float z, float r);
void editor_tile_set_corners(int column, int row, int material, int mask);
void editor_next_base_tile();
// A random number 0..32767 from the program's generator.
int editor_rand();

// ---- Save and export (save.cpp) ----
// Every track file into a staging folder, then all of them in place; 1 on
// success. On any failure the old files stay as they were.
int editor_save();
// Puts back whole every track folder of the home folder that a save cut
// short left half moved: with the new save's files when its moves had begun,
// else with the old ones; each one logged. Run at start-up, before any track
// is read.
void editor_recover_saves();
// "track.pov" alone, put in place only when all of it was written; 1 on
// success, else the reason shown and the old scene kept.
int pov_export();
void pov_write_identifier(DataStream* stream, const char* name);

// ---- View (view.cpp) ----
void editor_draw_frame();
