#include "frontend/main_loop.h"

#include <signal.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

#include "editor/editor.h"
#include "frontend/capture.h"
#include "frontend/menu_state.h"
#include "frontend/settings.h"
#include "net/session.h"
#include "net/sock.h"
#include "platform/audio.h"
#include "platform/input.h"
#include "platform/window_internal.h"
#include "race/race.h"
#include "race/race_hooks.h"
#include "sim/bike_build.h"
#include "sim/sim_world.h"
#include "sim/terrain.h"
#include "sim/ground.h"
#include "sim/track.h"
#include "support/tmpdir.h"

namespace {

constexpr double DT = 1.0 / 128.0;

// The window's event ring as the tick reads it: oldest first, a stamp in
// whole microseconds.
struct QueuedEvent {
    int code, pressed;
    long long stamp_us;
};
std::deque<QueuedEvent> queue;

int fake_get_before(KoblWindow*, int* code, int* pressed, int s, int us) {
    if (queue.empty() || queue.front().stamp_us > (long long)s * 1000000 + us) return 0;
    *code = queue.front().code;
    *pressed = queue.front().pressed;
    queue.pop_front();
    return 1;
}
int fake_get(KoblWindow*, int* code, int* pressed) {
    if (queue.empty()) return 0;
    *code = queue.front().code;
    *pressed = queue.front().pressed;
    queue.pop_front();
    return 1;
}

// What each race tick sees of the loop: as it begins (its first question,
// whether it runs online) the probe notes the throttle the player's bike was
// given and marks it untouched again. The race itself is real: the player's
// bike alone on a level ground, its ticks counted by the race's tick counter.
constexpr float UNTOUCHED = -1.0f;
struct World {
    int track = 1;
    int local = 1;
    int probed_tick = -1;
    std::vector<float> throttle;
} world;
Bike* the_bike = nullptr;

int probe_race_tick(void*) {
    if (race_session.tick != world.probed_tick) {
        world.probed_tick = race_session.tick;
        world.throttle.push_back(the_bike->throttle);
        the_bike->throttle = UNTOUCHED;
    }
    return 0;  // the race itself runs as offline
}

// Online for the loop: a socket open, the server's clock as given.
void set_online(int online, int server_tick = 0) {
    if (!online) {
        net_reset_session();
        return;
    }
    if (net_session.socket < 0) net_session.socket = sock_open_udp();
    net_session.server_tick_estimate = server_tick;
}

const int KEY_THROTTLE = 0x102D, KEY_LEFT = 0x114B, KEY_CLUTCH = 0x102C, KEY_UP = 0x1148, KEY_DAB = 0x111D,
          KEY_PAUSE = 0x1045, KEY_STEP = 0x1034, KEY_CHAT = 0x1014, KEY_ESC = 0x1001, KEY_PREV = 0x101A,
          KEY_NEXT = 0x101B, KEY_B = 0x1030, KEY_ENTER = 0x101C, KEY_DOWN = 0x1150, KEY_TOOL = 0x1200,
          KEY_PAN = 0x1201;

class MainLoopTick : public SimWorld {
protected:
    void SetUp() override {
        SimWorld::SetUp();
        saved_terrain = g_terrain;
        ASSERT_TRUE(terrain_create(&ground, 6, 2));
        g_terrain = &ground;
        the_bike = bike_create("crf250(2009)", 0, "1", nullptr, nullptr, nullptr, nullptr);
        the_bike->throttle = UNTOUCHED;
        race_session = RaceSession{};
        race_session.bikes[0] = the_bike;
        race_session.kinds[0] = RIDER_LOCAL;
        queue.clear();
        world = World{};
        saved_app = app_context;
        static RaceHooks probe{};
        probe.net_online = probe_race_tick;
        race_hooks_install(&probe);

        for (MenuKeyBinding* s : {&setting_throttle_key, &setting_left_key, &setting_clutch_key, &setting_upshift_key,
                                  &setting_dab_key, &setting_pause_key, &setting_step_key, &setting_console_key,
                                  &setting_prev_key, &setting_next_key})
            saved_keys.push_back({s, *s});
        setting_throttle_key.key_code = KEY_THROTTLE;
        setting_left_key.key_code = KEY_LEFT;
        setting_clutch_key.key_code = KEY_CLUTCH;
        setting_upshift_key.key_code = KEY_UP;
        setting_dab_key.key_code = KEY_DAB;
        setting_pause_key.key_code = KEY_PAUSE;
        setting_step_key.key_code = KEY_STEP;
        setting_console_key.key_code = KEY_CHAT;
        setting_prev_key.key_code = KEY_PREV;
        setting_next_key.key_code = KEY_NEXT;
        saved_codes = menu_key_codes;
        menu_key_codes.esc = KEY_ESC;
        menu_key_codes.enter = KEY_ENTER;
        menu_key_codes.down = KEY_DOWN;
        menu_key_codes.cursor_left = KEY_TOOL;
        menu_key_codes.cursor_right = KEY_PAN;

        app_context = AppContext{};
        app_context.menu_screen = MENU_NONE;
        for (int i = 0; i <= RIDING_BINDING_ROWS; i++) loop.rows[i] = riding_binding_table[i];
        loop.locals = &locals;
        loop.events = TickEventSource{nullptr, fake_get_before, fake_get};
        loop.camera_mode = CAMERA_RIDER;
        loop.local = 1;
        loop.viewed_bike = the_bike;
        loop.noted_menu = MENU_NONE;
    }
    void TearDown() override {
        editor_free();
        race_session = RaceSession{};
        race_hooks_install(nullptr);
        net_reset_session();
        bike_free(the_bike);
        the_bike = nullptr;
        terrain_free(&ground);
        g_terrain = saved_terrain;
        g_track.name = nullptr;
        menu_capture_binding = nullptr;
        app_context = saved_app;
        menu_key_codes = saved_codes;
        for (auto& k : saved_keys) *k.first = k.second;
        SimWorld::TearDown();
    }
    // A frame whose time covers `ticks` ticks, ending at `end` seconds.
    void frame(int ticks, double end = 10.0) {
        loop.clock.last_time = end;
        loop.clock.accumulated = loop.clock.tick_time + ticks * DT;
        g_track.name = world.track ? "fixture" : nullptr;
        loop.camera_mode = camera_mode_settle(loop.camera_mode, world.track, 1, loop.local);
        main_loop_run_ticks(&loop);
    }
    void key(int code, int pressed, double stamp) { queue.push_back({code, pressed, std::llround(stamp * 1e6)}); }

