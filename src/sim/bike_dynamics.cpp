/*
 * Turns a bike's controls and setup into forces, motor limits and soft contacts for the coming
 * world step. bike_dynamics_step runs it: it tests for a crash and, while the crash timer is above
 * zero, works on bringing the rider back to his seat. It may then override sit and brakes for
 * walking or dabbing, couples the rider to the frame, loads fork and shock, and calls the
 * steering, drivetrain and assist steps. The overrides are undone near the end. The crash timer is
 * the main shared state: a nonzero value blocks new crash tests, and recovery seats the rider when
 * it reaches zero.
 */
#include "sim/bike_dynamics.h"

#include <cmath>

#include "sim/bike.h"
#include "sim/bike_build.h"
#include "sim/contact.h"
#include "sim/drivetrain.h"
#include "sim/feet.h"
#include "sim/physics.h"
#include "sim/sim_hooks.h"
#include "sim/steering.h"

namespace {

// The seat: the rider's rest position in frame coordinates.
Vec3d seat_offset(const Bike* bike) {
    return Vec3d::from(bike->model.rider_rest_position) - Vec3d::from(bike->model.frame_position);
}

void soft_contact(dBodyID a, dBodyID b, const Vec3d& pos, const Vec3d& normal, double depth, float kp, float kd) {
    physics_contact(a, b, pos, normal, depth, SoftContact{0, kp, kd});
}

int tick_mod(int n) {
    // The remainder keeps the sign of the tick, so -1 % 4 is -1; adding n gives 3, a valid ring
    // index.
    int t = sim_race_tick() % n;
    return t < 0 ? t + n : t;
}

}  // namespace

float bike_lean_angle(dBodyID body) {
    Vec3d up = body_axis(body, 1);
    Vec3d fwd = -body_axis(body, 2);
    double h = std::sqrt(fwd.x * fwd.x + fwd.z * fwd.z);
    if (!(h > 1e-9)) return 0;
    double fx = fwd.x / h, fz = fwd.z / h;
    // The up axis is projected on the horizontal direction to the bike's right, which gives 0 when
    // upright. Leaning 45 degrees right gives 0.707, acos makes that pi/4, and less pi/2 the
    // result is -pi/4.
    double c = up.x * -fz + up.z * fx;
    return float(std::acos(clampv(c, -1.0, 1.0)) - M_PI / 2);
}

double bike_hinge_angle(const Bike* bike, int joint) {
    return physics_hinge_angle(bike->joints[joint], &bike->hinge_angles[joint]);
}

void body_drive_velocity(dBodyID body, double strength, const Vec3d& target) {
    Vec3d dv = body_linear_velocity(body) - target;
    double len = length(dv);
    if (len < 0.25) return;
    // Errors under 0.25 ft/s are left alone, then the push ramps up to full at 1.5: strength 2000
    // with an error of 0.875 gives a share of 0.5 and a force of 1000. Vertical speed counts in
    // the error but gets no force.
    double s = clampv((len - 0.25) * 0.8, 0.0, 1.0);
    Vec3d f = dv * (-s * strength / len);
    dBodyAddForce(body, f.x, 0, f.z);
}

void body_distance_limit(dBodyID a, const Vec3d& point_a, dBodyID b, const Vec3d& point_b, double max_length) {
    Vec3d pa = body_point_world(a, point_a), pb = body_point_world(b, point_b);
    Vec3d d = pb - pa;
    double len = length(d);
    if (!(len > max_length)) return;
    soft_contact(a, b, pa, d / len, len - max_length, 5000, 500);
}

void bike_start_crash(Bike* bike) {
    dJointAttach(bike->joints[BIKE_JOINT_RIDER], nullptr, nullptr);
    bike_loose_feet_start(bike);
    bike->crash_timer = BIKE_CRASH_TICKS;
}

void bike_detect_crash(Bike* bike) {
    if (bike->crash_timer != 0) return;
    dBodyID rider = bike->bodies[BIKE_BODY_RIDER];
    Vec3d rv = body_linear_velocity(rider);
    Vec3d rel = rv - body_point_velocity(bike->bodies[BIKE_BODY_FRAME], body_position(rider));
    bool crash = length_sq(rel) > double(BIKE_CRASH_SPEED) * BIKE_CRASH_SPEED;
    // This tick's ring slot still holds the velocity stored four ticks ago, as the step overwrites
    // it at its end, so this is the mean acceleration over four ticks. With gravity added, free
    // fall counts as 0 and sitting still as 32, against a limit of 1376, 43 times gravity.
    Vec3d a = (rv - Vec3d::from(bike->rider_velocity_ring[tick_mod(4)])) * (0.25 / SIM_DT) + Vec3d(0, 32, 0);
    crash = crash || length_sq(a) > double(BIKE_CRASH_ACCELERATION) * BIKE_CRASH_ACCELERATION;
    if (crash) bike_start_crash(bike);
}

