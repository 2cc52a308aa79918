// Forty robots racing on the generated "rabbithill" with its expert lines,
// through race control's own tick: simulated seconds per wall second, and
// the time of the robots' own work (the driver and its control step) set
// apart from the contacts and the world step. The robots' work runs for
// every robot before the riders' dynamics, with the robots ridden as local
// riders for the rest of the tick, so that it is timed alone.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>

#include "bench_world.h"
#include "files/vfs.h"
#include "race/demo.h"
#include "race/race.h"
#include "race/race_hooks.h"
#include "race/robot.h"
#include "sim/bike.h"
#include "sim/physics.h"
#include "sim/track.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

void start_robot_race(int robots) {
    bench_world_create();
    race_session.no_learn = 1;
    static RaceHooks hooks{};
    hooks.chosen_track = [](void*) -> const char* { return "rabbithill"; };
    race_hooks_install(&hooks);
    race_install_sim_hooks();
    int lineup[RACE_MAX_RIDERS] = {};
    for (int i = 0; i < robots; i++) lineup[i] = 2;
    if (!race_start(lineup, 0, 0, 0, 1000, 2)) abort();
}

void end_robot_race() {
    race_free_riders();
    demo_close_all();
    track_free();
    dJointGroupDestroy(contact_group);
    dWorldDestroy(physics_world);
    contact_group = nullptr;
    physics_world = nullptr;
    race_session = RaceSession{};
}

void robots_work() {
    RaceSession& r = race_session;
    for (int slot = 0; slot < RACE_MAX_RIDERS; slot++)
        if (r.bikes[slot] && r.kinds[slot] == RIDER_ROBOT) {
            autopilot_tick(r.bikes[slot]);
            r.kinds[slot] = RIDER_LOCAL;
        }
}

void robots_back() {
    RaceSession& r = race_session;
    for (int slot = 0; slot < RACE_MAX_RIDERS; slot++)
        if (r.bikes[slot] && r.bikes[slot]->robot_personality) r.kinds[slot] = RIDER_ROBOT;
}

void BM_RobotRace(benchmark::State& state) {
    const int robots = int(state.range(0));
    start_robot_race(robots);
    // From the gates to the first turns, untimed.
    while (race_session.tick < race_session.gate_drop_tick + 3 * 128) race_tick();
    double contacts = 0, world = 0, work = 0, rest = 0;
    long ticks = 0;
    for (auto _ : state) {
        const Clock::time_point t0 = Clock::now();
        race_tick_prepare();
        const Clock::time_point t1 = Clock::now();
        race_tick_step();
        const Clock::time_point t2 = Clock::now();
        robots_work();
        const Clock::time_point t3 = Clock::now();
        race_tick_finish();
        robots_back();
        const Clock::time_point t4 = Clock::now();
        contacts += seconds(t0, t1);
        world += seconds(t1, t2);
        work += seconds(t2, t3);
        rest += seconds(t3, t4);
        ticks++;
    }
    const double total = contacts + world + work + rest;
    state.counters["sim_s_per_wall_s"] = double(ticks) / 128 / total;
    state.counters["contacts_us"] = contacts / double(ticks) * 1e6;
    state.counters["world_step_us"] = world / double(ticks) * 1e6;
    state.counters["robots_us"] = work / double(ticks) * 1e6;
    state.counters["rest_us"] = rest / double(ticks) * 1e6;
    state.counters["robots_per_world_step"] = work / world;
    end_robot_race();
}

}  // namespace

// A minute of racing.
BENCHMARK(BM_RobotRace)->Arg(40)->Iterations(60 * 128)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
