// State frames: what a demo file or the race server carries of a bike must
// pose a second bike like the first, stay inside its ranges whatever the bike
// does, and give a replayed bike believable velocities.
#include "sim/bike_state.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "ride.h"
#include "sim/drivetrain.h"
#include "sim/feet.h"

namespace {

using Frame = std::vector<uint8_t>;

Frame pack(const Bike* b) {
    Frame f(BIKE_STATE_FRAME_SIZE);
    bike_pack_state(b, f.data());
    return f;
}

uint32_t field(const Frame& f, int at, int bytes) {
    uint32_t v = 0;
    for (int i = 0; i < bytes; i++) v |= uint32_t(f[at + i]) << (8 * i);
    return v;
}

// The frame's fields with their offsets and widths.
const int fields[][2] = {{0, 3},  {3, 3},  {6, 3},  {9, 2},  {11, 2}, {13, 2}, {15, 2}, {17, 1}, {18, 1},
                         {19, 1}, {20, 2}, {22, 2}, {24, 2}, {26, 2}, {28, 2}, {30, 2}, {32, 2}, {34, 1},
                         {35, 1}, {36, 1}, {37, 2}};

class StateFrames : public Ride {
public:
    // A bike that has ridden for a while, steering, on the throttle.
    Bike* ridden_bike() {
        flat_ground();
        Bike* b = add_bike(512, 900);
        bike_set_auto_shift(b, 1);
        int t = 0;
        run(200, [&](Bike* bike) {
            bike_set_clutch(bike, 1);
            bike_set_throttle(bike, 0.8f);
            bike_set_steer(bike, t++ > 120 ? 0.08f : 0.0f);
        });
        return b;
    }
    // A second bike posed only from frames.
    Bike* replay_bike() {
        Bike* b = bike_create("crf250(2009)", 1, "", nullptr, nullptr, nullptr, nullptr);
        bike_translate(b, 512, 0, 900);
        return b;
    }
};

void expect_same_pose(const Bike* a, const Bike* b, double tol) {
    for (int i = 0; i < BIKE_BODY_COUNT; i++) {
        SCOPED_TRACE(i);
        EXPECT_LT(length(body_position(a->bodies[i]) - body_position(b->bodies[i])), tol);
        for (int axis = 0; axis < 3; axis++)
            EXPECT_LT(length(body_axis(a->bodies[i], axis) - body_axis(b->bodies[i], axis)), 0.04) << axis;
    }
}

TEST_F(StateFrames, FrameSizes) {
    EXPECT_EQ(bike_state_frame_size(4), 26);
    EXPECT_EQ(bike_state_frame_size(5), 39);
    EXPECT_EQ(bike_state_frame_size(3), 0);
    EXPECT_EQ(bike_state_frame_size(6), 0);
}

TEST_F(StateFrames, UnpackingPosesASecondBikeLikeTheFirst) {
    Bike* a = ridden_bike();
    ASSERT_GT(length(frame_vel(a)), 20);
    Frame f = pack(a);
    Bike* b = replay_bike();
    bike_unpack_state(b, f.data(), 5, 1);
    // The wheels sit one 8-bit axle step from where they were.
    EXPECT_EQ(b->gear, a->gear);
    expect_same_pose(a, b, 0.02);
    EXPECT_NEAR(bike_engine_rpm(b), bike_engine_rpm(a), 1.0);
    // Packing the posed bike again gives the same frame within one step.
    Frame again = pack(b);
    for (const auto& fd : fields)
        EXPECT_NEAR(double(field(again, fd[0], fd[1])), double(field(f, fd[0], fd[1])), 1.0) << "byte " << fd[0];
    bike_free(b);
}

TEST_F(StateFrames, VelocitiesComeFromTwoFrames) {
    Bike* a = ridden_bike();
    Bike* b = replay_bike();
    for (int span : {1, 4}) {
        SCOPED_TRACE(span);
        Vec3d p0 = frame_pos(a);
        Frame f0 = pack(a);
        run(span);
        Frame f1 = pack(a);
        Vec3d mean = (frame_pos(a) - p0) * (1.0 / (span * SIM_DT));
        bike_unpack_state(b, f0.data(), 5, 1);
        bike_unpack_state(b, f1.data(), 5, span);
        EXPECT_LT(length(frame_vel(b) - mean), 0.05);
        Vec3d wa = body_angular_velocity(a->bodies[BIKE_BODY_FRAME]);
        Vec3d wb = body_angular_velocity(b->bodies[BIKE_BODY_FRAME]);
        EXPECT_LT(length(wb - wa), 0.05 + 0.5 * length(wa));
    }
    bike_free(b);
}

TEST_F(StateFrames, NoVelocitiesAtTickZeroAndNoneFromThePlacing) {
    flat_ground();
    Bike* a = bike_create("kx125", 0, "", nullptr, nullptr, nullptr, nullptr);
    bike_rotate(a, 0, 1, 0, 0.5f);
    bike_translate(a, 400, 1, 300);
    Frame at_gate = pack(a);
    // The replayed bike is placed on the same gate as race start places it.
    Bike* b = bike_create("kx125", 1, "", nullptr, nullptr, nullptr, nullptr);
    bike_rotate(b, 0, 1, 0, 0.5f);
    bike_translate(b, 400, 1, 300);
    sim_test_tick = 0;
    bike_unpack_state(b, at_gate.data(), 5, 1);
    EXPECT_EQ(length(frame_vel(b)), 0);
    sim_test_tick = 3;
    bike_unpack_state(b, at_gate.data(), 5, 1);
    // What is left is the frame's own rounding: a fraction of an inch per tick.
    for (dBodyID body : b->bodies) EXPECT_LT(length(body_linear_velocity(body)), 1.0);
    // The same after a fresh placement at a tick past zero.
    Bike* c = bike_create("kx125", 2, "", nullptr, nullptr, nullptr, nullptr);
    bike_rotate(c, 0, 1, 0, 0.5f);
    bike_translate(c, 400, 1, 300);
    bike_unpack_state(c, at_gate.data(), 5, 1);
    for (dBodyID body : c->bodies) EXPECT_LT(length(body_linear_velocity(body)), 1.0);
    bike_free(a);
    bike_free(b);
    bike_free(c);
}

// The hinges' angles are remembered for the pose they were found for: every
// step, every placing and a turn of a single body must find them afresh,
// while asking twice for one pose gives the same bits.
TEST_F(StateFrames, RememberedHingeAnglesFollowEveryNewPose) {
    flat_ground();
    Bike* b = add_bike(512, 900);
    const int hinges[] = {BIKE_JOINT_FRONT_AXLE, BIKE_JOINT_REAR_AXLE, BIKE_JOINT_STEERING, BIKE_JOINT_SWINGARM};
    auto expect_fresh = [&](const char* after) {
        SCOPED_TRACE(after);
        for (int j : hinges) {
            SCOPED_TRACE(j);
            const double fresh = dJointGetHingeAngle(b->joints[j]);
            EXPECT_EQ(bike_hinge_angle(b, j), fresh);
            EXPECT_EQ(bike_hinge_angle(b, j), fresh);
        }
    };
    expect_fresh("the placing");
    int t = 0;
    run(64, [&](Bike* bike) {
        bike_set_clutch(bike, 1);
        bike_set_throttle(bike, 0.8f);
        bike_set_steer(bike, t++ > 32 ? 0.1f : 0.0f);
        expect_fresh("a step");
    });
    bike_rotate(b, 0, 1, 0, 0.5f);
    expect_fresh("a turn of the whole bike");
    // The front axle's second body and the rear axle's first one.
    const double front = bike_hinge_angle(b, BIKE_JOINT_FRONT_AXLE), rear = bike_hinge_angle(b, BIKE_JOINT_REAR_AXLE);
    dMatrix3 r;
    dRFromAxisAndAngle(r, 1, 0, 0, 0.25);
    dBodySetRotation(b->bodies[BIKE_BODY_FRONT_WHEEL], r);
    expect_fresh("a turn of the front wheel alone");
    EXPECT_NE(bike_hinge_angle(b, BIKE_JOINT_FRONT_AXLE), front);
    dBodySetRotation(b->bodies[BIKE_BODY_SWINGARM], r);
    expect_fresh("a turn of the swingarm alone");
    EXPECT_NE(bike_hinge_angle(b, BIKE_JOINT_REAR_AXLE), rear);
}

TEST_F(StateFrames, StatusByte) {
    flat_ground();
    Bike* b = bike_create("crf250(2009)", 0, "", nullptr, nullptr, nullptr, nullptr);
    bike_translate(b, 100, 0, 100);
    struct Case {
        int crash_timer, gear;
        float throttle, foot_down;
        uint8_t status;
    } cases[] = {{512, 0, 0, 0, 0xf7}, {1, 2, 1, 0, 0x07}, {0, 3, 0.5f, 0.3f, 0x7b},
                 {0, 0, 1, 0, 0xf0}, {0, 4, -1, 0, 0x04}, {0, 1, NAN, 0, 0x01}};
    for (const Case& c : cases) {
        b->crash_timer = c.crash_timer;
        b->gear = c.gear;
        b->throttle = c.throttle;
        b->foot_down = c.foot_down;
        EXPECT_EQ(pack(b)[36], c.status) << c.crash_timer << " " << c.gear;
    }
    b->crash_timer = 0;
    b->engine_speed = NAN;
    EXPECT_EQ(field(pack(b), 37, 2), 0u);
    b->engine_speed = 1e9f;
    EXPECT_EQ(field(pack(b), 37, 2), 65535u);
    bike_free(b);
}

TEST_F(StateFrames, UnpackedStatusSetsGearThrottleAndCrash) {
    flat_ground();
    Bike* b = bike_create("crf250(2009)", 0, "", nullptr, nullptr, nullptr, nullptr);
    bike_translate(b, 100, 0, 100);
    Frame f = pack(b);
    f[36] = 0x7b;
    bike_unpack_state(b, f.data(), 5, 1);
    EXPECT_EQ(b->gear, 3);
    EXPECT_FLOAT_EQ(b->throttle, 7.0f / 15.0f);
    EXPECT_GT(b->foot_down, 0);
    f[36] = 0x05;  // gear index 5: this model has five gears
    bike_unpack_state(b, f.data(), 5, 1);
    EXPECT_EQ(b->gear, 4);
    EXPECT_EQ(b->throttle, 0);
    // A crash starts: the loose feet are set up where the feet were.
    float left[3], right[3];
    rider_foot_points(b, left, nullptr, right, nullptr);
    f[36] = 0xf7;
    bike_unpack_state(b, f.data(), 5, 1);
    EXPECT_EQ(b->crash_timer, 128);
    EXPECT_NEAR(b->left_foot_position[0], left[0], 1e-3);
    EXPECT_NEAR(b->right_foot_position[2], right[2], 1e-3);
    // Already crashed: the loose feet go on from where they are.
    Vec3d hip = body_point_world(b->bodies[BIKE_BODY_RIDER], Vec3d::from(b->model.left_hip));
    (hip + Vec3d(-0.4, -1.5, 0)).store(b->left_foot_position);
    f[36] = 0x17;
    bike_unpack_state(b, f.data(), 5, 1);
    EXPECT_EQ(b->crash_timer, 9);  // 1 x 127 / 15 + 1
    EXPECT_NEAR(b->left_foot_position[0], hip.x - 0.4, 0.01);
    bike_free(b);
}

TEST_F(StateFrames, PositionsOutsideTheirRangesPackAtTheEdge) {
    flat_ground(6, 2);  // 256 ft
    Bike* b = bike_create("crf250(2009)", 0, "", nullptr, nullptr, nullptr, nullptr);
    bike_translate(b, -50, 0, 400);
    dBodySetPosition(b->bodies[BIKE_BODY_RIDER], -50, 30, 400);
    Frame f = pack(b);
    EXPECT_EQ(field(f, 0, 3), 0u);
    EXPECT_EQ(field(f, 6, 3), 0xffffffu);
    EXPECT_EQ(field(f, 22, 2), 65535u);  // rider 28 ft above the frame: 16
    bike_free(b);
}

TEST_F(StateFrames, FormatFourPutsTheRiderOnHisOffsetLine) {
    flat_ground();
    Bike* a = bike_create("crf250(2009)", 0, "", nullptr, nullptr, nullptr, nullptr);
    bike_rotate(a, 0, 1, 0, 1.0f);
    bike_translate(a, 300, 2, 300);
    Frame f5 = pack(a);
    // A version-4 frame: bytes 0-19 as version 5, then offset, axles, status, rpm.
    uint8_t f4[26];
    memcpy(f4, f5.data(), 20);
    f4[20] = 255;
    f4[21] = f5[34];
    f4[22] = f5[35];
    f4[23] = 0x02;
    f4[24] = f5[37];
    f4[25] = f5[38];
    Bike* b = bike_create("crf250(2009)", 1, "", nullptr, nullptr, nullptr, nullptr);
    dMatrix3 tilt;
    dRFromAxisAndAngle(tilt, 1, 0, 0, 0.7);
    dBodySetRotation(b->bodies[BIKE_BODY_RIDER], tilt);
    bike_unpack_state(b, f4, 4, 1);
    for (int axis = 0; axis < 3; axis++)
        EXPECT_LT(length(body_axis(b->bodies[BIKE_BODY_RIDER], axis) - body_axis(b->bodies[BIKE_BODY_FRAME], axis)),
                  1e-6);
    // Offset 0.5 ft along (0, 1, 1) / sqrt 2 from the rest position.
    Vec3d local = body_vector_local(b->bodies[BIKE_BODY_FRAME], body_position(b->bodies[BIKE_BODY_RIDER]) -
                                                                   body_position(b->bodies[BIKE_BODY_FRAME]));
    EXPECT_NEAR(local.y, 4.5 - 1.98 + 0.5 / std::sqrt(2.0), 1e-3);
    EXPECT_NEAR(local.z, 4.12 - 3.6 + 0.5 / std::sqrt(2.0), 1e-3);
    EXPECT_EQ(b->gear, 2);
    bike_free(a);
    bike_free(b);
}

TEST_F(StateFrames, ExtrapolationKeepsTheRearTyreOutOfTheGround) {
    // Ground rising toward -z.
    shaped_ground(7, 2, [](float, float z) { return (300 - z) * 0.25f; });
    Bike* b = bike_create("crf250(2009)", 0, "", nullptr, nullptr, nullptr, nullptr);
    bike_translate(b, 200, terrain_height_at(g_terrain, 200, 204) + 0.2f, 200);
    Vec3d start = frame_pos(b);
    dBodySetLinearVel(b->bodies[BIKE_BODY_FRAME], 3, 0, -20);
    bike_extrapolate(b, 64);
    Vec3d moved = frame_pos(b) - start;
    EXPECT_NEAR(moved.x, 3 * 0.5, 1e-3);
    EXPECT_NEAR(moved.z, -20 * 0.5, 1e-3);
    Vec3d rear = body_position(b->bodies[BIKE_BODY_REAR_WHEEL]);
    EXPECT_NEAR(rear.y - 0.75, terrain_height_at(g_terrain, float(rear.x), float(rear.z)), 1e-3);
    // Again from the same newest frame: the same place, not twice as far.
    bike_extrapolate(b, 64);
    EXPECT_NEAR(frame_pos(b).z - start.z, -10, 1e-3);
    bike_free(b);
}

TEST(StateFrameMath, AngularVelocityFromTwoOrientations) {
    struct Case {
        double ax, ay, az, angle;
    } cases[] = {{0, 1, 0, 0.05}, {1, 0, 0, -0.2}, {0.3, -0.5, 0.8, 0.11}, {0, 0, 1, 0}};
    for (const Case& c : cases) {
        dQuaternion start, turn, end;
        dQFromAxisAndAngle(start, 0.2, 0.9, -0.4, 1.3);
        dQFromAxisAndAngle(turn, c.ax, c.ay, c.az, c.angle);
        dQMultiply0(end, turn, start);  // turned in world coordinates
        Vec3d w = angular_velocity_from_quats(start, end);
        Vec3d axis = Vec3d(c.ax, c.ay, c.az) * (1 / length(Vec3d(c.ax, c.ay, c.az)));
        Vec3d expected = axis * (c.angle / SIM_DT);
        EXPECT_LT(length(w - expected), 1e-6 + 1e-6 * length(expected)) << c.angle;
    }
}

}  // namespace
