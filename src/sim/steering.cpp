/*
 * Turns the steering input into torques and forces on the bike's rigid bodies. The normal mode
 * reads roll rate, lean and speed and ends in one clamped torque about the steering axis; the
 * arcade mode rolls the frame with a motor while a servo turns the front wheel. The assist step
 * works at low speed or after a crash and tries the pivot before the roll limiting. Steering and
 * damper torques act on the front wheel and, reversed, on the frame, so they add no net turning to
 * the bike. The landing multiplier and foot_down carry over between ticks in Bike.
 */
#include "sim/steering.h"

#include <cmath>
#include <initializer_list>

#include "sim/bike.h"
#include "sim/bike_dynamics.h"
#include "sim/contact.h"
#include "sim/physics.h"
#include "sim/sim_hooks.h"
#include "sim/terrain.h"
#include "sim/track.h"

namespace {

// The unit steering axis in frame (and fork upper) coordinates.
Vec3d steering_axis(const Bike* bike) {
    // The two fork positions must differ, since their distance is the divisor.
    Vec3d a = Vec3d::from(bike->model.fork_upper_position) - Vec3d::from(bike->model.fork_lower_position);
    return a / length(a);
}

// Moves v toward 0 by band, stopping at 0.
double dead_band(double v, double band) {
    if (v > 0) return std::fmax(v - band, 0.0);
    return std::fmin(v + band, 0.0);
}

// Roll is the turn about the frame's own z axis, which points to the rear.
double roll_rate(dBodyID frame) {
    return body_vector_local(frame, body_angular_velocity(frame)).z;
}

}  // namespace

void bike_apply_steering_torque(Bike* bike, float torque) {
    Vec3d t = body_vector_world(bike->bodies[BIKE_BODY_FRAME], steering_axis(bike)) * double(torque);
    dBodyAddTorque(bike->bodies[BIKE_BODY_FRONT_WHEEL], t.x, t.y, t.z);
    dBodyAddTorque(bike->bodies[BIKE_BODY_FRAME], -t.x, -t.y, -t.z);
}

// Angle between the fork's heading and the front wheel's travel, in the fork's coordinates. The
// forward direction is taken square to the tilted steering axis, not along plain -z.
float bike_front_slip_angle(const Bike* bike) {
    Vec3d v = body_vector_local(bike->bodies[BIKE_BODY_FORK_UPPER],
                                body_linear_velocity(bike->bodies[BIKE_BODY_FRONT_WHEEL]));
    Vec3d axis = steering_axis(bike);
    double across = v.x;
    double forward = v.y * axis.z - v.z * axis.y;  // along (0, az, -ay): toward -z
    // At a speed of 1 or less the direction of travel is mostly noise, so the slip counts as 0.
    if (across * across + forward * forward <= 1) return 0;
    return float(-std::atan2(across, forward));
}

float bike_steering_servo(const Bike* bike, float target) {
    dJointID j = bike->joints[BIKE_JOINT_STEERING];
    // The clamp bounds the pull of a large error. An error of 0.1 at rest leaves 0.069 after the
    // dead band, 0.55 after the gain of 8, and a command of about 0.27.
    double e = clampv(double(target) - bike_hinge_angle(bike, BIKE_JOINT_STEERING), -0.25, 0.25);
    e = dead_band(e, 1.0 / 32);
    double f = dead_band(8 * e - dJointGetHingeAngleRate(j), 1.0 / 2400);
    return float(clampv(0.5 * f, -2.0 / 3, 2.0 / 3));
}

// v2 is the speed squared. Below the base speed the lean grows as limit * (1 - (1 -
// v2/dab2)^exponent): at v2 = dab2/4 an exponent of 4 gives 0.68 of the limit, while 32 gives
// nearly all of it. From there to the dab speed it runs linearly in v2 up to 2 pi.
float bike_allowed_lean(const Bike* bike, float v2, int exponent) {
    float limit = bike->roll_limit_angle;
    float dab2 = bike->max_dab_speed * bike->max_dab_speed;
    float base2 = BIKE_DAB_BASE_SPEED * BIKE_DAB_BASE_SPEED;
    if (v2 <= 0) return 0;
    if (v2 <= base2) {
        float rest = 1 - clampv(v2 / dab2, 0.0f, 1.0f), power = 1;
        for (int i = 0; i < exponent; i++) power *= rest;
        return limit * (1 - power);
    }
    if (v2 < dab2) return limit + clampv((v2 - base2) / (dab2 - base2), 0.0f, 1.0f) * (float(2 * M_PI) - limit);
    return float(2 * M_PI);
}

