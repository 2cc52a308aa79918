// The collision drivers of a bike: for one bike and one thing it can touch
// (the ground, a track object's shape, another bike) which of its wheels and
// part shapes are tested in which mode, and what a hit means: a crash of the
// rider, the mishap mark the line learner reads, the bike-contact tick.
#pragma once
#include <ode/ode.h>

struct Bike;
struct CollisionShape;

// Modes of the shape tests: contact joints, or direct penalty forces.
enum { COLLIDE_JOINTS = 0, COLLIDE_PENALTY = 1 };

int collide_bike_terrain(Bike* bike);
// The tyres' share of their tiles' friction: less with the lean in arcade mode.
float bike_wheel_grip(const Bike* bike);
int collide_shape_bike(Bike* bike, CollisionShape* shape, dBodyID body, const float pos[3], const float rot[9],
                       int mode);
int collide_statue_bike(Bike* bike, CollisionShape* shape, dBodyID body, const float pos[3], const float rot[9]);
int collide_bike_bike(Bike* a, Bike* b);
// For bikes posed from state frames.
int collide_none();