static void crash_recovery(Bike* bike) {
    const BikeModelInfo* m = &bike->model;
    dBodyID frame = bike->bodies[BIKE_BODY_FRAME];
    dBodyID rider = bike->bodies[BIKE_BODY_RIDER];
    dBodyID fork = bike->bodies[BIKE_BODY_FORK_UPPER];
    // The timer stands still on ticks where the rider moves at 2 ft/s or more. On those ticks
    // ropes from shoulders to grips hold him within 0.875 of his arm length: 0.9 and 1.15 give
    // 1.79 ft.
    if (length_sq(body_linear_velocity(rider)) >= 4) {
        double arm = (double(m->upper_arm_length) + m->forearm_length) * 0.875;
        body_distance_limit(rider, Vec3d::from(m->left_shoulder), fork, Vec3d::from(m->left_grip), arm);
        body_distance_limit(rider, Vec3d::from(m->right_shoulder), fork, Vec3d::from(m->right_grip), arm);
        if (bike->crash_timer == BIKE_CRASH_TICKS)
            body_distance_limit(rider, Vec3d(0, m->right_hip[1], m->right_hip[2]), fork,
                                Vec3d(0, m->right_grip[1], double(m->right_grip[2]) + 10), 8);
        if (bike->rider_shape) {
            float rp[3], rr[9], pp[3], pr[9];
            body_pose(rider, rp, rr);
            if (bike->frame_shape) {
                body_pose(frame, pp, pr);
                collide_shape_shape(bike->rider_shape, rider, rp, rr, bike->frame_shape, frame, pp, pr, 0);
            }
            if (bike->fork_upper_shape) {
                body_pose(fork, pp, pr);
                collide_shape_shape(bike->rider_shape, rider, rp, rr, bike->fork_upper_shape, fork, pp, pr, 0);
            }
        }
    } else {
        bike->crash_timer--;
    }
    Vec3d seat = seat_offset(bike);
    if (bike->crash_timer < BIKE_CRASH_TICKS) {
        // Three ropes shorten as the timer falls: 5 ft at 512, 2.5 at 320 and 0 from 128 down. The
        // two anchors above and to the sides turn the torso to the frame's orientation while the
        // first draws it to the seat.
        double f = clampv((bike->crash_timer - 128) / 384.0, 0.0, 1.0) * 5;
        body_distance_limit(frame, seat, rider, Vec3d(0, 0, 0), f);
        body_distance_limit(frame, seat + Vec3d(-5, 10, 0), rider, Vec3d(-5, 10, 0), f);
        body_distance_limit(frame, seat + Vec3d(5, 10, 0), rider, Vec3d(5, 10, 0), f);
    }
    if (bike->crash_timer < 320) {
        // Positive lean is to the left, so the foot on the raised side is the one sent to its peg.
        bool right = bike_lean_angle(frame) >= 0;
        const float* peg = right ? m->right_peg : m->left_peg;
        float* foot = right ? bike->right_foot_position : bike->left_foot_position;
        float* foot_velocity = right ? bike->right_foot_velocity : bike->left_foot_velocity;
        Vec3d target = body_point_world(frame, Vec3d(peg[0], double(peg[1]) + 3, double(peg[2]) + 1));
        Vec3d d = target - Vec3d::from(foot);
        double len = length(d);
        if (len > 0) {
            Vec3d v = d * 32.0;
            if (length(v) > 1) v = v / length(v);
            (v * 4.0).store(foot_velocity);
        }
    }
    if (bike->crash_timer == 0) bike_seat_rider(bike);
}

static void walk_backwards(Bike* bike) {
    dBodyID frame = bike->bodies[BIKE_BODY_FRAME];
    bike->sit = bike->crash_timer > 0 ? 0.0f : 1.0f;
    double phase = tick_mod(128);
    // The wanted speed swings between 0 and 4 ft/s once in 128 ticks. Dividing by 127 ends the
    // last phase on the sine's starting value, so the wrap causes no jump.
    double g = (std::sin(phase * 2 * M_PI / 127) + 1) * 2;
    body_drive_velocity(frame, 2000, body_axis(frame, 2) * g);
    physics_angular_motor(frame, Vec3d(0, 1, 0), -bike->steer * M_PI / 4, 2000);
}

