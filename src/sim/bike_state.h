// BikeStateFrame: the packed pose of one bike and rider at one tick, as demo
// files and the race server carry it: 39 bytes in format version 5 (the only
// one written), 26 in version 4 (still read). Positions are fractions of the
// terrain square, so frames are only meaningful on the same track. Unpacking
// poses all seven bodies and derives their velocities from the previous
// frame; extrapolation moves a silent remote bike on.
#pragma once
#include <ode/ode.h>

#include <cstdint>

#include "sim/vec.h"

struct Bike;

enum { BIKE_STATE_FRAME_V4_SIZE = 26, BIKE_STATE_FRAME_SIZE = 39 };

struct BikeStateFrame {
    uint8_t bytes[BIKE_STATE_FRAME_SIZE];
};

// Positions pack as 0 when no terrain is loaded.
void bike_pack_state(const Bike* bike, uint8_t frame[BIKE_STATE_FRAME_SIZE]);
// ticks: ticks since the previous frame (at least 1). Returns 1 when posed,
// 0 (the bike untouched) for a version other than 4 or 5.
int bike_unpack_state(Bike* bike, const uint8_t* frame, int version, int ticks);
void bike_extrapolate(Bike* bike, int ticks);
// 26 for version 4, 39 for 5, 0 for any other.
int bike_state_frame_size(int version);

void quat_to_matrix3(const dQuaternion q, double m[9]);
// The signed angle about the axis that turns `before` into `after`.
double rot_axis_angle(const Vec3d& axis, const Vec3d& before, const Vec3d& after);
// The angular velocity (rad/s) that turns the old orientation into the new
// one within one tick.
Vec3d angular_velocity_from_quats(const dQuaternion old_q, const dQuaternion new_q);
