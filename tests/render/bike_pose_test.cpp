// The rider's pose for drawing: the two-bone limbs at and beyond their
// reach and in degenerate places, the lean back from close bars, and the
// head turned toward where the rider goes.
#include <gtest/gtest.h>
#include <ode/ode.h>

#include <cmath>

#include "render/bike_draw.h"
#include "sim/bike.h"
#include "sim/vec.h"

namespace {

Vec3f v(const float p[3]) { return Vec3f(p[0], p[1], p[2]); }
float dist(const float a[3], const float b[3]) { return length(v(a) - v(b)); }

struct IkCase {
    const char* what;
    float root[3], a, target[3], b, pole[3];
};

}  // namespace

TEST(RiderIk, TheJointKeepsBothLengthsWithinReachAndBendsTowardThePole) {
    const IkCase cases[] = {
        {"reachable", {0, 0, 0}, 1.0f, {1.5f, 0, 0}, 1.0f, {0.75f, 0, -3}},
        {"uneven bones", {1, 2, 3}, 0.9f, {1, 2, 4.6f}, 1.15f, {1, 5, 3.8f}},
        {"folded", {0, 0, 0}, 1.3f, {0, -0.5f, 0}, 1.7f, {0, 0, -1}},
    };
    for (const IkCase& c : cases) {
        float j[3];
        rider_ik_two_bone(c.root, c.a, c.target, c.b, c.pole, j);
        EXPECT_NEAR(dist(j, c.root), c.a, 1e-4f) << c.what;
        EXPECT_NEAR(dist(j, c.target), c.b, 1e-4f) << c.what;
        // On the pole's side of the line from root to target.
        const Vec3f n = v(c.target) - v(c.root), q = v(c.pole) - v(c.root), p = v(j) - v(c.root);
        EXPECT_GT(dot(cross(n, p), cross(n, q)), 0.0f) << c.what;
    }
}

TEST(RiderIk, ATargetOutOfReachLeavesTheJointBentAtTheLimit) {
    const float root[3] = {0, 0, 0}, target[3] = {5, 0, 0}, pole[3] = {1, 1, 0};
    float j[3];
    rider_ik_two_bone(root, 1.0f, target, 1.0f, pole, j);
    // As for a target at 0.95 of the full reach along the same line.
    const float limit[3] = {1.9f, 0, 0};
    float k[3];
    rider_ik_two_bone(root, 1.0f, limit, 1.0f, pole, k);
    for (int i = 0; i < 3; i++) EXPECT_NEAR(j[i], k[i], 1e-5f);
    EXPECT_NEAR(dist(j, root), 1.0f, 1e-4f);
    EXPECT_GT(j[1], 0.0f) << "still bent toward the pole";
}

TEST(RiderIk, DegeneratePlacesGiveAJointAtTheFirstLength) {
    const float root[3] = {1, 1, 1};
    const IkCase cases[] = {
        {"target on the root", {1, 1, 1}, 0.9f, {1, 1, 1}, 1.15f, {1, 1, 0}},
        {"pole on the line", {1, 1, 1}, 0.9f, {1, -0.5f, 1}, 1.15f, {1, -3, 1}},
        {"pole on the root", {1, 1, 1}, 0.9f, {1, -0.5f, 1}, 1.15f, {1, 1, 1}},
        {"everything on one point", {1, 1, 1}, 0.9f, {1, 1, 1}, 1.15f, {1, 1, 1}},
    };
    for (const IkCase& c : cases) {
        float j[3];
        rider_ik_two_bone(c.root, c.a, c.target, c.b, c.pole, j);
        for (float x : j) ASSERT_TRUE(std::isfinite(x)) << c.what;
        EXPECT_NEAR(dist(j, root), c.a, 1e-4f) << c.what;
    }
}

