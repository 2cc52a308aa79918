/*
 * Holds the menu settings as global objects with their labels, ranges and starting values, which
 * the menus edit and other code reads directly, such as the playback and series screens. A choice
 * stores an index into an option array, so the order of the strings is part of the meaning of the
 * setting. Most objects are complete once the program has started. The video modes are the
 * exception here: video_mode_choices_build has to run before that choice has any options.
 */
#include "frontend/settings.h"

#include <cstdio>

#include "files/util.h"
#include "net/session.h"
#include "platform/window.h"

namespace {
// No comes first, so the index of such a choice can be read as 0 for off and 1 for on.
const char* const no_yes[] = {"No", "Yes"};
const char* const skills[] = {"Novice", "Amateur", "Expert"};
// The position in this list is the value of setting_bike and also selects the graphics prefix
// below, so an entry added or moved here needs the same change there.
const char* const bikes[] = {
    "crf250(2009)", "kx250f(2009)", "rmz250(2009)", "yz250f(2009)", "crf250(2008)", "kx250f(2008)",
    "rmz250(2008)", "yz250f(2008)", "crf250(2007)", "kx250f(2007)", "rmz250(2007)", "yz250f(2007)",
    "yz250f_se(2006)", "cr125", "kx125", "rm125", "yz125"};
// Model years of one bike share a prefix: entries 0, 4 and 8 are the three crf250 years, and all
// give "crf250-".
const char* const bike_graphics_prefixes[] = {
    "crf250-", "kx250f-", "rmz250-", "yz250f-", "crf250-", "kx250f-",
    "rmz250-", "yz250f-", "crf250-", "kx250f-", "rmz250-", "yz250f-",
    "yz250f_se-", "cr125-", "kx125-", "rm125-", "yz125-"};
constexpr int BIKE_CHOICES = int(sizeof bikes / sizeof bikes[0]);
// Both arrays hold pointers, so equal sizes mean equal counts. A wrong order would still compile.
static_assert(sizeof bike_graphics_prefixes == sizeof bikes, "one graphics prefix per bike");
const char* const texture_dims[] = {"32x32", "64x64", "128x128", "256x256", "512x512", "1024x1024"};
// Code compares gate settings with fixed indices, here and in the playback menu, where 1 has to
// stay "Human". New kinds belong at the end, and the count of 5 given to the gates has to grow
// with them.
const char* const gate_kinds[] = {"Empty", "Human", "Robot", "Robot (2 stroke)", "Robot (4 stroke)"};
const char* const brakes[] = {"Normal", "Antilock"};
const char* const wheelie_stops[] = {"No", "Yes", "Front Only"};
// menu_playback_lineup tests for index 1, so "Race Against" has to stay second.
const char* const playback_modes[] = {"Playback Only", "Race Against"};
enum { GATE_EMPTY = 0, GATE_HUMAN = 1, GATE_ROBOT = 2 };

MenuChoice no_yes_choice(const char* label, int index) { return MenuChoice{label, no_yes, 2, index}; }

// The setup sliders of 0..100 in steps of 1.
MenuSlider percent_slider(const char* label, double value) { return MenuSlider{label, value, 1, 0, 100}; }

// The default line-up: robots at gates 18, 19, 21, 22 and 23, the player at 20.
int default_gate_kind(int key_number) {
    if (key_number == 19) return GATE_HUMAN;
    return key_number == 17 || key_number == 18 || (key_number >= 20 && key_number <= 22) ? GATE_ROBOT : GATE_EMPTY;
}

// Twelve bytes hold "Gate ", up to six digits and the closing null.
char gate_labels[GATE_SETTINGS][12];
char name_text[64] = "Joe Motocross";
char number_text[4] = "999";
// The default server: one on this machine.
char server_name_text[NET_SERVER_TEXT] = "localhost";

// Only the label and the key name differ between bindings at the start; the other members get the
// same values for all of them.
MenuKeyBinding key_binding(const char* label, const char* key_name) {
    return MenuKeyBinding{label, key_name, 0, nullptr, nullptr, 0.0f, 1.0f};
}
}  // namespace