static void automatic_dab(Bike* bike, double speed) {
    dBodyID frame = bike->bodies[BIKE_BODY_FRAME];
    if (bike->throttle != 0 && bike->clutch != 0 && speed >= BIKE_WALK_SPEED &&
        std::fabs(bike_lean_angle(frame)) <= M_PI / 16)
        return;
    // The slower the bike, the more he sits: 1 at a standstill, 0.75 at a quarter of the maximum
    // dab speed. A larger sit from the rider's own input is kept.
    float c = clampv(float(1 - speed / bike->max_dab_speed), 0.0f, 1.0f);
    bike->sit = bike->crash_timer > 0 ? 0.0f : clampv(std::fmax(c, bike->sit), 0.0f, 1.0f);
    if (speed < BIKE_WALK_SPEED && (bike->throttle == 0 || bike->clutch == 0) && wheel_touches(bike->front_wheel) &&
        wheel_touches(bike->rear_wheel)) {
        bike->front_brake = 1;
        bike->rear_brake = 1;
        body_drive_velocity(frame, 1000, Vec3d(0, 0, 0));
    }
}

SoftContact bike_rider_fore_aft_surface(const Bike* bike, double z, double e) {
    if (z < -0.75 || z >= 0.75) return SoftContact{0, 2500, 2500};
    return SoftContact{0, float(std::fabs(e) * 100 + bike->rider_forward_spring * 600), 0};
}

static void rider_coupling(Bike* bike) {
    dBodyID frame = bike->bodies[BIKE_BODY_FRAME];
    dBodyID rider = bike->bodies[BIKE_BODY_RIDER];
    Vec3d u = body_axis(frame, 1), b = body_axis(frame, 2);
    Vec3d pr = body_position(rider);
    Vec3d d = body_point_world(frame, seat_offset(bike)) - pr;
    double y = dot(d, u), z = dot(d, b);

    // y and z place the seat as seen from the torso, so a positive y means he is below it.
    // Positive lean moves him back: sit 1, y 0.2 and lean 0.5 give a target of -0.3, with the seat
    // 0.3 ft ahead of him.
    double t = clampv((0.5 + 0.5 * bike->sit) * y - bike->lean, -0.75, 0.75);
    double e = z - t;
    SoftContact fore_aft = bike_rider_fore_aft_surface(bike, z, e);
    if (fore_aft.kp > 0) soft_contact(rider, frame, pr, e < 0 ? -b : b, std::fabs(e), fore_aft.kp, fore_aft.kd);

    float kp, kd;

    // The error is zero at y = 0.5 * sit - 0.125: standing, he settles 0.125 ft above the rest
    // position, and fully seated 0.375 ft below it.
    double v = y + 0.125 - 0.5 * bike->sit;
    if (y > 0.5 || y < -0.75) {
        kp = kd = 2500;
    } else {
        kp = bike->rider_vertical_spring * 400;
        kd = bike->rider_vertical_damping * 100;
    }
    if (kp + kd > 0) soft_contact(rider, frame, pr, v < 0 ? -u : u, std::fabs(v), kp, kd);

    dJointID hinge = bike->joints[BIKE_JOINT_RIDER];
    dJointSetHinge2Param(hinge, dParamSuspensionERP, 0);
    // With ERP at 0 the suspension has no spring and works as a damper of strength 1 / CFM: a
    // setting of 1 gives 35, and the added 5 keeps the divisor above zero at a setting of 0.
    dJointSetHinge2Param(hinge, dParamSuspensionCFM, 1.0 / (bike->rider_forward_damping * 30.0 + 5));
}

// Joint motors as force sources: the wanted force as the motor's maximum.
static void slider_force(dJointID j, double force) {
    // The speed is far beyond what the joint reaches, so the motor pushes with its full limit and
    // the sign of the speed gives the direction.
    dJointSetSliderParam(j, dParamVel, force >= 0 ? 1000 : -1000);
    dJointSetSliderParam(j, dParamFMax, std::fabs(force));
}

static void hinge_torque(dJointID j, double torque) {
    dJointSetHingeParam(j, dParamVel, torque >= 0 ? 1000 : -1000);
    dJointSetHingeParam(j, dParamFMax, std::fabs(torque));
}

double bike_fork_force(const Bike* bike, double p, double r) {
    double travel = bike->model.fork_travel;
    double damping = r >= 0 ? r * bike->fork_rebound_damping : r * bike->fork_compression_damping;
    double g = clampv(-p, 0.0, travel);
    double column = travel + bike->fork_air_length;
    // The air adds nothing at full extension and rises steeply near the end: with travel 1 and air
    // length 0.25, full compression gives 1.25 / 0.25 - 1 = 4 times the constant, about 330.
    // Clamping g to the travel keeps the divisor above zero for a positive air length.
    double air = 82.46169 * (column / (column - g) - 1);
    // The last factor fades the whole force in over the first 1/32 of the travel, so preload does
    // not push against the fully extended end.
    return ((bike->fork_preload - p) * bike->fork_spring_rate - damping + air) * clampv(-32 * p / travel, 0.0, 1.0);
}

