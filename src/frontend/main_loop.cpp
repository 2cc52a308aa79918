/*
 * Turns real time into race ticks and pictures. Each frame first settles the viewed bike, whether
 * it is local, and the camera mode, then draws the state the previous ticks left, updates the
 * sounds, measures the time gone by and runs the fixed-length ticks that fit in it. A tick routes
 * its due input events, reads the axes, steers the viewed local bike or moves a camera, serves the
 * network and then advances the race. The functions share their state through MainLoop and
 * app_context. The order matters: the clock must be updated before the ticks run, and the viewed
 * bike is looked up again after steps that may replace it.
 */
#include "frontend/main_loop.h"

#include <GL/gl.h>
#include <ode/ode.h>

#include <algorithm>
#include <cmath>

#include "editor/editor.h"
#include "files/message.h"
#include "files/util.h"
#include "frontend/menu.h"
#include "frontend/menu_state.h"
#include "frontend/hud.h"
#include "frontend/capture.h"
#include "frontend/settings.h"
#include "net/session.h"
#include "platform/audio.h"
#include "platform/input.h"
#include "platform/log.h"
#include "platform/window.h"
#include "race/demo.h"
#include "race/race.h"
#include "render/camera_state.h"
#include "render/render_state.h"
#include "render/scene.h"
#include "render/view.h"
#include "render/engine_sound.h"
#include "render/font.h"
#include "sim/bike_build.h"
#include "sim/bike_collide.h"
#include "sim/bike_settings.h"
#include "sim/ground.h"
#include "sim/ground_blocks.h"
#include "sim/physics.h"
#include "sim/terrain.h"
#include "sim/track.h"

