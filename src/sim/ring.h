// Pure geometry of the tyre and sphere tests against one ground triangle. A
// tyre is a torus: a ring of radius R about the wheel centre O in the plane
// across the axle A (any length), thickened by the section radius r. Every
// penetration function returns a depth (> 0 touching), a contact point and a
// normal pointing from the ground into the tyre or sphere. Single precision,
// no allocation: these run for every triangle under every wheel each tick.
#pragma once
#include <cmath>

#include "sim/vec.h"

// The triangle T0, T1, T2 is ordered so that N = (T1 - T0) x (T2 - T0) points
// up; edge i runs from Ti to T(i+1 mod 3).

Vec3f collide_circle_closest_point(const Vec3f& centre, const Vec3f& axis, float radius, const Vec3f& p);
// 1 and the intersection; 0 (out = line point) when the line is parallel.
int collide_line_plane(Vec3f* out, const Vec3f& line_point, const Vec3f& line_dir, const Vec3f& plane_point,
                       const Vec3f& plane_normal);
// A caller holding a depth already may pass it as `beat`: the edges whose
// every point lies too far from the ring to give that depth are passed over,
// and a result that misses it may then come from a farther edge than the
// nearest (still below `beat`, so a search for the deepest is unchanged).
float collide_ring_triangle(Vec3f* point, Vec3f* normal, const Vec3f& centre, const Vec3f& axis, float ring_radius,
                            float section_radius, const Vec3f tri[3], float beat = -INFINITY);
// Distance from the ring to the nearest edge or vertex; the normal it leaves
// may be unnormalised. `beat` as above.
float collide_ring_triangle_edges(Vec3f* point, Vec3f* normal, const Vec3f& centre, const Vec3f& axis,
                                  float ring_radius, float section_radius, const Vec3f tri[3], const Vec3f& n,
                                  float beat = -INFINITY);
float collide_sphere_triangle(Vec3f* point, Vec3f* normal, const Vec3f& centre, float radius, const Vec3f tri[3]);

// The quartic whose roots are the edge parameters t (point P0 + t d) where the
// distance to the ring is stationary; c[0] is the constant term.
void collide_ring_edge_quartic(float c[5], const Vec3f& centre, const Vec3f& axis, float ring_radius,
                               const Vec3f& p0, const Vec3f& d);
