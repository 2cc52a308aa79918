#include "sim/track_hooks.h"

TrackHooks track_hooks;
int track_debug_level;

void track_loading_screen(const char* text) {
    if (track_hooks.loading_screen) track_hooks.loading_screen(text);
}

void track_ground_build(Terrain* terrain) {
    if (track_hooks.ground_build) track_hooks.ground_build(terrain);
}

void track_ground_release(Terrain* terrain) {
    if (track_hooks.ground_release) track_hooks.ground_release(terrain);
}

void track_ground_blocks_dirty(Terrain* terrain, int column0, int row0, int column1, int row1) {
    if (track_hooks.ground_blocks_dirty) track_hooks.ground_blocks_dirty(terrain, column0, row0, column1, row1);
}

void track_fog_set(const float colour[4], float density) {
    if (track_hooks.fog_set) track_hooks.fog_set(colour, density);
}

void track_editor_init(Terrain* terrain) {
    if (track_hooks.editor_init) track_hooks.editor_init(terrain);
}

void track_editor_free() {
    if (track_hooks.editor_free) track_hooks.editor_free();
}