double bike_desired_roll_rate(double steer, double allowed_lean, double lean) {
    // Positive steer asks for a negative lean. With steer 0 and lean 2 the wish is -5 rad/s, which
    // passes because it leads back to upright; a wish of 5 away from upright is cut to 3.93.
    double desired = (-steer * allowed_lean - lean) * 2.5;
    bool upright_ward = (lean >= 0 && desired < 0) || (lean < 0 && desired >= 0);
    double limit = upright_ward ? 9.817477 : 3.926991;  // 25 pi / 8 back toward upright, 5 pi / 4 away
    return clampv(desired, -limit, limit);
}

void bike_steering_normal(Bike* bike) {
    dBodyID frame = bike->bodies[BIKE_BODY_FRAME];
    double base = double(bike->steering_strength) * bike->steer * bike->direct_steering;
    double z;
    double spin = dJointGetHingeAngleRate(bike->joints[BIKE_JOINT_FRONT_AXLE]);
    // With the front wheel in the air or hardly turning, steering cannot balance the bike. The
    // fork is only centred, and the landing multiplier is armed again for the next touchdown.
    if (!wheel_touches(bike->front_wheel) || spin <= M_PI / 4) {
        bike->landing_damping_multiplier = bike->landing_damping_factor;
        z = -50 * bike_hinge_angle(bike, BIKE_JOINT_STEERING);
        if (!(bike->options & BIKE_FLAG_STEER_ALWAYS)) base = 0;
    } else {
        double r = roll_rate(frame);
        // Uses the multiplier from before this tick's decay, so the first tick after landing gets
        // the full landing factor.
        double damping = r * bike->roll_damping * bike->landing_damping_multiplier;
        if (bike->landing_damping_multiplier > 1) {
            // A falloff of 0 ends the extra damping at once and avoids the division below.
            // Otherwise the multiplier falls linearly from the factor to 1 in
            // landing_damping_falloff seconds.
            if (bike->landing_damping_falloff == 0)
                bike->landing_damping_multiplier = 1;
            else
                bike->landing_damping_multiplier =
                    std::fmax(bike->landing_damping_multiplier - (bike->landing_damping_factor - 1) * SIM_DT /
                                                                   bike->landing_damping_falloff,
                              1.0f);
        }
        Vec3d v = body_linear_velocity(frame);
        double speed = length(v);
        // Blends from slow_damping_factor at rest to 1 at the slow speed: a factor of 3 becomes 2
        // at half that speed.
        if (speed < bike->slow_damping_speed)
            damping *= bike->slow_damping_factor +
                       clampv(speed / bike->slow_damping_speed, 0.0, 1.0) * (1 - bike->slow_damping_factor);
        double lean = bike_lean_angle(frame);
        // r and lean share a sign only while the bike rolls further over, so the roll back to
        // upright gets no extra damping.
        if (r * lean > 0 && std::fabs(lean) > bike->roll_limit_angle)
            damping *= (std::fabs(lean) - bike->roll_limit_angle) * bike->roll_limit_factor + 1;
        z = bike->leveling * lean + damping;
        if (bike->direct_steering < 1) {
            double h = bike_allowed_lean(bike, float(length_sq(v)), 4);
            // Past the dead band the servo reaches full strength a further 0.25 rad/s on, at a
            // roll rate error of 0.375. With direct_steering 0 it replaces the direct torque
            // completely.
            double e = dead_band(r - bike_desired_roll_rate(bike->steer, h, lean), 0.125);
            double u = clampv(4 * e, -1.0, 1.0) * bike->steering_strength;
            base = u + (base - u) * bike->direct_steering;
        }
    }
    // The gain comes before the clamp, so max_steering_force bounds the torque really applied.
    double torque = clampv((z + base) * 1.5, double(-bike->max_steering_force), double(bike->max_steering_force));
    bike_apply_steering_torque(bike, float(torque));
}

