// The screens' rows and what their presses do: the main menu, the console,
// the quit screen, New Race, Time Trial, the list picker, Bike Setup with
// Suspension and Gearing and Advanced Stability Setup, Customize Controls,
// Graphics/Sound Setup, and the hand-over to the screens of menu_series.cpp
// and menu_multiplayer.cpp.
#include <cmath>

#include "frontend/console.h"
#include "frontend/config.h"
#include "frontend/controls.h"
#include "frontend/lists.h"
#include "frontend/menu.h"
#include "frontend/menu_multiplayer.h"
#include "frontend/menu_series.h"
#include "frontend/menu_state.h"
#include "frontend/settings.h"
#include "net/session.h"
#include "platform/window.h"
#include "race/race.h"
#include "sim/bike_settings.h"

namespace {

// New Race has seven fixed rows, then one row for each gate setting, so row 7 + i belongs to
// setting_gates[i].
constexpr int MAIN_ROWS = 9, NEW_RACE_ROWS = 7 + GATE_SETTINGS, TIME_TRIAL_ROWS = 5;
// Back, Start and Track have the same row numbers on New Race and Time Trial, which lets
// input_race_screen serve both.
constexpr int ROW_BACK = 0, ROW_START = 1, ROW_TRACK = 2;
// Options start at row 2, after Cancel and Prev Page, and Next Page is the last row. The option
// arithmetic of the picker subtracts or adds PICKER_FIRST_OPTION for this reason.
constexpr int PICKER_CANCEL = 0, PICKER_PREV = 1, PICKER_FIRST_OPTION = 2, PICKER_NEXT = LIST_PICKER_ROWS - 1;

// These four helpers fill the row by position: kind, label, choice, slider, text field, binding. A
// row sets just the one that suits its kind and leaves the rest null, so code reading a row must
// go by its kind before it follows a pointer.
MenuRow button(const char* label) {
    return MenuRow{MENU_ROW_BUTTON, label, nullptr, nullptr, nullptr, nullptr, {}, 0, 0};
}
MenuRow choice(MenuChoice* c, int kind = MENU_ROW_CHOICE) {
    return MenuRow{kind, nullptr, c, nullptr, nullptr, nullptr, {}, 0, 0};
}
MenuRow slider(MenuSlider* s) { return MenuRow{MENU_ROW_SLIDER, nullptr, nullptr, s, nullptr, nullptr, {}, 0, 0}; }
MenuRow text(MenuTextField* f) { return MenuRow{MENU_ROW_TEXT, nullptr, nullptr, nullptr, f, nullptr, {}, 0, 0}; }

// The main menu's buttons and the screens they open, in row order.
const int main_targets[MAIN_ROWS] = {MENU_SCREEN_NEW_RACE,  MENU_SCREEN_PLAYBACK,   MENU_SCREEN_SERIES,
                                     MENU_SCREEN_TIME_TRIAL, MENU_SCREEN_MULTIPLAYER, MENU_SCREEN_BIKE_SETUP,
                                     MENU_SCREEN_GRAPHICS,  MENU_SCREEN_CONTROLS,   MENU_SCREEN_QUIT};
// The row number indexes main_targets directly in input_main, so a button added or moved here
// needs the same change there.
MenuRow main_rows[MAIN_ROWS] = {button("New Race"),   button("Playback Race"),        button("Points Series"),
                                button("Time Trial"), button("Multiplayer"),          button("Bike Setup"),
                                button("Graphics/Sound Setup"), button("Customize Controls"), button("Quit")};

MenuRow new_race_rows[NEW_RACE_ROWS];
// "Back to Main Menu", then the twelve riding controls and the eight commands.
MenuKeyBinding* const control_bindings[CONTROLS_BINDINGS] = {
    &setting_throttle_key,    &setting_front_brake_key,  &setting_rear_brake_key, &setting_left_key,
    &setting_right_key,       &setting_clutch_key,       &setting_upshift_key,    &setting_downshift_key,
    &setting_dab_key,         &setting_back_up_key,      &setting_lean_forward_key, &setting_lean_backward_key,
    &setting_pause_key,       &setting_step_key,         &setting_rewind_key,     &setting_skip_key,
    &setting_prev_key,        &setting_next_key,         &setting_console_key,    &setting_screenshot_key};
MenuRow controls_rows[CONTROLS_ROWS];
MenuRow bike_setup_rows[BIKE_SETUP_ROWS];
MenuRow suspension_rows[SUSPENSION_ROWS];
MenuRow stability_rows[STABILITY_ROWS];
// Entry i belongs to row i + 1 of the Suspension and Gearing screen, because row 0 is the way
// back.
MenuSlider* const suspension_sliders[SUSPENSION_ROWS - 1] = {
    &setting_fork_compression_adjustment, &setting_fork_rebound_adjustment, &setting_fork_spring_rate_adjustment,
    &setting_fork_preload_adjustment,     &setting_fork_oil_level_adjustment, &setting_shock_compression_adjustment,
    &setting_shock_rebound_adjustment,    &setting_shock_spring_rate_adjustment, &setting_shock_preload_adjustment,
    &setting_front_sprocket_adjustment,   &setting_rear_sprocket_adjustment, &setting_rider_yspring,
    &setting_rider_ydamping,              &setting_rider_zspring,           &setting_rider_zdamping,
    &setting_rider_mass_distribution};
// The order matters twice: it gives the rows of the screen, and menu_apply_stability_row has a
// table of setters in the same order. Change one and a slider would drive the wrong property of
// the bike.
MenuSlider* const stability_sliders[STABILITY_ROWS - 1] = {
    &setting_leveling,           &setting_roll_damping,      &setting_roll_limit_angle, &setting_roll_limit_factor,
    &setting_steering_damping,   &setting_steering_strength, &setting_max_steering_force, &setting_direct_steering,
    &setting_slow_damping_speed, &setting_slow_damping_factor, &setting_land_damping_falloff,
    &setting_land_damping_factor};
// Rows 6 to 9 of Bike Setup. The titles in picker_titles go with them by index.
MenuChoice* const bike_setup_pickers[4] = {&setting_rider_texture, &setting_head_texture, &setting_bike_texture,
                                           &setting_wheel_texture};
const char* const picker_titles[4] = {"Choose Riding Gear", "Choose Helmet", "Choose Bike Graphics",
                                      "Choose Wheel Graphics"};
// Rows 10 to 14 of Bike Setup; the first is the stability slider, whose row has its own handling
// in input_bike_setup.
MenuSlider* const bike_setup_sliders[5] = {&setting_stability, &setting_auto_clutch_rpms, &setting_brake_torque,
                                           &setting_rear_brake_torque, &setting_max_dab_speed};
// Rows 15 to 23 of Bike Setup. The first six are passed on to the bike by apply_riding_aid, which
// names them by their distance from BIKE_ROW_ARCADE, so their order has to agree with its cases.
MenuChoice* const riding_aids[9] = {&setting_arcade,     &setting_front_brake, &setting_rear_brake,
                                    &setting_stop_wheelies, &setting_auto_shift, &setting_auto_dab,
                                    &setting_sticky_dab, &setting_reverse_steering, &setting_lean_indicator};
MenuRow graphics_rows[GRAPHICS_ROWS];
MenuRow time_trial_rows[TIME_TRIAL_ROWS];
MenuRow console_rows[1];

char console_text[120];

// Fills the row tables once, during static initialisation; the int exists just to run the lambda.
// Rows hold the addresses of settings and not their values, so they need no rebuilding when a
// setting changes.
const int rows_built = [] {
    new_race_rows[0] = button("Back to Main Menu");
    new_race_rows[1] = button("Start");
    new_race_rows[2] = choice(&setting_track, MENU_ROW_PICKER);
    new_race_rows[3] = choice(&setting_record);
    new_race_rows[4] = choice(&setting_skill);
    new_race_rows[5] = slider(&setting_minutes);
    new_race_rows[6] = slider(&setting_laps);
    for (int i = 0; i < GATE_SETTINGS; i++) new_race_rows[7 + i] = choice(&setting_gates[i]);
    // Copied from New Race, so those rows must be filled first. The copied track row points at the
    // same setting_track, so a track chosen on one screen is also the one on the other.
    time_trial_rows[0] = new_race_rows[0];
    time_trial_rows[1] = new_race_rows[1];
    time_trial_rows[2] = new_race_rows[2];
    time_trial_rows[3] = slider(&setting_ghost_fade_distance);
    time_trial_rows[4] = choice(&setting_time_trial_abort);
    console_rows[0] = text(&menu_console_line);
    controls_rows[0] = button("Back to Main Menu");
    bike_setup_rows[0] = button("Back to Main Menu");
    bike_setup_rows[1] = button("Suspension and Gearing");
    bike_setup_rows[2] = button("Advanced Stability Setup");
    bike_setup_rows[3] = choice(&setting_bike);
    bike_setup_rows[4] = text(&setting_name);
    bike_setup_rows[5] = text(&setting_number);
    for (int i = 0; i < 4; i++) bike_setup_rows[6 + i] = choice(bike_setup_pickers[i], MENU_ROW_PICKER);
    for (int i = 0; i < 5; i++) bike_setup_rows[10 + i] = slider(bike_setup_sliders[i]);
    for (int i = 0; i < 9; i++) bike_setup_rows[15 + i] = choice(riding_aids[i]);
    suspension_rows[0] = stability_rows[0] = button("Back to Bike Setup Menu");
    for (int i = 1; i < SUSPENSION_ROWS; i++) suspension_rows[i] = slider(suspension_sliders[i - 1]);
    for (int i = 1; i < STABILITY_ROWS; i++) stability_rows[i] = slider(stability_sliders[i - 1]);
    MenuRow* g = graphics_rows;
    g[0] = button("Back to Main Menu");
    g[1] = choice(&setting_video_mode);
    g[2] = button("Switch To Selected Mode Now");
    g[3] = slider(&setting_ground_detail);
    g[4] = slider(&setting_ground_texture_detail);
    g[5] = choice(&setting_ground_texture_dim);
    g[6] = choice(&setting_ground_mipmaps);
    g[7] = choice(&setting_use_fbo);
    g[8] = choice(&setting_use_shader);
    g[9] = slider(&setting_model_detail);
    g[10] = slider(&setting_model_texture_detail);
    g[11] = slider(&setting_roost_density);
    g[12] = choice(&setting_lens_flare);
    g[13] = choice(&setting_hide_rider);
    g[14] = choice(&setting_rigid_camera);
    g[15] = slider(&setting_fov);
    g[16] = slider(&setting_first_person_height);
    g[17] = slider(&setting_first_person_angle);
    g[18] = slider(&setting_volume);
    for (int i = 0; i < CONTROLS_BINDINGS; i++)
        controls_rows[1 + i] = MenuRow{MENU_ROW_BINDING, nullptr, nullptr, nullptr, nullptr, control_bindings[i], {}, 0, 0};
    // Just the three fixed rows are set here. The option rows between them get their labels from
    // list_picker_fill whenever the picker opens or turns a page.
    list_picker.rows[PICKER_CANCEL] = button("Cancel");
    list_picker.rows[PICKER_PREV] = button("Prev Page");
    list_picker.rows[PICKER_NEXT] = button("Next Page");
    return 1;
}();

// The storage menu_race_lineup points at from the start.
int own_lineup[RIDER_SLOTS];

// The settings are gathered into a request and the lineup copied through menu_race_lineup before
// any server is left and the race begins. Rotation comes after race_start, so this race is started
// with the gates as chosen, while the rotated order goes into the gate settings that the next
// request reads.
void start_new_race() {
    menu_open_screen(MENU_NONE);
    RaceRequest r = menu_new_race_request();
    for (int i = 0; i < RIDER_SLOTS; i++) menu_race_lineup[i] = r.lineup[i];
    menu_leave_server();
    race_start(menu_race_lineup, 0, r.record, r.time_limit, r.laps, r.robot_skill);
    menu_rotate_lineup(menu_race_lineup, run_options.rotate_lineup);
}

// Goes by the argument order of start_new_race: no lineup, no recording, a time limit of 0 and
// 1000 laps. The minutes, laps and gate settings play no part here.
void start_time_trial() {
    menu_open_screen(MENU_NONE);
    menu_leave_server();
    race_start(nullptr, 0, 0, 0, 1000, setting_skill.index);
}

void input_main(int key) {
    // A key used for navigation ends here, so it cannot also activate the row it moved to.
    if (menu_navigate(MAIN_ROWS, key)) return;
    const int row = menu_selected_row;
    if (!menu_row_input(&main_rows[row], key)) return;
    menu_open_screen(main_targets[row]);
    // The press that chose Quit must not also end the program.
    if (main_targets[row] == MENU_SCREEN_QUIT) menu_screen_changed = 1;
}

// New Race and Time Trial share their first three rows.
void input_race_screen(MenuRow* rows, int count, int key, void (*start)()) {
    // The result is not used, so the key goes on to the row that is selected after navigation. The
    // row is then copied, and the checks below still test the pressed row after a screen has been
    // opened.
    menu_navigate(count, key);
    const int row = menu_selected_row;
    if (!menu_row_input(&rows[row], key)) return;
    if (row == ROW_BACK) menu_open_screen(MENU_SCREEN_MAIN);
    if (row == ROW_START) start();
    if (row == ROW_TRACK) list_picker_open(&setting_track, "Choose Track");
}

// Labels the option rows of the current page. With pages of 10, for example, the fourth option row
// (i = 3) of page 2 shows option 23. Rows past the end of the list get a null label, which marks
// them empty.
void list_picker_fill() {
    ListPicker& p = list_picker;
    for (int i = 0; i < LIST_PICKER_PAGE; i++) {
        const int option = p.page * LIST_PICKER_PAGE + i;
        menu_relabel_row(&p.rows[PICKER_FIRST_OPTION + i], option < p.choice->count ? p.choice->options[option] : nullptr);
    }
}

// Moves by `direction` over the empty rows of a short page.
void list_picker_skip_empty(int direction) {
    // The number of options from the start of this page to the end of the list. With 23 options in
    // pages of 10, page 2 has n = 3: rows 2 to 4 are filled and those from 5 up to Next Page are
    // empty. Moving down from row 4 then walks on to Next Page, and moving up from there walks
    // back to row 4.
    const int n = list_picker.choice->count - list_picker.page * LIST_PICKER_PAGE;
    int& row = menu_selected_row;
    if (n < LIST_PICKER_PAGE + 1) {
        while (row >= n + PICKER_FIRST_OPTION && row <= PICKER_NEXT - 1) {
            row += direction;
            if (row == 0) direction = 1;
            if (row == PICKER_NEXT) direction = -1;
        }
    }
    if (row < 0) row = 0;
    if (row > PICKER_NEXT) row = PICKER_NEXT;
}

void input_list_picker(int key) {
    ListPicker& p = list_picker;
    if (menu_navigate(LIST_PICKER_ROWS, key)) {
        // Navigation by anything but the down key walks upwards over the empty rows.
        list_picker_skip_empty(controls_code_matches(menu_key_codes.down, key) ? 1 : -1);
        return;
    }
    const int row = menu_selected_row;
    if (!menu_row_input(&p.rows[row], key)) return;
    if (row == PICKER_CANCEL) {
        // Cancel leaves the index of the choice as it was.
        menu_open_screen(p.return_screen);
    } else if (row == PICKER_PREV || row == PICKER_NEXT) {
        // The page stops at both ends: Prev Page on page 0 stays at 0, and Next Page on the last
        // page stays there. The selection remains on the paging row, which is filled on every
        // page, so no empty rows need skipping.
        const int page = p.page + (row == PICKER_NEXT ? 1 : -1), last = list_picker_pages(*p.choice) - 1;
        p.page = page < 0 ? 0 : page > last ? last : page;
        list_picker_fill();
    } else {
        // The reverse of list_picker_fill. With pages of 10, row 4 on page 2 gives 2 * 10 + 4 - 2
        // = 22.
        p.choice->index = p.page * LIST_PICKER_PAGE + row - PICKER_FIRST_OPTION;
        menu_open_screen(p.return_screen);
    }
}

// The console has a single row, so there is no navigation; keys go straight to the text line.
void input_console(int key) {
    if (controls_code_matches(menu_key_codes.enter, key) || controls_code_matches(menu_key_codes.keypad_enter, key)) {
        // When console_execute returns 0 the typed text stays in place. Otherwise the line is
        // emptied, and the caret has to go back to 0 with it or it would point past the end of the
        // text.
        if (!console_execute(menu_console_line.text)) return;
        menu_console_line.text[0] = '\0';
        menu_console_line.caret = 0;
        return;
    }
    // Up and down are swallowed here so that they do not reach the text field.
    if (controls_code_matches(menu_key_codes.up, key) || controls_code_matches(menu_key_codes.down, key)) return;
    menu_input_text_field(&menu_console_line, key);
}

// Enter or a click on a binding row starts its capture; row 0 goes back.
void input_controls(int key) {
    menu_navigate(CONTROLS_ROWS, key);
    const int row = menu_selected_row;
    // menu_row_input has to stand first in the condition. With the row test in front, the binding
    // rows would get no keys and could not start a capture.
    if (menu_row_input(&controls_rows[row], key) && row == 0) menu_open_screen(MENU_SCREEN_MAIN);
}

// The window asked for the chosen mode: "Windowed" at the stored size, any
// other at its display mode's size in fullscreen (0 x 0: the desktop's).
void switch_video_mode() {
    // The index is checked before it is used on video_mode_sizes. One outside the list requests
    // nothing and leaves app_context.video_mode unchanged.
    const int i = setting_video_mode.index;
    if (i == VIDEO_MODE_WINDOWED) {
        kobl_window_request_mode(app_context.window, run_options.xres, run_options.yres, 0);
    } else if (i >= 0 && i < video_mode_sizes.count) {
        kobl_window_request_mode(app_context.window, video_mode_sizes[i].width, video_mode_sizes[i].height,
                                 KOBL_WINDOW_FULLSCREEN);
    } else {
        return;
    }
    // Notes the mode that was requested, which can differ from setting_video_mode: changing the
    // choice in row 1 does not switch, pressing row 2 does.
    app_context.video_mode = i;
}

void input_graphics(int key) {
    menu_navigate(GRAPHICS_ROWS, key);
    const int row = menu_selected_row;
    if (!menu_row_input(&graphics_rows[row], key)) return;
    if (row == 0) menu_open_screen(MENU_SCREEN_MAIN);
    if (row == 2) switch_video_mode();
}

// The bike of the viewed slot when the local player rides it, else null.
Bike* local_bike() { return race_slot_is_local(app_context.viewed_slot) ? race_slot_bike(app_context.viewed_slot) : nullptr; }

// Without a local bike in view nothing is applied, though the setting itself has already changed.
void apply_handling() {
    if (Bike* bike = local_bike()) cfg_apply_handling_settings(bike);
}

// A riding aid's new index into its bike setter (rows 15..20).
void apply_riding_aid(int row, Bike* bike) {
    const int v = bike_setup_rows[row].choice->index;
    // Rows after the sixth riding aid match no case; for them the new index in the setting is all
    // that changes.
    switch (row) {
    case BIKE_ROW_ARCADE: bike_set_arcade(bike, v); break;
    case BIKE_ROW_ARCADE + 1: bike_set_front_antilock(bike, v); break;
    case BIKE_ROW_ARCADE + 2: bike_set_rear_antilock(bike, v); break;
    case BIKE_ROW_ARCADE + 3: bike_set_stop_wheelies(bike, menu_stop_wheelies_value(v)); break;
    case BIKE_ROW_ARCADE + 4: bike_set_auto_shift(bike, v); break;
    case BIKE_ROW_ARCADE + 5: bike_set_auto_dab(bike, v); break;
    }
}

void input_bike_setup(int key) {
    // Read before navigation, unlike on most screens. That is sound because a key taken by
    // menu_navigate returns before the row is used again.
    const int row = menu_selected_row;
    // On the stability slider '*' is a shortcut to the advanced screen, tested first so that the
    // slider does not receive it.
    if (row == BIKE_ROW_STABILITY && key == '*') {
        menu_open_screen(MENU_SCREEN_STABILITY);
        return;
    }
    if (menu_navigate(BIKE_SETUP_ROWS, key)) return;
    // The values before the press are kept because menu_row_input changes the settings in place,
    // and the branches below need to know what changed.
    const int bike_before = setting_bike.index;
    const double stability_before = setting_stability.value;
    const int activated = menu_row_input(&bike_setup_rows[row], key);
    if (row <= 2) {
        static const int targets[3] = {MENU_SCREEN_MAIN, MENU_SCREEN_SUSPENSION, MENU_SCREEN_STABILITY};
        if (activated) menu_open_screen(targets[row]);
    } else if (row == BIKE_ROW_BIKE) {
        // A press that left the bike as it was must not rebuild the skin list or flag the rider
        // info.
        if (setting_bike.index == bike_before) return;
        bike_skin_list_rebuild();
        net_session.rider_info_changed = 1;
    } else if (row <= BIKE_ROW_NUMBER) {
        // Any key that reaches the name or number row raises the flag, whether or not the text
        // changed.
        net_session.rider_info_changed = 1;
    } else if (row < BIKE_ROW_STABILITY) {
        net_session.rider_info_changed = 1;
        if (activated) list_picker_open(bike_setup_rows[row].choice, picker_titles[row - BIKE_ROW_FIRST_PICKER]);
    } else if (row < BIKE_ROW_ARCADE) {
        // The preset goes first, so that apply_handling works from the settings as they stand
        // after it. The other four sliders of this group go straight to apply_handling.
        if (row == BIKE_ROW_STABILITY && menu_stability_preset_due(stability_before, setting_stability.value))
            cfg_apply_stability_preset(int(setting_stability.value));
        apply_handling();
    } else if (Bike* bike = local_bike()) {
        apply_riding_aid(row, bike);
    }
}

void input_suspension(int key) {
    menu_navigate(SUSPENSION_ROWS, key);
    const int row = menu_selected_row;
    if (row == 0) {
        // Row 0 is a button and has no setting to apply, so it returns before apply_handling.
        if (menu_row_input(&suspension_rows[0], key)) menu_open_screen(MENU_SCREEN_BIKE_SETUP);
        return;
    }
    menu_row_input(&suspension_rows[row], key);
    // Runs for any key that ends on a slider row, navigation included, and so may apply unchanged
    // values again.
    apply_handling();
}




}  // namespace

