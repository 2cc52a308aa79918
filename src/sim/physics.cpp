/*
 * Wraps the ODE calls for the world, its contact and motor joints, hinge angles and changes
 * between body and world frames. physics_world_create must run before joints are made, since they
 * need physics_world and contact_group. Contacts and motors belong to that group, so emptying it
 * destroys them together and ends the use of any returned contact joint.
 */
#include "sim/physics.h"

#include <cstring>

dWorldID physics_world;
dJointGroupID contact_group;

void physics_world_create() {
    physics_world = dWorldCreate();
    dWorldSetGravity(physics_world, 0, -32, 0);
    contact_group = dJointGroupCreate(0);
}

dContact physics_contact_record(const Vec3d& pos, const Vec3d& normal, double depth, const SoftContact& surface,
                                const Vec3d* fdir1) {
    dContact c;
    memset(&c, 0, sizeof c);
    // Friction pyramids for both directions (not the normal-force
    // approximation), soft ERP and soft CFM: the bits 0x3018.
    c.surface.mode = dContactApprox1_1 | dContactApprox1_2 | dContactSoftERP | dContactSoftCFM;
    c.surface.mu = surface.mu;
    // ODE's form of a spring and damper over one step h: erp = h kp / (h kp + kd), cfm = 1 / (h kp
    // + kd). With h kp = 300 and kd = 100 that is 0.75 and 0.0025. The sum must not be 0.
    double hkp = double(SIM_DT) * double(surface.kp);
    double cfm = 1.0 / (hkp + double(surface.kd));
    c.surface.soft_cfm = cfm;
    c.surface.soft_erp = hkp * cfm;
    pos.store(c.geom.pos);
    normal.store(c.geom.normal);
    c.geom.depth = depth;
    if (fdir1) {
        c.surface.mode |= dContactFDir1;
        fdir1->store(c.fdir1);
    }
    return c;
}

// A null body stands for the static world. ODE expects the normal to point into a.
dJointID physics_contact(dBodyID a, dBodyID b, const Vec3d& pos, const Vec3d& normal, double depth,
                         const SoftContact& surface, const Vec3d* fdir1) {
    dContact c = physics_contact_record(pos, normal, depth, surface, fdir1);
    dJointID j = dJointCreateContact(physics_world, contact_group, &c);
    dJointAttach(j, a, b);
    return j;
}

// Drives the body's spin about a fixed world axis toward velocity, with torque up to max_force.
void physics_angular_motor(dBodyID body, const Vec3d& world_axis, double velocity, double max_force) {
    dJointID j = dJointCreateAMotor(physics_world, contact_group);
    dJointAttach(j, body, nullptr);
    dJointSetAMotorMode(j, dAMotorUser);
    dJointSetAMotorNumAxes(j, 1);
    dJointSetAMotorAxis(j, 0, 0, world_axis.x, world_axis.y, world_axis.z);
    dJointSetAMotorParam(j, dParamVel, velocity);
    dJointSetAMotorParam(j, dParamFMax, max_force);
}

// The memo is keyed by the exact bytes of both orientations, not by the hinge, so each hinge needs
// its own, with valid starting at 0. A hinge with only one body bypasses it.
double physics_hinge_angle(dJointID hinge, HingeAngleMemo* memo) {
    dBodyID a = dJointGetBody(hinge, 0), b = dJointGetBody(hinge, 1);
    if (!a || !b) return dJointGetHingeAngle(hinge);
    const dReal *qa = dBodyGetQuaternion(a), *qb = dBodyGetQuaternion(b);
    const size_t size = sizeof memo->orientations[0];
    if (memo->valid && memcmp(qa, memo->orientations[0], size) == 0 && memcmp(qb, memo->orientations[1], size) == 0)
        return memo->angle;
    memcpy(memo->orientations[0], qa, size);
    memcpy(memo->orientations[1], qb, size);
    memo->angle = dJointGetHingeAngle(hinge);
    memo->valid = 1;
    return memo->angle;
}

Vec3d body_point_world(dBodyID body, const Vec3d& local) {
    dVector3 out;
    dBodyGetRelPointPos(body, local.x, local.y, local.z, out);
    return Vec3d::from(out);
}

// Rotates only, leaving out the body's position, so it suits directions and not points.
Vec3d body_vector_world(dBodyID body, const Vec3d& local) {
    dVector3 out;
    dBodyVectorToWorld(body, local.x, local.y, local.z, out);
    return Vec3d::from(out);
}

Vec3d body_vector_local(dBodyID body, const Vec3d& world) {
    dVector3 out;
    dBodyVectorFromWorld(body, world.x, world.y, world.z, out);
    return Vec3d::from(out);
}

// Takes a world point, unlike body_point_world, and includes the part of the velocity that comes
// from spin.
Vec3d body_point_velocity(dBodyID body, const Vec3d& world_point) {
    dVector3 out;
    dBodyGetPointVel(body, world_point.x, world_point.y, world_point.z, out);
    return Vec3d::from(out);
}
