/*
 * Holds the menu state shared with the main loop and ends the capture of a control binding.
 */
#include "frontend/menu_state.h"

#include <cstdlib>

#include "platform/input.h"
#include "platform/log.h"

int menu_selected_row;
int menu_screen_changed;
MenuKeyBinding* menu_capture_binding;
MenuWatchedAxes menu_watched_axes;

void menu_capture_end(KoblAxisHandle* keep, int debug_level) {
    menu_capture_binding = nullptr;
    for (int i = 0; i < menu_watched_axes.count; i++) {
        KoblAxisHandle* h = menu_watched_axes.handles[i];
        if (h && h != keep) kobl_axis_close(h);
    }
    free(menu_watched_axes.handles);
    // Leaves null and zero behind, so calling this again closes and frees nothing.
    menu_watched_axes = MenuWatchedAxes{};
    if (debug_level) kobl_log("Done watching pots\n");
}