double bike_shock_torque(const Bike* bike, double a, double r) {
    const BikeModelInfo* m = &bike->model;
    double travel = m->swingarm_travel;
    double ext = m->shock_ratio[0], comp = m->shock_ratio[1];
    double c = -a / travel;
    double q = ext + (comp - ext) * c / travel;
    double x = ext * c + 0.5 * c * (comp - ext) * c / travel;
    double damping = r >= 0 ? -r * bike->shock_rebound_damping : -r * bike->shock_compression_damping;
    return (q * (x + bike->shock_preload) * bike->shock_spring_rate + q * q * damping) *
           clampv(a / (travel * -1.0 / 32), 0.0, 1.0);
}

static void fork_spring(Bike* bike) {
    dJointID j = bike->joints[BIKE_JOINT_FORK];
    slider_force(j, bike_fork_force(bike, dJointGetSliderPosition(j), dJointGetSliderPositionRate(j)));
}

static void shock_spring(Bike* bike) {
    dJointID j = bike->joints[BIKE_JOINT_SWINGARM];
    hinge_torque(j, bike_shock_torque(bike, bike_hinge_angle(bike, BIKE_JOINT_SWINGARM), dJointGetHingeAngleRate(j)));
}

// Joint forces act between two of the bike's own bodies and should cancel out; what is left over
// is summed about the frame's centre and applied to the frame reversed. The feedback comes from an
// earlier world step, so the first ticks are skipped. One detached joint drops the whole
// correction before any force is added.
void bike_cancel_joint_residual(Bike* bike) {
    if (sim_race_tick() < 2 || bike->crash_timer > 0) return;
    Vec3d p0 = body_position(bike->bodies[BIKE_BODY_FRAME]);
    Vec3d force, torque;
    for (int i = 0; i < BIKE_JOINT_COUNT; i++) {
        dJointID j = bike->joints[i];
        dBodyID b1 = dJointGetBody(j, 0), b2 = dJointGetBody(j, 1);
        if (!b1 || !b2) return;
        const dJointFeedback& fb = bike->joint_feedback[i];
        Vec3d f1 = Vec3d::from(fb.f1), f2 = Vec3d::from(fb.f2);
        force += f1 + f2;
        torque += Vec3d::from(fb.t1) + Vec3d::from(fb.t2) + cross(body_position(b1) - p0, f1) + cross(body_position(b2) - p0, f2);
    }
    dBodyID frame = bike->bodies[BIKE_BODY_FRAME];
    dBodyAddForce(frame, -force.x, -force.y, -force.z);
    dBodyAddTorque(frame, -torque.x, -torque.y, -torque.z);
}

void bike_dynamics_step(Bike* bike, int simulate) {
    if (!simulate) return;
    dBodyID frame = bike->bodies[BIKE_BODY_FRAME];
    bike_detect_crash(bike);
    if (bike->crash_timer > 0) crash_recovery(bike);

    // Walking and dabbing overwrite these controls for the steps that follow; without the restore
    // below their values would pass for the rider's input on the next tick.
    float saved_sit = bike->sit, saved_front = bike->front_brake, saved_rear = bike->rear_brake;
    double speed = length(body_linear_velocity(frame));
    if (bike->back_up > 0 && speed * speed < double(BIKE_WALK_SPEED) * BIKE_WALK_SPEED)
        walk_backwards(bike);
    else if ((bike->options & BIKE_FLAG_AUTO_DAB) && speed <= bike->max_dab_speed)
        automatic_dab(bike, speed);

    rider_coupling(bike);
    fork_spring(bike);
    shock_spring(bike);
    if (bike->options & BIKE_FLAG_ARCADE)
        bike_steering_arcade(bike);
    else if (bike->crash_timer <= 0)
        bike_steering_normal(bike);
    bike_drivetrain_step(bike);
    bike_steering_damper(bike);
    bike_cancel_joint_residual(bike);
    bike_assist_step(bike);
    bike->sit = saved_sit;
    bike->front_brake = saved_front;
    bike->rear_brake = saved_rear;
    bike_loose_feet_step(bike);
    body_linear_velocity(bike->bodies[BIKE_BODY_RIDER]).store(bike->rider_velocity_ring[tick_mod(4)]);
}
