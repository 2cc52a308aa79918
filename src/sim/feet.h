// The rider's feet, which are not bodies: on the pegs while riding, reaching
// for the ground beside the bike when he dabs, and after a crash two loose
// points that fall, slide and stay within leg length of the hips.
#pragma once
#include <ode/ode.h>

#include "sim/vec.h"

struct Bike;

// World foot positions for the leg drawing and the crash set-up; the weights
// (null when not wanted) run from 0 on the peg to 1 on the ground or loose.
void rider_foot_points(const Bike* bike, float left[3], float* left_weight, float right[3], float* right_weight);
// The start of every crash: the loose feet are where the feet were, moving
// with the rider torso there.
void bike_loose_feet_start(Bike* bike);
// Once per tick: the dab decays; while crashed the loose feet move.
void bike_loose_feet_step(Bike* bike);
void bike_foot_tether_hip(dBodyID rider, const Vec3d& hip, double leg_length, float position[3], float velocity[3]);
void bike_foot_tether_body(dBodyID rider, const Vec3d& point, const Vec3d& normal, float position[3],
                           float velocity[3]);