    static int race_ticks() { return race_session.tick; }

    MainLocals locals;
    MainLoop loop;
    Terrain ground{};
    Terrain* saved_terrain = nullptr;
    AppContext saved_app;
    MenuKeyCodes saved_codes;
    std::vector<std::pair<MenuKeyBinding*, MenuKeyBinding>> saved_keys;
};

TEST_F(MainLoopTick, EachEventGoesToTheFirstTickThatIsDueForIt) {
    key(KEY_THROTTLE, 1, 10.0 - 2 * DT);    // stamped exactly at the first tick's due time
    key(KEY_THROTTLE, 0, 10.0 - 1.5 * DT);  // between the first and the second tick
    key(KEY_THROTTLE, 1, 10.0 + 5.0);       // stamped after the frame: the last tick takes all
    frame(3);
    EXPECT_EQ(world.throttle, (std::vector<float>{1, 0, 1}));
    EXPECT_TRUE(queue.empty());
    EXPECT_EQ(race_ticks(), 3);
}

// The real path: SDL key events with their own times in SDL's queue,
// pumped into a window's ring by the tick readers (SDL's screenless driver
// gives the window; no OpenGL is needed). Each press lands in the tick its
// time falls in, not all in the frame's last tick.
TEST_F(MainLoopTick, SdlEventsReachTheTickTheirTimeFallsIn) {
    const char* saved_driver = getenv("SDL_VIDEODRIVER");
    std::string driver = saved_driver ? saved_driver : "";
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    KoblWindow window;
    window.native = SDL_CreateWindow("ticks", 0, 0, 64, 64, SDL_WINDOW_HIDDEN);
    ASSERT_NE(window.native, nullptr) << SDL_GetError();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);  // the window's own start-up events
    // Tick i of 8 (from 1) is due 8 - i ticks before the frame's end and takes
    // what came after the tick before it was due: ages of 5.5, 3.5 and 1.5
    // ticks fall in the 3rd, 5th and 7th tick. (Stamped when pumped, all
    // three would land in the last.)
    struct Input {
        Uint32 type;
        double ticks_ago;
    } inputs[] = {{SDL_KEYDOWN, 5.5}, {SDL_KEYUP, 3.5}, {SDL_KEYDOWN, 1.5}};
    const Uint32 sdl_now = SDL_GetTicks();
    for (const Input& in : inputs) {
        SDL_Event e = {};
        e.type = in.type;
        e.key.type = in.type;
        e.key.state = in.type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.scancode = SDL_SCANCODE_X;  // KEY_THROTTLE, set-1 0x2D
        e.key.timestamp = sdl_now - Uint32(std::lround(in.ticks_ago * DT * 1000));
        ASSERT_EQ(SDL_PeepEvents(&e, 1, SDL_ADDEVENT, 0, 0), 1);  // keeps the given time
    }
    loop.events = TickEventSource{&window, kobl_event_get_before, kobl_event_get};
    frame(8, frame_clock_now());
    EXPECT_EQ(world.throttle, (std::vector<float>{0, 0, 1, 1, 0, 0, 1, 1}));
    SDL_DestroyWindow(window.native);
    window.native = nullptr;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    if (saved_driver)
        setenv("SDL_VIDEODRIVER", driver.c_str(), 1);
    else
        unsetenv("SDL_VIDEODRIVER");
}

