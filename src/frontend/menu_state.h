// The menus' run-long state that the main loop also reads and writes: the
// selected row, the screen-change guard, and a running capture of a new
// control binding with the axes it watches.
#pragma once

struct KoblAxisHandle;
struct MenuKeyBinding;

enum { MENU_NONE = -1, MENU_SCREEN_MAIN = 0, MENU_SCREEN_CONSOLE = 15 };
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
