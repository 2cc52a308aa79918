// The program's own contact generation: tyres and collision spheres against
// the terrain's triangles and against each other. Each contact becomes a soft
// contact joint in the contact group (emptied by the race tick after the
// world step) or, in penalty mode, a pair of forces. Tyre contacts take their
// friction and rolling resistance from the tile under the contact point.
// Rotations are 3 x 3, row by row; a sphere's world centre is
// rotation x local centre + position.
#pragma once
#include <ode/ode.h>

#include "sim/physics.h"
#include "sim/vec.h"

struct CollisionShape;
struct CollisionSphere;
struct ContactRecord;
struct Terrain;
struct TileType;
struct WheelState;

int collide_wheel_terrain_deepest(const Terrain* terrain, const WheelState* wheel, Vec3f* point, Vec3f* normal,
                                  float* depth);
// The tyre's contact stiffness and damping at a depth: they grow with the
// cube of the depth as a fraction of the section radius, up to one section.
SoftContact wheel_contact_surface(float depth, float section_radius, float mu);
// A shape's sphere on the ground: the sphere's friction, a stiffness of 2500
// and a damping of 250 whatever the sphere's own spring and damper.
SoftContact shape_ground_surface(const CollisionSphere& sphere);
// Creates the wheel's contact joint and rolling-resistance force; 0 (and
// depth 0) without contact.
int collide_wheel_terrain(const Terrain* terrain, WheelState* wheel, float grip);
int collide_sphere_terrain_deepest(const Terrain* terrain, const Vec3f& centre, float radius, Vec3f* point,
                                   Vec3f* normal, float* depth);
// The pair tests' cheap refusals (a shape's bound, a bike's reach) keep this
// margin (ft): their bounds are measured in the bodies' own frames while the
// tests take world positions hundreds of feet out, so it lies far above the
// float rounding, and what they refuse every exact test would refuse.
const float COLLIDE_PAIR_MARGIN = 1.0f / 64;

// Either body may be 0; with neither only the overlap is reported. The
// normal of the contact points from A into B.
int collide_sphere_sphere(const CollisionSphere* a, dBodyID body_a, const CollisionSphere* b, dBodyID body_b,
                          int penalty, ContactRecord* record);
int collide_shape_shape(CollisionShape* a, dBodyID body_a, const float pos_a[3], const float rot_a[9],
                        CollisionShape* b, dBodyID body_b, const float pos_b[3], const float rot_b[9], int penalty);
int collide_shape_wheel(CollisionShape* shape, dBodyID body, const float pos[3], const float rot[9],
                        WheelState* wheel, int penalty);
int collide_shape_terrain(CollisionShape* shape, dBodyID body, const float pos[3], const float rot[9],
                          const Terrain* terrain);

// Writes the world centres of an instance's spheres from its template's.
void shape_place(CollisionShape* shape, const float pos[3], const float rot[9]);
// A body's pose as the shape tests take it.
void body_pose(dBodyID body, float pos[3], float rot[9]);

// The tile's friction at a contact-point speed (looked up by its square) and
// its rolling resistance (a, b) at a tangential speed.
float tile_friction_at(const TileType* tile, float speed);
void tile_roll_resist_at(const TileType* tile, float speed, float out[2]);
