// Bikes on the generated track "rabbithill": off the starting gate down the
// start straight, against the track's statues, and the dabbing rider turned
// toward his line; a rider who leaves the track flat out, one set down in
// the grass, and one fallen there.
#include <algorithm>
#include <cmath>

#include "rabbithill.h"
#include "ride.h"
#include "sim/steering.h"
#include "sim/track_objects.h"

namespace {

class TrackRide : public Ride {
public:
    void SetUp() override {
        Ride::SetUp();
        load_track("rabbithill");
    }
};

TEST_F(TrackRide, OffTheGateAndDownTheStartStraight) {
    ASSERT_GT(g_track.start_gate_count, 0);
    Bike* b = bike_create("yz250f(2009)", 0, "1", nullptr, nullptr, nullptr, nullptr);
    bikes.push_back(b);
    place_on_start_gate(b, 0);
    const StartGate& g = g_track.start_gates[0];
    Vec3d start = frame_pos(b);
    EXPECT_LT(start.y - terrain_height_at(g_terrain, g.x, g.z), 2.5);  // down on the ground, not hovering
    // Flat out from the line, as the robots leave it: automatic shifting and
    // no drive while the front wheel is up (full throttle in first gear
    // would loop the bike over backwards).
    bike_set_auto_shift(b, 1);
    bike_set_stop_wheelies(b, 3);
    // The gates drop at once and lie flat a quarter second later.
    for (float& raise : race_session.gate_raise) raise = 1.0f;
    race_session.gate_drop_tick = 0;
    run(32);
    start = frame_pos(b);

    run(3 * 128, [](Bike* bike) {
        bike_set_clutch(bike, 1);
        bike_set_throttle(bike, 1);
    });
    // Forward is -z turned by the gate's heading.
    Vec3d forward(-std::sin(g.heading), 0, -std::cos(g.heading));
    Vec3d moved = frame_pos(b) - start;
    EXPECT_GT(dot(moved, forward), 60);
    EXPECT_GT(dot(frame_vel(b), forward), 40);
    EXPECT_LT(length(moved - forward * dot(moved, forward)), 10);
    EXPECT_EQ(b->crash_timer, 0);
    EXPECT_LT(std::fabs(lean(b)), 0.1);
}

TEST_F(TrackRide, FlatOutStraightOffTheTrackFromTheTimeTrialStartTheRiderStaysOnTheGround) {
    Bike* b = bike_create("yz250f(2009)", 0, "1", nullptr, nullptr, nullptr, nullptr);
    bikes.push_back(b);
    sit_riders();
    race_reset_time_trial();
    bike_set_auto_shift(b, 1);
    bike_set_stop_wheelies(b, 3);
    bike_set_auto_dab(b, 1);
    const Vec3d start = frame_pos(b);
    const Vec3d forward(-std::sin(heading(b)), 0, -std::cos(heading(b)));
    const RabbitHill& d = rabbithill_design();
    auto loop_distance = [&d](const Vec3d& p) {
        double best = 1e30;
        for (size_t i = 0; i < d.x.size(); i++) best = std::min(best, std::hypot(p.x - d.x[i], p.z - d.z[i]));
        return float(best);
    };
    float furthest = 0, widest = 0;
    int off_track = 0;
    for (int second = 0; second < 30 && !HasFatalFailure(); second++) {
        run(128, [](Bike* bike) {
            bike_set_clutch(bike, 1);
            bike_set_throttle(bike, 1);
            bike_set_steer(bike, 0);
        });
        const Vec3d p = frame_pos(b);
        widest = std::max(widest, loop_distance(p));
        furthest = std::max(furthest, float(dot(p - start, forward)));
        off_track += terrain_tile_at(g_terrain, float(p.x), float(p.z)) == &g_terrain->tiles[0];
        // Never dropped below the ground nor thrown off it.
        const float above = float(p.y) - terrain_height_at(g_terrain, float(p.x), float(p.z));
        EXPECT_GT(above, -1) << second << " s";
        EXPECT_LT(above, 12) << second << " s";
    }
    // He did leave the track and cross the grass to the fence, and never got
    // past it.
    EXPECT_GT(off_track, 10);
    EXPECT_GT(furthest, 100);
    EXPECT_GT(widest, RABBITHILL_FENCE_GAP - 20);
    EXPECT_LT(widest, RABBITHILL_FENCE_GAP + 2);
}

// Set back on its wheels at rest in the grass beside the track, as after a
// fall, a bike under full throttle spins its rear wheel in first gear: the
// gearbox shifts only once the grass's grip has brought the bike up to that
// gear's speed, within a few seconds.
TEST_F(TrackRide, SetDownInTheGrassABikeRidesOutOfFirstGearUnderThrottle) {
    const float first_gear_seconds = 3.5f;
    for (float s : {300.0f, 900.0f, 1500.0f, 2500.0f})
        for (float side : {-1.0f, 1.0f}) {
            SCOPED_TRACE(testing::Message() << s << " ft round the loop, side " << side);
            const RabbitHillPoint p = rabbithill_at(s);
            const float offset = side * (p.half_width + 30);
            // Facing away from the track, as a bike at heading h faces
            // (-sin h, -cos h).
            Bike* b = bike_create("yz250f(2009)", 0, "1", nullptr, nullptr, nullptr, nullptr);
            bikes.push_back(b);
            const float x = p.x + p.fz * offset, z = p.z - p.fx * offset;
            bike_rotate(b, 0, 1, 0, std::atan2(-p.fz * side, p.fx * side));
            bike_translate(b, x, terrain_height_at(g_terrain, x, z), z);
            run(128);
            const TileType* grass = terrain_tile_at(g_terrain, float(frame_pos(b).x), float(frame_pos(b).z));
            ASSERT_LT(grass->friction[0], g_terrain->tiles[1].friction[0]) << "not in the grass";
            bike_set_auto_shift(b, 1);
            bike_set_stop_wheelies(b, 3);
            bike_set_auto_dab(b, 1);
            int ticks = 0;
            for (; ticks < 128 * 8 && b->gear == 0 && !HasFatalFailure(); ticks++)
                run(1, [](Bike* bike) {
                    bike_set_clutch(bike, 1);
                    bike_set_throttle(bike, 1);
                });
            EXPECT_GT(b->gear, 0);
            EXPECT_LE(ticks, first_gear_seconds * 128);
            EXPECT_EQ(terrain_tile_at(g_terrain, float(frame_pos(b).x), float(frame_pos(b).z)), grass)
                << "still in the grass when it shifted";
            free_bikes();
        }
}

// Dropped on its side in the grass, a bike is stood up by arcade physics
// (the game's default) while its rider lies on the ground, and after his own
// get-back-on it must ride out of the grass on the throttle alone, at well
// over walking pace within a few seconds, under the bike's own assist
// settings and under the game's low-stability presets. Grass that grips too
// little keeps the rear wheel spinning in first gear at the red line.
TEST_F(TrackRide, FallenInTheGrassABikeComesUpAndRidesAwayUnderThrottleAlone) {
    struct Handling {
        const char* name;
        bool own;  // the bike's own settings, none of the rest set
        float roll_limit_degrees, roll_limit_factor, roll_damping, direct_steering, slow_damping_speed;
    } handlings[] = {
        {"the bike's own settings", true, 0, 0, 0, 0, 0},
        {"stability 0", false, 90, 0, 40, 1, 40},
        {"stability 20", false, 45, 5, 50, 1, 40},
    };
    const int ride_out_ticks = 3 * 128;
    for (const Handling& k : handlings)
        for (float s : {300.0f, 900.0f, 1500.0f, 2500.0f})
            for (float side : {-1.0f, 1.0f}) {
                SCOPED_TRACE(testing::Message() << k.name << ", " << s << " ft round the loop, side " << side);
                const RabbitHillPoint p = rabbithill_at(s);
                const float offset = side * (p.half_width + 30);
                const float x = p.x + p.fz * offset, z = p.z - p.fx * offset;
                Bike* b = bike_create("crf250(2009)", 0, "1", nullptr, nullptr, nullptr, nullptr);
                bikes.push_back(b);
                if (!k.own) {
                    bike_set_roll_limit_angle(b, k.roll_limit_degrees * float(M_PI) / 180);
                    bike_set_roll_limit_factor(b, k.roll_limit_factor);
                    bike_set_roll_damping(b, k.roll_damping);
                    bike_set_direct_steering(b, k.direct_steering);
                    bike_set_slow_damping_speed(b, k.slow_damping_speed);
                }
                bike_set_arcade(b, 1);  // the game's default
                bike_set_auto_shift(b, 1);
                bike_set_auto_dab(b, 1);
                // Let go a foot and a half up, well over on its left side,
                // with the rider thrown as in any crash.
                bike_rotate(b, 0, 0, 1, 1.05f);
                bike_translate(b, x, terrain_height_at(g_terrain, x, z) + 1.5f, z);
                bike_start_crash(b);
                int ticks = 0;
                for (; ticks < 128 * 10 && b->crash_timer > 0 && !HasFatalFailure(); ticks++)
                    run(1, [](Bike* bike) { bike_set_clutch(bike, 1); });
                ASSERT_EQ(b->crash_timer, 0) << "never got back on";
                const Vec3d at = frame_pos(b);
                ASSERT_LT(terrain_tile_at(g_terrain, float(at.x), float(at.z))->friction[0],
                          g_terrain->tiles[1].friction[0])
                    << "not in the grass";
                bool away = false;
                for (ticks = 0; ticks < ride_out_ticks && !away && !HasFatalFailure(); ticks++) {
                    run(1, [](Bike* bike) {
                        bike_set_clutch(bike, 1);
                        bike_set_throttle(bike, 1);
                    });
                    away = length(frame_vel(b)) > 25 && b->crash_timer == 0;
                }
                EXPECT_TRUE(away) << "after " << ride_out_ticks / 128 << " s still " << length(frame_vel(b))
                                  << " ft/s at a lean of " << lean(b);
                free_bikes();
            }
}

TEST_F(TrackRide, ABikeTouchingAStatueMarksItsTick) {
    const TrackObjects& o = g_track.objects;
    ASSERT_GT(o.statues.count, o.first_editable_statue);
    Statue& bale = g_track.objects.statues[o.first_editable_statue];
    Bike* b = bike_create("crf250(2009)", 0, "1", nullptr, nullptr, nullptr, nullptr);
    bikes.push_back(b);
    // The bike's frame right in the bale.
    bike_translate(b, bale.x, bale.y + 0.5f - 1.98f, bale.z - 3.6f);
    sim_test_tick = 77;
    collide_bike_world(b);
    EXPECT_EQ(bale.touch_tick, 77);
    // Far from every statue nothing is touched.
    bike_reset_pose(b);
    bike_translate(b, g_track.gates[0].centre[0], 40, g_track.gates[0].centre[2]);
    sim_test_tick = 78;
    collide_bike_world(b);
    for (const Statue& s : o.statues) EXPECT_NE(s.touch_tick, 78);
}

TEST_F(TrackRide, ADabbingRiderIsTurnedTowardHisLine) {
    Bike* b = bike_create("crf250(2009)", 0, "1", nullptr, nullptr, nullptr, nullptr);
    bikes.push_back(b);
    const float* c = g_track.gates[2].centre;
    bike_rotate(b, 0, 0, 1, 0.6f);  // leaning to the left, on his foot
    bike_translate(b, c[0], terrain_height_at(g_terrain, c[0], c[2]) + 1, c[2]);
    bike_set_auto_dab(b, 1);
    b->sit = 1;
    b->gates_passed = 1;
    b->front_wheel.contact.depth = b->rear_wheel.contact.depth = 0.1f;
    static Vec3d target;
    sim_race_hooks.line_target = [](Bike*, float out[3], int) { target.store(out); };
    static int finished = 0;
    sim_race_hooks.check_finished = [](Bike*) { return finished; };
    dBodyID frame = b->bodies[BIKE_BODY_FRAME];
    struct Case {
        Vec3d target;
        int finished;
        int pivots;
    } cases[] = {
        {body_position(frame) + body_axis(frame, 2) * 20.0, 0, 1},  // behind: turned on the spot
        {body_position(frame) + body_axis(frame, 2) * 20.0, 1, 0},  // the race is over for him
    };
    for (const Case& k : cases) {
        target = k.target;
        finished = k.finished;
        for (dBodyID body : b->bodies) dBodySetForce(body, 0, 0, 0);
        int joints = dBodyGetNumJoints(frame);
        bike_assist_step(b);
        EXPECT_EQ(dBodyGetNumJoints(frame) - joints, k.pivots);
        double lift = dBodyGetForce(b->bodies[BIKE_BODY_REAR_WHEEL])[1];
        EXPECT_NEAR(lift, k.pivots ? b->total_mass * 32 : 0, 1e-3);
    }
}

}  // namespace