TEST_F(MainLoopTick, EarlierTicksLeaveLaterEventsQueued) {
    key(KEY_THROTTLE, 1, 10.0 - DT / 2);
    frame(4);
    EXPECT_EQ(world.throttle, (std::vector<float>{0, 0, 0, 1}));
}

TEST_F(MainLoopTick, ControlsReachThePlayersBike) {
    key(KEY_LEFT, 1, 9.0);
    key(KEY_UP, 1, 9.0);
    key(KEY_DAB, 1, 9.0);
    frame(1);
    EXPECT_EQ(the_bike->steer, -1.0f);  // "Reversed Steering" is on by default
    EXPECT_EQ(the_bike->gear, 1);        // first gear up to second
    EXPECT_EQ(the_bike->sit, 1.0f);
}

TEST_F(MainLoopTick, ClutchLeverLetsOutGradually) {
    key(KEY_CLUTCH, 1, 9.0);
    frame(1);
    EXPECT_FLOAT_EQ(the_bike->clutch, 0.0f);
    key(KEY_CLUTCH, 0, 9.0);
    frame(8);
    EXPECT_FLOAT_EQ(the_bike->clutch, 8 * 4 * float(DT));
}

TEST_F(MainLoopTick, MenuFreezesOnlyThePlayersOwnRace) {
    app_context.menu_screen = MENU_SCREEN_MAIN;
    frame(2);
    EXPECT_EQ(race_ticks(), 0);
    EXPECT_TRUE(world.throttle.empty());

    loop.local = 0;  // a robot or a demo goes on behind the menu
    frame(2);
    EXPECT_EQ(race_ticks(), 2);
    EXPECT_EQ(world.throttle, (std::vector<float>{UNTOUCHED, UNTOUCHED}));
}

TEST_F(MainLoopTick, EscOpensAndClosesTheMainMenu) {
    key(KEY_ESC, 1, 9.0);
    frame(1);
    EXPECT_EQ(app_context.menu_screen, MENU_SCREEN_MAIN);
    key(KEY_DOWN, 1, 9.0);  // the menu has the keys now
    frame(1);
    EXPECT_EQ(menu_selected_row, 1);
    menu_selected_row = 4;
    key(KEY_ESC, 1, 9.0);
    frame(1);
    EXPECT_EQ(app_context.menu_screen, MENU_NONE);
    EXPECT_EQ(menu_selected_row, 0);

    key(KEY_CHAT, 1, 9.0);
    frame(1);
    EXPECT_EQ(app_context.menu_screen, MENU_SCREEN_CONSOLE);
}