// Without options until video_mode_choices_build fills them in from the monitor's modes.
MenuChoice setting_video_mode = {"Video Mode", nullptr, 0, VIDEO_MODE_DEFAULT_FULLSCREEN};
MenuChoice setting_record = {"Record Demo", no_yes, 2, 0};
MenuChoice setting_skill = {"Robot Skill", skills, 3, 0};
// The numbers after a slider's label are its value, step, lowest and highest setting: here 0,
// moving by 1 between 0 and 60.
MenuSlider setting_minutes = {"Minutes", 0, 1, 0, 60};
MenuSlider setting_laps = {"Laps", 5, 1, 0, 50};
MenuChoice setting_gates[GATE_SETTINGS];
// Placed after setting_gates so that the array exists before it is filled. The strings it points
// to are constants and need no such order.
static const int gates_built = [] {  // filled as the program starts
    for (int i = 0; i < GATE_SETTINGS; i++) {
        // Labels count from 1 while the array counts from 0, so setting_gates[0] reads "Gate 1".
        snprintf(gate_labels[i], sizeof gate_labels[i], "Gate %d", i + 1);
        setting_gates[i] = MenuChoice{gate_labels[i], gate_kinds, 5, default_gate_kind(i)};
    }
    return 1;
}();
MenuSlider setting_ghost_fade_distance = {"Ghost Fade Distance", 10, 1, 0, 40};
MenuChoice setting_time_trial_abort = {"Backing Up Aborts Attempt", no_yes, 2, 1};
MenuChoice setting_bike = {"Bike", bikes, BIKE_CHOICES, 0};
// This and the next three choices start with no options and a count of 0, so their index 0 does
// not refer to an entry yet.
MenuChoice setting_rider_texture = {"Riding Gear", nullptr, 0, 0};
MenuChoice setting_head_texture = {"Helmet", nullptr, 0, 0};
MenuChoice setting_bike_texture = {"Bike Graphics", nullptr, 0, 0};
MenuChoice setting_wheel_texture = {"Wheel Graphics", nullptr, 0, 0};
// The limit of 63 characters leaves the last of the 64 bytes in name_text for the closing null.
// The final 1 lets typing insert, in contrast to the number below.
MenuTextField setting_name = {"Name", 63, name_text, 0, 1};
// The number overwrites: typing over a plate changes its digits instead of
// pushing the last one off.
MenuTextField setting_number = {"Number", 3, number_text, 0, 0};
MenuSlider setting_stability = {"Stability", 100, 1, 0, 100};
MenuSlider setting_leveling = percent_slider("Leveling", 20);
MenuSlider setting_roll_damping = percent_slider("Roll Damping", 80);
MenuSlider setting_roll_limit_angle = {"Roll Limit Angle", 35, 1, 0, 180};
MenuSlider setting_roll_limit_factor = {"Roll Limit Factor", 32, 1, 0, 64};
MenuSlider setting_steering_damping = percent_slider("Steering Damping", 45);
MenuSlider setting_steering_strength = percent_slider("Steering Strength", 75);
MenuSlider setting_max_steering_force = {"Max Steering Force", 400, 5, 0, 1000};
// Steps such as 0.125, 0.0625 and 0.03125 are powers of two, which floating point holds exactly.
// Repeated steps therefore add up without drift, and eight of them go from 0 to exactly 1 here.
MenuSlider setting_direct_steering = {"Direct Steering", 0, 0.125, 0, 1};
MenuSlider setting_slow_damping_speed = percent_slider("Slow Damping Speed", 40);
MenuSlider setting_slow_damping_factor = {"Slow Damping Factor", 2, 0.25, 1, 10};
// Starts in the middle of its range, four steps of 0.0625 from either end.
MenuSlider setting_land_damping_falloff = {"Landing Damping Falloff", 0.25, 0.0625, 0, 0.5};
MenuSlider setting_land_damping_factor = {"Landing Damping Factor", 2, 0.25, 1, 3};
MenuChoice setting_arcade = no_yes_choice("Arcade Physics", 1);
MenuChoice setting_front_brake = {"Front Brake", brakes, 2, 1};
MenuChoice setting_rear_brake = {"Rear Brake", brakes, 2, 0};
MenuChoice setting_stop_wheelies = {"Stop Wheelies", wheelie_stops, 3, 0};
MenuChoice setting_auto_shift = no_yes_choice("Automatic Shifting", 1);
MenuChoice setting_auto_dab = no_yes_choice("Dab When Stopped", 1);
MenuChoice setting_sticky_dab = no_yes_choice("Sticky Sit/Dab", 0);
MenuChoice setting_reverse_steering = no_yes_choice("Reversed Steering", 1);
MenuChoice setting_lean_indicator = no_yes_choice("Lean Indicator", 1);
// Starts at the top of its range, so it can only be lowered at first, in steps of 100.
MenuSlider setting_auto_clutch_rpms = {"Auto Clutch RPMs", 5000, 100, 0, 5000};
MenuSlider setting_brake_torque = {"Braking Torque (Front)", 250, 10, 0, 500};
MenuSlider setting_rear_brake_torque = {"Braking Torque (Rear)", 250, 10, 0, 500};
MenuSlider setting_max_dab_speed = {"Max Dab Speed (MPH)", 20, 1, 10, 20};
// Both sprocket sliders are centred on 0 and allow two whole steps either way.
MenuSlider setting_front_sprocket_adjustment = {"Countershaft Sprocket", 0, 1, -2, 2};
MenuSlider setting_rear_sprocket_adjustment = {"Rear Sprocket", 0, 1, -2, 2};
// The suspension and rider spring sliders start at 50, the middle of 0 to 100, leaving equal room
// in both directions.
MenuSlider setting_fork_compression_adjustment = percent_slider("Fork Compression Damping", 50);
MenuSlider setting_fork_rebound_adjustment = percent_slider("Fork Rebound Damping", 50);
MenuSlider setting_fork_spring_rate_adjustment = percent_slider("Fork Spring Rate", 50);
MenuSlider setting_fork_preload_adjustment = percent_slider("Fork Preload", 50);
MenuSlider setting_fork_oil_level_adjustment = percent_slider("Fork Oil Level", 50);
MenuSlider setting_shock_compression_adjustment = percent_slider("Shock Compression Damping", 50);
MenuSlider setting_shock_rebound_adjustment = percent_slider("Shock Rebound Damping", 50);
MenuSlider setting_shock_spring_rate_adjustment = percent_slider("Shock Spring Rate", 50);
MenuSlider setting_shock_preload_adjustment = percent_slider("Shock Preload", 50);
MenuSlider setting_rider_yspring = percent_slider("Rider Vertical Spring", 50);
MenuSlider setting_rider_ydamping = percent_slider("Rider Vertical Damping", 50);
MenuSlider setting_rider_zspring = percent_slider("Rider Forward Spring", 50);
MenuSlider setting_rider_zdamping = percent_slider("Rider Forward Damping", 50);
// Starts at its lowest value; 17 steps of 0.01 lead up to 0.5.
MenuSlider setting_rider_mass_distribution = {"Rider Mass Distribution", 0.33, 0.01, 0.33, 0.5};
// One less than the size of server_name_text, which keeps a byte for the closing null. Both use
// NET_SERVER_TEXT, so they change together.
MenuTextField setting_server_name = {"Server", NET_SERVER_TEXT - 1, server_name_text, 0, 1};
MenuSlider setting_ground_detail = {"Ground Geometric Detail", 50, 1, 0, 100};
MenuSlider setting_ground_texture_detail = {"Ground Texture Levels", 9, 1, 0, 10};
// Index 2 is "128x128".
MenuChoice setting_ground_texture_dim = {"Ground Texture Resolution", texture_dims, 6, 2};
MenuChoice setting_ground_mipmaps = no_yes_choice("Enable Ground Mipmaps", 0);
MenuChoice setting_use_fbo = no_yes_choice("Use Framebuffer Objects", 0);
MenuChoice setting_use_shader = no_yes_choice("Use Shader Programs", 0);
MenuSlider setting_roost_density = {"Roost Density", 250, 10, 0, 1000};
MenuChoice setting_lens_flare = no_yes_choice("Enable Lens Flares", 1);
MenuChoice setting_hide_rider = no_yes_choice("Hide 1st Person Rider", 0);
MenuChoice setting_rigid_camera = no_yes_choice("Rigid 3rd person camera", 0);
MenuSlider setting_model_detail = {"Model Geometric Detail", 50, 1, 0, 100};
MenuSlider setting_model_texture_detail = {"Model Texture Detail", 9, 1, 0, 10};
MenuSlider setting_fov = {"Field Of View", 110, 1, 10, 170};
MenuSlider setting_first_person_height = {"1st Person Height", 0, 0.03125, 0, 1};
MenuSlider setting_first_person_angle = {"1st Person Angle", 0, 1, 0, 40};
MenuSlider setting_volume = {"Volume", 10, 1, 0, 10};
// Starts as "Playback Only", in which menu_playback_lineup leaves the gates empty and does not
// record.
MenuChoice setting_playback_mode = {"Playback Mode", playback_modes, 2, 0};
// A plain number without label, range or step, unlike the settings around it.
int billboard_optimize_lookahead = 8;
// Starting a series event sets the index only if the event's track lies below count. While count
// is 0 no track passes that test and the index stays as it is.
MenuChoice setting_track = {"Track", nullptr, 0, 0};

