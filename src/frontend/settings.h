// The settings records every part of the game reads: choices, sliders, text
// fields and key bindings with their defaults, the server-name history and
// the billboard look-ahead. The settings file (config.h) fills them before the
// command line is read and saves them at shut-down; the menus edit them.
#pragma once
#include "files/growarray.h"

struct KoblAxisHandle;
struct KoblVideoMode;

struct MenuChoice {
    const char* label;
    const char* const* options;
    int count;
    int index;
};

struct MenuSlider {
    const char* label;
    double value, step, minimum, maximum;
};

// text holds max_length characters and the terminator.
struct MenuTextField {
    const char* label;
    int max_length;
    char* text;
    int caret;
    int insert;  // 1 inserts, 0 overwrites
};

// A key when key_name is set, an axis when only axis_name is set, unbound
// when neither is. Codes and handles are resolved at start-up.
struct MenuKeyBinding {
    const char* label;
    const char* key_name;
    int key_code;
    const char* axis_name;
    KoblAxisHandle* axis;
    float axis_min, axis_max;
};

extern MenuChoice setting_video_mode;
extern MenuChoice setting_record;
extern MenuChoice setting_skill;
extern MenuSlider setting_minutes;
extern MenuSlider setting_laps;
// The 40 starting gates' riders: "Empty", "Human", "Robot", "Robot (2
// stroke)", "Robot (4 stroke)" (the lineup codes 0 to 4).
enum { GATE_SETTINGS = 40 };
extern MenuChoice setting_gates[GATE_SETTINGS];
extern MenuSlider setting_ghost_fade_distance;
extern MenuChoice setting_time_trial_abort;
// The 17 bike models a player can ride, and the prefix of each one's
// graphics (the three years of a model share theirs).
extern MenuChoice setting_bike;
const char* setting_bike_graphics_prefix(int index);
// Options filled at start-up from the skin lists (lists.h).
extern MenuChoice setting_rider_texture;
extern MenuChoice setting_head_texture;
extern MenuChoice setting_bike_texture;
extern MenuChoice setting_wheel_texture;
extern MenuTextField setting_name;
extern MenuTextField setting_number;
// "Stability" and the twelve advanced settings its preset derives.
extern MenuSlider setting_stability;
extern MenuSlider setting_leveling, setting_roll_damping, setting_roll_limit_angle, setting_roll_limit_factor,
    setting_steering_damping, setting_steering_strength, setting_max_steering_force, setting_direct_steering,
    setting_slow_damping_speed, setting_slow_damping_factor, setting_land_damping_falloff,
    setting_land_damping_factor;
extern MenuChoice setting_arcade;
extern MenuChoice setting_front_brake;  // "Normal", "Antilock"
extern MenuChoice setting_rear_brake;
extern MenuChoice setting_stop_wheelies;  // "No", "Yes", "Front Only"
extern MenuChoice setting_auto_shift;
extern MenuChoice setting_auto_dab;
extern MenuChoice setting_sticky_dab;
extern MenuChoice setting_reverse_steering;
extern MenuChoice setting_lean_indicator;
extern MenuSlider setting_auto_clutch_rpms;
extern MenuSlider setting_brake_torque, setting_rear_brake_torque;
extern MenuSlider setting_max_dab_speed;  // miles per hour
extern MenuSlider setting_front_sprocket_adjustment, setting_rear_sprocket_adjustment;
extern MenuSlider setting_fork_compression_adjustment, setting_fork_rebound_adjustment,
    setting_fork_spring_rate_adjustment, setting_fork_preload_adjustment, setting_fork_oil_level_adjustment;
extern MenuSlider setting_shock_compression_adjustment, setting_shock_rebound_adjustment,
    setting_shock_spring_rate_adjustment, setting_shock_preload_adjustment;
extern MenuSlider setting_rider_yspring, setting_rider_ydamping, setting_rider_zspring, setting_rider_zdamping;
extern MenuSlider setting_rider_mass_distribution;
// The server to join; the last servers joined are the network session's
// history, saved with the settings.
extern MenuTextField setting_server_name;
extern MenuSlider setting_ground_detail;
extern MenuSlider setting_ground_texture_detail;
extern MenuChoice setting_ground_texture_dim;
extern MenuChoice setting_ground_mipmaps;
extern MenuChoice setting_use_fbo;
extern MenuChoice setting_use_shader;
extern MenuSlider setting_roost_density;
extern MenuChoice setting_lens_flare;
extern MenuChoice setting_hide_rider;
extern MenuChoice setting_rigid_camera;
extern MenuSlider setting_model_detail;
extern MenuSlider setting_model_texture_detail;
extern MenuSlider setting_fov;
extern MenuSlider setting_first_person_height;
extern MenuSlider setting_first_person_angle;
extern MenuSlider setting_volume;
extern MenuChoice setting_playback_mode;  // "Playback Only", "Race Against"
// How far ahead the scene looks for a billboard of the same texture to draw
// next (1 or less: none). Kept within 0..BILLBOARD_LOOKAHEAD_MAX, since each
// billboard of a frame looks that far.
enum { BILLBOARD_LOOKAHEAD_MAX = 64 };
extern int billboard_optimize_lookahead;
// Options filled at start-up from the track list; not saved.
extern MenuChoice setting_track;

// The twelve riding controls and the eight commands, in the order of the
// settings file.
extern MenuKeyBinding setting_throttle_key, setting_front_brake_key, setting_rear_brake_key,
    setting_left_key, setting_right_key, setting_clutch_key, setting_upshift_key,
    setting_downshift_key, setting_dab_key, setting_back_up_key, setting_lean_forward_key,
    setting_lean_backward_key;
extern MenuKeyBinding setting_pause_key, setting_step_key, setting_rewind_key, setting_skip_key,
    setting_prev_key, setting_next_key, setting_console_key, setting_screenshot_key;

// "Video Mode": "Default Fullscreen", "Windowed", then "%dx%d" for each
// display mode of the desktop's depth, each with its size ((0, 0) for the
// first two).
enum { VIDEO_MODE_DEFAULT_FULLSCREEN = 0, VIDEO_MODE_WINDOWED = 1 };
struct VideoModeSize {
    int width, height;
};
extern GrowArray<const char*> video_mode_labels;
extern GrowArray<VideoModeSize> video_mode_sizes;
// Rebuilds the choices from a mode list ended by an all-zero entry (null:
// only the first two).
void video_mode_choices_build(const KoblVideoMode* modes);
