// Races for the tests: the generated data set behind a home folder of the
// test's own, race control's hooks answering as a front end would (the
// "Track" choice "rabbithill", a fixed calendar time, a chosen demo), and
// drivers of the test's own: a bike put with its front wheel on a point, as
// the lap logic reads only the front wheel, and a rider moved from gate to
// gate on a schedule.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "files/vfs.h"
#include "race/demo.h"
#include "race/laps.h"
#include "race/race.h"
#include "race/race_hooks.h"
#include "race/results.h"
#include "sim/bike.h"
#include "sim/bike_build.h"
#include "sim/ground.h"
#include "sim/roost.h"
#include "sim/track.h"
#include "sim/sim_world.h"
#include "sim/terrain.h"
#include "support/tmpdir.h"

constexpr int64_t TEST_CALENDAR_TIME = 1234567890123LL;  // beyond 32 bits on purpose

struct RaceTestHooks {
    const char* track = "rabbithill";
    const char* playback = nullptr;
};
inline RaceTestHooks race_test_hooks;

class RaceFixture : public SimWorld {
public:
    void SetUp() override {
        SimWorld::SetUp();
        setenv("XDG_DATA_HOME", home.file("xdg").c_str(), 1);
        setenv("RL_HOME", RL_GAME_DIR_PATH, 1);
        vfs_reset();
        race_test_hooks = RaceTestHooks{};
        static RaceHooks hooks{};
        hooks.chosen_track = [](void*) { return race_test_hooks.track; };
        hooks.playback_file = [](void*) { return race_test_hooks.playback; };
        hooks.calendar_time = [](void*) { return TEST_CALENDAR_TIME; };
        hooks.player_look = [](void*, RiderLook* look) {
            look->plate = "7";
            look->model = "yz250f(2009)";
        };
        race_hooks_install(&hooks);
        race_install_sim_hooks();
        g_roost = RoostPool{};
    }
    void TearDown() override {
        demo_close_all();
        race_free_riders();
        if (g_track.name) track_free();
        g_track.name = nullptr;
        race_hooks_install(nullptr);
        vfs_reset();
        g_roost = RoostPool{};
        SimWorld::TearDown();
    }

    // The home folder's file of a data name ("demos/default.rldemo").
    std::string home_file(const std::string& name) { return home.file("xdg/Rutline/" + name); }

    // The bike at rest with its heading and its front wheel over (x, z),
    // standing on the ground there.
    static void put_front_wheel(Bike* bike, float x, float z, float heading) {
        bike_reset_pose(bike);
        bike_rotate(bike, 0, 1, 0, heading);
        const dReal* w = dBodyGetPosition(bike->bodies[BIKE_BODY_FRONT_WHEEL]);
        const float ground = terrain_height_at(g_terrain, x, z);
        bike_translate(bike, x - float(w[0]), ground + 0.5f, z - float(w[2]));
    }
    // The same for a bike in a race: its lap state and robot personality
    // are kept (a reset pose would clear them), its motion stopped.
    static void teleport(Bike* bike, float x, float z, float heading) {
        const int gates = bike->gates_passed, ticks = bike->gate_ticks.count, finished = bike->finished;
        const int personality = bike->robot_personality;
        put_front_wheel(bike, x, z, heading);
        bike->gates_passed = gates;
        bike->gate_ticks.count = ticks;
        bike->finished = finished;
        bike->robot_personality = personality;
    }
    // A point a foot inside the gate of sequence entry e, and the heading
    // that rides through it.
    static void entry_point(int e, float* x, float* z, float* heading) {
        const TimingGate* g = lap_entry_gate(e);
        const float len = std::hypot(g->vector[0], g->vector[2]);
        *x = g->centre[0] + g->vector[0] / len;
        *z = g->centre[2] + g->vector[2] / len;
        *heading = std::atan2(-g->vector[0], -g->vector[2]);
    }
    // Riders of a race each moved through its gates: every `period` ticks
    // the rider's front wheel goes into the gate of the entry it must reach
    // next (the one after it for an entry it cuts), a lane of its own across
    // the gate, and stays there meanwhile.
    struct Driver {
        int period = 0;  // 0: not driven
        int cut_entry = -1;
        int due = 0;
        float x = 0, z = 0, heading = 0;
        int placed = 0;
    };
    Driver drivers[RACE_MAX_RIDERS];

    void drive(int slot, int period, int first_due, int cut_entry = -1) {
        drivers[slot] = Driver{period, cut_entry, first_due};
    }
    void drive_tick() {
        RaceSession& r = race_session;
        for (int slot = 0; slot < RACE_MAX_RIDERS; slot++) {
            Driver& d = drivers[slot];
            Bike* bike = r.bikes[slot];
            if (!d.period || !bike) continue;
            if (r.tick >= d.due) {
                int e = lap_get_gates_passed(bike);
                if (e == d.cut_entry) e++;
                const TimingGate* g = lap_entry_gate(e);
                const float len = std::hypot(g->vector[0], g->vector[2]);
                const float fx = g->vector[0] / len, fz = g->vector[2] / len;
                const float lane = 5.0f * float(slot % 3) - 5.0f;
                d.x = g->centre[0] + 2 * fx - lane * fz;
                d.z = g->centre[2] + 2 * fz + lane * fx;
                d.heading = std::atan2(-fx, -fz);
                d.placed = 1;
                d.due += d.period;
            }
            if (d.placed) teleport(bike, d.x, d.z, d.heading);
        }
    }
    // Race ticks with the drivers until the results are final (or the
    // ticks run out); the ticks run.
    int race_until_final(int max_ticks) {
        int n = 0;
        for (; n < max_ticks && !race_session.results_final; n++) {
            drive_tick();
            race_tick();
            const char* broken = race_check_tables();
            if (broken) {
                ADD_FAILURE() << "tick " << race_session.tick << ": " << broken;
                break;
            }
        }
        return n;
    }

    TempDir home;
};

// A race on a level ground of the test's own in place of a track's,
// for tests that lay out their own gates on it.
class RaceOnFlatGround : public RaceFixture {
public:
    void SetUp() override {
        RaceFixture::SetUp();
        saved_terrain = g_terrain;
        ASSERT_TRUE(terrain_create(&ground, 7, 2));
        g_terrain = &ground;
    }
    void TearDown() override {
        terrain_free(&ground);
        g_terrain = saved_terrain;
        RaceFixture::TearDown();
    }

    Terrain ground{};
    Terrain* saved_terrain = nullptr;
};
