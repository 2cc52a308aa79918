/*
 * Moves a bike's engine speed, gear, clutch slip and brakes on by one tick. The step shifts first,
 * then runs the coupling twice: one result turns the rear wheel and frame, the next loads the
 * engine. The wind-up kept in the Bike carries the spring's twist from tick to tick. Contact
 * records are only read here, so tyre collision must have filled them beforehand.
 */
#include "sim/drivetrain.h"

#include <cmath>

#include "sim/bike.h"
#include "sim/bike_dynamics.h"
#include "sim/bike_settings.h"
#include "sim/physics.h"
#include "sim/sim_hooks.h"

float bike_engine_rpm(const Bike* bike) { return float(bike->engine_speed * BIKE_RPM_PER_RAD_S); }

// Engine turns per rear-wheel turn in the current gear.
static double overall_ratio(const Bike* bike) {
    return double(bike->model.primary_ratio) * bike->model.gear_ratios[bike->gear] * bike->final_drive;
}

float bike_engine_torque(const Bike* bike) {
    // Torque samples lie 500 rpm apart and the nearest is taken: 5300 rpm gives 11.1, so bin 11.
    float bin_f = clampv(bike_engine_rpm(bike) * 0.002f + 0.5f, 0.0f, 49.0f);
    int bin = int(bin_f);
    float off = bike->model.off_throttle_torque[bin];
    float torque = off + (bike->model.full_throttle_torque[bin] - off) * bike->throttle;
    if ((bike->options & 0x02) && !wheel_touches(bike->front_wheel) && wheel_touches(bike->rear_wheel)) {
        Vec3d w = body_vector_local(bike->bodies[BIKE_BODY_FRAME],
                                    body_angular_velocity(bike->bodies[BIKE_BODY_FRAME]));
        // Positive x is nose up: drive is cut unless the nose already drops faster than 1/32
        // rad/s. Engine braking still passes.
        if (w.x > -1.0 / 32 && torque > 0) torque = 0;
    }
    return torque;
}

static double wrap_angle(double a) {
    if (a > M_PI) return a - 2 * M_PI;
    if (a < -M_PI) return a + 2 * M_PI;
    return a;
}

static void automatic_gearbox(Bike* bike, double wheel_rate) {
    const BikeModelInfo* m = &bike->model;
    const ContactRecord& rear = bike->rear_wheel.contact;
    if (!(bike->options & BIKE_FLAG_AUTO_SHIFT)) return;
    if (sim_race_tick() % 32 != 0) return;
    if (!(bike_hinge_angle(bike, BIKE_JOINT_SWINGARM) < -0.01)) return;
    Vec3f pv = Vec3f::from(rear.point_velocity);
    // A wheel that left the ground keeps its old point velocity, so the depth must be tested too.
    if (rear.depth > 0 && length_sq(pv) > 4) return;
    double wheel_rpm = overall_ratio(bike) * wheel_rate * BIKE_RPM_PER_RAD_S;
    int gear = bike->gear;
    if (wheel_rpm < m->shift_down_rpm)
        gear--;
    else if (wheel_rpm > m->shift_up_rpm)
        gear++;
    else
        return;
    bike->gear = bike_step_down_missing_gears(bike, gear < 0 ? 0 : gear > 5 ? 5 : gear);
}

DriveCoupling bike_drive_coupling(const Bike* bike, double windup, double theta, double wheel_rate, double ratio) {
    double q = wrap_angle(windup - theta);
    double rpm = bike->engine_speed * BIKE_RPM_PER_RAD_S;
    double c = bike->clutch;
    // Up to 2000 rpm above auto_clutch_rpms a ramp caps the clutch: 500 rpm above gives at most
    // 0.25.
    if (rpm <= bike->auto_clutch_rpms + 2000)
        c = std::fmin(c, clampv((rpm - bike->auto_clutch_rpms) / 2000.0, 0.0, 1.0));
    double t = (bike->engine_speed - ratio * wheel_rate) * 0.75 + q * 7500;
    // When the wheel drives the engine, the ramp is dropped.
    if (t < 0) c = bike->clutch;
    // A full clutch holds 45 degrees of twist; at zero the wind-up follows the axle. The torque is
    // from before this slip.
    double limit = c * M_PI / 4;
    if (q > limit)
        windup = theta + limit;
    else if (q < -limit)
        windup = theta - limit;
    return DriveCoupling{t, c, windup};
}

static int skidding(const WheelState& w) {
    return wheel_touches(w) && length_sq(Vec3f::from(w.contact.point_velocity)) > 4;
}

static void brake(dJointID axle, double max_torque) {
    // A hinge motor aiming at speed 0 uses no more than max_torque to stop the wheel, so it cannot
    // drive it backwards. Zero releases the brake.
    dJointSetHingeParam(axle, dParamVel, 0);
    dJointSetHingeParam(axle, dParamFMax, max_torque);
}

void bike_drivetrain_step(Bike* bike) {
    dJointID axle = bike->joints[BIKE_JOINT_REAR_AXLE];
    double theta = bike_hinge_angle(bike, BIKE_JOINT_REAR_AXLE), w = dJointGetHingeAngleRate(axle);
    automatic_gearbox(bike, w);
    double ratio = overall_ratio(bike);

    DriveCoupling first = bike_drive_coupling(bike, bike->drive_windup, theta, w, ratio);
    bike->drive_windup = float(first.windup);
    double drive = first.torque * first.clutch;
    dBodyAddRelTorque(bike->bodies[BIKE_BODY_REAR_WHEEL], -drive, 0, 0);
    dBodyAddRelTorque(bike->bodies[BIKE_BODY_FRAME], drive, 0, 0);

    double engine = bike_engine_torque(bike);
    // Starts from the wind-up just stored, so slip is already taken off before the engine feels
    // the spring.
    DriveCoupling second = bike_drive_coupling(bike, bike->drive_windup, theta, w, ratio);
    bike->engine_speed =
        float(bike->engine_speed + SIM_DT * (engine - second.torque * second.clutch / ratio) / bike->engine_inertia);
    // Uses the new engine speed; ratio is a divisor, so the gear's ratio must not be zero.
    bike->drive_windup = float(wrap_angle(second.windup + SIM_DT * double(bike->engine_speed) / ratio));

    double front = double(bike->front_brake_torque) * bike->front_brake;
    if ((bike->options & BIKE_FLAG_FRONT_ANTILOCK) && skidding(bike->front_wheel)) front = 0;
    if ((bike->options & 0x04) && wheel_touches(bike->front_wheel) && !wheel_touches(bike->rear_wheel)) front = 0;
    brake(bike->joints[BIKE_JOINT_FRONT_AXLE], front);
    double rear = double(bike->rear_brake_torque) * bike->rear_brake;
    if ((bike->options & BIKE_FLAG_REAR_ANTILOCK) && skidding(bike->rear_wheel)) rear = 0;
    brake(axle, rear);
}
