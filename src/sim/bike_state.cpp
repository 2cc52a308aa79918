/*
 * Packs a bike's pose and status into a compact byte frame and rebuilds the bike from one. Only
 * the frame and rider are stored as positions and orientations; the fork, swingarm and wheels are
 * stored as joint values and placed again from the model's geometry, parent before child.
 * Unpacking derives velocities from the change since the previous frame, kept in
 * last_known_positions, and extrapolation moves the bike on from those same positions. Both ends
 * need the same terrain extent and minimum height and the same bike model, since these set the
 * ranges for decoding.
 */
#include "sim/bike_state.h"

#include <cmath>
#include <cstring>

#include "sim/bike.h"
#include "sim/bike_build.h"
#include "sim/bike_dynamics.h"
#include "sim/bike_settings.h"
#include "sim/feet.h"
#include "sim/ground.h"
#include "sim/physics.h"
#include "sim/sim_hooks.h"
#include "sim/terrain.h"

namespace {

// Q_N(v, lo, hi); the clamp also turns a NaN into lo, so nothing undefined
// reaches the integer conversion. An empty range (no terrain loaded: the
// extent is 0) packs 0 instead of dividing 0 by 0.
uint32_t quantise(double v, double lo, double hi, int bits) {
    if (!(hi > lo)) return 0;
    double c = clampv(v, lo, hi);
    // Rounds down, so only hi itself reaches the top code. A 0 in -1..1 at 16 bits becomes 32767
    // and decodes to about -0.000015.
    return uint32_t(std::floor((c - lo) / (hi - lo) * double((1u << bits) - 1)));
}

// Must be given the same range and bit count as quantise. An empty range decodes to lo.
double dequantise(uint32_t q, double lo, double hi, int bits) {
    return lo + (hi - lo) * double(q) / double((1u << bits) - 1);
}

// Writes the low byte first whatever the machine's byte order: 0x012345 in three bytes becomes 45
// 23 01.
void put(uint8_t* out, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; i++) out[i] = uint8_t(v >> (8 * i));
}

uint32_t get(const uint8_t* in, int bytes) {
    uint32_t v = 0;
    for (int i = 0; i < bytes; i++) v |= uint32_t(in[i]) << (8 * i);
    return v;
}

void put_quat(uint8_t* out, const dReal* q) {
    for (int i = 0; i < 4; i++) put(out + 2 * i, quantise(q[i], -1, 1, 16), 2);
}

// Rounding leaves the length slightly off 1; ODE normalises the quaternion when it is set on a
// body.
void get_quat(const uint8_t* in, dQuaternion q) {
    for (int i = 0; i < 4; i++) q[i] = dequantise(get(in + 2 * i, 2), -1, 1, 16);
}

uint8_t status_byte(const Bike* bike) {
    if (bike->crash_timer > 0) {
        // Scales timers 1..128 to levels 0..15, and longer ones stay at 15. A timer of 64 packs as
        // 7 and unpacks as 60.
        int level = (bike->crash_timer * 15 - 15) / 127;
        return uint8_t(7 | (level < 15 ? level : 15) << 4);
    }
    // Gear stops at 6 because 7 in the low three bits means crashed. Bit 3 is the foot and the
    // high four bits are the throttle.
    int gear = bike->gear < 0 ? 0 : bike->gear > 6 ? 6 : bike->gear;
    int throttle = int(clampv(bike->throttle * 15.0f, 0.0f, 15.0f));
    return uint8_t(gear | (bike->foot_down > 0 ? 8 : 0) | throttle << 4);
}

// body := position, orientation parent x (rotation about axis by angle).
void pose_child(dBodyID body, const Vec3d& position, const dReal* parent_q, const Vec3d& axis, double angle) {
    dQuaternion turn, q;
    // The turn is the right-hand factor of the product, so axis is given in the parent's own
    // coordinates. ODE scales the axis, so it need not have unit length.
    dQFromAxisAndAngle(turn, axis.x, axis.y, axis.z, angle);
    dQMultiply0(q, parent_q, turn);
    dBodySetPosition(body, position.x, position.y, position.z);
    dBodySetQuaternion(body, q);
}

}  // namespace

int bike_state_frame_size(int version) {
    return version == 4 ? BIKE_STATE_FRAME_V4_SIZE : version == 5 ? BIKE_STATE_FRAME_SIZE : 0;
}