// A bike record with bodies of its own: the rider torso and the upper fork
// where a fresh bike has them.
class RiderPoseTest : public ::testing::Test {
protected:
    void SetUp() override {
        static bool ready = dInitODE2(0) != 0;
        ASSERT_TRUE(ready);
        world = dWorldCreate();
        bike = new Bike{};
        bike->model = *bikemodel_table()[0];
        for (int i = 0; i < BIKE_BODY_COUNT; i++) bike->bodies[i] = dBodyCreate(world);
        const float* r = bike->model.rider_rest_position;
        const float* f = bike->model.fork_upper_position;
        const float* b = bike->model.frame_position;
        dBodySetPosition(bike->bodies[BIKE_BODY_FRAME], b[0], b[1], b[2]);
        dBodySetPosition(bike->bodies[BIKE_BODY_RIDER], r[0], r[1], r[2]);
        dBodySetPosition(bike->bodies[BIKE_BODY_FORK_UPPER], f[0], f[1], f[2]);
    }
    void TearDown() override {
        delete bike;
        dWorldDestroy(world);
    }
    void rotate_torso(float angle_x) {
        dMatrix3 R;
        dRFromAxisAndAngle(R, 1, 0, 0, angle_x);
        dBodySetRotation(bike->bodies[BIKE_BODY_RIDER], R);
    }
    static void expect_orthonormal(const float R[9]) {
        for (int a = 0; a < 3; a++)
            for (int b = 0; b < 3; b++) {
                float d = 0;
                for (int k = 0; k < 3; k++) d += R[3 * k + a] * R[3 * k + b];
                EXPECT_NEAR(d, a == b ? 1.0f : 0.0f, 1e-4f) << a << " " << b;
            }
    }
    dWorldID world;
    Bike* bike;
};

TEST_F(RiderPoseTest, FarBarsLeaveTheTorsoAsSimulatedAndCloseOnesLeanItBackAboutTheHip) {
    const float* r = bike->model.rider_rest_position;
    dBodySetPosition(bike->bodies[BIKE_BODY_RIDER], r[0], r[1], r[2] + 0.5f);
    const BodyFrame body = body_frame(bike->bodies[BIKE_BODY_RIDER]);
    BodyFrame drawn = rider_torso_frame(bike);
    for (int k = 0; k < 9; k++) EXPECT_EQ(drawn.rotation[k], body.rotation[k]);
    for (int k = 0; k < 3; k++) EXPECT_EQ(drawn.position[k], body.position[k]);
    // The torso nearer the bars: the chest comes well within 1.25 ft.
    dBodySetPosition(bike->bodies[BIKE_BODY_RIDER], r[0], r[1] - 0.5f, r[2] - 1.2f);
    const BodyFrame near = body_frame(bike->bodies[BIKE_BODY_RIDER]);
    drawn = rider_torso_frame(bike);
    expect_orthonormal(drawn.rotation);
    EXPECT_LT(drawn.rotation[5], -0.05f) << "the torso's up axis leans back (+z)";
    const float* h = bike->model.left_hip;
    for (int i = 0; i < 3; i++) {
        const float was = near.position[i] + near.rotation[3 * i] * h[0] + near.rotation[3 * i + 1] * h[1] +
                          near.rotation[3 * i + 2] * h[2];
        const float is = drawn.position[i] + drawn.rotation[3 * i] * h[0] + drawn.rotation[3 * i + 1] * h[1] +
                         drawn.rotation[3 * i + 2] * h[2];
        EXPECT_NEAR(is, was, 1e-5f) << "the left hip stays";
    }
    // The body itself is not touched.
    const BodyFrame after = body_frame(bike->bodies[BIKE_BODY_RIDER]);
    for (int k = 0; k < 9; k++) EXPECT_EQ(after.rotation[k], near.rotation[k]);
}

TEST_F(RiderPoseTest, TheHeadLooksWhereTheRiderGoes) {
    float neck[3], R[9];
    rider_head_pose(bike, neck, R);
    expect_orthonormal(R);
    // The neck on the torso as drawn (leaning a little back from the bars).
    const BodyFrame t = rider_torso_frame(bike);
    const float* h = bike->model.head_point;
    for (int i = 0; i < 3; i++)
        EXPECT_NEAR(neck[i], t.position[i] + t.rotation[3 * i] * h[0] + t.rotation[3 * i + 1] * h[1] +
                                 t.rotation[3 * i + 2] * h[2], 1e-5f);
    // At rest the head faces forward (its back axis has a +z part) and is upright.
    EXPECT_GT(R[8], 0.5f);
    EXPECT_GT(R[4], 0.5f);
    // Riding to the right and forward: the face turns right (-G toward +x).
    dBodySetLinearVel(bike->bodies[BIKE_BODY_RIDER], 15, 0, -15);
    rider_head_pose(bike, neck, R);
    expect_orthonormal(R);
    EXPECT_LT(R[2], -0.1f);
    dBodySetLinearVel(bike->bodies[BIKE_BODY_RIDER], -15, 0, -15);
    rider_head_pose(bike, neck, R);
    EXPECT_GT(R[2], 0.1f);
}

TEST_F(RiderPoseTest, ARiderOnHisBackStandingStillGetsAFiniteHead) {
    // The torso's back axis straight up and no speed: no horizontal look.
    rotate_torso(-1.5707963f);
    float neck[3], R[9];
    rider_head_pose(bike, neck, R);
    for (float x : R) ASSERT_TRUE(std::isfinite(x));
    expect_orthonormal(R);
}

