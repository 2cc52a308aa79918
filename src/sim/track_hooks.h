// Track loading's calls upward: the loading screen, the fog and the track
// editor (textures and models come through the caches' hooks of sim_hooks.h,
// the drawing side of the ground through those of ground_blocks.h). The renderer, the
// front end and the editor fill the table at start-up; an empty hook does
// nothing, so a track loads and answers every query with no window and no
// OpenGL.
#pragma once

struct Terrain;

struct TrackHooks {
    // Begins a frame, draws the loading screen with the text and ends the
    // frame (nothing when no frame can be begun).
    void (*loading_screen)(const char* text);
    // Exponential fog with the track's colour and density.
    void (*fog_set)(const float colour[4], float density);
    // Filled only when the track editor is enabled ("--editor").
    void (*editor_init)(Terrain* terrain);
    void (*editor_free)();
};

extern TrackHooks track_hooks;
// The run option debug_level (0..2), copied in by start-up.
extern int track_debug_level;

// The hooks as the simulation calls them.
void track_loading_screen(const char* text);
void track_fog_set(const float colour[4], float density);
void track_editor_init(Terrain* terrain);
void track_editor_free();