// "enter" on "New Race" opens it; the second "enter" of the same frame would
// be "Back to Main Menu" there, but presses after a screen change are
// dropped until the next frame.
TEST_F(MainLoopTick, PressesAfterAScreenChangeWaitForTheNextFrame) {
    app_context.menu_screen = MENU_SCREEN_MAIN;
    loop.noted_menu = MENU_SCREEN_MAIN;
    menu_selected_row = 0;
    menu_screen_changed = 0;
    key(KEY_ENTER, 1, 9.0);
    key(KEY_ENTER, 0, 9.0);
    key(KEY_ENTER, 1, 9.0);
    frame(1);
    EXPECT_EQ(menu_screen_changed, 1);
    EXPECT_EQ(app_context.menu_screen, MENU_SCREEN_NEW_RACE);
    EXPECT_EQ(menu_selected_row, 0);
    menu_screen_changed = 0;  // as each frame does before its ticks
    key(KEY_DOWN, 1, 9.0);
    frame(1);
    EXPECT_EQ(menu_selected_row, 1);
}

TEST_F(MainLoopTick, ABindingCaptureTakesTheNextKeyPressAndEscCancelsIt) {
    menu_capture_binding = &setting_throttle_key;
    key(KEY_LEFT, 0, 9.0);  // a release does not end it
    key(KEY_B, 1, 9.0);
    key(KEY_B, 0, 9.0);
    frame(1);
    EXPECT_EQ(menu_capture_binding, nullptr);
    EXPECT_EQ(setting_throttle_key.key_code, KEY_B);
    EXPECT_STREQ(setting_throttle_key.key_name, kobl_input_name_from_code(nullptr, KEY_B));
    EXPECT_EQ(setting_throttle_key.axis_name, nullptr);
    EXPECT_EQ(world.throttle, std::vector<float>{0});  // the capturing press rode nothing

    menu_capture_binding = &setting_clutch_key;
    key(KEY_ESC, 1, 9.0);
    frame(1);
    EXPECT_EQ(menu_capture_binding, nullptr);
    EXPECT_EQ(setting_clutch_key.key_code, KEY_CLUTCH);
    EXPECT_EQ(app_context.menu_screen, MENU_NONE);  // the capture took the esc, not the menus
}

TEST_F(MainLoopTick, NextAndPreviousBikeWalkTheRunningOrder) {
    const int order[] = {5, 0, 7};
    for (int i = 0; i < 3; i++) race_session.running_order[i] = RaceOrderEntry{order[i], 0, 0};
    race_session.running_count = 3;
    // Online the own rider is in the warm-up until the server gives it a start.
    struct Case {
        int local, online, spy, from, key, to;
    };
    const Case cases[] = {
        {0, 0, 0, 0, KEY_NEXT, 7}, {0, 0, 0, 7, KEY_NEXT, 7},  // the last stays the last
        {0, 0, 0, 0, KEY_PREV, 5}, {0, 0, 0, 5, KEY_PREV, 5},  // and the first the first
        {0, 0, 0, 3, KEY_PREV, 7}, {0, 0, 0, 3, KEY_NEXT, 7},  // a slot not in the order counts as past its end
        {1, 0, 0, 0, KEY_NEXT, 0},                             // the player rides on
        {1, 0, 1, 0, KEY_NEXT, 7},                             // unless spying
        {1, 1, 0, 0, KEY_NEXT, 7},                             // or online in the warm-up
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "local " << c.local << " online " << c.online << " spy " << c.spy
                                        << " from " << c.from << " key " << c.key);
        loop.local = c.local;
        set_online(c.online);
        app_context.spy = c.spy;
        app_context.viewed_slot = c.from;
        key(c.key, 1, 9.0);
        key(c.key, 0, 9.0);
        frame(1);
        EXPECT_EQ(app_context.viewed_slot, c.to);
    }

    race_session.running_count = 0;  // no race order: nothing to switch to
    loop.local = 0;
    app_context.viewed_slot = 5;
    key(KEY_NEXT, 1, 9.0);
    frame(1);
    EXPECT_EQ(app_context.viewed_slot, 5);
}

