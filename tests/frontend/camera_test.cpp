/*
 * Checks which view is used and how the chase, orbit and free cameras point and move. For the
 * mode, camera_mode_next steps through the views and camera_mode_settle corrects the choice for
 * the state of track and bike. The tick functions advance a camera by DT from an array of control
 * values, so the tests loop until a limit or steady state is reached and compare with that.
 */
#include "frontend/camera.h"

#include <gtest/gtest.h>

#include <cmath>

#include "frontend/controls.h"

namespace {

constexpr float PI = 3.14159265358979f;
// Floats hold 1/128 exactly, and 128 ticks make one second, so a loop of 128 * 10 runs for ten.
constexpr float DT = 1.0f / 128.0f;

TEST(CameraMode, FrameRules) {
    struct Case {
        int mode, track, bike, local, expected;
    };
    const Case cases[] = {
        {CAMERA_TITLE, 1, 1, 0, CAMERA_RIDER},   // a loaded track leaves the title screen
        {CAMERA_TITLE, 1, 0, 0, CAMERA_FREE},    // ... to free-fly without a bike
        {CAMERA_FREE, 1, 1, 1, CAMERA_RIDER},    // the player's own bike is not free-flown
        {CAMERA_CHASE, 1, 1, 1, CAMERA_CHASE},
        {CAMERA_EDITOR, 1, 1, 1, CAMERA_EDITOR},
        {CAMERA_FREE, 1, 1, 0, CAMERA_FREE},     // a robot or a demo may be watched from anywhere
        {CAMERA_CHASE, 1, 1, 0, CAMERA_CHASE},
        {CAMERA_RIDER, 1, 0, 0, CAMERA_FREE},
        {CAMERA_CHASE, 0, 0, 0, CAMERA_TITLE},   // no track: the title screen
        {CAMERA_EDITOR, 0, 1, 1, CAMERA_TITLE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mode << " " << c.track << c.bike << c.local);
        EXPECT_EQ(camera_mode_settle(c.mode, c.track, c.bike, c.local), c.expected);
    }
}

// The second argument puts the editor view between rider and chase; without it the cycle skips
// that step. The title view is left unchanged.
TEST(CameraMode, TabCycle) {
    EXPECT_EQ(camera_mode_next(CAMERA_RIDER, 0), CAMERA_CHASE);
    EXPECT_EQ(camera_mode_next(CAMERA_RIDER, 1), CAMERA_EDITOR);
    EXPECT_EQ(camera_mode_next(CAMERA_EDITOR, 1), CAMERA_CHASE);
    EXPECT_EQ(camera_mode_next(CAMERA_CHASE, 0), CAMERA_FREE);
    EXPECT_EQ(camera_mode_next(CAMERA_FREE, 0), CAMERA_RIDER);
    EXPECT_EQ(camera_mode_next(CAMERA_TITLE, 1), CAMERA_TITLE);
    // For the player's own bike the frame rules turn free-fly back into the
    // rider view, so the cycle is 0, 3, 0.
    int mode = camera_mode_next(CAMERA_RIDER, 0);
    mode = camera_mode_settle(camera_mode_next(mode, 0), 1, 1, 1);
    EXPECT_EQ(mode, CAMERA_RIDER);
}

TEST(ChaseCamera, DirectionFollowsSpeed) {
    const float forward[2] = {0.0f, -1.0f};
    float d[2];
    const float still[2] = {0.0f, 0.0f};
    chase_camera_direction(forward, still, 0, d);  // at rest: forward, and no 0/0
    EXPECT_FLOAT_EQ(d[0], 0.0f);
    EXPECT_FLOAT_EQ(d[1], -1.0f);

    const float fast[2] = {40.0f, 0.0f};
    chase_camera_direction(forward, fast, 0, d);
    EXPECT_FLOAT_EQ(d[0], 40.0f);
    EXPECT_FLOAT_EQ(d[1], 0.0f);
    chase_camera_direction(forward, fast, 1, d);  // rigid: always forward
    EXPECT_FLOAT_EQ(d[0], 0.0f);

    const float medium[2] = {20.0f, 0.0f};  // w = 0.5
    // The unit velocity (1, 0) and forward (0, -1) count half each, giving (0.5, -0.5). The result
    // need not have unit length: at speed 40 it is the velocity itself.
    chase_camera_direction(forward, medium, 0, d);
    EXPECT_FLOAT_EQ(d[0], 0.5f);
    EXPECT_FLOAT_EQ(d[1], -0.5f);
}

TEST(ChaseCamera, EyeBehindAndAboveGround) {
    const float centre[3] = {10.0f, 3.0f, 20.0f};
    float eye[3];
    // The length of the direction (0, -2) does not matter: the eye goes back by 10, from z 20 to
    // 30, and up by 5 from the centre's 3. In the second call the ground at 20 is higher, so the
    // eye is placed at 20 + 5 = 25.
    camera_eye_behind(centre, 0.0f, -2.0f, 10.0f, 5.0f, nullptr, eye);
    EXPECT_FLOAT_EQ(eye[0], 10.0f);
    EXPECT_FLOAT_EQ(eye[1], 8.0f);
    EXPECT_FLOAT_EQ(eye[2], 30.0f);
    camera_eye_behind(centre, 0.0f, -2.0f, 10.0f, 5.0f, [](float, float, float) { return 20.0f; }, eye);
    EXPECT_FLOAT_EQ(eye[1], 25.0f);
}

TEST(OrbitCamera, AngleWrapsAndDistanceHasAFloor) {
    OrbitCamera o;
    float c[RIDING_CONTROLS] = {};
    c[CONTROL_STEER] = 1.0f;
    o.angle = PI - PI / 1024;
    // Steering past one end puts the angle on the opposite end itself, so a step beyond -PI gives
    // PI with nothing carried over.
    orbit_camera_tick(&o, c, DT);
    EXPECT_FLOAT_EQ(o.angle, -PI);
    c[CONTROL_STEER] = -1.0f;
    orbit_camera_tick(&o, c, DT);
    EXPECT_FLOAT_EQ(o.angle, PI);

    float close[RIDING_CONTROLS] = {};
    close[CONTROL_THROTTLE] = 1.0f;
    for (int i = 0; i < 2000; i++) orbit_camera_tick(&o, close, DT);
    EXPECT_FLOAT_EQ(o.distance, 0.25f);
    // Throttle is released first so that the brake alone moves the distance, by 1/64 in one tick.
    close[CONTROL_THROTTLE] = 0.0f;
    close[CONTROL_FRONT_BRAKE] = 1.0f;
    close[CONTROL_SHIFT] = 1.0f;
    orbit_camera_tick(&o, close, DT);
    EXPECT_FLOAT_EQ(o.distance, 0.25f + 1.0f / 64);
    EXPECT_FLOAT_EQ(o.height, 5.0f + DT);
}

TEST(FreeCamera, TurnsWithLimitedAccelerationAndFlies) {
    FreeCamera cam;
    float c[RIDING_CONTROLS] = {};
    c[CONTROL_STEER] = 1.0f;
    free_camera_tick(&cam, c, nullptr, 0, DT, nullptr);
    EXPECT_NEAR(cam.yaw_velocity, DT * PI, 1e-6);  // accelerates at pi rad/s^2
    // At DT * PI per tick the limit of 3 PI / 8 is reached after 48 ticks, so 256 are plenty.
    for (int i = 0; i < 256; i++) free_camera_tick(&cam, c, nullptr, 0, DT, nullptr);
    EXPECT_NEAR(cam.yaw_velocity, 3 * PI / 8, 1e-5);  // and settles at the commanded rate

    FreeCamera up;
    float climb[RIDING_CONTROLS] = {};
    climb[CONTROL_SHIFT] = 1.0f;
    // The pitch stops at 0.45 PI, short of straight up at PI / 2.
    for (int i = 0; i < 128 * 20; i++) free_camera_tick(&up, climb, nullptr, 0, DT, nullptr);
    EXPECT_FLOAT_EQ(up.pitch, 1.4137167f);

    FreeCamera fly;
    float go[RIDING_CONTROLS] = {};
    go[CONTROL_THROTTLE] = 1.0f;
    for (int i = 0; i < 128 * 10; i++) free_camera_tick(&fly, go, nullptr, 0, DT, [](float, float, float) { return 0.0f; });
    EXPECT_FLOAT_EQ(fly.speed, 100.0f - 60 * DT);  // top speed, less one tick of drag
    EXPECT_GT(fly.position[2], 500.0f);  // heading 0 flies along +z
    EXPECT_GE(fly.position[1], 2.0f);    // kept 2 ft above the ground
    go[CONTROL_THROTTLE] = 0.0f;
    // Drag takes 60 per second, so a speed of about 99.5 is gone in 1.7 seconds, within the two
    // run here. The speed then stays at 0 instead of turning negative.
    for (int i = 0; i < 128 * 2; i++) free_camera_tick(&fly, go, nullptr, 0, DT, nullptr);
    EXPECT_FLOAT_EQ(fly.speed, 0.0f);
}

TEST(FreeCamera, FollowTurnsTowardTheBike) {
    FreeCamera cam;
    float c[RIDING_CONTROLS] = {};
    c[CONTROL_SIT] = 1.0f;
    FollowTarget bike{{100.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}};  // due +x: yaw pi/2
    // With sit held and a target given, the camera turns by itself; ten seconds let the limited
    // turn settle.
    for (int i = 0; i < 128 * 10; i++) free_camera_tick(&cam, c, &bike, 0, DT, nullptr);
    EXPECT_NEAR(cam.yaw, PI / 2, 0.01);
    EXPECT_NEAR(cam.pitch, 0.0f, 1e-4);
}

}  // namespace
