// The player's controls: the riding bindings that turn key states and axis
// positions into the nine control values of a tick, the eight command keys,
// the menu key codes, and the rules by which the values reach a bike (sticky
// sit, clutch re-engagement, shift requests). Bindings are stored by name and
// resolved once the window exists.
#pragma once

struct KoblWindow;
struct KoblAxisHandle;
struct MenuKeyBinding;

enum RidingControl {
    CONTROL_STEER,
    CONTROL_THROTTLE,
    CONTROL_FRONT_BRAKE,
    CONTROL_REAR_BRAKE,
    CONTROL_SHIFT,
    CONTROL_CLUTCH,
    CONTROL_SIT,
    CONTROL_BACKUP,
    CONTROL_LEAN,
    RIDING_CONTROLS
};

struct RidingBinding {
    MenuKeyBinding* setting;  // null ends the table
    int control;
    float scale;
    float value;
};

enum { RIDING_BINDING_ROWS = 12 };
// The static table (12 rows and a terminator); main works on a copy.
extern const RidingBinding riding_binding_table[RIDING_BINDING_ROWS + 1];

enum { COMMAND_KEYS = 8 };
// The eight command settings in binding order ("Pause", "Step", "Rewind",
// "Skip", "Next Bike", "Previous Bike", "Chat", "Screenshot"); only their key
// codes are used.
extern MenuKeyBinding* const command_settings[COMMAND_KEYS];

struct MenuKeyCodes {
    int up, down, left, right, enter, keypad_enter, esc, cursor_left, cursor_right, page_up, page_down;
};
extern MenuKeyCodes menu_key_codes;

struct PointerAxes {
    KoblAxisHandle* x;
    KoblAxisHandle* y;
};

// Resolves one setting: a key name gives its code, an axis name alone an
// axis handle; a name that does not resolve leaves code 0 and no handle.
void controls_bind_setting(KoblWindow* window, MenuKeyBinding* setting);
// The start-up binding: pointer axes, riding rows (values to 0), the command
// settings, the menu key codes.
void controls_bind_all(KoblWindow* window, PointerAxes* pointer, RidingBinding* rows);
// Releases every open axis handle of the pointer, the commands and the rows.
void controls_release_all(PointerAxes* pointer, RidingBinding* rows);

// 1 when an event's code is the one a control resolved to; a control bound
// to nothing (code 0) matches no event.
inline int controls_code_matches(int bound_code, int code) { return bound_code != 0 && bound_code == code; }

// A key event: every row bound to the code takes 1 when pressed, 0 when
// released.
void controls_key_event(RidingBinding* rows, int code, int pressed);
// Rows bound to an axis take its position scaled into 0..1 by the setting's
// range.
void controls_read_axes(RidingBinding* rows);
float controls_axis_fraction(int axis_value, float axis_min, float axis_max);
// The nine control values: per control the sum of value times scale.
void controls_sum(const RidingBinding* rows, float controls[RIDING_CONTROLS]);

// The toggle of "Sticky Sit/Dab" and the previous sit value; both persist
// across races.
struct StickySit {
    int toggle;
    float previous;
};
float controls_sit_value(StickySit* sticky, float sit, int sticky_on);
// The clutch to set: the lever disengages at once and re-engages at 4 per
// second.
float controls_clutch_setting(float clutch_control, float current_clutch, float dt);
int controls_shift_request(float shift);
