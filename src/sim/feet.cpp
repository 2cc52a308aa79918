/*
 * Works out where the rider's feet are: on the pegs, on the ground beside the bike, or loose after
 * a crash. rider_foot_points blends these by foot_down and crash_timer. Loose feet are given a
 * start once and then stepped each tick, with two tethers holding them to the rider's body.
 */
#include "sim/feet.h"

#include <cmath>

#include "sim/bike.h"
#include "sim/bike_dynamics.h"
#include "sim/ground.h"
#include "sim/physics.h"
#include "sim/terrain.h"

void rider_foot_points(const Bike* bike, float left_out[3], float* left_weight, float right_out[3],
                       float* right_weight) {
    const BikeModelInfo* m = &bike->model;
    dBodyID frame = bike->bodies[BIKE_BODY_FRAME];
    dBodyID rider = bike->bodies[BIKE_BODY_RIDER];
    Vec3d left_peg = Vec3d::from(m->left_peg), right_peg = Vec3d::from(m->right_peg);
    if (bike->crash_timer > 0) {
        double t = clampv(double(bike->crash_timer), 1.0, 128.0) / 128.0;
        double a = 0.5 * clampv(2 * t - 1, 0.0, 1.0), b = clampv(2 * t, 0.0, 1.0), c = clampv(t * 4 / 3, 0.0, 1.0);
        // Forward is -z, so this aims out, up and back. At timer 96, t is 0.75 and the left foot
        // aims 0.25 out, 1.75 up and 1 back from its peg.
        left_peg += Vec3d(-a, 1.75 * b, c);
        right_peg += Vec3d(a, 1.75 * b, c);
    }
    Vec3d left = body_point_world(frame, left_peg), right = body_point_world(frame, right_peg);
    float lw = 0, rw = 0;
    if (bike->foot_down != 0 && bike->crash_timer <= 127) {
        Vec3d lhip = body_point_world(rider, Vec3d::from(m->left_hip));
        Vec3d rhip = body_point_world(rider, Vec3d::from(m->right_hip));
        Vec3d hd = rhip - lhip;
        Vec3d f = -body_axis(frame, 2);
        double k = 1.0 - bike->foot_down;
        double lean = bike_lean_angle(frame);
        double s = clampv(dot(f, body_linear_velocity(frame)) / BIKE_DAB_BASE_SPEED, 0.0, 1.0);
        double g = clampv(std::fabs(lean) * 4 / M_PI, 0.0, 1.0);
        // No shift when upright. At 45 degrees of lean the foot lands 0.625 behind at a
        // standstill, and 2.5 ahead from BIKE_DAB_BASE_SPEED up.
        Vec3d ahead = f * ((1.25 * s - 0.25) * g * 2.5);
        auto ground_under = [](const Vec3d& p) {
            return Vec3d(p.x, double(terrain_height_at(g_terrain, float(p.x), float(p.z))) + 0.125, p.z);
        };
        // Within 0.1 of upright both feet go down, beyond that only one.
        if (lean > -0.1) {
            Vec3d ground = ground_under(lhip + hd * (0.5 * g - 0.5) + ahead);
            double w = clampv((lean + 0.5) * 2.5, 0.0, 1.0);
            double weight = 1 - w * k;
            left = left + (ground - left) * weight;
            lw = float(weight);
        }
        if (lean < 0.1) {
            Vec3d ground = ground_under(rhip + hd * (0.5 - 0.5 * g) + ahead);
            double w = clampv((lean - 0.5) * -2.5, 0.0, 1.0);
            double weight = 1 - w * k;
            right = right + (ground - right) * weight;
            rw = float(weight);
        }
    }
    if (bike->crash_timer > 0) {
        // From 128 up the loose position counts alone; at 96 it is mixed half and half, and at 64
        // or less 1/128 of it remains.
        double u = clampv(2.0 * bike->crash_timer - 128, 1.0, 128.0) / 128.0;
        left = left + (Vec3d::from(bike->left_foot_position) - left) * u;
        right = right + (Vec3d::from(bike->right_foot_position) - right) * u;
        lw = rw = 1;
    }
    left.store(left_out);
    right.store(right_out);
    if (left_weight) *left_weight = lw;
    if (right_weight) *right_weight = rw;
}

