// Collision shapes: sets of spheres read from ".shp" text files and cached by
// file name for the whole run. Every owner (a statue, a bike part) gets a
// private instance whose sphere centres the contact tests overwrite with world
// positions; the cached template keeps the centres in the owner's coordinates.
#pragma once

struct DataStream;

struct CollisionSphere {
    float centre[3];  // feet, owner's coordinates (world, in an instance under test)
    float radius;
    float friction;   // contact mu
    float spring;     // stiffness kp
    float damper;     // damping kd
};

// One allocation: this header, then the spheres, then the name.
struct CollisionShape {
    const char* name;
    int count;
    CollisionSphere* spheres;
    const CollisionShape* template_shape;  // the cached shape of an instance; null for a cached one
    float bound_radius;                    // max of |centre| + radius, 0 without spheres
    // The pose (position, then rotation) an instance's centres were last
    // placed at, when `placed`: placing it there again leaves them as they are.
    int placed;
    float placed_pose[12];
};

// The cached shape of exactly that name (letter case counts), read on first
// use; null when the file is missing or malformed (only a sphere radius past
// the bound below is reported).
CollisionShape* shape_load(const char* name);
// A private copy of the cached shape, freed by its owner with one free().
CollisionShape* shape_instance(const char* name);
const char* shape_name(const CollisionShape* shape);
float shape_bound_radius(const CollisionShape* shape);

// Spheres of a shape file are at most this large (feet); a file with a larger
// or negative radius is refused with a message.
constexpr float SHAPE_RADIUS_MAX = 32.0f;
// Reads one shape from an open stream, uncached (shape_load's reader); null on
// any unreadable number, a negative count or a radius out of bounds.
CollisionShape* shape_read(DataStream* stream, const char* name);
