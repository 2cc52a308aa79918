#include "frontend/startup.h"

#include <ode/ode.h>

#include <algorithm>
#include <cstdio>

#include "editor/editor.h"
#include "files/message.h"
#include "files/util.h"
#include "files/vfs.h"
#include "frontend/app.h"
#include "frontend/cmdline.h"
#include "frontend/config.h"
#include "frontend/lists.h"
#include "frontend/main_loop.h"
#include "frontend/menu.h"
#include "frontend/menu_state.h"
#include "frontend/capture.h"
#include "frontend/settings.h"
#include "net/session.h"
#include "net/sock.h"
#include "platform/audio.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/window.h"
#include "race/demo.h"
#include "race/lines.h"
#include "race/race.h"
#include "race/race_hooks.h"
#include "race/series.h"
#include "render/engine_sound.h"
#include "render/font.h"
#include "render/gl_caps.h"
#include "render/render_hooks.h"
#include "render/render_state.h"
#include "render/scene.h"
#include "render/shaders.h"
#include "render/view.h"
#include "render/texture.h"
#include "sim/ground_blocks.h"
#include "sim/physics.h"
#include "sim/roost.h"
#include "sim/track.h"
#include "sim/track_hooks.h"
#include "sim/vec.h"

namespace {

constexpr int FIRST_FRAME_TRIES = 162;
constexpr double GROUND_DETAIL_MIN = 1.0;
constexpr int AUDIO_CAPTURE_RATE = 88320;
constexpr int AUDIO_CAPTURE_BLOCK_FRAMES = 690;

void close_audio_for_exit() {
    if (app_context.audio) kobl_audio_close(app_context.audio);
    app_context.audio = nullptr;
}

void close_window_for_exit() {
    if (app_context.window) kobl_gl_window_close(app_context.window);
    app_context.window = nullptr;
}

// Step 16: "Windowed" opens at the configured size, every other choice at
// its own size (0 x 0: the desktop's) in fullscreen.
KoblWindow* open_window(const MainLocals& ml) {
    int choice = setting_video_mode.index;
    if (choice < 0 || choice >= video_mode_sizes.count) choice = VIDEO_MODE_DEFAULT_FULLSCREEN;
    app_context.video_mode = choice;
    VideoModeSize size = video_mode_sizes[choice];
    int flags = ml.colour_bits | KOBL_WINDOW_FULLSCREEN;
    if (choice == VIDEO_MODE_WINDOWED) {
        startup_bound_window_size(&run_options);
        size = VideoModeSize{run_options.xres, run_options.yres};
        flags = ml.colour_bits;
    }
    return kobl_gl_window_open("Rutline", size.width, size.height, flags, 0, 16, 0, 0);
}

void open_audio(const MainLocals& ml) {
    AppContext& app = app_context;
    if (ml.record_audio) {
        capture_audio_open(ml.record_audio);
        app.audio = kobl_audio_open_readback(app.window, AUDIO_CAPTURE_RATE, AUDIO_CAPTURE_BLOCK_FRAMES);
    } else if (!ml.no_sound) {
        app.audio = kobl_audio_open(app.window);
    }
}

// Step 15: "--track" or else "rabbithill". A "--track" folder that is not
// installed leaves the choice as it was, and the player is told.
void choose_start_track(const char* track_name) {
    if (track_setting_choose(track_name ? track_name : "rabbithill") || !track_name) return;
    fprintf(stderr, "No track \"%.200s\"\n", track_name);
    msg_printf("No track \"%.200s\"\n", track_name);
}

// Up to 162 tries, 1/16 s apart.
int await_first_frame() {
    for (int i = 0; i < FIRST_FRAME_TRIES; i++) {
        if (kobl_gl_begin_frame(app_context.window)) return 1;
        kobl_sleep(0, 62500);
    }
    return 0;
}

// Track loading's loading screen: a frame of its own, when one can be drawn.
void draw_loading_frame(const char* text) {
    KoblFrameInfo* frame = app_context.window ? kobl_gl_begin_frame(app_context.window) : nullptr;
    if (!frame) return;
    view_set_projection(float(frame->client_width), float(frame->client_height));
    render_loading_screen(text);
    kobl_gl_end_frame(app_context.window);
}

// What the renderer reads of the final options.
void render_options_from(const RunOptions& ro) {
    render_options.debug_level = ro.debug_level;
    render_options.model_texture_skip = ro.model_texture_skip;
    render_options.no_vertex_arrays = ro.no_vertex_arrays;
    render_options.flat_shading = ro.flat_shading;
    render_options.lod_bias = ro.lod_bias;
    render_options.lod_scale = ro.lod_scale;
}

// Step 19: the probe and its log lines; what the driver offers is kept for
// the graphics menu before the settings cut it down.
void probe_opengl() {
    gl_load_extensions();
    kobl_log("GL_VENDOR: %s\n", gl_caps.vendor);
    kobl_log("GL_RENDERER: %s\n", gl_caps.renderer);
    kobl_log("GL_VERSION: %s\n", gl_caps.version);
    kobl_log("GL_EXTENSIONS: %s\n", gl_caps.extensions);
    app_context.fbo_detected = gl_caps.has_framebuffer_object;
    app_context.shaders_detected = gl_caps.has_vertex_shader && gl_caps.has_fragment_shader;
    gl_caps_cut_down(setting_ground_mipmaps.index, setting_use_fbo.index, setting_use_shader.index);
    if (gl_caps.has_fragment_shader) shader_init_all();
}

void load_overlay_art() {
    font_load_all();
    int* t = app_context.textures;
    t[APP_TEX_TACH] = int(tex_load("!@tach.png"));
    t[APP_TEX_SHIFTER] = int(tex_load("!@shifter.png"));
    t[APP_TEX_PITBOARD] = int(tex_load("!@pitboard.png"));
    t[APP_TEX_TITLE] = int(tex_load("!@title.ppm"));
    render_title_texture = unsigned(t[APP_TEX_TITLE]);
}

// Steps 18 to 22: the first frame sets OpenGL up and loads the overlay art;
// 0 when it never comes or its buffer swap fails (then shut-down follows).
int draw_first_frame() {
    if (!await_first_frame()) return 0;
    probe_opengl();
    gl_set_start_state(run_options.flat_shading);
    load_overlay_art();
    return kobl_gl_end_frame(app_context.window);
}

// Steps 26 to 28: a demo named on the command line names the track; a track
// starts one robot alone (or the demo's riders) behind the main menu.
void start_first_race(MainLoop* L) {
    MainLocals& ml = *L->locals;
    AppContext& app = app_context;
    if (app.demo_file) {
        if (demo_open_reader(app.demo_file)) ml.track_name = race_session.demo.track;
        demo_close_all();
    }
    for (int& kind : L->lineup) kind = 0;
    if (!app.demo_file) L->lineup[0] = 2;
    menu_race_lineup = L->lineup;  // "--warp" goes on from the menus' last lineup
    if (ml.track_name) {
        ml.track_name = nullptr;
        race_start(L->lineup, app.demo_file ? 1 : 0, 0, 0, 1000, setting_skill.index);
    }
}

// What race control asks of the front end.
void player_look(void*, RiderLook* out) {
    auto pick = [](const MenuChoice& choice, const SkinList& list) {
        const int i = choice.index;
        return i >= 0 && i < list.paths.count ? list.paths[i] : nullptr;
    };
    const int bike = setting_bike.index;
    out->plate = setting_number.text;
    out->model = bike >= 0 && bike < setting_bike.count ? setting_bike.options[bike] : nullptr;
    out->rider_texture = pick(setting_rider_texture, rider_skins);
    out->head_texture = pick(setting_head_texture, head_skins);
    out->bike_texture = pick(setting_bike_texture, bike_skins);
    out->wheel_texture = pick(setting_wheel_texture, wheel_skins);
}

// Online the race is on the server's track.
const char* chosen_track(void*) {
    if (net_socket_open() && net_session.track_name) return net_session.track_name;
    const int i = setting_track.index;
    return i >= 0 && i < track_list.folders.count ? track_list.folders[i] : nullptr;
}

void free_camera_at(void* context, const float position[3]) {
    float* at = static_cast<MainLoop*>(context)->free_camera.position;
    for (int k = 0; k < 3; k++) at[k] = position[k];
}

// Each rider slot's engine voice, made on the audio device of the run (none
// without one); a voice still held by the slot goes first.
void engine_voice_init(void*, int slot, Bike* bike) {
    EngineVoice& ev = engine_voices[slot];
    kobl_sound_free(ev.voice);
    engine_sound_init_voice(&ev, bike, app_context.audio);
}

void engine_voice_free(void*, int slot) {
    kobl_sound_free(engine_voices[slot].voice);
    engine_voices[slot].voice = nullptr;
}

}  // namespace