namespace {

constexpr int CODE_TAB = 9;

int track_loaded() { return g_track.name != nullptr; }
// An open socket is enough here, even before the server's tick is known; main_loop_tick tests that
// separately before it lets the race advance.
int online() { return net_socket_open(); }
int menu_open() { return app_context.menu_screen != MENU_NONE; }

int is_key(const MenuKeyBinding& setting, int code) { return controls_code_matches(setting.key_code, code); }

// The editor sees the pointer, the window and the named keys as main has them.
void editor_input_from_app() {
    const AppContext& app = app_context;
    const MenuKeyCodes& k = menu_key_codes;
    // The editor gets a snapshot, not a reference, so each path into it that depends on the
    // pointer or keys refreshes this first.
    editor.input = EditorInput{app.pointer_x, app.pointer_y, app.viewport_w, app.viewport_h,
                               k.up, k.down, k.left, k.right, k.cursor_left, k.cursor_right};
}

// The cameras keep out of the ground of the loaded track.
float ground_height(float x, float z, float radius) { return terrain_height_smoothed(g_terrain, x, z, radius); }

// --- drawing --------------------------------------------------------------

// Chase (local rider) or orbit (any other) camera around the viewed bike.
void draw_chase_view(MainLoop* L) {
    // The viewed bike must not be null here: it is used without a test. camera_mode_settle is told
    // whether there is one before the frame is drawn.
    dBodyID frame = bike_get_frame_body(L->viewed_bike);
    float centre[3], velocity[3], eye[3];
    body_point_world(frame, Vec3d::from(L->locals->chase_center)).store(centre);
    body_linear_velocity(frame).store(velocity);
    if (L->local) {
        // The body's third axis points backward, so its negated x and z give the heading over the
        // ground: an axis of (0, 0, 1) gives forward (0, -1). Height is left out, so a pitching
        // bike does not tilt the direction.
        const Vec3d back = body_axis(frame, 2);
        float forward[2] = {-float(back.x), -float(back.z)};
        float horizontal[2] = {velocity[0], velocity[2]};
        float dir[2];
        chase_camera_direction(forward, horizontal, setting_rigid_camera.index, dir);
        camera_eye_behind(centre, dir[0], dir[1], 10.0f, 5.0f, ground_height, eye);
    } else {
        // Angle 0 gives the direction (0, 1), along +z, and a quarter turn gives (1, 0), along +x.
        const OrbitCamera& o = L->orbit;
        camera_eye_behind(centre, std::sin(o.angle), std::cos(o.angle), o.distance, o.height, ground_height, eye);
    }
    render_view_from_to(eye, centre);
    camera_state_set_velocity(velocity);
}

void draw_view(MainLoop* L) {
    AppContext& app = app_context;
    switch (L->camera_mode) {
    case CAMERA_RIDER:
        render_rider_view(bike_get_rider_body(L->viewed_bike), app.viewed_slot);
        break;
    case CAMERA_EDITOR:
        editor_input_from_app();
        editor_draw_frame();
        break;
    case CAMERA_CHASE: draw_chase_view(L); break;
    case CAMERA_FREE: {
        float d[3], target[3];
        // The view call takes two points, so the direction is added to the eye's position to make
        // a point to look at.
        free_camera_direction(L->free_camera, d);
        for (int i = 0; i < 3; i++) target[i] = L->free_camera.position[i] + d[i];
        render_view_from_to(L->free_camera.position, target);
        break;
    }
    case CAMERA_TITLE:
        render_loading_screen("");
        break;
    }
}

// A white shadowed line centred across the overlay plane, `down` text units
// below the first line (one unit is 1/30 of the window height).
void draw_frame_text(const char* text, float down) {
    const float hw = view_half_w, hh = view_half_h;
    // With a half height of 1 and a half width of 1.6, a unit is 0.0667 and the window is 48 units
    // wide, so a text of 8 units starts 20 units from the left.
    float unit = 2.0f * hh / 30.0f;
    float width_units = 2.0f * hw / unit;
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    // The origin moves to the top left corner before the scaling, so this shift is in plane units
    // and the next one in text units. Swapping them would misplace the line.
    glTranslatef(-hw, hh, -1.0f);
    glScalef(unit, unit, unit);
    glTranslatef((width_units - text_width(text)) * 0.5f, -1.0f - down, 0.0f);
    text_draw_shadowed_color(1.0f, 1.0f, 1.0f, 1.0f, text);
    glPopMatrix();
}

// The settings the scene reads every frame.
void render_options_from_settings() {
    RenderOptions& o = render_options;
    o.fov = float(setting_fov.value);
    o.first_person_height = float(setting_first_person_height.value);
    o.first_person_angle = float(setting_first_person_angle.value);
    o.ghost_fade_distance = float(setting_ghost_fade_distance.value);
    o.hide_first_person_rider = setting_hide_rider.index;
    o.lens_flares = setting_lens_flare.index;
    o.model_detail = float(setting_model_detail.value);
    o.billboard_lookahead = billboard_optimize_lookahead;
}

// Steps 3.1 to 3.10 of a drawable frame; 0 when the buffer swap failed.
int draw_frame(MainLoop* L, const KoblFrameInfo* frame) {
    AppContext& app = app_context;
    const MainLocals& ml = *L->locals;
    app.viewport_w = frame->client_width;
    app.viewport_h = frame->client_height;
    // Only a windowed size is written back to the run options; in other modes the configured
    // resolution stays as it was.
    if (app.video_mode == VIDEO_MODE_WINDOWED) {
        run_options.xres = frame->client_width;
        run_options.yres = frame->client_height;
    }
    render_options_from_settings();
    view_set_projection(float(frame->client_width), float(frame->client_height));
    draw_view(L);
    if (!ml.hud_hidden) {
        if (L->camera_mode == CAMERA_RIDER || L->camera_mode == CAMERA_CHASE) hud_draw_player(app.viewed_slot);
        hud_draw_overlay(app.viewed_slot);
    }
    // Captured after the view and the HUD but before the pause and warm-up lines and the menu,
    // which therefore stay out of the video. Paused frames are skipped because the race does not
    // advance in them.
    if (ml.record_video && !L->paused && L->camera_mode != CAMERA_TITLE) capture_video_frame();
    if (L->paused && !ml.pause_hidden) draw_frame_text("Paused", 1.0f);
    if (L->local && net_warmup())
        draw_frame_text("Warmup mode - collisions disabled", 28.0f);
    menu_draw();
    if (ml.glfinish) glFinish();
    return kobl_gl_end_frame(app.window);
}

// update_engine_sounds uses one slot index for both bikes and voices, so a smaller voice array
// would be read past its end.
static_assert(int(RACE_MAX_RIDERS) == int(ENGINE_VOICE_SLOTS), "one engine voice per rider slot");

void update_engine_sounds(MainLoop* L) {
    AppContext& app = app_context;
    if (!app.audio) return;
    // The factor is 0 while paused or editing. Behind a menu it is 0 for a local rider and a
    // quarter for others, whose race runs on: a volume setting of 5 then gives 5 * 0.25 * 0.1 =
    // 0.125. Voices are updated at volume 0 too, so they hear of the silence.
    float k = 1.0f;
    if (L->paused || L->camera_mode == CAMERA_EDITOR)
        k = 0.0f;
    else if (menu_open())
        k = L->local ? 0.0f : 0.25f;
    float volume = float(setting_volume.value) * k * 0.1f;
    for (int slot = 0; slot < RACE_MAX_RIDERS; slot++) {
        Bike* bike = race_slot_bike(slot);
        if (bike && engine_voices[slot].voice) engine_sound_update(bike, &engine_voices[slot], volume, camera_state);
    }
    kobl_audio_update(app.audio);
}

void read_pointer(MainLoop* L) {
    AppContext& app = app_context;
    // The old position tells a drag from a button merely held: the drag key is sent only when the
    // pointer has moved, while hovering is refreshed every frame without the button.
    int old_x = app.pointer_x, old_y = app.pointer_y;
    app.pointer_x = L->pointer.x ? kobl_axis_read(L->pointer.x) : 0;
    app.pointer_y = L->pointer.y ? kobl_axis_read(L->pointer.y) : 0;
    if (!menu_open()) return;
    if (!L->pointer_held) {
        menu_hover();
    } else if (app.pointer_x != old_x || app.pointer_y != old_y) {
        menu_input(MENU_KEY_DRAG);
    }
}

// --- ticks ------------------------------------------------------------------

// A capture that waits for an axis takes the watched axis that moved most
// past half its travel.
void capture_watch_axes() {
    MenuKeyBinding* s = menu_capture_binding;
    if (!s) return;
    int best = -1;
    float best_v = 0.0f;
    for (int i = 0; i < menu_watched_axes.count; i++) {
        KoblAxisHandle* h = menu_watched_axes.handles[i];
        if (!h) continue;
        // Readings are scaled so that full travel is about 1: 20000 gives 0.61 and is accepted
        // below, while 16384 gives exactly 0.5 and is not. The strict comparison keeps the first
        // of two equal axes.
        float v = float(kobl_axis_read(h)) / 32768.0f;
        if (std::fabs(v) > std::fabs(best_v)) {
            best = i;
            best_v = v;
        }
    }
    if (best < 0 || std::fabs(best_v) <= 0.5f) return;
    KoblAxisHandle* chosen = menu_watched_axes.handles[best];
    // A binding holds a key or an axis, not both, so taking one clears the other; capture_key does
    // the reverse.
    s->key_name = nullptr;
    s->key_code = 0;
    // The window's name list goes with the window; the setting outlives it.
    s->axis_name = util_str_intern(menu_watched_axes.names[best]);
    // The old handle is closed unless it is the very one just chosen, which the setting goes on
    // using.
    if (s->axis && s->axis != chosen) kobl_axis_close(s->axis);
    s->axis = chosen;
    // The range takes the sign of the push and leaves a sixteenth of the travel out at each end: a
    // reading of -0.75 stores -0.0625 to -0.9375.
    s->axis_min = best_v > 0 ? 0.0625f : -0.0625f;
    s->axis_max = best_v > 0 ? 0.9375f : -0.9375f;
    menu_capture_end(chosen, run_options.debug_level);
}

// Must run once per tick: the sit value works with the state kept in L->sticky, and the clutch is
// worked out from its present setting and the length of one tick.
void controls_to_bike(MainLoop* L, Bike* bike) {
    const float* c = L->controls;
    bike_set_steer(bike, setting_reverse_steering.index ? -c[CONTROL_STEER] : c[CONTROL_STEER]);
    bike_set_front_brake(bike, c[CONTROL_FRONT_BRAKE]);
    bike_set_rear_brake(bike, c[CONTROL_REAR_BRAKE]);
    bike_set_throttle(bike, c[CONTROL_THROTTLE]);
    bike_set_sit(bike, controls_sit_value(&L->sticky, c[CONTROL_SIT], setting_sticky_dab.index));
    bike_set_backup(bike, c[CONTROL_BACKUP]);
    bike_set_lean(bike, c[CONTROL_LEAN]);
    bike_set_clutch(bike, controls_clutch_setting(c[CONTROL_CLUTCH], bike_get_clutch(bike), float(TICK_DT)));
    bike_shift_request(bike, controls_shift_request(c[CONTROL_SHIFT]));
}

void free_camera_controls(MainLoop* L) {
    FollowTarget follow;
    // Stays null when no bike is viewed. Otherwise it points to the local struct, which is good
    // only for the duration of the call below.
    const FollowTarget* target = nullptr;
    if (L->viewed_bike) {
        dBodyID frame = bike_get_frame_body(L->viewed_bike);
        body_position(frame).store(follow.position);
        body_linear_velocity(frame).store(follow.velocity);
        target = &follow;
    }
    free_camera_tick(&L->free_camera, L->controls, target, L->paused, float(TICK_DT), ground_height);
}

// A capture runs in game time: every race tick, the Step key's too, adds
// its block, or the sound falls behind the pictures by a tick per step.
void race_tick_with_audio(MainLoop* L) {
    race_tick();
    if (L->locals->record_audio && app_context.audio) capture_audio_block(app_context.audio);
}

// --- routing ----------------------------------------------------------------

void look_up_viewed_bike(MainLoop* L) {
    // Called after menu input and net_tick, since either may change the riders or the track and
    // leave the kept pointer out of date.
    L->viewed_bike = race_slot_bike(app_context.viewed_slot);
    if (!track_loaded()) L->camera_mode = CAMERA_TITLE;
}

// A key press ends a running capture with that key, or cancels it with "esc".
void capture_key(int code) {
    // Tested before anything is stored, so the escape key cancels and can't itself be bound.
    if (controls_code_matches(menu_key_codes.esc, code)) {
        menu_capture_end(nullptr, run_options.debug_level);
        return;
    }
    const char* name = kobl_input_name_from_code(app_context.window, code);
    // A code without a name is ignored and the capture goes on waiting.
    if (!name) return;
    MenuKeyBinding* s = menu_capture_binding;
    s->key_name = name;
    s->key_code = code;
    s->axis_name = nullptr;
    if (s->axis) kobl_axis_close(s->axis);
    s->axis = nullptr;
    menu_capture_end(nullptr, run_options.debug_level);
}

// A damaged height field may touch a bike at every height: the lift gives
// up 1024 ft up, as the race start's placement does.
constexpr int LIFT_MAX_STEPS = 4096;

// Raises every bike out of ground the editor may have built around it.
void leave_editor() {
    terrain_stream_full(g_terrain);
    for (int slot = 0; slot < RACE_MAX_RIDERS; slot++) {
        Bike* bike = race_slot_bike(slot);
        if (!bike) continue;
        // The bike is tested an eighth above its place and set down by the same eighth afterwards.
        // One that is clear at once ends where it began; one that needs two steps ends 0.5 higher.
        bike_translate(bike, 0.0f, 0.125f, 0.0f);
        for (int i = 0; i < LIFT_MAX_STEPS && collide_bike_terrain(bike); i++) {
            bike_translate(bike, 0.0f, 0.25f, 0.0f);
            // Each test may leave contact joints in the group. They are dropped before the next
            // test so that they don't pile up, and once more at the end so that none reaches the
            // race's own physics.
            dJointGroupEmpty(contact_group);
        }
        bike_translate(bike, 0.0f, -0.125f, 0.0f);
    }
    dJointGroupEmpty(contact_group);
}

void switch_viewed_rider(MainLoop* L, int step) {
    int order[RACE_MAX_RIDERS];
    const int count = race_running_slots(order);
    if (count <= 0) return;
    AppContext& app = app_context;
    // Starts one past the end for a viewed slot that isn't running. With 5 riders, a step of -1
    // gives 4 and a step of +1 gives 6, clamped to 4, so both land on the last. The ends do not
    // wrap.
    int index = count;
    for (int i = 0; i < count; i++)
        if (order[i] == app.viewed_slot) {
            index = i;
            break;
        }
    index += step;
    if (index < 0) index = 0;
    if (index > count - 1) index = count - 1;
    int warmup = net_warmup();
    // A local rider stays in view during a race; only warm-up or spy mode lets the view leave
    // them.
    if (!L->local || warmup || app.spy) app.viewed_slot = order[index];
}

}  // namespace

