// The one physics world and its contact joint group, created at start-up and
// used by every bike; and the small helpers through which the simulation
// makes its temporary joints. Only rigid-body dynamics come from the physics
// library: every contact is found by the program's own tests and handed over
// as a soft contact joint in the group, which the race tick empties after
// each world step.
#pragma once
#include <ode/ode.h>

#include "sim/vec.h"

extern dWorldID physics_world;
extern dJointGroupID contact_group;

constexpr float SIM_DT = 1.0f / 128.0f;

// Start-up's step: the physics world, gravity 32 ft/s^2 downward, and the
// contact joint group (the physics library already initialised).
void physics_world_create();

// A soft contact: stiffness kp and damping kd become ERP = h kp / (h kp + kd)
// and CFM = 1 / (h kp + kd) with the tick length h.
struct SoftContact {
    float mu;
    float kp;
    float kd;
};

// The physics library's contact for a soft contact: the mode bits 0x3018,
// plus 0x2 with a first friction direction.
dContact physics_contact_record(const Vec3d& pos, const Vec3d& normal, double depth, const SoftContact& surface,
                                const Vec3d* fdir1);
// A contact joint in the group between a and b (either may be 0 for the
// static world); it pushes a along +normal. With fdir1 the first friction
// direction is given. Returns the joint.
dJointID physics_contact(dBodyID a, dBodyID b, const Vec3d& pos, const Vec3d& normal, double depth,
                         const SoftContact& surface, const Vec3d* fdir1 = nullptr);
// A one-axis angular motor in the group between the body and the world.
void physics_angular_motor(dBodyID body, const Vec3d& world_axis, double velocity, double max_force);

// A hinge joint's angle with the orientations of its two bodies it was found
// for: the angle depends on nothing else, so while they stay bit for bit the
// same it is read back instead of found again. A hinge to the static world
// is not remembered.
struct HingeAngleMemo {
    dReal orientations[2][4];
    dReal angle;
    int valid;
};
double physics_hinge_angle(dJointID hinge, HingeAngleMemo* memo);

// Body pose helpers in the physics library's doubles. The plain reads are
// inline: every bike makes dozens of them a tick.
inline Vec3d body_position(dBodyID body) { return Vec3d::from(dBodyGetPosition(body)); }
inline Vec3d body_linear_velocity(dBodyID body) { return Vec3d::from(dBodyGetLinearVel(body)); }
inline Vec3d body_angular_velocity(dBodyID body) { return Vec3d::from(dBodyGetAngularVel(body)); }
Vec3d body_point_world(dBodyID body, const Vec3d& local);
Vec3d body_vector_world(dBodyID body, const Vec3d& local);
Vec3d body_vector_local(dBodyID body, const Vec3d& world);
Vec3d body_point_velocity(dBodyID body, const Vec3d& world_point);
// Column `axis` of the rotation: the body axis in world.
inline Vec3d body_axis(dBodyID body, int axis) {
    const dReal* r = dBodyGetRotation(body);  // 3 x 4, row by row
    return Vec3d(r[axis], r[4 + axis], r[8 + axis]);
}
