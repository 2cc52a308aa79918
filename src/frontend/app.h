// The run's shared records: AppContext (window, audio, clock, menus, viewed
// rider: what the loop, the menus, the HUD and the network read), RunOptions
// (detail, tuning and debugging values the settings derive and the command
// line overrides), and the values of main that only the command line sets.
#pragma once
#include "race/race.h"

struct KoblWindow;
struct KoblAudioDevice;

constexpr int RIDER_SLOTS = RACE_MAX_RIDERS;

// Indexes of AppContext::textures.
enum { APP_TEX_TACH, APP_TEX_SHIFTER, APP_TEX_PITBOARD, APP_TEX_TITLE, APP_TEXTURES };

struct AppContext {
    KoblWindow* window = nullptr;
    KoblAudioDevice* audio = nullptr;
    int video_mode = 0;  // the "Video Mode" choice the window was opened with (1 = "Windowed")
    double game_clock = 0.0;
    int quit = 0;
    int viewed_slot = 0;
    int menu_screen = -1;  // -1: no menu open
    const char* demo_file = nullptr;
    int viewport_w = 0, viewport_h = 0;
    int pointer_x = 0, pointer_y = 0;
    int spy = 0;
    int fbo_detected = 0, shaders_detected = 0;
    int textures[APP_TEXTURES] = {};
    double frame_time_max = 0.0;
};
extern AppContext app_context;

// The windowed size's bounds, in pixels a side.
constexpr int WINDOW_SIZE_MIN = 64;
constexpr int WINDOW_SIZE_MAX = 16384;

struct RunOptions {
    int xres = 640, yres = 480;
    int flat_shading = 0;
    int no_vertex_arrays = 0;
    int roost_frequency = 0;
    int debug_level = 0;
    int practice = 0;
    int model_texture_skip = 0;
    int ground_texture_min_level = 0;
    int ground_texture_size = 0;
    float erosion = 0.0f;
    float ground_detail = 0.0f;
    float lod_bias = 0.0f, lod_scale = 0.0f;
    int learn = 1;
    int editor_enabled = 0;
    double fake_lag = 0.0;
    int fake_loss = 0;
    int draw_fps = 0, draw_time = 0, draw_ping = 1, draw_render_stats = 0;
    int rotate_lineup = 0;
};
extern RunOptions run_options;

// What main keeps for itself from the command line. The connect target and
// the password belong to the network session; they wait here until it exists.
struct MainLocals {
    int no_sound = 0;
    int warp = 0;
    float lock_fps = 0.0f;  // 0: normal frame timing
    int record_video = 0;
    const char* record_audio = nullptr;
    int hud_hidden = 0;
    int pause_hidden = 0;
    int glfinish = 0;
    int colour_bits = 16;
    float chase_center[3] = {0.0f, 2.52f, 0.52f};
    const char* track_name = nullptr;
    const char* connect_target = nullptr;
    const char* password = nullptr;
};