void startup_set_up_race_control(MainLoop* L) {
    static RaceHooks hooks{};
    hooks.context = L;
    hooks.apply_handling_settings = [](void*, Bike* bike) { cfg_apply_handling_settings(bike); };
    hooks.player_look = player_look;
    hooks.chosen_track = chosen_track;
    hooks.playback_file = [](void*) { return app_context.demo_file; };
    hooks.viewed_slot = [](void*) { return app_context.viewed_slot; };
    hooks.set_viewed_slot = [](void*, int slot) { app_context.viewed_slot = slot; };
    hooks.free_camera_at = free_camera_at;
    hooks.engine_voice_init = engine_voice_init;
    hooks.engine_voice_free = engine_voice_free;
    hooks.engine_volume_scale = [](void*, int slot, float scale) { engine_voices[slot].volume_scale = scale; };
    hooks.cache_new_generation = [](void*) { render_cache_new_generation(); };
    hooks.cache_purge_unused = [](void*) { render_cache_purge_unused(); };
    net_fill_race_hooks(&hooks);
    race_hooks_install(&hooks);
    race_install_sim_hooks();
    race_session.practice = run_options.practice;
    race_session.no_learn = !run_options.learn;
    race_session.debug_level = run_options.debug_level;
    g_roost.frequency = run_options.roost_frequency;
    g_roost.erosion = run_options.erosion;
}