// The order of the options is not the order of the bike's values: index 1 gives 3 and index 2
// gives 2. An index outside the table gives 0, the same as "No".
int menu_stop_wheelies_value(int index) {
    static const int values[3] = {0, 3, 2};  // "No", "Yes", "Front Only"
    return index >= 0 && index < 3 ? values[index] : 0;
}

// Due when the whole part of the slider changes: 2.9 to 3.0 is due, 2.1 to 2.9 is not. Small steps
// within one whole number therefore keep the fine adjustments made on the advanced screen.
int menu_stability_preset_due(double before, double after) { return std::trunc(before) != std::trunc(after); }

void menu_apply_stability_row(int row, Bike* bike) {
    // Row 0 is the button, whose slider pointer is null, so it has to be turned away before the
    // read below.
    if (row < 1 || row >= STABILITY_ROWS) return;
    const float v = float(stability_rows[row].slider->value);
    // Entry row - 1 serves a row, in the order of stability_sliders. The null entry stands for row
    // 3, which is handled apart because its slider is in degrees and its setter takes radians: 45
    // becomes about 0.785.
    static void (*const setters[STABILITY_ROWS - 1])(Bike*, float) = {
        bike_set_leveling,           bike_set_roll_damping,      nullptr,
        bike_set_roll_limit_factor,  bike_set_steering_damping,  bike_set_steering_strength,
        bike_set_max_steering_force, bike_set_direct_steering,   bike_set_slow_damping_speed,
        bike_set_slow_damping_factor, bike_set_land_damping_falloff, bike_set_land_damping_factor};
    if (row == 3)
        bike_set_roll_limit_angle(bike, v * float(M_PI) / 180.0f);
    else
        setters[row - 1](bike, v);
}

