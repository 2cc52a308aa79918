#include "frontend/main_loop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <vector>

#include "frontend/menu_state.h"
#include "frontend/seams.h"
#include "frontend/settings.h"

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

// What race control, the network and the bike see of the loop.
struct World {
    int track = 1;
    int local = 1;
    int online = 0;
    int server_tick = 0;
    int race_ticks = 0;
    float clutch = 1.0f;
    std::vector<float> throttle, steer, sit;
    std::vector<int> shifts;
    int menu_inputs = 0;
} world;
char bike_storage;
Bike* const the_bike = reinterpret_cast<Bike*>(&bike_storage);

const int KEY_THROTTLE = 0x102D, KEY_LEFT = 0x114B, KEY_CLUTCH = 0x102C, KEY_UP = 0x1148, KEY_DAB = 0x111D,
          KEY_PAUSE = 0x1045, KEY_STEP = 0x1034, KEY_CHAT = 0x1014, KEY_ESC = 0x1001;

class MainLoopTick : public testing::Test {
protected:
    void SetUp() override {
        queue.clear();
        world = World{};
        saved_seams = seams;
        saved_app = app_context;
        seams = FrontendSeams{};
        seams.track_loaded = [] { return world.track; };
        seams.race_slot_bike = [](int slot) { return slot == 0 ? the_bike : nullptr; };
        seams.race_slot_local = [](int slot) { return int(slot == 0 && world.local); };
        seams.net_socket_open = [] { return world.online; };
        seams.net_server_tick_estimate = [] { return world.server_tick; };
        seams.race_tick = [] { world.race_ticks++; };
        seams.menu_input = [](int) { world.menu_inputs++; };
        seams.bike_set_throttle = [](Bike*, float v) { world.throttle.push_back(v); };
        seams.bike_set_steer = [](Bike*, float v) { world.steer.push_back(v); };
        seams.bike_set_sit = [](Bike*, float v) { world.sit.push_back(v); };
        seams.bike_get_clutch = [](Bike*) { return world.clutch; };
        seams.bike_set_clutch = [](Bike*, float v) { world.clutch = v; };
        seams.bike_shift_request = [](Bike*, int d) { world.shifts.push_back(d); };

        for (MenuKeyBinding* s : {&setting_throttle_key, &setting_left_key, &setting_clutch_key, &setting_upshift_key,
                                  &setting_dab_key, &setting_pause_key, &setting_step_key, &setting_console_key})
            saved_keys.push_back({s, *s});
        setting_throttle_key.key_code = KEY_THROTTLE;
        setting_left_key.key_code = KEY_LEFT;
        setting_clutch_key.key_code = KEY_CLUTCH;
        setting_upshift_key.key_code = KEY_UP;
        setting_dab_key.key_code = KEY_DAB;
        setting_pause_key.key_code = KEY_PAUSE;
        setting_step_key.key_code = KEY_STEP;
        setting_console_key.key_code = KEY_CHAT;
        saved_codes = menu_key_codes;
        menu_key_codes.esc = KEY_ESC;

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
        seams = saved_seams;
        app_context = saved_app;
        menu_key_codes = saved_codes;
        for (auto& k : saved_keys) *k.first = k.second;
    }
    // A frame whose time covers `ticks` ticks, ending at `end` seconds.
    void frame(int ticks, double end = 10.0) {
        loop.clock.last_time = end;
        loop.clock.accumulated = loop.clock.tick_time + ticks * DT;
        loop.camera_mode = camera_mode_settle(loop.camera_mode, world.track, 1, loop.local);
        main_loop_run_ticks(&loop);
    }
    void key(int code, int pressed, double stamp) { queue.push_back({code, pressed, std::llround(stamp * 1e6)}); }

    MainLocals locals;
    MainLoop loop;
    FrontendSeams saved_seams;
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
    EXPECT_EQ(world.race_ticks, 3);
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
    EXPECT_EQ(world.steer, std::vector<float>{-1.0f});  // "Reversed Steering" is on by default
    EXPECT_EQ(world.shifts, std::vector<int>{1});
    EXPECT_EQ(world.sit, std::vector<float>{1.0f});
}