// An index outside the list falls back to the first bike, so the result is never null: 13 gives
// "cr125-", while -1 and 17 give "crf250-".
const char* setting_bike_graphics_prefix(int index) {
    return bike_graphics_prefixes[index >= 0 && index < BIKE_CHOICES ? index : 0];
}

// Keys are given by name. The twelve riding keys and the eight below use twenty different names,
// so no key starts out with two actions.
MenuKeyBinding setting_throttle_key = key_binding("Throttle", "x");
MenuKeyBinding setting_front_brake_key = key_binding("Front Brake", "c");
MenuKeyBinding setting_rear_brake_key = key_binding("Rear Brake", "v");
MenuKeyBinding setting_left_key = key_binding("Left", "left");
MenuKeyBinding setting_right_key = key_binding("Right", "right");
MenuKeyBinding setting_clutch_key = key_binding("Clutch", "z");
MenuKeyBinding setting_upshift_key = key_binding("Upshift", "up");
MenuKeyBinding setting_downshift_key = key_binding("Downshift", "down");
MenuKeyBinding setting_dab_key = key_binding("Sit/Dab", "right ctrl");
MenuKeyBinding setting_back_up_key = key_binding("Back up", "b");
MenuKeyBinding setting_lean_forward_key = key_binding("Lean Forward", "n");
MenuKeyBinding setting_lean_backward_key = key_binding("Lean Backward", "m");