namespace {

// The rider text the server gets: the chosen model, the looks' texture files
// (empty for an entry without one), number and name.
void own_rider(void*, NetRiderFields* out) {
    RiderLook look{};
    player_look(nullptr, &look);
    *out = NetRiderFields{look.model,        look.rider_texture, look.bike_texture, look.wheel_texture,
                          look.head_texture, setting_number.text, setting_name.text};
}

int track_installed(void*, const char* folder) {
    for (int i = 0; i < track_list.folders.count; i++)
        if (strcmp(track_list.folders[i], folder) == 0) return 1;
    return 0;
}

// The network client: what it asks of the front end, the server to join
// from "--connect", the password and the simulated bad network.
void set_up_network(const MainLocals& ml) {
    static NetHooks hooks{};
    hooks.now = [](void*) { return app_context.game_clock; };
    hooks.track_installed = track_installed;
    hooks.own_rider = own_rider;
    hooks.record_demo = [](void*) { return setting_record.index; };
    hooks.menu_screen = [](void*) { return app_context.menu_screen; };
    net_hooks_install(&hooks);
    net_session.fake_lag = run_options.fake_lag;
    net_session.fake_loss = run_options.fake_loss;
    net_set_password(ml.password);
    if (ml.connect_target) net_set_connect_target(ml.connect_target);
}

// Step 29, then the loop until it ends.
void run_main_loop(MainLoop* L) {
    AppContext& app = app_context;
    app.demo_file = nullptr;
    L->clock = FrameClock{0.0, 0.0, 0.0};
    app.menu_screen = L->locals->connect_target ? MENU_NONE : MENU_SCREEN_MAIN;
    app.viewport_w = run_options.xres;
    app.viewport_h = run_options.yres;
    L->camera_mode = CAMERA_RIDER;
    L->clock.last_time = frame_clock_now();
    L->events = TickEventSource{app.window, kobl_event_get_before, kobl_event_get};
    main_loop_run(L);
}

// Releases what exists, in order, and saves the settings.
void shut_down(MainLoop* L) {
    net_disconnect();
    series_record_event();
    lines_save_loaded();
    lines_store_empty();
    if (contact_group) dJointGroupDestroy(contact_group);
    contact_group = nullptr;
    race_free_riders();
    demo_close_all();
    if (g_track.name) track_free();
    if (physics_world) {
        dWorldDestroy(physics_world);
        physics_world = nullptr;
        dCloseODE();
    }
    controls_release_all(&L->pointer, L->rows);
    close_audio_for_exit();
    capture_audio_close();
    close_window_for_exit();
    cfg_write();
    sock_shutdown();
}

}  // namespace

