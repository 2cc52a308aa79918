/*
 * Picks the camera mode a frame may use and works out eye positions, view directions and free-fly
 * motion. No state is kept here: the orbit and free cameras live in structs that the caller passes
 * in and ticks. chase_camera_direction may give a direction of any length, which camera_eye_behind
 * accepts because it normalises. Yaw is in radians from +z toward +x.
 */
#include "frontend/camera.h"

#include <cmath>

#include "frontend/controls.h"
#include "sim/vec.h"

namespace {
constexpr float PI = 3.14159265358979f;
// About 81 degrees, so cos(pitch) stays above 0 and the view keeps a heading.
constexpr float PITCH_LIMIT = 1.4137167f;

// Adds or takes off one turn at most, enough for the difference of two angles that each lie in
// -PI..PI.
float wrap_angle(float a) {
    if (a >= PI) return a - 2 * PI;
    if (a <= -PI) return a + 2 * PI;
    return a;
}

float yaw_of(const float v[3]) { return std::atan2(v[0], v[2]); }
float pitch_of(const float v[3]) { return std::atan2(v[1], std::sqrt(v[0] * v[0] + v[2] * v[2])); }

// Moves v toward 0 by step without crossing it.
float toward_zero(float v, float step) {
    if (v > 0) return v > step ? v - step : 0.0f;
    return -v > step ? v + step : 0.0f;
}
}  // namespace

// Later rules win, so their order matters: with a track but no bike, CAMERA_TITLE first becomes
// CAMERA_RIDER and then CAMERA_FREE.
int camera_mode_settle(int mode, int track_loaded, int has_bike, int local) {
    if (track_loaded && mode == CAMERA_TITLE) mode = CAMERA_RIDER;
    if (local && mode != CAMERA_EDITOR && mode != CAMERA_RIDER && mode != CAMERA_CHASE) mode = CAMERA_RIDER;
    if (!has_bike) mode = CAMERA_FREE;
    if (!track_loaded) mode = CAMERA_TITLE;
    return mode;
}

int camera_mode_next(int mode, int editor_enabled) {
    switch (mode) {
    case CAMERA_RIDER: return editor_enabled ? CAMERA_EDITOR : CAMERA_CHASE;
    case CAMERA_EDITOR: return CAMERA_CHASE;
    case CAMERA_CHASE: return CAMERA_FREE;
    case CAMERA_FREE: return CAMERA_RIDER;
    default: return mode;
    }
}

void camera_eye_behind(const float centre[3], float dx, float dz, float distance, float height,
                       GroundHeight ground, float eye[3]) {
    float len = std::sqrt(dx * dx + dz * dz);
    eye[0] = centre[0];
    eye[2] = centre[2];
    // A zero direction leaves the eye straight above the centre instead of dividing by zero.
    if (len > 0.0f) {
        eye[0] -= distance * dx / len;
        eye[2] -= distance * dz / len;
    }
    eye[1] = centre[1] + height;
    if (ground) {
        float floor = ground(eye[0], eye[2], 10.0f) + 5.0f;
        if (floor > eye[1]) eye[1] = floor;
    }
}

void chase_camera_direction(const float forward[2], const float velocity[2], int rigid, float direction[2]) {
    float s2 = velocity[0] * velocity[0] + velocity[1] * velocity[1];
    if (rigid) {
        direction[0] = forward[0];
        direction[1] = forward[1];
    } else if (s2 >= 900.0f) {
        direction[0] = velocity[0];
        direction[1] = velocity[1];
    } else {
        float s = std::sqrt(s2);
        // The velocity's weight is 0 at 10 ft/s, 0.5 at 20 and 1 at 30, where the branch above
        // takes over.
        float w = clampv((s - 10.0f) * 0.05f, 0.0f, 1.0f);
        direction[0] = (1 - w) * forward[0];
        direction[1] = (1 - w) * forward[1];
        // Below 10 ft/s the velocity has no weight; leaving it out also keeps
        // a bike at rest (s = 0) from turning the eye into 0/0.
        if (w > 0.0f) {
            direction[0] += w * velocity[0] / s;
            direction[1] += w * velocity[1] / s;
        }
    }
}

