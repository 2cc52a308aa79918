// The settings records the start-up, the main loop and the controls read:
// choices, sliders and key bindings with their defaults. The settings file
// fills them before the command line is read and saves them at shut-down.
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
extern MenuSlider setting_stability;
extern MenuChoice setting_sticky_dab;
extern MenuChoice setting_reverse_steering;
extern MenuSlider setting_ground_detail;
extern MenuSlider setting_ground_texture_detail;
extern MenuChoice setting_ground_texture_dim;
extern MenuSlider setting_roost_density;
extern MenuChoice setting_rigid_camera;
extern MenuSlider setting_model_detail;
extern MenuSlider setting_model_texture_detail;
extern MenuSlider setting_volume;
// OpenGL capabilities the player may switch off; read at start-up only.
extern MenuChoice setting_ground_mipmaps;
extern MenuChoice setting_use_fbo;
extern MenuChoice setting_use_shader;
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
