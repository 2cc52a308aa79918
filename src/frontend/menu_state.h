// The menus' run-long state that the main loop also reads and writes: the
// selected row, the screen-change guard, and a running capture of a new
// control binding with the axes it watches.
#pragma once

struct KoblAxisHandle;
struct MenuKeyBinding;

// Screen ids; -1: no menu open.
enum {
    MENU_NONE = -1,
    MENU_SCREEN_MAIN = 0,
    MENU_SCREEN_NEW_RACE = 1,
    MENU_SCREEN_LIST_PICKER = 2,
    MENU_SCREEN_PLAYBACK = 3,
    MENU_SCREEN_SERIES = 4,
    MENU_SCREEN_STANDINGS = 5,
    MENU_SCREEN_TIME_TRIAL = 6,
    MENU_SCREEN_BIKE_SETUP = 7,
    MENU_SCREEN_SUSPENSION = 8,
    MENU_SCREEN_STABILITY = 9,
    MENU_SCREEN_CONTROLS = 10,
    MENU_SCREEN_GRAPHICS = 11,
    MENU_SCREEN_MULTIPLAYER = 12,
    MENU_SCREEN_CONSOLE = 15,
    MENU_SCREEN_QUIT = 17
};
enum { MENU_KEY_DRAG = 16 };

extern int menu_selected_row;
// Set when a tick's event finds a different screen than before; menu_input
// ignores events while it is set, so the key that changed the screen does not
// also act on the new one. Cleared once per frame.
extern int menu_screen_changed;
extern MenuKeyBinding* menu_capture_binding;

// While a capture runs: the window's axis names and one handle (or null) per
// name.
struct MenuWatchedAxes {
    const char* const* names;
    KoblAxisHandle** handles;
    int count;
};
extern MenuWatchedAxes menu_watched_axes;

// Ends a capture: every watched axis but `keep` is released and the array
// freed; "Done watching pots\n" with a non-zero debug level.
void menu_capture_end(KoblAxisHandle* keep, int debug_level);