void bike_loose_feet_start(Bike* bike) {
    // If crash_timer is already positive, the stored loose positions are blended into this start,
    // and from 128 up they replace it.
    rider_foot_points(bike, bike->left_foot_position, nullptr, bike->right_foot_position, nullptr);
    dBodyID rider = bike->bodies[BIKE_BODY_RIDER];
    body_point_velocity(rider, Vec3d::from(bike->left_foot_position)).store(bike->left_foot_velocity);
    body_point_velocity(rider, Vec3d::from(bike->right_foot_position)).store(bike->right_foot_velocity);
}

// A foot 4 away on a leg of 3 is drawn in to 3. Its speed along the leg becomes the hip's, while
// sideways motion is kept. leg must be above zero, as len is a divisor.
void bike_foot_tether_hip(dBodyID rider, const Vec3d& hip, double leg, float position[3], float velocity[3]) {
    Vec3d r = Vec3d::from(position) - hip;
    double len = length(r);
    if (len < leg) return;
    Vec3d n = r / len;
    (hip + n * leg).store(position);
    Vec3d v = Vec3d::from(velocity);
    Vec3d hip_velocity = body_point_velocity(rider, hip);
    (v - n * dot(n, v) + n * dot(n, hip_velocity)).store(velocity);
}

// Keeps the foot on the side of the plane that n points to. n must have unit length, since s is
// used as the distance to move back.
void bike_foot_tether_body(dBodyID rider, const Vec3d& point, const Vec3d& n, float position[3],
                           float velocity[3]) {
    double s = dot(n, Vec3d::from(position) - point);
    if (s >= 0) return;
    Vec3d p = Vec3d::from(position) - n * s;
    p.store(position);
    Vec3d v = Vec3d::from(velocity);
    (v - n * dot(n, v) + n * dot(n, body_point_velocity(rider, p))).store(velocity);
}

static void loose_foot_step(Bike* bike, float position[3], float velocity[3], const float hip_local[3]) {
    const BikeModelInfo* m = &bike->model;
    dBodyID rider = bike->bodies[BIKE_BODY_RIDER];
    for (int k = 0; k < 3; k++) position[k] += velocity[k] * SIM_DT;
    velocity[1] -= 32 * SIM_DT;
    float ground = terrain_height_at(g_terrain, position[0], position[2]) + 0.25f;
    if (position[1] < ground) {
        position[1] = ground;
        velocity[0] = velocity[1] = velocity[2] = 0;
    }
    for (int k = 0; k < 3; k++) velocity[k] *= 0.9375f;
    Vec3d hip = body_point_world(rider, Vec3d::from(hip_local));
    bike_foot_tether_hip(rider, hip, double(m->thigh_length) + double(m->shin_length), position, velocity);
    Vec3d down = -body_axis(rider, 1);
    Vec3d left_hip = body_point_world(rider, Vec3d::from(m->left_hip));
    // Runs last, so it overrides the leg length: either foot ends at least 1 below the left hip,
    // measured along the rider's own down axis.
    bike_foot_tether_body(rider, left_hip + down, down, position, velocity);
}

void bike_loose_feet_step(Bike* bike) {
    // Runs with or without a crash: a fully lowered foot is released within a quarter second
    // unless foot_down is set again.
    bike->foot_down = std::fmax(bike->foot_down - 4 * SIM_DT, 0.0f);
    if (bike->crash_timer <= 0) return;
    loose_foot_step(bike, bike->left_foot_position, bike->left_foot_velocity, bike->model.left_hip);
    loose_foot_step(bike, bike->right_foot_position, bike->right_foot_velocity, bike->model.right_hip);
}