void bike_steering_arcade(Bike* bike) {
    dBodyID frame = bike->bodies[BIKE_BODY_FRAME];
    // Full steer asks for a lean of 45 degrees.
    double target = -bike->steer * M_PI / 4;
    double m = clampv((bike->roll_damping - 40) * 0.025, 0.0, 1.0);
    double lean = bike_lean_angle(frame);
    // The roll rate is 1.5 rad/s at a roll_damping of 40 or less and 1 at 80 or more. Within 1/16
    // rad of the target it shrinks in proportion, so the motor settles without overshooting at
    // full rate.
    double rate = (1.5 - 0.5 * m) * std::fmin(std::fabs(lean - target), 1.0 / 16) * 16;
    if (lean >= target) rate = -rate;
    physics_angular_motor(frame, body_axis(frame, 2), rate, 1000);
    // Aiming at the slip angle lets the wheel follow its own travel; the steer input shifts that
    // aim by up to half a radian.
    float command = bike_steering_servo(bike, bike_front_slip_angle(bike) - 0.5f * bike->steer);
    bike_apply_steering_torque(bike, command * bike->steering_strength);
    dVector3 v;
    // A drag on a point 20 behind the frame works like a tail fin and turns the frame into its
    // direction of travel.
    dBodyGetRelPointVel(frame, 0, 0, 20, v);
    dBodyAddForceAtRelPos(frame, -0.25 * v[0], -0.25 * v[1], -0.25 * v[2], 0, 0, 20);
}

void bike_steering_damper(Bike* bike) {
    dBodyID wheel = bike->bodies[BIKE_BODY_FRONT_WHEEL];
    Vec3d a = body_axis(wheel, 0);
    Vec3d w = body_angular_velocity(wheel);
    // Taking out the part of w along the wheel's x axis, its axle, leaves the rolling spin
    // undamped; only the wobble across it is resisted.
    Vec3d t = (a * dot(a, w) - w) * double(bike->steering_damping);
    dBodyAddTorque(wheel, t.x, t.y, t.z);
    dBodyAddTorque(bike->bodies[BIKE_BODY_FRAME], -t.x, -t.y, -t.z);
}

// Turns a dabbing rider on the spot toward his line; 1 when that ends the
// assists of this tick.
static int pivot_toward_line(Bike* bike) {
    if (sim_race_check_finished(bike)) return 0;
    // A rider who is backing up must not be swung round.
    if (!(bike->options & BIKE_FLAG_AUTO_DAB) || bike->back_up > 0.125f) return 0;
    float target[3];
    if (!sim_race_line_target(bike, target, 0)) return 0;
    dBodyID frame = bike->bodies[BIKE_BODY_FRAME];
    Vec3d d = Vec3d::from(target) - body_position(frame);
    Vec3d back = body_axis(frame, 2);
    double len2 = back.x * back.x + back.z * back.z;
    // A frame standing nearly on end has no usable horizontal heading, and len would be close to 0
    // as a divisor.
    if (len2 <= 1.0 / 1024) return 0;
    double len = std::sqrt(len2);
    double bx = back.x / len, bz = back.z / len;
    // along is positive when the target lies behind, since it is measured along the rear axis.
    double along = d.x * bx + d.z * bz, across = d.x * bz - d.z * bx;
    double velocity = across >= 0 ? -M_PI / 2 : M_PI / 2;
    double full = double(bike->total_mass) * 320;
    // Covers a target behind, or more than about 14 degrees off straight ahead. The pivot then
    // runs at full strength, and the lift takes load off the touching wheels so that the tyres
    // resist the turn less.
    if (along >= 0 || std::fabs(across) >= -0.25 * along) {
        physics_angular_motor(frame, Vec3d(0, 1, 0), velocity, full);
        double lift = double(bike->total_mass) * 32;
        for (const WheelState* w : {&bike->front_wheel, &bike->rear_wheel})
            if (wheel_touches(*w)) dBodyAddForce(w->body, 0, lift, 0);
        return 1;
    }
    // along is below 0 here, so the division holds. With along -10 and across 1 the strength is
    // 0.4 of full, and the 0 returned lets roll limiting run as well.
    physics_angular_motor(frame, Vec3d(0, 1, 0), velocity, std::fabs(across / (0.25 * along)) * full);
    return 0;
}

