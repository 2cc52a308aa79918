// The menus: full-screen screens over the running game, one open at a time.
// Every screen is a table of rows (buttons, choices, pickers, sliders, text
// fields, key bindings), each with the window-pixel rectangle it covered in
// the last drawn frame. Input works on the rows alone: keyboard navigation,
// the pointer's hover and clicks, slider steps and drags, text editing and the
// start of a binding capture; none of it needs OpenGL. Drawing is planned as
// a list of boxes and texts (menu_layout.cpp) and issued in one place
// (menu_gl.cpp). The run-long state the main loop shares is in menu_state.h.
#pragma once
#include <cstdint>

#include "frontend/app.h"

struct MenuChoice;
struct MenuSlider;
struct MenuTextField;
struct MenuKeyBinding;

// Window pixels, x from the left edge, y down from the top. A point hits when
// it lies strictly inside.
struct MenuRect {
    int32_t x0, y0, x1, y1;
};
int menu_rect_hit(const MenuRect& rect, int x, int y);
// The rectangle of an empty row: no pointer position hits it.
constexpr MenuRect MENU_RECT_NONE = {-1, -1, -1, -1};

enum MenuRowKind {
    MENU_ROW_BUTTON,
    MENU_ROW_CHOICE,
    MENU_ROW_PICKER,
    MENU_ROW_SLIDER,
    MENU_ROW_TEXT,
    MENU_ROW_BINDING
};

// One selectable row. label: a button's text (null: an empty row); a picker
// is a choice whose options the list picker also shows.
struct MenuRow {
    int kind;
    const char* label;
    MenuChoice* choice;
    MenuSlider* slider;
    MenuTextField* field;
    MenuKeyBinding* binding;
    MenuRect rect;
    int bar_x0, bar_x1;  // a slider bar's interior, window pixels
};

// A screen's rows in row order; the position is the row index.
struct MenuRows {
    MenuRow* rows;
    int count;
};
// The rows of a screen id (none for the quit screen and unknown ids).
MenuRows menu_screen_rows(int screen);
// A list's row refilled as a button with the label of its page: it keeps the
// rectangle it was last drawn in, so that the pointer finds it between
// drawings; an empty row (null label) has none.
void menu_relabel_row(MenuRow* row, const char* label);

// "up" / "down" move the selection within 0..count - 1; 1 when the key was
// one of them.
int menu_navigate(int count, int key);
// What a press does to one row. Returns 1 when it activated the row (a
// button, or a picker asked to open its list); choices step, sliders and
// text fields take the key, a binding starts its capture.
int menu_row_input(MenuRow* row, int key);
// A key that activates a button: "enter", "keypad enter", space, or a left
// button press with the pointer inside the row.
int menu_activates(const MenuRow& row, int key);

void menu_input_slider(MenuRow* row, int key);
void menu_input_text_field(MenuTextField* field, int key);
// Starts capturing a new binding for the setting: the window's axes that are
// centred now are watched (the main loop ends the capture).
void menu_watch_axes(MenuKeyBinding* binding);

// Leaves any server before an offline race; the own rider's text goes to
// the next server afresh.
void menu_leave_server();

// Opens a screen with row 0 selected.
void menu_open_screen(int screen);

// The main loop's three calls: draw the open screen, select the row under a
// moved pointer, handle one press (a key or button code, a character, or
// MENU_KEY_DRAG).
void menu_draw();
void menu_hover();
void menu_input(int key);

// Customize Controls: "Back to Main Menu" and the 20 binding rows.
enum { CONTROLS_BINDINGS = 20, CONTROLS_ROWS = CONTROLS_BINDINGS + 1 };

// Bike Setup (back, Suspension and Gearing, Advanced Stability Setup, Bike,
// Name, Number, four graphics pickers, five sliders, nine riding aids),
// Suspension and Gearing (back and 16 sliders), Advanced Stability Setup
// (back and 12 sliders).
enum {
    BIKE_SETUP_ROWS = 24,
    BIKE_ROW_BIKE = 3,
    BIKE_ROW_NUMBER = 5,
    BIKE_ROW_FIRST_PICKER = 6,
    BIKE_ROW_STABILITY = 10,
    BIKE_ROW_ARCADE = 15,
    SUSPENSION_ROWS = 17,
    STABILITY_ROWS = 13,
};
struct Bike;
// "Stop Wheelies" index ("No", "Yes", "Front Only") as the bike takes it.
int menu_stop_wheelies_value(int index);
// The "Stability" preset runs again only when the integer part changed.
int menu_stability_preset_due(double before, double after);
// The setter of an Advanced Stability row with the slider's value (the roll
// limit angle in radians).
void menu_apply_stability_row(int row, Bike* bike);
void menu_input_stability(int key);

// Graphics/Sound Setup: "Back to Main Menu", "Video Mode", "Switch To
// Selected Mode Now" and the 16 detail, camera and sound rows.
enum { GRAPHICS_ROWS = 19 };

// The list picker: 20 options a page of a choice, opened from a picker row.
enum { LIST_PICKER_PAGE = 20, LIST_PICKER_ROWS = LIST_PICKER_PAGE + 3 };
struct ListPicker {
    MenuChoice* choice;
    int page;
    int return_screen;
    const char* title;
    MenuRow rows[LIST_PICKER_ROWS];  // "Cancel", "Prev Page", 20 options, "Next Page"
};
extern ListPicker list_picker;
void list_picker_open(MenuChoice* choice, const char* title);
int list_picker_pages(const MenuChoice& choice);

// The console's entry line ("> ", 119 characters, insert mode).
extern MenuTextField menu_console_line;

// What "Start" on the New Race screen hands to race_start: the lineup from the
// gate choices and the other settings.
struct RaceRequest {
    int lineup[RIDER_SLOTS];
    int record;
    int time_limit;  // ticks; 0 for a race of laps
    int laps;
    int robot_skill;
};
RaceRequest menu_new_race_request();
// "--rotate-lineup": the kind of slot i moves to slot (i + n) mod 40, any n,
// and the gate choices take the rotated kinds.
void menu_rotate_lineup(int lineup[RIDER_SLOTS], int n);
// The lineup the last race from the menus started with ("--warp" rotates it
// on); the start-up points it at the main loop's.
extern int* menu_race_lineup;