TEST_F(MainLoopTick, ClutchLeverLetsOutGradually) {
    key(KEY_CLUTCH, 1, 9.0);
    frame(1);
    EXPECT_FLOAT_EQ(world.clutch, 0.0f);
    key(KEY_CLUTCH, 0, 9.0);
    frame(8);
    EXPECT_FLOAT_EQ(world.clutch, 8 * 4 * float(DT));
}

TEST_F(MainLoopTick, MenuFreezesOnlyThePlayersOwnRace) {
    app_context.menu_screen = MENU_SCREEN_MAIN;
    frame(2);
    EXPECT_EQ(world.race_ticks, 0);
    EXPECT_TRUE(world.throttle.empty());

    loop.local = 0;  // a robot or a demo goes on behind the menu
    frame(2);
    EXPECT_EQ(world.race_ticks, 2);
    EXPECT_TRUE(world.throttle.empty());
}

TEST_F(MainLoopTick, EscOpensAndClosesTheMainMenu) {
    key(KEY_ESC, 1, 9.0);
    frame(1);
    EXPECT_EQ(app_context.menu_screen, MENU_SCREEN_MAIN);
    EXPECT_EQ(world.menu_inputs, 1);
    menu_selected_row = 4;
    key(KEY_ESC, 1, 9.0);
    frame(1);
    EXPECT_EQ(app_context.menu_screen, MENU_NONE);
    EXPECT_EQ(menu_selected_row, 0);

    key(KEY_CHAT, 1, 9.0);
    frame(1);
    EXPECT_EQ(app_context.menu_screen, MENU_SCREEN_CONSOLE);
}

TEST_F(MainLoopTick, MenuNoticesAScreenChangedDuringTheTick) {
    app_context.menu_screen = MENU_SCREEN_MAIN;
    seams.menu_input = [](int) { app_context.menu_screen = 1; };
    menu_screen_changed = 0;
    key(KEY_THROTTLE, 1, 9.0);
    key(KEY_THROTTLE, 0, 9.0);
    frame(1);
    EXPECT_EQ(menu_screen_changed, 1);
}

TEST_F(MainLoopTick, PauseStopsTheRaceAndStepRunsOneTickPerPress) {
    key(KEY_PAUSE, 1, 9.0);
    frame(3);
    EXPECT_EQ(world.race_ticks, 0);
    key(KEY_STEP, 1, 9.0);
    key(KEY_STEP, 0, 9.0);
    key(KEY_STEP, 1, 9.0);
    frame(3);
    EXPECT_EQ(world.race_ticks, 2);
    key(KEY_PAUSE, 1, 9.0);
    frame(2);
    EXPECT_EQ(world.race_ticks, 4);
    key(KEY_STEP, 1, 9.0);  // not paused: Step does nothing
    frame(1);
    EXPECT_EQ(world.race_ticks, 5);
}

TEST_F(MainLoopTick, OnlineThereIsNoPause) {
    locals.connect_target = "race.example.org";
    key(KEY_PAUSE, 1, 9.0);
    frame(1);
    EXPECT_EQ(loop.paused, 0);

    world.online = 1;
    world.server_tick = 100;
    loop.paused = 1;
    frame(1);
    EXPECT_EQ(loop.paused, 0);
    EXPECT_EQ(world.race_ticks, 2);
}

TEST_F(MainLoopTick, OnlineTheRaceWaitsForTheFirstServerTick) {
    world.online = 1;
    frame(3);
    EXPECT_EQ(world.race_ticks, 0);
    world.server_tick = 1;
    frame(1);
    EXPECT_EQ(world.race_ticks, 1);
}

TEST_F(MainLoopTick, WithoutATrackNothingRuns) {
    world.track = 0;
    key(KEY_PAUSE, 1, 9.0);
    key('\t', 1, 9.0);
    frame(2);
    EXPECT_EQ(loop.camera_mode, CAMERA_TITLE);
    EXPECT_EQ(world.race_ticks, 0);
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

}  // namespace
