// The engine and its drive to the rear wheel, the gearbox with automatic
// shifting, and the brakes with their antilock and stop-wheelie options. The
// engine is not a body: its speed is a number in the Bike, coupled to the rear
// axle through a stiff torsion spring (the wind-up) whose slip the clutch
// limits.
#pragma once

struct Bike;

float bike_engine_rpm(const Bike* bike);
// Engine-side torque of this tick, ft lbf.
float bike_engine_torque(const Bike* bike);
void bike_drivetrain_step(Bike* bike);

// The coupling of one tick through the wind-up spring: its torque T, the
// clutch c in effect, and the wind-up after the clutch let it slip. theta is
// the rear axle's angle, wheel_rate its rate, ratio the overall gear ratio.
struct DriveCoupling {
    double torque, clutch, windup;
};
DriveCoupling bike_drive_coupling(const Bike* bike, double windup, double theta, double wheel_rate, double ratio);