// "--warp" starts the race again through race control: the tick counter
// starts over and the race takes the settings' time and laps. The bike of
// the fixture is the loop's, not the race's, so that the restart frees none.
TEST_F(MainLoopTick, WarpRestartsOnceTheLeaderReachesTheFinalLap) {
    race_session.bikes[0] = nullptr;
    struct Case {
        int first, per_lap, gates, final_lap, restarts;
    };
    const Case cases[] = {
        {5, 3, 4, 1, 0},   // still in the first lap
        {5, 3, 5, 1, 1},   // the first lap done
        {5, 3, 10, 3, 0},  // two laps done
        {5, 3, 11, 3, 1},  // three
        {5, 0, 40, 2, 0},  // no per-lap gates: the first lap is all there is
        {5, 0, 5, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.first << "+" << c.per_lap << " gates, " << c.gates << " passed");
        g_track.first_lap_length = c.first;
        g_track.normal_lap_length = c.per_lap;
        race_session.running_order[0] = RaceOrderEntry{0, c.gates, 0};
        race_session.running_count = 1;
        race_session.final_lap = c.final_lap;
        race_session.tick = 1000;
        main_loop_warp_restart_check(&loop);
        EXPECT_EQ(race_session.tick == 0, c.restarts == 1);
    }
    g_track.first_lap_length = g_track.normal_lap_length = 0;

    // The lineup moves on by one slot, the last to the first.
    for (int& kind : loop.lineup) kind = 0;
    loop.lineup[0] = 1;
    loop.lineup[39] = 2;
    const MenuSlider minutes = setting_minutes, laps = setting_laps;
    setting_minutes.value = 2;
    setting_laps.value = 7;
    race_session.running_order[0] = RaceOrderEntry{0, 5, 0};
    race_session.running_count = 1;
    race_session.final_lap = 1;
    g_track.first_lap_length = 5;
    g_track.normal_lap_length = 3;
    main_loop_warp_restart_check(&loop);
    g_track.first_lap_length = g_track.normal_lap_length = 0;
    setting_minutes = minutes;
    setting_laps = laps;
    EXPECT_EQ(loop.lineup[0], 2);
    EXPECT_EQ(loop.lineup[1], 1);
    EXPECT_EQ(race_session.time_limit, 2 * 60 * 128);
    EXPECT_EQ(race_session.laps, 7);
    EXPECT_EQ(race_session.time_trial, 0);
    // Without a track to load the race stops there: nobody rides.
    EXPECT_EQ(race_session.running_count, 0);
}