void menu_input_stability(int key) {
    menu_navigate(STABILITY_ROWS, key);
    const int row = menu_selected_row;
    if (row == 0) {
        if (menu_row_input(&stability_rows[0], key)) menu_open_screen(MENU_SCREEN_BIKE_SETUP);
        return;
    }
    menu_row_input(&stability_rows[row], key);
    // Passes on just the selected row, where the suspension screen applies the handling settings
    // as a whole.
    if (Bike* bike = local_bike()) menu_apply_stability_row(row, bike);
}

// Called before a local race starts. The session is reset even when no socket was open, and the
// flag is set after the reset so that the reset cannot clear it.
void menu_leave_server() {
    if (net_socket_open()) net_disconnect();
    net_reset_session();
    net_session.rider_info_changed = 1;
}

// 119 is one less than the size of console_text, which leaves room for the terminating zero.
MenuTextField menu_console_line = {"> ", 119, console_text, 0, 1};
ListPicker list_picker;
// start_new_race writes RIDER_SLOTS entries through this pointer, so whatever it is pointed at
// must be at least that long.
int* menu_race_lineup = own_lineup;

// Gives the row table and its length for a screen. A screen without rows, Quit among them, gets a
// null pointer with a count of 0, so callers must go by the count.
MenuRows menu_screen_rows(int screen) {
    switch (screen) {
    case MENU_SCREEN_MAIN: return {main_rows, MAIN_ROWS};
    case MENU_SCREEN_NEW_RACE: return {new_race_rows, NEW_RACE_ROWS};
    case MENU_SCREEN_LIST_PICKER: return {list_picker.rows, LIST_PICKER_ROWS};
    case MENU_SCREEN_TIME_TRIAL: return {time_trial_rows, TIME_TRIAL_ROWS};
    case MENU_SCREEN_CONSOLE: return {console_rows, 1};
    case MENU_SCREEN_MULTIPLAYER: return menu_multiplayer_rows();
    // The playback and series lists are filled again on each call, so asking for these rows does
    // more than a lookup.
    case MENU_SCREEN_PLAYBACK: playback_list_fill(); return {playback_rows, PLAYBACK_ROWS};
    case MENU_SCREEN_SERIES: series_list_fill(); return {series_list_rows, SERIES_LIST_ROWS};
    case MENU_SCREEN_STANDINGS: return {standings_rows, STANDINGS_ROWS};
    case MENU_SCREEN_CONTROLS: return {controls_rows, CONTROLS_ROWS};
    case MENU_SCREEN_BIKE_SETUP: return {bike_setup_rows, BIKE_SETUP_ROWS};
    case MENU_SCREEN_SUSPENSION: return {suspension_rows, SUSPENSION_ROWS};
    case MENU_SCREEN_STABILITY: return {stability_rows, STABILITY_ROWS};
    case MENU_SCREEN_GRAPHICS: return {graphics_rows, GRAPHICS_ROWS};
    default: break;
    }
    return {nullptr, 0};
}