void main_loop_warp_restart_check(MainLoop* L) {
    const RaceSession& r = race_session;
    // A race that ends as the program is asked to quit keeps its recording:
    // no new race loads on the way out to write over it.
    if (r.running_count <= 0 || kobl_quit_requested()) return;
    // The leader alone decides when the race is over.
    const int gates = r.running_order[0].gates_passed, final_lap = r.final_lap;
    const int first = g_track.first_lap_length, per_lap = g_track.normal_lap_length;
    int laps = 0;
    // The first lap has its own gate count. With 12 gates in it and 10 in the others, 32 gates
    // passed make 1 + 20 / 10 = 3 laps. The test of per_lap avoids a division by zero.
    if (gates >= first) laps = 1 + (per_lap > 0 ? (gates - first) / per_lap : 0);
    if (laps < final_lap) return;
    std::rotate(L->lineup, L->lineup + RIDER_SLOTS - 1, L->lineup + RIDER_SLOTS);  // slot i to i + 1
    race_start(L->lineup, 0, setting_record.index, int(setting_minutes.value * 60.0 / TICK_DT),
                         int(setting_laps.value), setting_skill.index);
}

void main_loop_route_event(MainLoop* L, int code, int pressed) {
    AppContext& app = app_context;
    // The tick notes the screen before its events, so a difference here means it has been switched
    // since. The flag stays up until the next frame clears it.
    if (app.menu_screen != L->noted_menu) {
        menu_screen_changed = 1;
        L->noted_menu = app.menu_screen;
    }
    // Comes before every return below, so the controls also hear a release that happens during a
    // capture or behind a menu; otherwise a key could seem held.
    controls_key_event(L->rows, code, pressed);
    if (controls_code_matches(menu_key_codes.cursor_left, code)) L->pointer_held = pressed;
    // An editor stroke or pan ends with its button's release, also when the
    // release goes to a menu or comes after Tab left the editor.
    if (!pressed) {
        editor_input_from_app();
        editor_button_released(code);
    }
    // The press ends here whether or not it was bound, so a key being captured doesn't also do its
    // usual work.
    if (menu_capture_binding && pressed) {
        capture_key(code);
        return;
    }
    if (pressed && controls_code_matches(menu_key_codes.esc, code)) {
        app.menu_screen = menu_open() ? MENU_NONE : MENU_SCREEN_MAIN;
        menu_selected_row = 0;
    }
    if (menu_open()) {
        if (pressed) menu_input(code);
        look_up_viewed_bike(L);
        return;
    }
    // Stands before the title return, so the console also opens with no track loaded. In the
    // editor the key is left to the editor.
    if (L->camera_mode != CAMERA_EDITOR && pressed && is_key(setting_console_key, code)) {
        app.menu_screen = MENU_SCREEN_CONSOLE;
        menu_selected_row = 0;
        return;
    }
    if (L->camera_mode == CAMERA_TITLE) return;
    if (L->camera_mode == CAMERA_EDITOR) {
        editor_input_from_app();
        // The editor has first call on its events; what it doesn't take, such as Tab, may go on to
        // the shared keys.
        if (editor_handle_input(code, pressed)) return;
    }
    if (!pressed) return;  // what follows acts on presses only
    if (is_key(setting_pause_key, code) && !L->locals->connect_target) {
        L->paused = !L->paused;
    } else if (is_key(setting_step_key, code) && L->paused) {
        race_tick_with_audio(L);
    } else if (code == CODE_TAB) {
        // The bikes are lifted while the old mode still shows that the editor is being left,
        // before the next line changes it.
        if (L->camera_mode == CAMERA_EDITOR) leave_editor();
        L->camera_mode = camera_mode_next(L->camera_mode, run_options.editor_enabled);
    } else if (is_key(setting_rewind_key, code) || is_key(setting_skip_key, code)) {
        demo_seek(is_key(setting_rewind_key, code) ? -TICKS_PER_SECOND : TICKS_PER_SECOND);
    } else if (is_key(setting_prev_key, code) || is_key(setting_next_key, code)) {
        switch_viewed_rider(L, is_key(setting_prev_key, code) ? -1 : 1);
    } else if (is_key(setting_screenshot_key, code) && L->camera_mode != CAMERA_EDITOR) {
        screenshot_save();
    }
}

