#include "frontend/settings.h"

#include <cstdio>

#include "files/util.h"
#include "platform/window.h"

namespace {
const char* const no_yes[] = {"No", "Yes"};
const char* const skills[] = {"Novice", "Amateur", "Expert"};
const char* const bikes[] = {
    "crf250(2009)", "kx250f(2009)", "rmz250(2009)", "yz250f(2009)", "crf250(2008)", "kx250f(2008)",
    "rmz250(2008)", "yz250f(2008)", "crf250(2007)", "kx250f(2007)", "rmz250(2007)", "yz250f(2007)",
    "yz250f_se(2006)", "cr125", "kx125", "rm125", "yz125"};
const char* const bike_graphics_prefixes[] = {
    "crf250-", "kx250f-", "rmz250-", "yz250f-", "crf250-", "kx250f-",
    "rmz250-", "yz250f-", "crf250-", "kx250f-", "rmz250-", "yz250f-",
    "yz250f_se-", "cr125-", "kx125-", "rm125-", "yz125-"};
constexpr int BIKE_CHOICES = int(sizeof bikes / sizeof bikes[0]);
static_assert(sizeof bike_graphics_prefixes == sizeof bikes, "one graphics prefix per bike");
const char* const texture_dims[] = {"32x32", "64x64", "128x128", "256x256", "512x512", "1024x1024"};

MenuKeyBinding key_binding(const char* label, const char* key_name) {
    return MenuKeyBinding{label, key_name, 0, nullptr, nullptr, 0.0f, 1.0f};
}
}  // namespace

MenuChoice setting_video_mode = {"Video Mode", nullptr, 0, VIDEO_MODE_DEFAULT_FULLSCREEN};
MenuChoice setting_record = {"Record Demo", no_yes, 2, 0};
MenuChoice setting_skill = {"Robot Skill", skills, 3, 0};
MenuSlider setting_minutes = {"Minutes", 0, 1, 0, 60};
MenuSlider setting_laps = {"Laps", 5, 1, 0, 50};
MenuChoice setting_time_trial_abort = {"Backing Up Aborts Attempt", no_yes, 2, 1};
MenuChoice setting_bike = {"Bike", bikes, BIKE_CHOICES, 0};
MenuChoice setting_rider_texture = {"Riding Gear", nullptr, 0, 0};
MenuChoice setting_head_texture = {"Helmet", nullptr, 0, 0};
MenuChoice setting_bike_texture = {"Bike Graphics", nullptr, 0, 0};
MenuChoice setting_wheel_texture = {"Wheel Graphics", nullptr, 0, 0};
MenuSlider setting_stability = {"Stability", 100, 1, 0, 100};
MenuChoice setting_sticky_dab = {"Sticky Sit/Dab", no_yes, 2, 0};
MenuChoice setting_reverse_steering = {"Reversed Steering", no_yes, 2, 1};
MenuSlider setting_ground_detail = {"Ground Geometric Detail", 50, 1, 0, 100};
MenuSlider setting_ground_texture_detail = {"Ground Texture Levels", 9, 1, 0, 10};
MenuChoice setting_ground_texture_dim = {"Ground Texture Resolution", texture_dims, 6, 2};
MenuSlider setting_roost_density = {"Roost Density", 250, 10, 0, 1000};
MenuChoice setting_rigid_camera = {"Rigid 3rd person camera", no_yes, 2, 0};
MenuSlider setting_model_detail = {"Model Geometric Detail", 50, 1, 0, 100};
MenuSlider setting_model_texture_detail = {"Model Texture Detail", 9, 1, 0, 10};
MenuSlider setting_volume = {"Volume", 10, 1, 0, 10};
MenuChoice setting_ground_mipmaps = {"Enable Ground Mipmaps", no_yes, 2, 0};
MenuChoice setting_use_fbo = {"Use Framebuffer Objects", no_yes, 2, 0};
MenuChoice setting_use_shader = {"Use Shader Programs", no_yes, 2, 0};
MenuChoice setting_track = {"Track", nullptr, 0, 0};

const char* setting_bike_graphics_prefix(int index) {
    return bike_graphics_prefixes[index >= 0 && index < BIKE_CHOICES ? index : 0];
}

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
MenuKeyBinding setting_rewind_key = key_binding("Rewind", "\\");
MenuKeyBinding setting_skip_key = key_binding("Skip", "/");
MenuKeyBinding setting_prev_key = key_binding("Previous Bike", "[");
MenuKeyBinding setting_next_key = key_binding("Next Bike", "]");
MenuKeyBinding setting_console_key = key_binding("Chat", "t");
MenuKeyBinding setting_screenshot_key = key_binding("Screenshot", "s");

GrowArray<const char*> video_mode_labels;
GrowArray<VideoModeSize> video_mode_sizes;

static void add_video_mode(const char* label, int width, int height) {
    if (grow_array_push(&video_mode_labels, util_str_intern(label)) < 0) util_out_of_memory();
    if (grow_array_push(&video_mode_sizes, VideoModeSize{width, height}) < 0) util_out_of_memory();
}

void video_mode_choices_build(const KoblVideoMode* modes) {
    grow_array_clear(&video_mode_labels);
    grow_array_clear(&video_mode_sizes);
    add_video_mode("Default Fullscreen", 0, 0);
    add_video_mode("Windowed", 0, 0);
    for (int i = 0; modes && (modes[i].width || modes[i].height || modes[i].bits_per_pixel); i++) {
        if (modes[i].bits_per_pixel != modes[0].bits_per_pixel) continue;
        char label[32];
        snprintf(label, sizeof label, "%dx%d", modes[i].width, modes[i].height);
        add_video_mode(label, modes[i].width, modes[i].height);
    }
    setting_video_mode.options = video_mode_labels.data;
    setting_video_mode.count = video_mode_labels.count;
}