void startup_bound_window_size(RunOptions* ro) {
    ro->xres = clampv(ro->xres, WINDOW_SIZE_MIN, WINDOW_SIZE_MAX);
    ro->yres = clampv(ro->yres, WINDOW_SIZE_MIN, WINDOW_SIZE_MAX);
}

void startup_derive_detail(RunOptions* ro) {
    // A detail of 0 would give an infinite factor: the lowest detail is 1.
    ro->ground_detail = float(0.125 / std::max(setting_ground_detail.value, GROUND_DETAIL_MIN));
    ro->ground_texture_min_level = int(clampv(10 - setting_ground_texture_detail.value, 0.0, 10.0));
    ro->ground_texture_size = 32 << setting_ground_texture_dim.index;
    double scale = clampv(100 - setting_model_detail.value, 0.0, 100.0) * 0.02;
    ro->lod_scale = float(scale > 1 ? scale * scale * scale : scale);
    ro->lod_bias = float(50 - 50 * clampv((setting_model_detail.value - 10) * 0.05, 0.0, 1.0));
    ro->model_texture_skip = int(clampv(10 - setting_model_texture_detail.value, 0.0, 10.0));
    ro->roost_frequency = int(setting_roost_density.value);
}

int rutline_main(int argc, char** argv, const char* const* accepted_digests) {
    AppContext& app = app_context;
    static MainLocals locals;
    static MainLoop loop;
    loop.locals = &locals;

    // POSIX streams have no text mode: standard output is binary already;
    // with "--record-video" it is the video stream's alone (capture).
    kobl_install_quit_signals();
    if (!vfs_find_game_data(accepted_digests)) {
        kobl_message_box("Problem starting Rutline", "Can't find game data\n");
        return 1;
    }
    // A track folder that a save cut short left half moved is put back
    // whole before anything reads it.
    editor_recover_saves();
    msg_clear_all();
    msg_hooks.game_clock = [] { return app_context.game_clock; };
    video_mode_choices_build(kobl_video_modes());
    cfg_apply_stability_preset(int(setting_stability.value));
    skin_lists_build();
    cfg_read();
    startup_derive_detail(&run_options);

    switch (cmdline_read(argc - 1, argv + 1, &run_options, &app, &locals)) {
    case CMDLINE_GO_ON: break;
    case CMDLINE_ERROR: return 1;
    case CMDLINE_OPEN_HOME: vfs_open_home_folder(); return 0;
    }
    if (locals.connect_target) locals.track_name = nullptr;
    if (locals.record_video) capture_video_start();
    track_debug_level = run_options.debug_level;
    render_options_from(run_options);
    ground_options = GroundOptions{run_options.ground_detail, run_options.ground_texture_size,
                                   run_options.ground_texture_min_level};

    if (track_list_build(run_options.debug_level) == 0) {
        fputs("No tracks found\n", stderr);
        return 1;
    }
    demo_list_build(run_options.debug_level);
    series_load_all(track_list.folders.data, track_list.folders.count, run_options.debug_level);
    choose_start_track(locals.track_name);

    app.window = open_window(locals);
    if (!app.window) return 1;
    render_fill_sim_hooks();
    track_hooks.loading_screen = draw_loading_frame;
    if (run_options.editor_enabled) {
        track_hooks.editor_init = editor_init;
        track_hooks.editor_free = editor_free;
    }
    util_hooks.close_window = close_window_for_exit;
    util_hooks.close_audio = close_audio_for_exit;
    open_audio(locals);

    for (int i = 0; i <= RIDING_BINDING_ROWS; i++) loop.rows[i] = riding_binding_table[i];
    if (draw_first_frame()) {
        controls_bind_all(app.window, &loop.pointer, loop.rows);
        dInitODE2(0);
        physics_world_create();
        startup_set_up_race_control(&loop);
        set_up_network(locals);
        start_first_race(&loop);
        run_main_loop(&loop);
    }
    shut_down(&loop);
    return 0;
}