// Writes the version 5 layout, so out needs room for 39 bytes. Terrain must be loaded, as its
// extent and lowest height set the position ranges.
void bike_pack_state(const Bike* bike, uint8_t* out) {
    const BikeModelInfo* m = &bike->model;
    double e = g_terrain->extent, ymin = g_terrain->min_height;
    dBodyID frame = bike->bodies[BIKE_BODY_FRAME];
    dBodyID rider = bike->bodies[BIKE_BODY_RIDER];
    Vec3d p = body_position(frame);
    put(out + 0, quantise(p.x, 0, e, 24), 3);
    put(out + 3, quantise(p.y, ymin, ymin + e, 24), 3);
    put(out + 6, quantise(p.z, 0, e, 24), 3);
    put_quat(out + 9, dBodyGetQuaternion(frame));
    out[17] = uint8_t(quantise(bike_hinge_angle(bike, BIKE_JOINT_STEERING), -M_PI / 4, M_PI / 4, 8));
    out[18] = uint8_t(quantise(bike_hinge_angle(bike, BIKE_JOINT_SWINGARM), -m->swingarm_travel, 0, 8));
    out[19] = uint8_t(quantise(dJointGetSliderPosition(bike->joints[BIKE_JOINT_FORK]), -m->fork_travel, 0, 8));
    // The rider is stored as an offset along the world axes, not the frame's, in steps of about
    // 0.0005. Offsets beyond 16 on an axis are clamped.
    Vec3d d = body_position(rider) - p;
    put(out + 20, quantise(d.x, -16, 16, 16), 2);
    put(out + 22, quantise(d.y, -16, 16, 16), 2);
    put(out + 24, quantise(d.z, -16, 16, 16), 2);
    put_quat(out + 26, dBodyGetQuaternion(rider));
    out[34] = uint8_t(quantise(bike_hinge_angle(bike, BIKE_JOINT_FRONT_AXLE), -M_PI, M_PI, 8));
    out[35] = uint8_t(quantise(bike_hinge_angle(bike, BIKE_JOINT_REAR_AXLE), -M_PI, M_PI, 8));
    out[36] = status_byte(bike);
    // Stored in rpm, in steps of about half a revolution; a negative speed becomes 0.
    put(out + 37, quantise(bike->engine_speed * BIKE_RPM_PER_RAD_S, 0, 32768, 16), 2);
}

static void apply_status(Bike* bike, uint8_t s) {
    int foot_flag;
    if ((s & 7) == 7) {
        // Has to run before crash_timer is written below, so that the loose feet start once per
        // crash and not on every crashed frame.
        if (bike->crash_timer == 0) bike_loose_feet_start(bike);
        bike->throttle = 0;
        // The added 1 keeps level 0 above zero, so the bike still counts as crashed.
        bike->crash_timer = (s >> 4) * 127 / 15 + 1;
        foot_flag = 1;
    } else {
        bike->crash_timer = 0;
        bike->gear = bike_step_down_missing_gears(bike, (s & 7) < 5 ? (s & 7) : 5);
        bike->throttle = clampv(float(s >> 4) / 15.0f, 0.0f, 1.0f);
        foot_flag = (s & 8) != 0;
    }
    bike_loose_feet_step(bike);
    // The foot goes down gradually, by 8 * SIM_DT per unpacked frame, up to 1.
    if (foot_flag) bike->foot_down = std::fmin(bike->foot_down + 8 * SIM_DT, 1.0f);
}