MenuKeyBinding setting_pause_key = key_binding("Pause", "pause");
MenuKeyBinding setting_step_key = key_binding("Step", ".");
// The escape stands for a single backslash, the name of that key.
MenuKeyBinding setting_rewind_key = key_binding("Rewind", "\\");
MenuKeyBinding setting_skip_key = key_binding("Skip", "/");
MenuKeyBinding setting_prev_key = key_binding("Previous Bike", "[");
MenuKeyBinding setting_next_key = key_binding("Next Bike", "]");
MenuKeyBinding setting_console_key = key_binding("Chat", "t");
MenuKeyBinding setting_screenshot_key = key_binding("Screenshot", "s");

// Labels and sizes run in parallel: the index chosen in setting_video_mode selects the text here
// and the width and height in video_mode_sizes.
GrowArray<const char*> video_mode_labels;
GrowArray<VideoModeSize> video_mode_sizes;

static void add_video_mode(const char* label, int width, int height) {
    // The label may sit in a buffer on the caller's stack that is reused for the next mode, so the
    // interned string is stored instead. Each push is checked on its own, because one missing
    // entry would shift labels against sizes.
    if (grow_array_push(&video_mode_labels, util_str_intern(label)) < 0) util_out_of_memory();
    if (grow_array_push(&video_mode_sizes, VideoModeSize{width, height}) < 0) util_out_of_memory();
}

// Accepts null for no mode list; otherwise the list has to end with an entry whose width, height
// and depth are all 0. Clearing first means that a second call replaces the choices instead of
// adding to them.
void video_mode_choices_build(const KoblVideoMode* modes) {
    grow_array_clear(&video_mode_labels);
    grow_array_clear(&video_mode_sizes);
    // The two fixed entries have no size of their own and store 0 by 0. They take indices 0 and 1,
    // so the first listed mode becomes index 2.
    add_video_mode("Default Fullscreen", 0, 0);
    add_video_mode("Windowed", 0, 0);
    for (int i = 0; modes && (modes[i].width || modes[i].height || modes[i].bits_per_pixel); i++) {
        // Keeps only modes with the colour depth of the first one. If the list starts with
        // 1920x1080 at 32 bits, the same size at 16 bits is dropped and does not appear as a
        // second, identical label.
        if (modes[i].bits_per_pixel != modes[0].bits_per_pixel) continue;
        char label[32];
        snprintf(label, sizeof label, "%dx%d", modes[i].width, modes[i].height);
        add_video_mode(label, modes[i].width, modes[i].height);
    }
    // Taken after the last push, because a growing array may move its data and leave an earlier
    // pointer stale. Anything that adds modes later has to set options and count again. The chosen
    // index is not changed here.
    setting_video_mode.options = video_mode_labels.data;
    setting_video_mode.count = video_mode_labels.count;
}
