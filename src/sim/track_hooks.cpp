/*
 * Forwards the simulation's calls through one table of function pointers, testing each for null at
 * the call; being a global, the table starts out all null.
 */
#include "sim/track_hooks.h"

TrackHooks track_hooks;
int track_debug_level;

void track_loading_screen(const char* text) {
    if (track_hooks.loading_screen) track_hooks.loading_screen(text);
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
