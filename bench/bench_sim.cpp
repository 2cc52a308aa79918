// Bikes riding the generated track, tick after tick, through race control's
// own tick: contacts (every bike against the ground and the statues near it,
// then every pair of bikes, fastest first) and thrown dirt, one world step,
// then every rider's dynamics, timing gates and results, the starting gates,
// a demo frame written and the state history sampled. For 1, 8 and 40
// riders, without and with thrown dirt, it reports simulated seconds per
// wall second, the time of the three stages, and the whole tick against its
// bare world step.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "files/util.h"
#include "bench_world.h"
#include "files/vfs.h"
#include "race/demo.h"
#include "race/race.h"
#include "race/race_hooks.h"
#include "sim/bike.h"
#include "sim/bike_build.h"
#include "sim/bike_collide.h"
#include "sim/bike_dynamics.h"
#include "sim/bike_settings.h"
#include "sim/physics.h"
#include "sim/roost.h"
#include "sim/sim_hooks.h"
#include "sim/terrain.h"
#include "sim/track.h"
#include "sim/track_objects.h"
#include "sim/ground.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// The field on the ground of "rabbithill": eight riders to a circle, circles
// 35 ft apart round the middle of the track, so that every rider crosses
// its loop, its jumps and the grass beside it, lap after lap. Each holds
// about 40 ft/s on his circle: the heading toward the circle sets the lean
// wanted, the steering input follows it.
struct RideWorld {
    std::vector<Bike*> bikes;
    std::vector<double> radii;
    uint8_t sample[BIKE_STATE_FRAME_SIZE];

    RideWorld(int count, int roost_frequency) {
        bench_world_create();
        race_install_sim_hooks();
        g_track.name = "rabbithill";
        if (!track_load()) abort();
        // The race as race start leaves it: the results of a lap race, the
        // dirt pool, the gates up; a demo recorded into the benchmark's home.
        race_session.final_lap = race_session.laps = 1000;
        race_session.half_lap = 500;
        race_session.gate_drop_tick = 14 * 128;
        for (float& raise : race_session.gate_raise) raise = 1.0f;
        g_roost.frequency = roost_frequency;
        roost_reset();
        for (int i = 0; i < count; i++) {
            const BikeModelInfo* model = bikemodel_table()[i % BIKE_MODEL_COUNT];
            Bike* b = bike_create(model->name, i, "1", nullptr, nullptr, nullptr, nullptr);
            double radius = 150 + 35 * (i / 8), angle = (i % 8) * M_PI / 4 + (i / 8) * 0.3;
            float x = float(512 + radius * std::cos(angle)), z = float(512 + radius * std::sin(angle));
            // Facing along the circle, counter-clockwise seen from above.
            bike_rotate(b, 0, 1, 0, float(M_PI - angle));
            bike_translate(b, x, terrain_height_at(g_terrain, x, z) + 0.25f, z);
            bike_set_auto_shift(b, 1);
            bike_set_auto_dab(b, 1);
            bike_set_stop_wheelies(b, 3);
            bikes.push_back(b);
            radii.push_back(radius);
            race_session.bikes[i] = b;
            race_session.kinds[i] = RIDER_LOCAL;
            statehist_clear(i);
        }
        demo_open_writer();
    }
    ~RideWorld() {
        demo_close_all();
        race_free_riders();
        dJointGroupDestroy(contact_group);
        dWorldDestroy(physics_world);
        track_free();
        sim_race_hooks = SimRaceHooks{};
        race_session = RaceSession{};
    }
    void controls() {
        for (size_t i = 0; i < bikes.size(); i++) {
            Bike* b = bikes[i];
            dBodyID frame = b->bodies[BIKE_BODY_FRAME];
            Vec3d p = body_position(frame), fwd = -body_axis(frame, 2);
            double angle = std::atan2(p.z - 512, p.x - 512), radius = std::hypot(p.x - 512, p.z - 512);
            Vec3d want = Vec3d(-std::sin(angle), 0, std::cos(angle)) +
                         Vec3d(std::cos(angle), 0, std::sin(angle)) * ((radii[i] - radius) / 60);
            double error = std::remainder(std::atan2(want.x, -want.z) - std::atan2(fwd.x, -fwd.z), 2 * M_PI);
            double lean = bike_lean_angle(frame);
            double lean_wanted = clampv(-0.6 * error - 0.25, -0.45, 0.2);
            double speed = length(body_linear_velocity(frame));
            bike_set_clutch(b, 1);
            bike_set_throttle(b, float(clampv((40 - speed) * 0.1, 0.0, 1.0)));
            bike_set_steer(b, float(clampv(-lean_wanted / 3.75 + 0.6 * (lean - lean_wanted), -0.3, 0.3)));
        }
    }
    // The state history of every rider, as the network fills it, sampled
    // once a tick as remote riders are posed.
    void history() {
        for (size_t i = 0; i < bikes.size(); i++) {
            bike_pack_state(bikes[i], sample);
            statehist_push(int(i), race_session.tick, sample);
            statehist_sample(int(i), sample, race_session.tick - 64);
        }
    }
};

void BM_RaceTick(benchmark::State& state) {
    RideWorld world(int(state.range(0)), int(state.range(1)));
    for (int i = 0; i < 256; i++) {
        world.controls();
        race_tick();
    }
    double in_contacts = 0, in_step = 0, in_dynamics = 0;
    for (auto _ : state) {
        world.controls();
        Clock::time_point t0 = Clock::now();
        race_tick_prepare();
        Clock::time_point t1 = Clock::now();
        race_tick_step();
        Clock::time_point t2 = Clock::now();
        race_tick_finish();
        world.history();
        Clock::time_point t3 = Clock::now();
        in_contacts += seconds(t0, t1);
        in_step += seconds(t1, t2);
        in_dynamics += seconds(t2, t3);
    }
    double ticks = double(state.iterations());
    int crashed = 0;
    for (Bike* b : world.bikes) crashed += b->crash_timer > 0;
    state.counters["sim_s_per_s"] = benchmark::Counter(ticks / 128, benchmark::Counter::kIsRate);
    state.counters["before_step_us"] = in_contacts / ticks * 1e6;
    state.counters["step_us"] = in_step / ticks * 1e6;
    state.counters["after_step_us"] = in_dynamics / ticks * 1e6;
    state.counters["tick_per_step"] = (in_contacts + in_step + in_dynamics) / in_step;
    state.counters["crashed"] = crashed;
}

// Riders, and the roost density in percent (0: no dirt thrown).
BENCHMARK(BM_RaceTick)->ArgsProduct({{1, 8, 40}, {0, 100}})->Unit(benchmark::kMicrosecond)->MinTime(2);

}  // namespace

BENCHMARK_MAIN();