int list_picker_pages(const MenuChoice& c) {
    // Rounds up: with pages of 10, 20 options give 2 pages and 21 give 3. An empty list still
    // counts as one page, which keeps the last page number from becoming -1.
    const int pages = (c.count + LIST_PICKER_PAGE - 1) / LIST_PICKER_PAGE;
    return pages > 1 ? pages : 1;
}

void list_picker_open(MenuChoice* choice, const char* title) {
    ListPicker& p = list_picker;
    // Has to be stored before menu_open_screen below moves on to the picker, or Cancel would have
    // no screen to return to. The choice is kept by pointer and written when an option is picked,
    // so it must outlive the picker.
    p.return_screen = app_context.menu_screen;
    p.title = title;
    p.choice = choice;
    // The picker starts on the first page, wherever the current option is.
    p.page = 0;
    list_picker_fill();
    menu_open_screen(MENU_SCREEN_LIST_PICKER);
}

// Reads the settings into a request without starting anything or changing a setting.
RaceRequest menu_new_race_request() {
    RaceRequest r{};
    for (int i = 0; i < RIDER_SLOTS; i++) r.lineup[i] = setting_gates[i].index;
    r.record = setting_record.index;
    // Minutes become ticks, and the cast drops any fraction of a tick. At 100 ticks a second, for
    // example, 2.5 minutes would be 15000.
    r.time_limit = int(60.0 * setting_minutes.value * TICKS_PER_SECOND);
    r.laps = int(setting_laps.value);
    r.robot_skill = setting_skill.index;
    return r;
}