static void roll_limiting(Bike* bike, double lean, double speed_sq) {
    dBodyID frame = bike->bodies[BIKE_BODY_FRAME];
    double r = roll_rate(frame);
    double a = std::fabs(lean);
    // The wanted roll rate points back to upright. It fades out within pi / 16 of upright, and the
    // force within pi / 32, so the push does not flip from side to side around 0.
    double target = lean >= 0 ? -M_PI / 8 : M_PI / 8;
    if (a < M_PI / 16) target *= a * 16 / M_PI;
    double f = 0;
    // Pushes only while the bike returns more slowly than wanted; it never brakes a faster return.
    if (target > 0 && r < target) f = -400;
    if (target < 0 && r > target) f = 400;
    if (a < M_PI / 32) f *= a * 32 / M_PI;
    double h = bike_allowed_lean(bike, float(speed_sq), 32);
    // The push starts at 1.25 times the allowed lean and is full 0.25 rad later.
    double k = clampv((a - 1.25 * h) / 0.25, 0.0, 1.0);
    // s is positive when the rider steers toward upright; past half steer this calls in the push
    // even at an allowed lean. Half of each share gives 0.5 + 0.5 * 0.5 = 0.75.
    double s = target >= 0 ? -bike->steer : bike->steer;
    double j = clampv((s - 0.5) * 2, 0.0, 1.0);
    f *= k + j * (1 - k);
    if (f == 0) return;
    // Up to about 45 degrees of tilt, a sideways push 4 above the frame's origin rights the bike.
    // Further over it would point too much up or down, so the same point is lifted straight up
    // instead.
    if (body_axis(frame, 1).y >= 0.707) {
        dBodyAddForceAtRelPos(frame, 0, std::fabs(f) / 8, 0, 0, 4, 0);
        dBodyAddRelForceAtRelPos(frame, f, 0, 0, 0, 4, 0);
    } else {
        dBodyAddForceAtRelPos(frame, 0, std::fabs(f), 0, 0, 4, 0);
    }
}

void bike_assist_step(Bike* bike) {
    // A crash puts the foot down whatever the speed, in an eighth of a second, and skips all
    // balancing.
    if (bike->crash_timer > 0) {
        bike->foot_down = std::fmin(bike->foot_down + 8 * SIM_DT, 1.0f);
        return;
    }
    if (bike->sit == 0) return;
    dBodyID frame = bike->bodies[BIKE_BODY_FRAME];
    // With the front wheel up, the assists still run if the ground is within the rider's rest
    // height plus 1 of his body, as he can then reach it with a foot.
    if (!wheel_touches(bike->front_wheel)) {
        Vec3d rider = body_position(bike->bodies[BIKE_BODY_RIDER]);
        Vec3f p, n;
        float depth;
        Vec3f centre(float(rider.x), float(rider.y), float(rider.z));
        if (!collide_sphere_terrain_deepest(g_terrain, centre, bike->model.rider_rest_position[1] + 1, &p, &n, &depth))
            return;
    }
    double speed_sq = length_sq(body_linear_velocity(frame));
    double speed = std::sqrt(speed_sq);
    double lean = bike_lean_angle(frame);
    if (speed > bike->max_dab_speed) return;
    // Between the base speed and the top dab speed, the foot comes out only in a slide: both
    // wheels down and a lean of at least 33.75 degrees.
    if (speed > BIKE_DAB_BASE_SPEED &&
        !(wheel_touches(bike->front_wheel) && wheel_touches(bike->rear_wheel) && std::fabs(lean) >= 3 * M_PI / 16))
        return;
    bike->foot_down = std::fmin(bike->foot_down + 8 * SIM_DT, 1.0f);
    if (bike->options & BIKE_FLAG_ARCADE) return;
    // The pivot needs a lean between 22.5 and 63 degrees, and a race under way: at least one gate
    // passed and the bike not finished.
    if (speed < BIKE_WALK_SPEED && std::fabs(lean) > M_PI / 8 && std::fabs(lean) < 7 * M_PI / 20 &&
        g_track.gate_count > 0 && bike->gates_passed >= 1 && !bike->finished && pivot_toward_line(bike))
        return;
    roll_limiting(bike, lean, speed_sq);
}