void orbit_camera_tick(OrbitCamera* o, const float controls[], float dt) {
    // Angle and distance move by a fixed step per call, height by dt: a steer of 1 needs 1024
    // calls for a full turn.
    o->angle += controls[CONTROL_STEER] * PI / 512.0f;
    if (o->angle > PI) o->angle = -PI;
    if (o->angle < -PI) o->angle = PI;
    if (controls[CONTROL_THROTTLE] > 0.5f) {
        o->distance -= 1.0f / 64.0f;
        if (o->distance < 0.25f) o->distance = 0.25f;
    }
    if (controls[CONTROL_FRONT_BRAKE] > 0.5f) o->distance += 1.0f / 64.0f;
    o->height += dt * controls[CONTROL_SHIFT];
}

void free_camera_direction(const FreeCamera& cam, float d[3]) {
    d[0] = std::sin(cam.yaw) * std::cos(cam.pitch);
    d[1] = std::sin(cam.pitch);
    d[2] = std::cos(cam.yaw) * std::cos(cam.pitch);
}

void free_camera_tick(FreeCamera* cam, const float controls[], const FollowTarget* follow, int paused, float dt,
                      GroundHeight ground) {
    float yaw_rate, pitch_rate;
    if (controls[CONTROL_SIT] > 0.125f && follow) {
        float a[3], b[3];
        for (int i = 0; i < 3; i++) {
            a[i] = follow->position[i] - cam->position[i];
            b[i] = follow->position[i] + follow->velocity[i] * dt - cam->position[i];
        }
        // The target's own angular speed as seen from the camera; dt must not be 0 here unless
        // paused.
        yaw_rate = paused ? 0.0f : clampv(wrap_angle(yaw_of(b) - yaw_of(a)) / dt, -2 * PI, 2 * PI);
        float e = wrap_angle(yaw_of(a) - cam->yaw);
        // A lead that runs against the remaining error is dropped, so the camera waits for the
        // target instead of turning away from it.
        if (yaw_rate * e < 0) yaw_rate = 0.0f;
        yaw_rate += clampv(e, -PI / 2, PI / 2);
        pitch_rate = paused ? 0.0f : clampv((pitch_of(b) - pitch_of(a)) / dt, -2 * PI, 2 * PI);
        float g = pitch_of(a) - cam->pitch;
        if (pitch_rate * g < 0) pitch_rate = 0.0f;
        pitch_rate += g * PI / 4;
    } else {
        yaw_rate = controls[CONTROL_STEER] * 3 * PI / 8;
        pitch_rate = controls[CONTROL_SHIFT] * PI / 4;
    }
    // The velocity closes on the wanted rate by at most PI per second: from 0 toward 1 with dt
    // 0.01 it becomes about 0.031.
    cam->yaw_velocity = toward_zero(cam->yaw_velocity - yaw_rate, dt * PI) + yaw_rate;
    cam->pitch_velocity = toward_zero(cam->pitch_velocity - pitch_rate, dt * PI) + pitch_rate;

    cam->yaw += dt * cam->yaw_velocity;
    if (cam->yaw > PI) cam->yaw = -PI;
    if (cam->yaw < -PI) cam->yaw = PI;
    cam->pitch = clampv(cam->pitch + dt * cam->pitch_velocity, -PITCH_LIMIT, PITCH_LIMIT);

    if (controls[CONTROL_THROTTLE] > 0.5f) cam->speed = std::fmin(cam->speed + 80 * dt, 100.0f);
    if (controls[CONTROL_FRONT_BRAKE] > 0.5f) cam->speed = std::fmax(cam->speed - 80 * dt, -100.0f);
    // This drag also works against a held throttle: 80 - 60 leaves a net gain of 20 per second, so
    // reaching 100 takes about five seconds.
    cam->speed = toward_zero(cam->speed, 60 * dt);

    // The ground check sits inside, so a camera at rest is not lifted.
    if (std::fabs(cam->speed) > 0.0001f) {
        float d[3];
        free_camera_direction(*cam, d);
        for (int i = 0; i < 3; i++) cam->position[i] += cam->speed * dt * d[i];
        if (ground) {
            float floor = ground(cam->position[0], cam->position[2], 10.0f) + 2.0f;
            if (cam->position[1] < floor) cam->position[1] = floor;
        }
    }
}