void menu_rotate_lineup(int lineup[RIDER_SLOTS], int n) {
    // Any n, negative ones too, lands inside the lineup.
    const int shift = (n % RIDER_SLOTS + RIDER_SLOTS) % RIDER_SLOTS;
    // A second array is needed because moving entries in place would overwrite some before they
    // were read. With a shift of 1 each entry moves one gate up and the last goes to gate 0.
    int rotated[RIDER_SLOTS];
    for (int i = 0; i < RIDER_SLOTS; i++) rotated[(i + shift) % RIDER_SLOTS] = lineup[i];
    for (int i = 0; i < RIDER_SLOTS; i++) {
        lineup[i] = rotated[i];
        // The gate settings follow the lineup, so the New Race screen shows the rotated order.
        setting_gates[i].index = rotated[i];
    }
}

void menu_input(int key) {
    // While this flag is set every press is dropped. input_main relies on it when it opens the
    // quit screen, where a press that gets through ends the program whatever key it is.
    if (menu_screen_changed) return;
    const int screen = app_context.menu_screen;
    switch (screen) {
    case MENU_SCREEN_MAIN: input_main(key); return;
    case MENU_SCREEN_NEW_RACE: input_race_screen(new_race_rows, NEW_RACE_ROWS, key, start_new_race); return;
    case MENU_SCREEN_TIME_TRIAL: input_race_screen(time_trial_rows, TIME_TRIAL_ROWS, key, start_time_trial); return;
    case MENU_SCREEN_LIST_PICKER: input_list_picker(key); return;
    case MENU_SCREEN_CONSOLE: input_console(key); return;
    case MENU_SCREEN_MULTIPLAYER: menu_input_multiplayer(key); return;
    case MENU_SCREEN_QUIT: app_context.quit = 1; return;
    case MENU_SCREEN_PLAYBACK: menu_input_playback(key); return;
    case MENU_SCREEN_SERIES: menu_input_series_list(key); return;
    case MENU_SCREEN_STANDINGS: menu_input_standings_screen(key); return;
    case MENU_SCREEN_CONTROLS: input_controls(key); return;
    case MENU_SCREEN_BIKE_SETUP: input_bike_setup(key); return;
    case MENU_SCREEN_SUSPENSION: input_suspension(key); return;
    case MENU_SCREEN_STABILITY: menu_input_stability(key); return;
    case MENU_SCREEN_GRAPHICS: input_graphics(key); return;
    default: break;
    }
}
