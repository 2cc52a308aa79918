/*
 * Turns named keys and axes into the riding controls. controls_bind_all resolves the names first;
 * after that controls_key_event and controls_read_axes store a value in each row, and controls_sum
 * adds the rows up per control. The last three functions shape single controls: sitting, clutch
 * and shifting.
 */
#include "frontend/controls.h"

#include <cstdlib>

#include "frontend/settings.h"
#include "platform/input.h"
#include "sim/vec.h"

// Two rows may feed one control with opposite signs, so left and right held together cancel out.
// The row with a null setting ends every loop over the table.
const RidingBinding riding_binding_table[RIDING_BINDING_ROWS + 1] = {
    {&setting_left_key, CONTROL_STEER, +1, 0},
    {&setting_right_key, CONTROL_STEER, -1, 0},
    {&setting_throttle_key, CONTROL_THROTTLE, +1, 0},
    {&setting_front_brake_key, CONTROL_FRONT_BRAKE, +1, 0},
    {&setting_rear_brake_key, CONTROL_REAR_BRAKE, +1, 0},
    {&setting_upshift_key, CONTROL_SHIFT, +1, 0},
    {&setting_downshift_key, CONTROL_SHIFT, -1, 0},
    {&setting_clutch_key, CONTROL_CLUTCH, +1, 0},
    {&setting_dab_key, CONTROL_SIT, +1, 0},
    {&setting_back_up_key, CONTROL_BACKUP, +1, 0},
    {&setting_lean_forward_key, CONTROL_LEAN, -1, 0},
    {&setting_lean_backward_key, CONTROL_LEAN, +1, 0},
    {nullptr, 0, 0, 0},
};

// Bound and released together with the riding rows but not part of them, so key events and axis
// reads here don't touch them.
MenuKeyBinding* const command_settings[COMMAND_KEYS] = {
    &setting_pause_key, &setting_step_key,    &setting_rewind_key,  &setting_skip_key,
    &setting_next_key,  &setting_prev_key,    &setting_console_key, &setting_screenshot_key,
};

MenuKeyCodes menu_key_codes;

// An unknown name gives code 0.
static int code_from_name(KoblWindow* window, const char* name) {
    int code = 0;
    if (!kobl_input_code_from_name(window, &code, name)) return 0;
    return code;
}

// A key name wins over an axis name. An axis that is already open isn't closed here, so call
// controls_release_all before binding again.
void controls_bind_setting(KoblWindow* window, MenuKeyBinding* setting) {
    if (setting->key_name) {
        setting->key_code = code_from_name(window, setting->key_name);
    } else if (setting->axis_name) {
        setting->key_code = 0;
        setting->axis = kobl_axis_open(window, setting->axis_name);
    }
}

void controls_bind_all(KoblWindow* window, PointerAxes* pointer, RidingBinding* rows) {
    pointer->x = kobl_axis_open(window, "cursor-x");
    pointer->y = kobl_axis_open(window, "cursor-y");
    for (RidingBinding* row = rows; row->setting; row++) {
        controls_bind_setting(window, row->setting);
        // Starts the row at rest, so a value left from an earlier binding can't act on the bike.
        row->value = 0.0f;
    }
    for (MenuKeyBinding* setting : command_settings) controls_bind_setting(window, setting);
    MenuKeyCodes& k = menu_key_codes;
    k.up = code_from_name(window, "up");
    k.down = code_from_name(window, "down");
    k.left = code_from_name(window, "left");
    k.right = code_from_name(window, "right");
    k.enter = code_from_name(window, "enter");
    k.keypad_enter = code_from_name(window, "keypad enter");
    k.esc = code_from_name(window, "esc");
    k.cursor_left = code_from_name(window, "cursor-left");
    k.cursor_right = code_from_name(window, "cursor-right");
    k.page_up = code_from_name(window, "page up");
    k.page_down = code_from_name(window, "page down");
}

// Clearing the handle makes a second release harmless and keeps controls_read_axes from reading a
// closed axis.
static void release_axis(KoblAxisHandle** handle) {
    if (*handle) kobl_axis_close(*handle);
    *handle = nullptr;
}

void controls_release_all(PointerAxes* pointer, RidingBinding* rows) {
    release_axis(&pointer->x);
    release_axis(&pointer->y);
    for (MenuKeyBinding* setting : command_settings) release_axis(&setting->axis);
    for (RidingBinding* row = rows; row->setting; row++) release_axis(&row->setting->axis);
}

// The loop doesn't stop at the first match, so one key may drive several rows.
void controls_key_event(RidingBinding* rows, int code, int pressed) {
    for (RidingBinding* row = rows; row->setting; row++)
        if (controls_code_matches(row->setting->key_code, code)) row->value = pressed ? 1.0f : 0.0f;
}

// Maps the raw reading onto the bound range. Raw 16384 is 0.5, which gives 0.5 in the range 0 to 1
// and 0.75 in -1 to 1; a range with min above max reverses the axis.
float controls_axis_fraction(int axis_value, float axis_min, float axis_max) {
    // An empty range (min = max) gives 0/0: the clamp sends that NaN to 0, so
    // it never reaches the bike.
    return clampv((float(axis_value) / 32768.0f - axis_min) / (axis_max - axis_min), 0.0f, 1.0f);
}

void controls_read_axes(RidingBinding* rows) {
    for (RidingBinding* row = rows; row->setting; row++) {
        MenuKeyBinding* s = row->setting;
        if (s->axis) row->value = controls_axis_fraction(kobl_axis_read(s->axis), s->axis_min, s->axis_max);
    }
}

// The sums aren't clamped, so two full inputs on one control can exceed 1.
void controls_sum(const RidingBinding* rows, float controls[RIDING_CONTROLS]) {
    for (int i = 0; i < RIDING_CONTROLS; i++) controls[i] = 0.0f;
    for (const RidingBinding* row = rows; row->setting; row++) controls[row->control] += row->value * row->scale;
}

// With sticky on, each rise through 0.5 flips the state and letting go changes nothing: press and
// release sits, the next press ends it.
float controls_sit_value(StickySit* sticky, float sit, int sticky_on) {
    if (!sticky_on) return sit;
    if (sticky->previous < 0.5f && sit >= 0.5f) sticky->toggle = !sticky->toggle;
    sticky->previous = sit;
    return sticky->toggle ? 1.0f : 0.0f;
}

float controls_clutch_setting(float clutch_control, float current_clutch, float dt) {
    // The 8/7 brings the target to 0 at a control value of 0.875, before the end of the travel.
    float target = clampv(1.0f - clutch_control * 8.0f / 7.0f, 0.0f, 1.0f);
    if (target <= current_clutch) return target;
    // A falling target applies at once, but a rise is spread out at 4 per second: with dt = 0.01
    // the clutch gains 0.04.
    return current_clutch + 4.0f * dt;
}

// Exactly half isn't enough, and both shift keys held sum to 0, which asks for no shift.
int controls_shift_request(float shift) {
    if (shift > 0.5f) return 1;
    if (shift < -0.5f) return -1;
    return 0;
}
