// What a rider sees of a bike on level and sloping ground: it stands, rides
// straight, shifts, turns the way it is steered, brakes, lands, crashes
// against a wall and gets back on, and walks backwards.
#include <cmath>
#include <string>

#include "ride.h"
#include "sim/drivetrain.h"

namespace {

// The frame's full velocity counts, vertical part included, so a bike that is still falling or
// bouncing does not pass for one at rest.
double speed(const Bike* b) { return length(body_linear_velocity(b->bodies[BIKE_BODY_FRAME])); }

// Handed to run as its controls, so it is applied to the bikes before each tick. Clutch 1 passes
// the engine's drive to the wheel; 0 would let the engine rev on its own, as the clutch test below
// does.
void full_throttle(Bike* b) {
    bike_set_clutch(b, 1);
    bike_set_throttle(b, 1);
}

TEST_F(Ride, StandingStillStaysUpAndSagsWithinTravel) {
    struct Case {
        const char* how;
        int auto_dab;
        float sit;
    } cases[] = {{"dab assist", 1, 0}, {"sitting", 0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        flat_ground();
        // With no settle ticks the first tick already has the case's own controls. The default 128
        // would let the bike stand through them before dab assist or sitting is set.
        Bike* b = add_bike(300.5f, 600, "crf250(2009)", 0);
        bike_set_auto_dab(b, c.auto_dab);
        run(5 * 128, [&](Bike* bike) {
            bike_set_clutch(bike, 1);
            bike_set_sit(bike, c.sit);
        });
        EXPECT_LT(std::fabs(lean(b)), 0.05);
        EXPECT_LT(speed(b), 0.2);
        EXPECT_EQ(b->crash_timer, 0);
        // Slider and hinge read negative as the suspension compresses. The upper bounds show that
        // it carries the bike's weight, the lower ones that it does not sink too far into its
        // travel.
        double fork = dJointGetSliderPosition(b->joints[BIKE_JOINT_FORK]);
        double arm = dJointGetHingeAngle(b->joints[BIKE_JOINT_SWINGARM]);
        EXPECT_LT(fork, -0.05);
        EXPECT_GT(fork, -0.6);
        EXPECT_LT(arm, -0.02);
        EXPECT_GT(arm, -0.4);
        EXPECT_GT(b->front_wheel.contact.depth, 0);
        EXPECT_GT(b->rear_wheel.contact.depth, 0);
        // Empties the list so that the next case's bike is created in slot 0 again and is the only
        // one ticked and driven by run.
        free_bikes();
    }
}

TEST_F(Ride, ASmallRollComesBackUpright) {
    flat_ground();
    for (float roll : {0.15f, -0.15f}) {
        SCOPED_TRACE(roll);
        // Built by hand because add_bike would set the bike upright and let it settle. Pushing it
        // onto bikes is enough to have it ridden: tick seats the list's bikes in the session
        // before race_tick.
        Bike* b = bike_create("kx250f(2009)", 0, "", nullptr, nullptr, nullptr, nullptr);
        bike_rotate(b, 0, 0, 1, roll);
        bike_translate(b, 300, 0.25f, 600);
        bikes.push_back(b);
        bike_set_auto_dab(b, 1);
        run(16);
        // The product tests sign and size together. For a roll of -0.15 the limit is 0.0075, so a
        // lean of -0.1 passes (0.015), while +0.1 or -0.04 fails.
        EXPECT_GT(lean(b) * roll, 0.05 * std::fabs(roll));  // still leaning the way it started
        run(3 * 128);
        EXPECT_LT(std::fabs(lean(b)), 0.03);
        EXPECT_EQ(b->crash_timer, 0);
        bike_free(b);
        bikes.clear();
    }
}

TEST_F(Ride, FullThrottleRunsStraightAndShiftsUp) {
    flat_ground();
    // The ground is 2^8 tiles of 4 feet, 1024 feet across. The bike starts midway in x and near
    // the far edge in z, which leaves most of the square ahead of it toward -z.
    Bike* b = add_bike(512, 1000);
    bike_set_auto_shift(b, 1);
    Vec3d start = frame_pos(b);
    run(2 * 128, full_throttle);
    double early = speed(b);
    run(4 * 128, full_throttle);
    Vec3d end = frame_pos(b);
    EXPECT_LT(end.z - start.z, -300);
    // The first two runs split the ride so that the bike must still be gaining speed after the
    // early reading.
    EXPECT_GT(speed(b), early + 20);
    EXPECT_GT(speed(b), 80);
    // Gears count from 0, so 3 is the fourth gear, reached through auto shift alone.
    EXPECT_GE(b->gear, 3);
    EXPECT_LT(std::fabs(end.x - start.x), 1.0);
    EXPECT_LT(std::fabs(lean(b)), 0.05);
    EXPECT_LT(std::fabs(heading(b)), 0.02);
    EXPECT_EQ(b->crash_timer, 0);
}

TEST_F(Ride, WithTheClutchOutTheEngineRevsToWhereItsTorqueRunsOut) {
    struct Case {
        const char* model;
        float lo_rpm, hi_rpm;  // the first bin whose full-throttle torque is 0
    } cases[] = {{"crf250(2009)", 13750, 14250}, {"crf250(2008)", 13250, 13750}, {"cr125", 12750, 13250}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        flat_ground();
        Bike* b = add_bike(300, 600, c.model);
        Vec3d start = frame_pos(b);
        run(4 * 128, [](Bike* bike) {
            bike_set_clutch(bike, 0);
            bike_set_throttle(bike, 1);
        });
        EXPECT_LT(length(frame_pos(b) - start), 0.5);
        // The engine settles somewhere inside the 500 rpm wide bin. One rpm of slack below the
        // bin's start allows for rounding in the conversion to rpm.
        EXPECT_GE(bike_engine_rpm(b), c.lo_rpm - 1);
        EXPECT_LT(bike_engine_rpm(b), c.hi_rpm);
        free_bikes();
    }
}

TEST_F(Ride, SteeringLeansAndTurnsTheWayItIsSteered) {
    // Index 0 holds the run steered with +0.1, index 1 the one with -0.1. Each starts on new
    // ground with a new bike, so the two can be compared as mirror images.
    double turned[2], leaned[2];
    for (int side = 0; side < 2; side++) {
        flat_ground();
        Bike* b = add_bike(512, 1000);
        bike_set_auto_shift(b, 1);
        run(2 * 128, full_throttle);
        ASSERT_GT(speed(b), 30);
        float steer = side == 0 ? 0.1f : -0.1f;
        // Subtracted later, so that drift from the straight run-up does not count as turning.
        // Heading wraps at plus or minus pi, so the difference holds only while the bike turns
        // well short of a half circle.
        double before = heading(b);
        run(2 * 128, [&](Bike* bike) {
            bike_set_clutch(bike, 1);
            bike_set_throttle(bike, 0.3f);
            bike_set_steer(bike, steer);
        });
        EXPECT_EQ(b->crash_timer, 0);
        turned[side] = heading(b) - before;
        leaned[side] = lean(b);
        free_bikes();
    }
    // Steering right (+1) leans the bike to its right (negative lean) and
    // turns its heading toward +x; steering left mirrors it.
    EXPECT_LT(leaned[0], -0.1);
    EXPECT_GT(turned[0], 0.1);
    EXPECT_GT(leaned[1], 0.1);
    EXPECT_LT(turned[1], -0.1);
    // The two sides may differ by a fifth: if the first turned 0.5, the second must lie between
    // -0.6 and -0.4.
    EXPECT_NEAR(turned[0], -turned[1], 0.2 * std::fabs(turned[0]));
    EXPECT_NEAR(leaned[0], -leaned[1], 0.2 * std::fabs(leaned[0]));
}

TEST_F(Ride, FullBrakingStopsWithoutTippingOver) {
    flat_ground();
    Bike* b = add_bike(512, 1000);
    bike_set_auto_shift(b, 1);
    run(3 * 128, full_throttle);
    ASSERT_GT(speed(b), 50);
    Vec3d start = frame_pos(b);
    int ticks = 0;
    // A fatal failure inside tick returns from tick alone, so the loop has to ask HasFatalFailure
    // itself. The 8 * 128 cap ends the loop for a bike that never stops, and the tighter limit of
    // 5 * 128 is then checked below.
    while (speed(b) > 0.5 && ticks < 8 * 128 && !HasFatalFailure()) {
        bike_set_throttle(b, 0);
        bike_set_front_brake(b, 1);
        bike_set_rear_brake(b, 1);
        tick();
        ticks++;
        // Checked on each tick, since a bike that tips and recovers would look upright at the end.
        ASSERT_LT(std::fabs(lean(b)), 0.1);
    }
    EXPECT_LT(ticks, 5 * 128);
    EXPECT_LT(length(frame_pos(b) - start), 250);
    EXPECT_EQ(b->crash_timer, 0);
}

TEST_F(Ride, ADropOfAFewFeetLandsWithoutACrash) {
    flat_ground();
    Bike* b = add_bike(300, 600);
    bike_set_auto_dab(b, 1);
    // The translation is an offset from where the bike stands, so this lifts the settled bike 4
    // feet straight up and lets it fall.
    bike_translate(b, 0, 4, 0);
    double lowest_fork = 0;
    for (int i = 0; i < 3 * 128 && !HasFatalFailure(); i++) {
        tick();
        // The fork springs back after the landing, so its deepest point has to be kept as it
        // passes.
        lowest_fork = std::fmin(lowest_fork, dJointGetSliderPosition(b->joints[BIKE_JOINT_FORK]));
        ASSERT_EQ(b->crash_timer, 0) << "tick " << i;
    }
    EXPECT_LT(lowest_fork, -0.4);  // the landing was taken by the suspension
    EXPECT_LT(std::fabs(lean(b)), 0.05);
    EXPECT_LT(speed(b), 0.2);
}

TEST_F(Ride, AHardHitOnAWallCrashesAndTheRiderIsReseated) {
    flat_ground();
    // A wall across the track, taller than the rider.
    std::string wall = "24\n";
    // The 24 on the shape's first line matches the 4 rows of 6 written here, so a change to either
    // loop needs a change there. Columns run from x = -4 to 4, rows from y = 0.8 to 5.6.
    for (int row = 0; row < 4; row++)
        for (int col = 0; col < 6; col++)
            wall += std::to_string(col * 1.6 - 4) + " " + std::to_string(0.8 + row * 1.6) + " 0  0.8 0.5 20000 1000\n";
    // Must be written before add_obstacle, which finds the shape by its "@" name in the test's own
    // data folder.
    write_file(data_file("test_wall.shp"), wall);
    add_obstacle("@test_wall.shp", 512, 0, 860);
    Bike* b = add_bike(512, 1000);
    // The same joint is looked at before and after the re-seat: the crash detaches it from its
    // bodies, and the re-seat attaches it again.
    dJointID rider_joint = b->joints[BIKE_JOINT_RIDER];
    int crash_tick = -1;
    for (int i = 0; i < 6 * 128 && crash_tick < 0 && !HasFatalFailure(); i++) {
        full_throttle(b);
        tick();
        if (b->crash_timer > 0) crash_tick = i;
    }
    ASSERT_GE(crash_tick, 0) << "no crash";
    EXPECT_EQ(dJointGetBody(rider_joint, 0), nullptr);
    // Rider and bike both keep moving after the crash, so the offset between them is compared, not
    // the rider's position alone.
    Vec3d seat_gap_at_crash = body_position(b->bodies[BIKE_BODY_RIDER]) - frame_pos(b);
    run(64);
    Vec3d seat_gap = body_position(b->bodies[BIKE_BODY_RIDER]) - frame_pos(b);
    EXPECT_GT(length(seat_gap - seat_gap_at_crash), 1.0);  // thrown off his bike

    // He lies still, the timer runs down, and he is put back on the seat.
    int seated = -1;
    // The crash timer returning to 0 is the sign that the rider is seated again. No controls are
    // set here, so the wait does not depend on any input.
    for (int i = 0; i < 12 * 128 && seated < 0 && !HasFatalFailure(); i++) {
        tick();
        if (b->crash_timer == 0) seated = i;
    }
    ASSERT_GE(seated, 0) << "never re-seated";
    EXPECT_EQ(dJointGetBody(rider_joint, 0), b->bodies[BIKE_BODY_RIDER]);
    EXPECT_EQ(dJointGetBody(rider_joint, 1), b->bodies[BIKE_BODY_FRAME]);
    // No jolt when the rider is joined to his bike again.
    for (int i = 0; i < 8 && !HasFatalFailure(); i++) {
        // Taken before the tick, so each pass measures the change of velocity in a single step.
        Vec3d v = frame_vel(b);
        tick();
        EXPECT_LT(length(frame_vel(b) - v), 0.1) << "tick " << i << " after the re-seat";
    }
}

TEST_F(Ride, BackingUpAtRestWalksBackwardsSlowly) {
    flat_ground();
    Bike* b = add_bike(300, 600);
    Vec3d start = frame_pos(b);
    double fastest = 0;
    for (int i = 0; i < 3 * 128 && !HasFatalFailure(); i++) {
        bike_set_backup(b, 1);
        tick();
        fastest = std::fmax(fastest, speed(b));
    }
    Vec3d moved = frame_pos(b) - start;
    // The bike faces -z, so walking backwards moves it toward +z.
    EXPECT_GT(moved.z, 2);
    EXPECT_LT(moved.z, 15);
    EXPECT_LT(std::fabs(moved.x), 0.5);
    // The highest speed of all the ticks is compared, because a short burst would not show in the
    // final speed.
    EXPECT_LT(fastest, BIKE_WALK_SPEED);
    EXPECT_LT(std::fabs(lean(b)), 0.05);
}

TEST_F(Ride, ClimbsARamp) {
    // 1 in 6 up toward -z from z = 800 on.
    shaped_ground(8, 2, [](float, float z) { return z < 800 ? (800 - z) / 6 : 0.0f; });
    // Starts on the level with about 100 feet to gather speed before the slope begins at z = 800.
    Bike* b = add_bike(512, 900);
    bike_set_auto_shift(b, 1);
    run(6 * 128, full_throttle);
    Vec3d p = frame_pos(b);
    // At z = 650 the bike is 150 feet into the slope, where the ground has risen 25 feet.
    EXPECT_LT(p.z, 650);
    EXPECT_GT(speed(b), 30);
    // Compared with the ground right under the bike, so it fails if the frame has sunk into the
    // slope.
    EXPECT_GT(p.y, terrain_height_at(g_terrain, float(p.x), float(p.z)) + 0.5);
    EXPECT_LT(std::fabs(p.x - 512), 2);
    EXPECT_EQ(b->crash_timer, 0);
}

}  // namespace