void main_loop_tick(MainLoop* L) {
    AppContext& app = app_context;
    // Each tick takes only the events up to its own due time, so with several ticks in a frame a
    // press acts in the tick it belongs to rather than in the first.
    double due = tick_due_time(L->clock);
    L->noted_menu = app.menu_screen;
    int code = 0, pressed = 0;
    while (tick_next_event(L->events, due, L->clock.last_time, &code, &pressed))
        main_loop_route_event(L, code, pressed);
    capture_watch_axes();
    controls_read_axes(L->rows);
    // Summed after both the events and the axes, so this tick's bike and camera use the newest
    // input.
    controls_sum(L->rows, L->controls);

    int is_online = online();
    // Returns only after the input has been handled, or the menu could not be closed again.
    // Online, or with another rider in view, the race runs on behind it.
    if (!is_online && L->local && menu_open()) return;  // the game stands still behind the menu
    if (L->camera_mode == CAMERA_EDITOR) {
        editor_input_from_app();
        editor_apply_tool();
        // Offline the race rests while the ground is edited; online the tick goes on, so the
        // network is still served.
        if (!is_online) return;
    } else if (!menu_open() && L->camera_mode != CAMERA_TITLE) {
        if (L->local) {
            if (race_session.time_trial && L->controls[CONTROL_BACKUP] > 0.5f && setting_time_trial_abort.index)
                race_reset_time_trial();
            if (L->viewed_bike) controls_to_bike(L, L->viewed_bike);
        } else if (L->camera_mode == CAMERA_CHASE) {
            orbit_camera_tick(&L->orbit, L->controls, float(TICK_DT));
        } else if (L->camera_mode == CAMERA_FREE) {
            free_camera_controls(L);
        }
    }
    // Online a pause is lifted in every tick, since the server's race does not wait for this one.
    if (is_online) L->paused = 0;
    net_tick();
    look_up_viewed_bike(L);
    // Online the race waits until a server tick estimate above 0 exists.
    int server_ticking = !is_online || net_session.server_tick_estimate > 0;
    if (!L->paused && L->camera_mode != CAMERA_TITLE && server_ticking) race_tick_with_audio(L);
}