int bike_unpack_state(Bike* bike, const uint8_t* f, int version, int ticks) {
    // Only the two known layouts are read: any other version would be taken
    // for the 39-byte one and read past a shorter frame.
    if (bike_state_frame_size(version) == 0) return 0;
    const BikeModelInfo* m = &bike->model;
    int tick = sim_race_tick();
    dQuaternion before[BIKE_BODY_COUNT];
    // Orientations must be saved before the poses below overwrite them. At tick 0 there is no
    // earlier frame to compare with, so velocities are left alone.
    if (tick > 0)
        for (int i = 0; i < BIKE_BODY_COUNT; i++) memcpy(before[i], dBodyGetQuaternion(bike->bodies[i]), sizeof(dQuaternion));

    double e = g_terrain->extent, ymin = g_terrain->min_height;
    dBodyID frame = bike->bodies[BIKE_BODY_FRAME];
    dBodyID fork_upper = bike->bodies[BIKE_BODY_FORK_UPPER];
    dBodyID fork_lower = bike->bodies[BIKE_BODY_FORK_LOWER];
    dBodyID swingarm = bike->bodies[BIKE_BODY_SWINGARM];
    dBodyID rider = bike->bodies[BIKE_BODY_RIDER];
    Vec3d frame_pos(dequantise(get(f, 3), 0, e, 24), dequantise(get(f + 3, 3), ymin, ymin + e, 24),
                    dequantise(get(f + 6, 3), 0, e, 24));
    dQuaternion q;
    get_quat(f + 9, q);
    // The frame goes first because body_point_world reads its current pose to place the parts
    // attached to it.
    dBodySetPosition(frame, frame_pos.x, frame_pos.y, frame_pos.z);
    dBodySetQuaternion(frame, q);

    Vec3d model_frame = Vec3d::from(m->frame_position);
    Vec3d steer_axis = Vec3d::from(m->fork_upper_position) - Vec3d::from(m->fork_lower_position);
    // Straight ahead is not exact: 0 packs as 127 and returns as about -0.003 radians.
    double steer = f[17] / 255.0 * (M_PI / 2) - M_PI / 4;
    pose_child(fork_upper, body_point_world(frame, Vec3d::from(m->fork_upper_position) - model_frame),
               dBodyGetQuaternion(frame), steer_axis, steer);

    double travel = m->swingarm_travel;
    double a = travel * f[18] / 255.0 - travel;
    Vec3d pivot = Vec3d::from(m->swingarm_pivot), arm = Vec3d::from(m->swingarm_position) - pivot;
    // The swingarm's centre lies away from its pivot, so its position must swing about the x axis
    // along with its orientation.
    Vec3d turned(arm.x, arm.y * std::cos(a) - arm.z * std::sin(a), arm.y * std::sin(a) + arm.z * std::cos(a));
    pose_child(swingarm, body_point_world(frame, pivot + turned - model_frame), dBodyGetQuaternion(frame),
               Vec3d(1, 0, 0), a);

    double s = double(m->fork_travel) * f[19] / 255.0 - m->fork_travel;
    Vec3d d = Vec3d::from(m->fork_lower_position) - Vec3d::from(m->fork_upper_position);
    // Slides along the line between the fork bodies. With s at -0.5 and a distance of 2, the lower
    // body sits 1.5 from the upper.
    Vec3d lower = body_point_world(fork_upper, d + d * (s / length(d)));
    dBodySetPosition(fork_lower, lower.x, lower.y, lower.z);
    dBodySetQuaternion(fork_lower, dBodyGetQuaternion(fork_upper));

    int axles;
    // Version 4 has one byte for the rider: a shift along a fixed direction, with the frame's
    // orientation. The variable axles marks where the tail shared by both layouts begins.
    if (version == 4) {
        double b = f[20] / 255.0;
        double offset = m->rider_offset_range[0] + (m->rider_offset_range[1] - m->rider_offset_range[0]) * b;
        Vec3d dir = Vec3d::from(m->rider_offset_direction);
        Vec3d p =
            body_point_world(frame, Vec3d::from(m->rider_rest_position) + dir * (offset / length(dir)) - model_frame);
        dBodySetPosition(rider, p.x, p.y, p.z);
        dBodySetQuaternion(rider, dBodyGetQuaternion(frame));
        axles = 21;
    } else {
        Vec3d p = frame_pos + Vec3d(get(f + 20, 2) / 65535.0 * 32 - 16, get(f + 22, 2) / 65535.0 * 32 - 16,
                                    get(f + 24, 2) / 65535.0 * 32 - 16);
        dBodySetPosition(rider, p.x, p.y, p.z);
        get_quat(f + 26, q);
        dBodySetQuaternion(rider, q);
        axles = 34;
    }
    double front = f[axles] / 255.0 * 2 * M_PI - M_PI;
    double rear = f[axles + 1] / 255.0 * 2 * M_PI - M_PI;
    pose_child(bike->bodies[BIKE_BODY_FRONT_WHEEL],
               body_point_world(fork_lower, Vec3d::from(m->front_wheel.position) - Vec3d::from(m->fork_lower_position)),
               dBodyGetQuaternion(fork_lower), Vec3d(-1, 0, 0), front);
    pose_child(bike->bodies[BIKE_BODY_REAR_WHEEL],
               body_point_world(swingarm, Vec3d::from(m->rear_wheel.position) - Vec3d::from(m->swingarm_position)),
               dBodyGetQuaternion(swingarm), Vec3d(-1, 0, 0), rear);

    apply_status(bike, f[axles + 2]);
    bike->engine_speed = float(get(f + axles + 3, 2) / 65535.0 * 32768 / BIKE_RPM_PER_RAD_S);

    if (tick > 0) {
        // Treats fewer than one tick as one, which avoids dividing by zero.
        double span = double(ticks < 1 ? 1 : ticks) * SIM_DT;
        for (int i = 0; i < BIKE_BODY_COUNT; i++) {
            dBodyID b = bike->bodies[i];
            Vec3d v = (body_position(b) - Vec3d::from(bike->last_known_positions[i])) / span;
            dBodySetLinearVel(b, v.x, v.y, v.z);
            // The helper assumes the turn took one SIM_DT, so dividing by the ticks spreads it
            // over the real span.
            Vec3d w = angular_velocity_from_quats(before[i], dBodyGetQuaternion(b)) / double(ticks < 1 ? 1 : ticks);
            dBodySetAngularVel(b, w.x, w.y, w.z);
        }
    }
    // Must follow the velocity loop, which still needs the previous frame's positions.
    for (int i = 0; i < BIKE_BODY_COUNT; i++) {
        Vec3d p = body_position(bike->bodies[i]);
        p.store(bike->last_known_positions[i]);
    }
    return 1;
}