// A quit signal heard in the frame the final lap ends leaves that race as it
// is (its recording among it) instead of loading the next one on the way
// out. A quit request is never taken back, so it is made in a child.
TEST_F(MainLoopTick, WarpStartsNoNewRaceOnceAQuitSignalHasCome) {
    race_session.bikes[0] = nullptr;
    g_track.first_lap_length = 5;
    g_track.normal_lap_length = 3;
    race_session.running_order[0] = RaceOrderEntry{0, 5, 0};
    race_session.running_count = 1;
    race_session.final_lap = 1;
    race_session.tick = 1000;
    EXPECT_EXIT(
        {
            kobl_install_quit_signals();
            raise(SIGTERM);
            main_loop_warp_restart_check(&loop);
            exit(race_session.tick == 1000 && race_session.running_count == 1 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    g_track.first_lap_length = g_track.normal_lap_length = 0;
}

TEST_F(MainLoopTick, PauseStopsTheRaceAndStepRunsOneTickPerPress) {
    key(KEY_PAUSE, 1, 9.0);
    frame(3);
    EXPECT_EQ(race_ticks(), 0);
    key(KEY_STEP, 1, 9.0);
    key(KEY_STEP, 0, 9.0);
    key(KEY_STEP, 1, 9.0);
    frame(3);
    EXPECT_EQ(race_ticks(), 2);
    key(KEY_PAUSE, 1, 9.0);
    frame(2);
    EXPECT_EQ(race_ticks(), 4);
    key(KEY_STEP, 1, 9.0);  // not paused: Step does nothing
    frame(1);
    EXPECT_EQ(race_ticks(), 5);
}

// "--record-audio" in game time: each race tick adds one block, the ticks a
// paused player steps through one at a time as well as the running ones.
TEST_F(MainLoopTick, EveryRaceTickAddsOneBlockToTheAudioCapture) {
    TempDir dir;
    const std::string path = dir.file("sound.raw");
    locals.record_audio = path.c_str();
    capture_audio_open(path.c_str());
    app_context.audio = kobl_audio_open_readback(nullptr, 88320, 690);
    ASSERT_NE(app_context.audio, nullptr);
    struct Phase {
        bool toggle_pause;
        int steps;  // Step presses in the frame
        int frame_ticks;
        int race_ticks;  // after the frame
    } phases[] = {
        {false, 0, 3, 3},   // running
        {true, 0, 2, 3},    // paused: the race stands, no block
        {false, 5, 4, 8},   // five steps while paused
        {false, 1, 1, 9},
        {true, 0, 2, 11},   // running again
        {false, 1, 1, 12},  // Step while running: an ordinary tick only
    };
    for (const Phase& p : phases) {
        if (p.toggle_pause) key(KEY_PAUSE, 1, 9.0);
        for (int i = 0; i < p.steps; i++) {
            key(KEY_STEP, 1, 9.0);
            key(KEY_STEP, 0, 9.0);
        }
        frame(p.frame_ticks);
        EXPECT_EQ(race_ticks(), p.race_ticks) << p.steps << " steps";
    }
    capture_audio_close();
    kobl_audio_close(app_context.audio);
    app_context.audio = nullptr;
    EXPECT_EQ(read_file(path).size(), size_t(race_ticks()) * 1380u);
}

TEST_F(MainLoopTick, OnlineThereIsNoPause) {
    locals.connect_target = "race.example.org";
    key(KEY_PAUSE, 1, 9.0);
    frame(1);
    EXPECT_EQ(loop.paused, 0);

    set_online(1, 100);
    loop.paused = 1;
    frame(1);
    EXPECT_EQ(loop.paused, 0);
    EXPECT_EQ(race_ticks(), 2);
}

TEST_F(MainLoopTick, OnlineTheRaceWaitsForTheFirstServerTick) {
    set_online(1);
    frame(3);
    EXPECT_EQ(race_ticks(), 0);
    set_online(1, 1);
    frame(1);
    EXPECT_EQ(race_ticks(), 1);
}

TEST_F(MainLoopTick, WithoutATrackNothingRuns) {
    world.track = 0;
    key(KEY_PAUSE, 1, 9.0);
    key('\t', 1, 9.0);
    frame(2);
    EXPECT_EQ(loop.camera_mode, CAMERA_TITLE);
    EXPECT_EQ(race_ticks(), 0);
    EXPECT_EQ(loop.paused, 0);
}

TEST_F(MainLoopTick, TabCyclesTheCameraForARobot) {
    loop.local = 0;
    key('\t', 1, 9.0);
    frame(1);
    EXPECT_EQ(loop.camera_mode, CAMERA_CHASE);
    key('\t', 1, 9.0);
    frame(1);
    EXPECT_EQ(loop.camera_mode, CAMERA_FREE);
    key('\t', 1, 9.0);
    frame(1);
    EXPECT_EQ(loop.camera_mode, CAMERA_RIDER);
}

TEST_F(MainLoopTick, LeavingTheEditorLiftsBikesOutOfTheGround) {
    terrain_free(g_terrain);
    ASSERT_TRUE(terrain_create(g_terrain, 3, 2.0f));  // level ground at height 0
    const double rest = dBodyGetPosition(the_bike->bodies[BIKE_BODY_FRAME])[1];
    bike_translate(the_bike, 8.0f, -3.0f, 8.0f);  // sunk into ground the editor raised around it
    loop.camera_mode = CAMERA_EDITOR;
    loop.paused = 1;  // the race stands still: only the lift moves the bike
    key('\t', 1, 9.0);
    frame(1);
    terrain_free(g_terrain);
    EXPECT_EQ(loop.camera_mode, CAMERA_CHASE);
    // Raised in quarter feet until the wheels were clear, then settled an
    // eighth back down: where it stood before sinking.
    EXPECT_NEAR(dBodyGetPosition(the_bike->bodies[BIKE_BODY_FRAME])[1], rest, 1e-6);
}

TEST_F(MainLoopTick, TheLiftOutOfTheGroundGivesUpAThousandFeetUp) {
    terrain_free(g_terrain);
    ASSERT_TRUE(terrain_create(g_terrain, 3, 2.0f));
    const int n = g_terrain->grid_size * g_terrain->grid_size;
    for (int i = 0; i < n; i++) g_terrain->heights[i] = 1e7f;  // ground above any height reached
    const double start = dBodyGetPosition(the_bike->bodies[BIKE_BODY_FRAME])[1];
    loop.camera_mode = CAMERA_EDITOR;
    loop.paused = 1;
    key('\t', 1, 9.0);
    frame(1);
    terrain_free(g_terrain);
    EXPECT_EQ(loop.camera_mode, CAMERA_CHASE);
    EXPECT_NEAR(dBodyGetPosition(the_bike->bodies[BIKE_BODY_FRAME])[1], start + 4096 * 0.25, 1e-3);
}

// A stroke or a pan ends when its button is released, also when the release
// goes to the menu that Esc opened, or comes after Tab left the editor: back
// in the editor, moving the pointer raises no ground and pans nothing.
TEST_F(MainLoopTick, AnEditorStrokeEndsWhereverItsButtonIsReleased) {
    struct Case {
        const char* name;
        int button;
        bool through_menu;  // else Tab leaves the editor before the release
    } cases[] = {
        {"tool, menu", KEY_TOOL, true},
        {"tool, Tab", KEY_TOOL, false},
        {"pan, menu", KEY_PAN, true},
        {"pan, Tab", KEY_PAN, false},
    };
    const int points = g_terrain->grid_size * g_terrain->grid_size;
    auto heights = [&] { return std::vector<float>(g_terrain->heights, g_terrain->heights + points); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        editor_init(g_terrain);  // a Raise brush; the ground 256 ft across, the window 1024 x 512
        app_context.viewport_w = 1024, app_context.viewport_h = 512;
        app_context.pointer_x = 600, app_context.pointer_y = 200;  // right of the menu, on the ground
        loop.camera_mode = CAMERA_EDITOR;
        key(c.button, 1, 9.0);
        frame(1);
        ASSERT_EQ(c.button == KEY_TOOL ? editor.tool_held : editor.pan_held, 1);
        if (c.through_menu) {
            key(KEY_ESC, 1, 9.0);
            key(c.button, 0, 9.0);
            frame(1);
            ASSERT_EQ(app_context.menu_screen, MENU_SCREEN_MAIN);
            key(KEY_ESC, 1, 9.0);
            frame(1);
            ASSERT_EQ(app_context.menu_screen, MENU_NONE);
        } else {
            key('\t', 1, 9.0);
            key(c.button, 0, 9.0);
            frame(1);
            ASSERT_EQ(loop.camera_mode, CAMERA_CHASE);
            loop.camera_mode = CAMERA_EDITOR;  // and back
        }
        EXPECT_EQ(editor.tool_held, 0);
        EXPECT_EQ(editor.pan_held, 0);
        const std::vector<float> ground = heights();
        const float view_x = editor.view_x, view_z = editor.view_z;
        app_context.pointer_x = 400, app_context.pointer_y = 350;  // 127 ft away
        frame(64);  // two brush steps' worth
        EXPECT_TRUE(heights() == ground);
        EXPECT_EQ(editor.view_x, view_x);
        EXPECT_EQ(editor.view_z, view_z);
        editor_free();
    }
}

}  // namespace