TEST_F(RiderPoseTest, TheLimbBonesKeepTheirLengthsAndReachTheGrips) {
    RiderPose pose{};
    rider_arm_pose(bike, &pose);
    const BikeModelInfo& m = bike->model;
    // The elbows at the upper-arm length from the shoulders.
    EXPECT_NEAR(dist(pose.positions[0], pose.positions[2]), m.upper_arm_length, 1e-3f);
    EXPECT_NEAR(dist(pose.positions[1], pose.positions[3]), m.upper_arm_length, 1e-3f);
    for (int b = 0; b < 4; b++) expect_orthonormal(pose.matrices[b]);
    // The left upper arm's rest -x (toward the elbow) lands on the elbow.
    const float* M = pose.matrices[2];
    const Vec3f x(M[0], M[1], M[2]);
    const Vec3f to_elbow = v(pose.positions[0]) - v(pose.positions[2]);
    EXPECT_NEAR(dot(x, to_elbow), -m.upper_arm_length, 1e-3f);
}

// The skinned body holds the handlebar: the rest point one forearm length
// out along the arm from each elbow's skin point (the rest arms run along
// -x on the left, +x on the right) lands on its grip, with the torso as
// simulated, leaned back and forward, and with the throttle open.
TEST_F(RiderPoseTest, EachHandIsOnItsGrip) {
    struct Case {
        const char* what;
        float torso_turn;  // about x, radians
        float throttle;
    } cases[] = {{"as built", 0, 0}, {"leaned back", 0.25f, 0}, {"leaned forward", -0.2f, 0}, {"throttle open", 0, 1}};
    const BikeModelInfo& m = bike->model;
    ASSERT_NE(m.skin_points, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rotate_torso(c.torso_turn);
        bike->throttle = c.throttle;
        RiderPose pose{};
        rider_arm_pose(bike, &pose);
        const BodyFrame fork = body_frame(bike->bodies[BIKE_BODY_FORK_UPPER]);
        for (int side = 0; side < 2; side++) {
            const float* pivot = m.skin_points[side];  // the forearm bones 0 (left) and 1 (right)
            const float rest[3] = {pivot[0] + (side ? 1 : -1) * m.forearm_length, pivot[1], pivot[2]};
            const float* M = pose.matrices[side];
            const float* P = pose.positions[side];
            const float q[3] = {rest[0] - pivot[0], rest[1] - pivot[1], rest[2] - pivot[2]};
            float hand[3];
            for (int k = 0; k < 3; k++) hand[k] = P[k] + M[k] * q[0] + M[3 + k] * q[1] + M[6 + k] * q[2];
            const float* g = side ? m.right_grip : m.left_grip;
            float grip[3];
            for (int k = 0; k < 3; k++)
                grip[k] = fork.position[k] + fork.rotation[3 * k] * g[0] + fork.rotation[3 * k + 1] * g[1] +
                          fork.rotation[3 * k + 2] * g[2];
            EXPECT_LT(dist(hand, grip), 0.02f) << (side ? "right" : "left");
        }
    }
}

TEST_F(RiderPoseTest, TheKneesBendForwardWithTheLegsOnThePegs) {
    RiderPose pose{};
    rider_leg_pose(bike, &pose);
    const BikeModelInfo& m = bike->model;
    for (int side = 0; side < 2; side++) {
        const float* knee = pose.positions[4 + side];
        const float* hip = pose.positions[6 + side];
        EXPECT_NEAR(dist(knee, hip), m.thigh_length, 1e-3f) << side;
        // The peg where the foot stands, in the world (the frame unturned).
        const float* peg = side ? m.right_peg : m.left_peg;
        float foot[3];
        for (int k = 0; k < 3; k++) foot[k] = m.frame_position[k] + peg[k];
        EXPECT_NEAR(dist(knee, foot), m.shin_length, 1e-3f) << side;
        EXPECT_LT(knee[2], std::fmin(hip[2], foot[2])) << "the knee ahead (-z) of hip and foot";
        expect_orthonormal(pose.matrices[4 + side]);
        expect_orthonormal(pose.matrices[6 + side]);
        // The shin's rest -y (toward the foot) lands on the foot.
        const float* M = pose.matrices[4 + side];
        EXPECT_NEAR(dot(Vec3f(M[3], M[4], M[5]), v(foot) - v(knee)), -m.shin_length, 1e-3f) << side;
    }
}