void main_loop_run_ticks(MainLoop* L) {
    // A quit signal is heard between ticks too, so a long run of them does
    // not hold up the shut-down; the next frame sees it and ends the loop.
    while (L->clock.tick_time < L->clock.accumulated && !kobl_quit_requested()) {
        // The time is advanced before the tick, so it may end ahead by less than one tick. If
        // TICK_DT were 0.01, going from 1.00 to 1.025 would run ticks at 1.01, 1.02 and 1.03, and
        // the surplus would count against the next frame.
        L->clock.tick_time += TICK_DT;
        main_loop_tick(L);
    }
}

int main_loop_frame(MainLoop* L) {
    AppContext& app = app_context;
    const MainLocals& ml = *L->locals;
    if (kobl_quit_requested()) app.quit = 1;
    if (app.quit) return 0;

    L->viewed_bike = race_slot_bike(app.viewed_slot);
    L->local = race_slot_is_local(app.viewed_slot);
    L->camera_mode = camera_mode_settle(L->camera_mode, track_loaded(), L->viewed_bike != nullptr, L->local);

    // Without a frame to draw, the sounds and ticks still go on; only a failed buffer swap ends
    // the loop.
    if (KoblFrameInfo* frame = kobl_gl_begin_frame(app.window))
        if (!draw_frame(L, frame)) return 0;
    update_engine_sounds(L);

    double now = 0.0;
    double step = frame_timing_step(L->clock.last_time, ml.warp, ml.lock_fps, &app.frame_time_max, &now);
    // Scales the step by how the race tick stands to the server's estimate, so the local clock is
    // corrected through its speed rather than by a jump.
    if (online())
        step *= online_clock_factor(net_session.server_tick_estimate, race_session.tick, race_session.gate_drop_tick);
    L->clock.accumulated += step;
    app.game_clock += step;
    // Must be set before the ticks run, as they use it to place the events in time.
    L->clock.last_time = now;

    read_pointer(L);
    // Cleared once a frame before the ticks, so a change noted in any of them is still seen after
    // the last.
    menu_screen_changed = 0;
    main_loop_run_ticks(L);
    // Checked between ticks, so a new race never starts in the middle of one.
    if (ml.warp && L->camera_mode != CAMERA_TITLE) main_loop_warp_restart_check(L);
    if (L->camera_mode != CAMERA_TITLE) {
        // Streamed once a frame rather than once a tick, so a frame with many ticks doesn't add to
        // this work.
        terrain_stream_step(g_terrain);
        msg_expire(app.game_clock);
    }
    return 1;
}

void main_loop_run(MainLoop* L) {
    while (main_loop_frame(L)) {
    }
}