// Starts from the last unpacked positions, so repeated calls with growing ticks do not add up.
// Bodies share one shift and keep their orientations.
void bike_extrapolate(Bike* bike, int ticks) {
    dBodyID frame = bike->bodies[BIKE_BODY_FRAME];
    Vec3d d = body_linear_velocity(frame) * (double(ticks) * SIM_DT);
    Vec3d bottom = Vec3d::from(bike->last_known_positions[BIKE_BODY_REAR_WHEEL]) + d +
                   body_vector_world(frame, Vec3d(0, -bike->model.rear_wheel.ring_radius, 0));
    double ground = terrain_height_at(g_terrain, float(bottom.x), float(bottom.z));
    // Only lifts: with ground at 2.0 and the rear wheel's bottom at 1.7, the whole bike rises 0.3.
    if (ground > bottom.y) d.y += ground - bottom.y;
    for (int i = 0; i < BIKE_BODY_COUNT; i++) {
        Vec3d p = Vec3d::from(bike->last_known_positions[i]) + d;
        dBodySetPosition(bike->bodies[i], p.x, p.y, p.z);
    }
}

void quat_to_matrix3(const dQuaternion q, double m[9]) {
    dMatrix3 r;
    dRfromQ(r, q);
    // ODE pads each matrix row to four values, hence the stride of 4.
    for (int i = 0; i < 3; i++)
        for (int k = 0; k < 3; k++) m[i * 3 + k] = r[i * 4 + k];
}

double rot_axis_angle(const Vec3d& axis, const Vec3d& before, const Vec3d& after) {
    // Removes the parts along axis, which must have unit length, leaving the turn within the
    // plane. A vector parallel to the axis leaves nothing to measure and gives 0.
    Vec3d a = before - axis * dot(before, axis), b = after - axis * dot(after, axis);
    double la = length(a), lb = length(b);
    if (!(la > 0 && lb > 0)) return 0;
    // Rounding can push the cosine just past 1, where acos would return NaN.
    double angle = std::acos(clampv(dot(a, b) / (la * lb), -1.0, 1.0));
    return dot(cross(a, b), axis) < 0 ? -angle : angle;
}

// A rotation moves each body axis at right angles to the rotation axis, so the cross product of
// two changes points along it. The longest product is used because short ones are dominated by
// rounding. A turn beyond half a revolution comes out as the shorter one the other way.
Vec3d angular_velocity_from_quats(const dQuaternion old_q, const dQuaternion new_q) {
    double mo[9], mn[9];
    quat_to_matrix3(old_q, mo);
    quat_to_matrix3(new_q, mn);
    Vec3d before[3], change[3];
    for (int k = 0; k < 3; k++) {
        before[k] = Vec3d(mo[k], mo[3 + k], mo[6 + k]);
        change[k] = Vec3d(mn[k], mn[3 + k], mn[6 + k]) - before[k];
    }
    int best = -1;
    double best_len = 0;
    Vec3d axis;
    for (int k = 0; k < 3; k++) {
        Vec3d c = cross(change[k], change[(k + 1) % 3]);
        if (length_sq(c) > best_len) {
            best_len = length_sq(c);
            best = k;
            axis = c;
        }
    }
    if (best < 0) return Vec3d();
    axis = axis / std::sqrt(best_len);
    Vec3d after = before[best] + change[best];
    // The cross product may point either way along the axis, but the angle is signed against that
    // same direction, so the result agrees.
    return axis * (rot_axis_angle(axis, before[best], after) / SIM_DT);
}
