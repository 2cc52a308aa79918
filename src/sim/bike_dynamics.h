// The per-tick step of one bike: its inputs and setup become the joint motor
// settings, forces and temporary joints of the next world step, in a fixed
// order: crash test and recovery, walking backwards, the automatic dab, the
// rider's coupling to the seat, fork and shock, steering, drivetrain,
// steering damper, the joint residual cancel and the low-speed assists, and
// last the loose feet.
#pragma once
#include <ode/ode.h>

#include "sim/physics.h"
#include "sim/vec.h"

struct Bike;

constexpr float BIKE_CRASH_SPEED = 31.0f;          // rider against frame, ft/s
constexpr float BIKE_CRASH_ACCELERATION = 1376.0f;  // rider, gravity added, ft/s^2

// Does nothing when simulate is 0 (a bike posed from state frames).
void bike_dynamics_step(Bike* bike, int simulate);
void bike_detect_crash(Bike* bike);
// The rider comes off: hinge-2 detached, loose feet where the feet were with
// the torso's velocity there, crash timer at its full count.
void bike_start_crash(Bike* bike);
// A rope between two body points, acting only beyond the maximum length.
void body_distance_limit(dBodyID a, const Vec3d& point_a, dBodyID b, const Vec3d& point_b, double max_length);
// A horizontal push toward a target velocity.
void body_drive_velocity(dBodyID body, double strength, const Vec3d& target);
// Signed roll: 0 upright, negative leaning to the bike's right (+x), positive
// to its left. A body standing on its nose or tail has no roll: 0.
float bike_lean_angle(dBodyID body);
// The angle of one of the bike's hinge joints (BIKE_JOINT_*, not the fork's
// slider nor the rider's hinge-2), found once for the bodies' present pose.
double bike_hinge_angle(const Bike* bike, int joint);
void bike_cancel_joint_residual(Bike* bike);
// The rider's fore-aft coupling to the seat at the torso's offset z along the
// frame (feet) and its error e from the target: a spring of |e| x 100 + rider
// forward spring x 600 without damping, or 2500 and 2500 past 0.75 ft.
SoftContact bike_rider_fore_aft_surface(const Bike* bike, double z, double e);
// The fork's spring-damper force on its slider (lbf) at a slider position
// (0 fully extended, -fork travel fully compressed) and rate.
double bike_fork_force(const Bike* bike, double position, double rate);
// The shock's torque on the swingarm hinge at a hinge angle (0 fully
// extended, -swingarm travel fully compressed) and rate.
double bike_shock_torque(const Bike* bike, double angle, double rate);
