// Balancing by steering. The steering input becomes a torque about the
// steering axis: a servo that holds the bike up and leans it toward the lean
// the input asks for (or, in "Arcade Physics", a motor that rolls the bike to
// the lean while the front wheel follows its own track); a damper on the
// front wheel; and at low speed the dab, the pivot toward the racing line and
// the roll limiting that keeps a slow bike from falling over.
#pragma once

struct Bike;

// torque about the steering axis: on the front wheel, and back on the frame.
void bike_apply_steering_torque(Bike* bike, float torque);
float bike_front_slip_angle(const Bike* bike);
// A steering command in [-2/3, 2/3] toward the target steering angle.
float bike_steering_servo(const Bike* bike, float target);
// The lean the speed allows (2 pi: no limit).
float bike_allowed_lean(const Bike* bike, float speed_sq, int exponent);
// The lean-rate servo's wanted roll rate (rad/s) toward the lean the steering
// input asks for, limited to 25 pi / 8 back toward upright and 5 pi / 4 away.
double bike_desired_roll_rate(double steer, double allowed_lean, double lean);
void bike_steering_normal(Bike* bike);
void bike_steering_arcade(Bike* bike);
void bike_steering_damper(Bike* bike);
void bike_assist_step(Bike* bike);
