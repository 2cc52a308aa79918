// The pieces of a bike's tick one at a time, on a bike held still where the
// test puts it: engine and brakes, steering and assists, the crash test and
// recovery aids, the rider's feet.
#include <cmath>

#include "ride.h"
#include "sim/bike_state.h"
#include "sim/drivetrain.h"
#include "sim/feet.h"
#include "sim/steering.h"

namespace {

// Turns radians per second into rpm when multiplied. The tests divide by it to fill engine_speed,
// so 250 rpm goes in as about 26.2 rad/s.
const double RPM = 60 / (2 * M_PI);

// The tests write contacts, inputs and timers straight into the bike and call one step function,
// so a result depends on that step alone. Where no world step runs, the bodies stay put and forces
// add up until clear_forces.
class BikeParts : public Ride {
public:
    // A bike at rest in the air over level ground, facing -z.
    Bike* still_bike(const char* model = "crf250(2009)", float height = 3) {
        flat_ground(6, 2);
        Bike* b = bike_create(model, 0, "", nullptr, nullptr, nullptr, nullptr);
        bike_translate(b, 100, height, 100);
        bikes.push_back(b);
        return b;
    }
    // Poses the bike from its own frame with one byte changed.
    static void pose_with(Bike* b, int byte, uint8_t value) {
        // The other bytes come from the bike itself, so apart from the frame's rounding only the
        // changed field moves the pose.
        uint8_t f[BIKE_STATE_FRAME_SIZE];
        bike_pack_state(b, f);
        f[byte] = value;
        bike_unpack_state(b, f, 5, 1);
    }
    static Vec3d torque_on(dBodyID body) { return Vec3d::from(dBodyGetTorque(body)); }
    static void clear_forces(Bike* b) {
        // ODE adds up forces and torques until the world is stepped. Without this, a second case
        // would read the first one's torque on top of its own.
        for (dBodyID body : b->bodies) {
            dBodySetForce(body, 0, 0, 0);
            dBodySetTorque(body, 0, 0, 0);
        }
    }
};

TEST_F(BikeParts, EngineTorqueBinsAndWheelieStop) {
    Bike* b = still_bike();
    b->throttle = 0;
    // Bins are 500 rpm apart and the speed goes to the nearest: 250 rpm is half a bin and rounds
    // up to 1, 249 falls to 0, and 9000 is bin 18.
    b->engine_speed = float(250 / RPM);
    EXPECT_EQ(bike_engine_torque(b), 1);  // bin 1
    b->engine_speed = float(249 / RPM);
    EXPECT_EQ(bike_engine_torque(b), 2);  // bin 0
    // A speed that is no number reads bin 0 and a huge one reads the last bin, so neither may
    // index outside the torque table.
    b->engine_speed = NAN;
    EXPECT_EQ(bike_engine_torque(b), 2);
    b->engine_speed = 1e30f;
    EXPECT_EQ(bike_engine_torque(b), -23);  // the last bin
    b->engine_speed = float(9000 / RPM);
    b->throttle = 0.5f;
    // Throttle mixes linearly between the closed curve (-8) and the open one (20.23), giving 6.115
    // at half throttle.
    EXPECT_FLOAT_EQ(bike_engine_torque(b), -8 + (20.23f + 8) * 0.5f);  // bin 18
    // Front wheel up, rear down: no drive while stopping wheelies, engine
    // braking stays; with the nose already coming down the drive stays too.
    bike_set_stop_wheelies(b, 3);
    b->front_wheel.contact.depth = 0;
    b->rear_wheel.contact.depth = 0.1f;
    EXPECT_EQ(bike_engine_torque(b), 0);
    b->throttle = 0;
    EXPECT_LT(bike_engine_torque(b), 0);
    b->throttle = 1;
    // The bike faces -z, so a negative turn rate about x carries the nose down.
    dBodySetAngularVel(b->bodies[BIKE_BODY_FRAME], -0.5, 0, 0);
    EXPECT_GT(bike_engine_torque(b), 0);
    // Mode 2 leaves wheelies alone. The turn rate goes back to zero as well, so the drive that
    // remains is due to the mode and not to a falling nose.
    bike_set_stop_wheelies(b, 2);
    dBodySetAngularVel(b->bodies[BIKE_BODY_FRAME], 0, 0, 0);
    EXPECT_GT(bike_engine_torque(b), 0);
}

TEST_F(BikeParts, ClutchSlipFollowsTheAutomaticClutch) {
    Bike* b = still_bike();
    struct Case {
        // With the clutch input at 1, the limit rises from none at 4000 rpm through half at 6000
        // to full at 8000. An input of 0.25 at 8000 rpm leaves a quarter of it, and 0 leaves none.
        float rpm, clutch, slip;  // slip limit in units of pi/4
    } cases[] = {{4000, 1, 0}, {6000, 1, 0.5f}, {8000, 1, 1}, {8000, 0.25f, 0.25f}, {9000, 0, 0}};
    for (const Case& c : cases) {
        b->clutch = c.clutch;
        b->drive_windup = 0;
        double theta = 0, ratio = 0;
        for (int i = 0; i < 64; i++) {
            // The drivetrain step may change the engine speed, so it is set again before each of
            // the 64 steps while the wind-up grows to its limit.
            b->engine_speed = float(c.rpm / RPM);  // held there
            theta = dJointGetHingeAngle(b->joints[BIKE_JOINT_REAR_AXLE]);
            ratio = b->model.primary_ratio * b->model.gear_ratios[b->gear] * b->final_drive;
            bike_drivetrain_step(b);
        }
        // The wind-up ends each tick one engine step past where the clutch let it slip.
        double slip = b->drive_windup - theta - SIM_DT * b->engine_speed / ratio;
        EXPECT_NEAR(slip, c.slip * M_PI / 4, 0.05) << c.rpm << " " << c.clutch;
    }
}

TEST_F(BikeParts, BrakesWithAntilockAndStoppieStop) {
    Bike* b = still_bike();
    dJointID front = b->joints[BIKE_JOINT_FRONT_AXLE], rear = b->joints[BIKE_JOINT_REAR_AXLE];
    b->front_brake = 1;
    b->rear_brake = 0.5f;
    b->options = 0;
    // A skidding front wheel on the ground, the rear rolling.
    b->front_wheel.contact.depth = 0.1f;
    // This is the speed of the tyre at the contact point: ten along the ground is a skid, zero is
    // clean rolling.
    Vec3f(0, 0, -10).store(b->front_wheel.contact.point_velocity);
    b->rear_wheel.contact.depth = 0.1f;
    Vec3f(0, 0, 0).store(b->rear_wheel.contact.point_velocity);
    bike_drivetrain_step(b);
    // The brake is the hinge's motor, told to hold speed 0 with at most 250 of torque times the
    // brake input, so the half-pressed rear gets 125.
    EXPECT_EQ(dJointGetHingeParam(front, dParamFMax), 250);
    EXPECT_EQ(dJointGetHingeParam(rear, dParamFMax), 125);
    EXPECT_EQ(dJointGetHingeParam(front, dParamVel), 0);
    bike_set_front_antilock(b, 1);
    bike_drivetrain_step(b);
    EXPECT_EQ(dJointGetHingeParam(front, dParamFMax), 0);
    // In the air the brake locks the wheel, antilock or not.
    b->front_wheel.contact.depth = 0;
    bike_drivetrain_step(b);
    EXPECT_EQ(dJointGetHingeParam(front, dParamFMax), 250);
    // A stoppie: front down, rear up, "Front Only" releases the front brake.
    b->front_wheel.contact.depth = 0.1f;
    // Antilock is still on, so the skid is taken away first. The release below can then come only
    // from the stoppie stop.
    Vec3f(0, 0, 0).store(b->front_wheel.contact.point_velocity);
    b->rear_wheel.contact.depth = 0;
    bike_set_stop_wheelies(b, 2);
    bike_drivetrain_step(b);
    EXPECT_EQ(dJointGetHingeParam(front, dParamFMax), 0);
    bike_set_rear_antilock(b, 1);
    b->rear_wheel.contact.depth = 0.1f;
    // A sideways slide counts as a skid too. The rear wheel is back on the ground, so this is no
    // stoppie and only the antilock can release the brake.
    Vec3f(3, 0, 0).store(b->rear_wheel.contact.point_velocity);
    bike_drivetrain_step(b);
    EXPECT_EQ(dJointGetHingeParam(rear, dParamFMax), 0);
}

TEST_F(BikeParts, AFiveSpeedNeverShiftsIntoSixth) {
    flat_ground();
    Bike* b = add_bike(512, 1000, "crf250(2009)");
    bike_set_auto_shift(b, 1);
    int top = 0, shifts = 0, last = 0;
    for (int i = 0; i < 10 * 128 && !HasFatalFailure(); i++) {
        bike_set_clutch(b, 1);
        bike_set_throttle(b, 1);
        tick();
        if (b->gear != last) {
            // The counter has moved past the tick that made the shift, so a shift seen at 33
            // belongs to tick 32.
            EXPECT_EQ((sim_test_tick - 1) % 32, 0) << "a shift off the 32-tick beat";
            shifts++;
        }
        last = b->gear;
        top = std::max(top, b->gear);
    }
    // Gears count from 0, so 4 is fifth gear, and reaching it from the first takes at least four
    // shifts.
    EXPECT_EQ(top, 4);
    EXPECT_GE(shifts, 4);
}

TEST_F(BikeParts, SteeringServoDeadBands) {
    Bike* b = still_bike();
    EXPECT_FLOAT_EQ(bike_steering_servo(b, 0.02f), 0);
    // The first 1/32 of the error is ignored: 0.1 leaves 0.06875, times 8 is 0.55, less 1/2400,
    // and half of that is about 0.275. An error of 0.02 lies inside the band and gives nothing.
    EXPECT_NEAR(bike_steering_servo(b, 0.1f), 0.5 * (8 * (0.1 - 1.0 / 32) - 1.0 / 2400), 1e-6);
    EXPECT_NEAR(bike_steering_servo(b, -0.1f), -0.5 * (8 * (0.1 - 1.0 / 32) - 1.0 / 2400), 1e-6);
    // The straight line would give nearly 12 here, so the output is capped at 2/3.
    EXPECT_FLOAT_EQ(bike_steering_servo(b, 3), 2.0f / 3);
}

TEST_F(BikeParts, AllowedLean) {
    Bike* b = still_bike();
    float limit = b->roll_limit_angle;  // pi / 4, max dab speed 30
    EXPECT_EQ(bike_allowed_lean(b, 0, 4), 0);
    // The second argument is speed squared: 900 is 30 squared and 225 is half that speed. The
    // share left is 1 - 225 / 900 = 0.75, and its fourth power leaves about 0.68 of the limit.
    EXPECT_NEAR(bike_allowed_lean(b, 225, 4), limit * (1 - std::pow(0.75, 4)), 1e-6);
    // Between 225 and 900 the angle also blends up to a full turn, which is no limit at all. The
    // exponent of 32 brings the curve itself practically to the limit, so halfway the result is
    // about 3.53.
    EXPECT_NEAR(bike_allowed_lean(b, (225 + 900) / 2.0f, 32), limit + 0.5 * (2 * M_PI - limit), 1e-5);
    EXPECT_FLOAT_EQ(bike_allowed_lean(b, 900, 4), float(2 * M_PI));
    EXPECT_FLOAT_EQ(bike_allowed_lean(b, 5000, 32), float(2 * M_PI));
}

TEST_F(BikeParts, FrontWheelInTheAirCentresTheHandlebar) {
    Bike* b = still_bike();
    pose_with(b, 17, 200);  // steering angle 200 / 255 x pi/2 - pi/4
    double angle = dJointGetHingeAngle(b->joints[BIKE_JOINT_STEERING]);
    ASSERT_NEAR(angle, 200 / 255.0 * M_PI / 2 - M_PI / 4, 1e-3);
    // The steering axis is the difference of two points in frame coordinates, turned into the
    // world and made unit length so that the dot products below read as torque about it.
    Vec3d axis = body_vector_world(b->bodies[BIKE_BODY_FRAME], Vec3d(0, 2.9 - 1.77, 2.16 - 1.59));
    axis = axis * (1 / length(axis));
    struct Case {
        // A spring of -50 times the angle pulls the bar straight, and steer adds 75 only with the
        // flag set. At about 0.447 rad the torques are near -33.5, 79 and -33.5.
        float steer;
        int always;
        double torque;
    } cases[] = {{0, 1, -50 * angle * 1.5}, {1, 1, (-50 * angle + 75) * 1.5}, {1, 0, -50 * angle * 1.5}};
    for (const Case& c : cases) {
        b->front_wheel.contact.depth = 0;
        b->steer = c.steer;
        b->options = c.always ? BIKE_FLAG_STEER_ALWAYS : 0;
        clear_forces(b);
        bike_steering_normal(b);
        EXPECT_NEAR(dot(torque_on(b->bodies[BIKE_BODY_FRONT_WHEEL]), axis), c.torque, 1e-3);
        // The frame takes the opposite torque, so steering in the air puts no net turn on the
        // bike.
        EXPECT_NEAR(dot(torque_on(b->bodies[BIKE_BODY_FRAME]), axis), -c.torque, 1e-3);
        EXPECT_EQ(b->landing_damping_multiplier, b->landing_damping_factor);
    }
}

TEST_F(BikeParts, LandingDampingFallsBackWithinItsFalloff) {
    Bike* b = still_bike();
    for (float falloff : {0.25f, 0.0f}) {
        bike_set_land_damping_falloff(b, falloff);
        b->front_wheel.contact.depth = 0;
        bike_steering_normal(b);
        ASSERT_EQ(b->landing_damping_multiplier, 2);
        // Landed, the front wheel rolling.
        b->front_wheel.contact.depth = 0.1f;
        dBodySetAngularVel(b->bodies[BIKE_BODY_FRONT_WHEEL], -20, 0, 0);
        int ticks = 0;
        while (b->landing_damping_multiplier > 1 && ticks < 100) {
            bike_steering_normal(b);
            ticks++;
        }
        // A falloff of 0.25 s is 32 ticks of 1/128 s. Zero must end the extra damping in a single
        // tick and not divide by itself.
        EXPECT_EQ(ticks, falloff == 0 ? 1 : 32) << falloff;
    }
}

TEST_F(BikeParts, AssistsRestWithoutSitAndOnlyTheFeetMoveWhileCrashed) {
    Bike* b = still_bike("crf250(2009)", 0.2f);
    b->sit = 0;
    b->front_wheel.contact.depth = b->rear_wheel.contact.depth = 0.1f;
    dMatrix3 r;
    dRFromAxisAndAngle(r, 0, 0, 1, 0.3);
    dBodySetRotation(b->bodies[BIKE_BODY_FRAME], r);
    clear_forces(b);
    // The bike leans 0.3 rad with both wheels down, yet without sit the assist neither lowers a
    // foot nor pushes on the frame.
    bike_assist_step(b);
    EXPECT_EQ(b->foot_down, 0);
    EXPECT_EQ(length(Vec3d::from(dBodyGetForce(b->bodies[BIKE_BODY_FRAME]))), 0);
    b->sit = 1;
    bike_assist_step(b);
    EXPECT_FLOAT_EQ(b->foot_down, 8 * SIM_DT);
    EXPECT_GT(length(Vec3d::from(dBodyGetForce(b->bodies[BIKE_BODY_FRAME]))), 0);  // held against the fall
    clear_forces(b);
    b->crash_timer = 100;
    bike_assist_step(b);
    // The foot goes on down by another 1/16 while crashed, but the balancing force is gone.
    EXPECT_FLOAT_EQ(b->foot_down, 16 * SIM_DT);
    EXPECT_EQ(length(Vec3d::from(dBodyGetForce(b->bodies[BIKE_BODY_FRAME]))), 0);
}

TEST_F(BikeParts, LeanAngleSigns) {
    Bike* b = still_bike();
    dBodyID frame = b->bodies[BIKE_BODY_FRAME];
    struct Case {
        // A turn about +z tips a bike facing -z to its left, and that is positive lean. Heading
        // and pitch alone must read as zero.
        double ax, ay, az, angle, lean;
    } cases[] = {{0, 0, 1, 0.3, 0.3}, {0, 0, 1, -0.5, -0.5}, {0, 1, 0, 2.0, 0}, {1, 0, 0, 0.4, 0}};
    for (const Case& c : cases) {
        dMatrix3 r;
        dRFromAxisAndAngle(r, c.ax, c.ay, c.az, c.angle);
        dBodySetRotation(frame, r);
        EXPECT_NEAR(bike_lean_angle(frame), c.lean, 1e-5) << c.angle;
    }
    // Standing on its tail: no roll to speak of, and a finite value.
    dMatrix3 r;
    dRFromAxisAndAngle(r, 1, 0, 0, M_PI / 2);
    dBodySetRotation(frame, r);
    EXPECT_TRUE(std::isfinite(bike_lean_angle(frame)));
}

TEST_F(BikeParts, RopesAndDrivesActOnlyBeyondTheirSlack) {
    Bike* b = still_bike();
    dBodyID frame = b->bodies[BIKE_BODY_FRAME], rider = b->bodies[BIKE_BODY_RIDER];
    int joints = dBodyGetNumJoints(rider);
    body_distance_limit(frame, Vec3d(0, 0, 0), rider, Vec3d(0, 0, 0), 5);  // 2.6 ft apart
    EXPECT_EQ(dBodyGetNumJoints(rider), joints);
    // The limit adds a joint only when the points are farther apart than the rope is long, so the
    // rider's joint count tells whether it pulled.
    body_distance_limit(frame, Vec3d(0, 0, 0), rider, Vec3d(0, 0, 0), 1);
    EXPECT_EQ(dBodyGetNumJoints(rider), joints + 1);
    clear_forces(b);
    dBodySetLinearVel(frame, 0.2, 0, 0);
    body_drive_velocity(frame, 1000, Vec3d(0, 0, 0));
    EXPECT_EQ(dBodyGetForce(frame)[0], 0);
    dBodySetLinearVel(frame, 3, 4, 0);
    body_drive_velocity(frame, 1000, Vec3d(0, 0, 0));
    // The speed is 5, of which 3 is along x, so x gets 3/5 of 1000. The upward share is dropped
    // and not handed to x.
    EXPECT_NEAR(dBodyGetForce(frame)[0], -600, 1e-9);  // full strength along -dv, level only
    EXPECT_EQ(dBodyGetForce(frame)[1], 0);
}

TEST_F(BikeParts, ASuddenStopOfTheRiderIsACrash) {
    Bike* b = still_bike();
    sim_test_tick = 9;
    struct Case {
        float earlier;  // rider speed four ticks ago, now at rest with the frame
        int crash;
    } cases[] = {{-40, 0}, {-50, 1}};
    for (const Case& c : cases) {
        bike_reset_pose(b);
        bike_translate(b, 100, 3, 100);
        // Four slots hold the last four ticks' velocities, so at tick 9 slot 1 still holds the one
        // from tick 5. Losing 40 since then is survived, losing 50 is not.
        Vec3f(0, 0, c.earlier).store(b->rider_velocity_ring[9 % 4]);
        bike_detect_crash(b);
        EXPECT_EQ(b->crash_timer, c.crash ? BIKE_CRASH_TICKS : 0) << c.earlier;
        // A crash detaches the joint that holds the rider, which leaves it without a first body.
        EXPECT_EQ(dJointGetBody(b->joints[BIKE_JOINT_RIDER], 0) == nullptr, c.crash != 0);
    }
    // Thrown off faster than 31 ft/s against the frame.
    bike_reset_pose(b);
    bike_translate(b, 100, 3, 100);
    Vec3f(0, 0, -32).store(b->rider_velocity_ring[9 % 4]);
    // The rider's speed equals the remembered one, so there is no sudden stop and only the 32 ft/s
    // against the resting frame can cause the crash.
    dBodySetLinearVel(b->bodies[BIKE_BODY_RIDER], 0, 0, -32);
    bike_detect_crash(b);
    EXPECT_EQ(b->crash_timer, BIKE_CRASH_TICKS);
}

TEST_F(BikeParts, TheCrashTimerRunsOnlyWhileTheRiderLiesStill) {
    Bike* b = still_bike();
    bike_start_crash(b);
    // At 3 ft/s the rider still counts as moving and the timer holds; at 1 ft/s it loses one per
    // step.
    dBodySetLinearVel(b->bodies[BIKE_BODY_RIDER], 0, 0, 3);
    bike_dynamics_step(b, 1);
    EXPECT_EQ(b->crash_timer, BIKE_CRASH_TICKS);
    dBodySetLinearVel(b->bodies[BIKE_BODY_RIDER], 0, 0, 1);
    bike_dynamics_step(b, 1);
    EXPECT_EQ(b->crash_timer, BIKE_CRASH_TICKS - 1);
    // A bike posed from frames is left alone.
    bike_dynamics_step(b, 0);
    EXPECT_EQ(b->crash_timer, BIKE_CRASH_TICKS - 1);
}

TEST_F(BikeParts, ForcedInputsLastOneTickOnly) {
    flat_ground();
    Bike* b = add_bike(300, 600);
    bike_set_auto_dab(b, 1);
    // A value that is neither 0 nor 1 shows that the step puts the player's own sit back after
    // overriding it.
    b->sit = 0.3f;
    b->front_brake = b->rear_brake = 0;
    bike_dynamics_step(b, 1);  // at rest: the dab brakes and sits
    EXPECT_EQ(b->sit, 0.3f);
    EXPECT_EQ(b->front_brake, 0);
    EXPECT_EQ(b->rear_brake, 0);
    // The inputs read as before, but the axle motor still holds full brake torque, which proves
    // the forced brake was used inside the step.
    EXPECT_EQ(dJointGetHingeParam(b->joints[BIKE_JOINT_FRONT_AXLE], dParamFMax), 250);
}

TEST_F(BikeParts, BackingUpIsOnlyForWalkingPace) {
    flat_ground();
    Bike* b = add_bike(300, 600);
    dBodySetLinearVel(b->bodies[BIKE_BODY_FRAME], 0, 0, -6);
    // All bodies get the same forward speed, or the joints would drag the frame back and slow it
    // without any help from the backup input.
    for (dBodyID body : b->bodies) {
        const dReal* v = dBodyGetLinearVel(body);
        dBodySetLinearVel(body, v[0], v[1], -6);
    }
    for (int i = 0; i < 32; i++) {
        bike_set_backup(b, 1);
        tick();
    }
    EXPECT_LT(frame_vel(b).z, -5);  // still rolling forward
}

TEST_F(BikeParts, FeetOnThePegsAndReachingForTheGround) {
    Bike* b = still_bike("crf250(2009)", 0);
    float left[3], right[3], lw, rw;
    b->foot_down = 0;
    rider_foot_points(b, left, &lw, right, &rw);
    Vec3d peg = body_point_world(b->bodies[BIKE_BODY_FRAME], Vec3d::from(b->model.left_peg));
    EXPECT_NEAR(left[0], peg.x, 1e-5);
    EXPECT_NEAR(left[1], peg.y, 1e-5);
    EXPECT_EQ(lw, 0);
    EXPECT_EQ(rw, 0);
    b->foot_down = 1;
    rider_foot_points(b, left, &lw, right, &rw);
    EXPECT_EQ(lw, 1);
    EXPECT_EQ(rw, 1);
    EXPECT_NEAR(left[1], 0.125, 1e-5);  // on the ground beside the bike
    EXPECT_NEAR(right[1], 0.125, 1e-5);
    // Facing -z, the bike has its left side toward smaller x.
    EXPECT_LT(left[0], 100);
    EXPECT_GT(right[0], 100);
}

TEST_F(BikeParts, LooseFeetFallStopAndStayWithinLegLength) {
    Bike* b = still_bike("crf250(2009)", -1.5f);  // hips within leg length of the ground
    bike_start_crash(b);
    dBodyID rider = b->bodies[BIKE_BODY_RIDER];
    Vec3d hip = body_point_world(rider, Vec3d::from(b->model.left_hip));
    // Below the ground: stopped dead a quarter foot above it.
    Vec3d(hip.x, -0.5, hip.z + 0.3).store(b->left_foot_position);
    Vec3f(2, -9, 0).store(b->left_foot_velocity);
    bike_loose_feet_step(b);
    EXPECT_NEAR(b->left_foot_position[1], 0.25, 1e-5);
    EXPECT_EQ(length(Vec3f::from(b->left_foot_velocity)), 0);
    // Far off: pulled back to exactly thigh + shin from the hip.
    Vec3d rhip = body_point_world(rider, Vec3d::from(b->model.right_hip));
    (rhip + Vec3d(6, -4, 0)).store(b->right_foot_position);
    Vec3f(0, 0, 0).store(b->right_foot_velocity);
    bike_loose_feet_step(b);
    EXPECT_NEAR(length(Vec3d::from(b->right_foot_position) - rhip), 1.328 + 1.701, 1e-4);
}

TEST_F(BikeParts, DrawnFeetBlendBackFromTheLooseOnes) {
    Bike* b = still_bike("crf250(2009)", 0);
    bike_start_crash(b);
    b->foot_down = 0;
    // How far the drawn foot follows a move of the loose foot.
    auto share = [&](int timer) {
        b->crash_timer = timer;
        float a[3], c[3], right[3];
        Vec3f(100, 3, 100).store(b->left_foot_position);
        rider_foot_points(b, a, nullptr, right, nullptr);
        Vec3f(110, 3, 100).store(b->left_foot_position);
        rider_foot_points(b, c, nullptr, right, nullptr);
        return (c[0] - a[0]) / 10;
    };
    EXPECT_NEAR(share(300), 1, 1e-5);
    EXPECT_NEAR(share(128), 1, 1e-5);
    // The share is (timer - 64) / 64, held between 1/128 and 1, so 96 gives a half and from 64
    // down it stays at 1/128.
    EXPECT_NEAR(share(96), 0.5, 1e-5);
    EXPECT_NEAR(share(64), 1.0 / 128, 1e-5);
    EXPECT_NEAR(share(10), 1.0 / 128, 1e-5);
    float left[3], right[3], lw, rw;
    rider_foot_points(b, left, &lw, right, &rw);
    // Both weights are 1 during a crash even though foot_down is 0.
    EXPECT_EQ(lw, 1);
    EXPECT_EQ(rw, 1);
}

}  // namespace
