#include "sim/contact.h"

#include <cmath>
#include <cstring>

#include "sim/bike.h"
#include "sim/ground.h"
#include "sim/physics.h"
#include "sim/ring.h"
#include "sim/shape.h"
#include "sim/terrain.h"

namespace {

// What the searches below leave out is decided by bounds on the depth. They
// are compared with this margin, far above their rounding, so that a test
// that would come out a hair deeper than its bound is still made.
const float BOUND_MARGIN = 1.0f / 4096;

// The larger and the smaller of two, a missing number (NaN) passed over as
// std::fmax and std::fmin pass it over; these are made inline, where the
// library's are calls, and the searches below make them by the hundred.
float higher(float a, float b) { return b > a || a != a ? b : a; }
float lower(float a, float b) { return b < a || a != a ? b : a; }

// Whether a sphere at p may touch anything that lies wholly within `reach`
// of q: a sphere refused here is one that every pair test would refuse.
bool within_reach(const Vec3f& p, const Vec3f& q, float reach) {
    const float r = reach + COLLIDE_PAIR_MARGIN;
    return length_sq(p - q) < r * r;
}

// The cells whose triangles can reach a body at (cx, cz) within e.
struct CellRange {
    int i0, i1, j0, j1;  // i0 <= i < i1, j0 <= j < j1
};

// Far outside the grid (or not a number) there is nothing to convert: such
// a body simply touches no ground.
bool cell_range(const Terrain* t, float cx, float cz, float e, CellRange* out) {
    float s = t->spacing;
    float lo_x = std::floor((cx - e) / s), hi_x = std::ceil((cx + e) / s);
    float lo_z = std::floor((cz - e) / s), hi_z = std::ceil((cz + e) / s);
    const float limit = 16777216.0f;
    if (!(lo_x > -limit && hi_x < limit && lo_z > -limit && hi_z < limit)) return false;
    out->i0 = int(lo_x);
    out->i1 = int(hi_x);
    out->j0 = int(lo_z);
    out->j1 = int(hi_z);
    return true;
}

// The two triangles of cell (i, j), split as the height queries split it.
void cell_triangles(const Terrain* t, int i, int j, Vec3f tri[2][3]) {
    int w = ((i + j) & 1) == 0 ? 1 : 0;
    tri[0][0] = terrain_grid_point(t, i, j);
    tri[0][1] = terrain_grid_point(t, i, j + 1);
    tri[0][2] = terrain_grid_point(t, i + 1, j + w);
    tri[1][0] = terrain_grid_point(t, i + 1, j + 1);
    tri[1][1] = terrain_grid_point(t, i + 1, j);
    tri[1][2] = terrain_grid_point(t, i, j + 1 - w);
}

// The squared distance from p to the nearest point of the triangle (by the
// triangle's Voronoi regions: vertices, edges, face).
float point_triangle_distance_sq(const Vec3f& p, const Vec3f tri[3]) {
    const Vec3f &a = tri[0], &b = tri[1], &c = tri[2];
    Vec3f ab = b - a, ac = c - a, ap = p - a;
    float d1 = dot(ab, ap), d2 = dot(ac, ap);
    if (d1 <= 0 && d2 <= 0) return length_sq(ap);
    Vec3f bp = p - b;
    float d3 = dot(ab, bp), d4 = dot(ac, bp);
    if (d3 >= 0 && d4 <= d3) return length_sq(bp);
    float vc = d1 * d4 - d3 * d2;
    if (vc <= 0 && d1 >= 0 && d3 <= 0) return length_sq(ap - ab * (d1 / (d1 - d3)));
    Vec3f cp = p - c;
    float d5 = dot(ab, cp), d6 = dot(ac, cp);
    if (d6 >= 0 && d5 <= d6) return length_sq(cp);
    float vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0) return length_sq(ap - ac * (d2 / (d2 - d6)));
    float va = d3 * d6 - d5 * d4;
    if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0)
        return length_sq(bp - (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6))));
    float denom = 1 / (va + vb + vc);
    return length_sq(ap - ab * (vb * denom) - ac * (vc * denom));
}

// The deepest contact of a tyre or sphere over the cells under it. Nothing
// of the body reaches farther than `reach` from `centre`, so from a triangle
// whose plane the centre lies above, at distance d, no test can give more
// depth than reach - d; the most promising triangle is tested first and the
// others only while they could still match the deepest so far. A centre below
// a triangle's plane (a body sunk into the ground) always gets that
// triangle's test, and every test is told the depth it has to beat. The
// body's own bound may say more of a triangle the centre lies above (`bound`,
// the most depth the test can give there). The winner is the one the plain
// scan in cell order would pick: the deepest, the first of equals.
template <class Test, class Bound>
int deepest_over_cells(const Terrain* t, const Vec3f& centre, float reach, Test test, Bound bound, Vec3f* point,
                       Vec3f* normal, float* depth) {
    CellRange cells;
    if (!cell_range(t, centre.x, centre.z, reach, &cells)) return 0;
    auto potential = [&](const Vec3f tri[3]) {
        // Wholly below the body's lowest point: out of reach (and then the
        // centre cannot lie under the triangle either).
        if (higher(tri[0].y, higher(tri[1].y, tri[2].y)) < centre.y - reach - BOUND_MARGIN) return -1.0f;
        Vec3f n = cross(tri[1] - tri[0], tri[2] - tri[0]);
        if (dot(centre - tri[0], n) <= 0) return INFINITY;
        const float own = bound(tri);
        if (own < -BOUND_MARGIN) return own;
        return lower(own, reach - std::sqrt(point_triangle_distance_sq(centre, tri)));
    };
    // The cells' triangles and potentials of the first pass, kept for the
    // second (a wide range keeps only its first cells).
    struct CellTriangles {
        Vec3f tri[2][3];
        float potential[2];
    };
    constexpr int KEPT_CELLS = 32;
    // Kept from call to call: vectors are zeroed when made, and these would
    // be on every call.
    static thread_local CellTriangles kept[KEPT_CELLS], spare;
    auto cell_at = [&](int cell, int i, int j) -> const CellTriangles& {
        CellTriangles& c = cell < KEPT_CELLS ? kept[cell] : spare;
        cell_triangles(t, i, j, c.tri);
        for (int k = 0; k < 2; k++) c.potential[k] = potential(c.tri[k]);
        return c;
    };
    int first = -1, cell = 0;
    float most = -INFINITY;
    for (int j = cells.j0; j < cells.j1; j++)
        for (int i = cells.i0; i < cells.i1; i++, cell++) {
            const CellTriangles& c = cell_at(cell, i, j);
            for (int k = 0; k < 2; k++) {
                if (c.potential[k] > most) {
                    most = c.potential[k];
                    first = 2 * cell + k;
                }
            }
        }
    if (!(most > -BOUND_MARGIN)) return 0;
    float best = 0;
    int best_index = -1;
    auto consider = [&](const Vec3f tri[3], int at) {
        Vec3f p, n;
        float d = test(&p, &n, tri, best);
        if (d > best || (d == best && best_index >= 0 && at < best_index)) {
            best = d;
            best_index = at;
            *point = p;
            *normal = n;
        }
    };
    // Triangles are numbered two to a cell, cells row by row.
    const int width = cells.i1 - cells.i0;
    {
        const int at = first / 2;
        const CellTriangles& c = at < KEPT_CELLS ? kept[at] : cell_at(at, cells.i0 + at % width, cells.j0 + at / width);
        consider(c.tri[first % 2], first);
    }
    cell = 0;
    for (int j = cells.j0; j < cells.j1; j++)
        for (int i = cells.i0; i < cells.i1; i++, cell++) {
            const CellTriangles& c = cell < KEPT_CELLS ? kept[cell] : cell_at(cell, i, j);
            for (int k = 0; k < 2; k++)
                if (2 * cell + k != first && !(c.potential[k] < best - BOUND_MARGIN)) consider(c.tri[k], 2 * cell + k);
        }
    if (best_index < 0) return 0;
    *normal = *normal / length(*normal);
    *depth = best;
    return 1;
}

Vec3f rotate(const float r[9], const Vec3f& v) {
    return Vec3f(r[0] * v.x + r[1] * v.y + r[2] * v.z, r[3] * v.x + r[4] * v.y + r[5] * v.z,
                 r[6] * v.x + r[7] * v.y + r[8] * v.z);
}

Vec3d to_d(const Vec3f& v) { return Vec3d(v.x, v.y, v.z); }
Vec3f to_f(const Vec3d& v) { return Vec3f(float(v.x), float(v.y), float(v.z)); }

Vec3f velocity_at(dBodyID body, const Vec3f& p) {
    return body ? to_f(body_point_velocity(body, to_d(p))) : Vec3f();
}

template <class Curve>
int curve_points_below(const float* speeds, float query, Curve key) {
    int i = 0;
    while (i < 8 && speeds[i] != 0 && key(speeds[i]) <= query) i++;
    return i;
}

}  // namespace

float tile_friction_at(const TileType* tile, float speed) {
    auto sq = [](float v) { return v * v; };
    float q = speed * speed;
    int i = curve_points_below(tile->friction_speed, q, sq);
    if (i == 0) return tile->friction[0];
    if (i == 8 || tile->friction_speed[i] == 0) return tile->friction[i - 1];
    float k0 = sq(tile->friction_speed[i - 1]), k1 = sq(tile->friction_speed[i]);
    float f = clampv((q - k0) / (k1 - k0), 0.0f, 1.0f);
    return tile->friction[i - 1] + (tile->friction[i] - tile->friction[i - 1]) * f;
}

void tile_roll_resist_at(const TileType* tile, float speed, float out[2]) {
    auto plain = [](float v) { return v; };
    int i = curve_points_below(tile->roll_resist_speed, speed, plain);
    if (i == 0 || i == 8 || tile->roll_resist_speed[i] == 0) {
        int k = i == 0 ? 0 : i - 1;
        out[0] = tile->roll_resist[k][0];
        out[1] = tile->roll_resist[k][1];
        return;
    }
    float k0 = tile->roll_resist_speed[i - 1], k1 = tile->roll_resist_speed[i];
    float f = clampv((speed - k0) / (k1 - k0), 0.0f, 1.0f);
    for (int c = 0; c < 2; c++)
        out[c] = tile->roll_resist[i - 1][c] + (tile->roll_resist[i][c] - tile->roll_resist[i - 1][c]) * f;
}

void body_pose(dBodyID body, float pos[3], float rot[9]) {
    const dReal* p = dBodyGetPosition(body);
    const dReal* r = dBodyGetRotation(body);  // 3 x 4
    for (int i = 0; i < 3; i++) {
        pos[i] = float(p[i]);
        for (int k = 0; k < 3; k++) rot[i * 3 + k] = float(r[i * 4 + k]);
    }
}

void shape_place(CollisionShape* shape, const float pos[3], const float rot[9]) {
    float pose[12];
    memcpy(pose, pos, sizeof(float) * 3);
    memcpy(pose + 3, rot, sizeof(float) * 9);
    // A body's parts meet several others in one tick, all at the same pose.
    if (shape->placed && memcmp(pose, shape->placed_pose, sizeof pose) == 0) return;
    const CollisionShape* local = shape->template_shape ? shape->template_shape : shape;
    Vec3f p = Vec3f::from(pos);
    for (int i = 0; i < shape->count; i++) {
        Vec3f c = rotate(rot, Vec3f::from(local->spheres[i].centre)) + p;
        c.store(shape->spheres[i].centre);
    }
    shape->placed = shape->template_shape != nullptr;
    memcpy(shape->placed_pose, pose, sizeof pose);
}

int collide_wheel_terrain_deepest(const Terrain* t, const WheelState* w, Vec3f* point, Vec3f* normal,
                                  float* depth) {
    Vec3f centre = to_f(body_position(w->body));
    Vec3f axle = to_f(body_vector_world(w->body, Vec3d::from(w->axle)));
    float R = w->ring_radius, r = w->section_radius;
    auto test = [&](Vec3f* p, Vec3f* n, const Vec3f tri[3], float beat) {
        return collide_ring_triangle(p, n, centre, axle, R, r, tri, beat);
    };
    // The tyre lies within its section radius of the wheel's plane: from a
    // triangle wholly to one side of that plane, a away, it takes at most
    // r - a of depth.
    const Vec3f across = axle / length(axle);
    auto beside = [&](const Vec3f tri[3]) {
        const float a0 = dot(tri[0] - centre, across), a1 = dot(tri[1] - centre, across);
        const float a2 = dot(tri[2] - centre, across);
        if (a0 > 0 && a1 > 0 && a2 > 0) return r - lower(a0, lower(a1, a2));
        if (a0 < 0 && a1 < 0 && a2 < 0) return r + higher(a0, higher(a1, a2));
        return INFINITY;
    };
    return deepest_over_cells(t, centre, R + r, test, beside, point, normal, depth);
}

SoftContact wheel_contact_surface(float depth, float section_radius, float mu) {
    float d = std::fmin(depth / section_radius, 1.0f);
    float d3 = d * d * d;
    return SoftContact{mu, 24000 * d3 + 1000, 2300 * d3 + 200};
}

int collide_wheel_terrain(const Terrain* t, WheelState* w, float grip) {
    Vec3f point, normal;
    float depth;
    ContactRecord& c = w->contact;
    if (!collide_wheel_terrain_deepest(t, w, &point, &normal, &depth)) {
        c.depth = 0;
        return 0;
    }
    point.store(c.point);
    normal.store(c.normal);
    c.depth = depth;
    Vec3f pv = velocity_at(w->body, point);
    pv.store(c.point_velocity);

    const TileType* tile = terrain_tile_at(t, point.x, point.z);

    SoftContact surface = wheel_contact_surface(depth, w->section_radius, tile_friction_at(tile, length(pv)) * grip);
    float d = std::fmin(depth / w->section_radius, 1.0f);

    Vec3f fdir = cross(normal, pv);
    if (length_sq(fdir) < 1.0f / 1024.0f) fdir = cross(normal, to_f(body_vector_world(w->body, Vec3d::from(w->axle))));
    float flen = length(fdir);
    Vec3d fdir_d = flen > 0 ? to_d(fdir / flen) : Vec3d();
    dJointID j = physics_contact(w->body, nullptr, to_d(point), to_d(normal), depth, surface,
                                 flen > 0 ? &fdir_d : nullptr);
    memset(&c.feedback, 0, sizeof c.feedback);
    dJointSetFeedback(j, &c.feedback);

    // Rolling resistance, fading out below 1 ft/s.
    Vec3f v = to_f(body_linear_velocity(w->body));
    v = v - normal * dot(v, normal);
    float u = length(v);
    float ab[2];
    tile_roll_resist_at(tile, u, ab);
    Vec3f dir = u > 1 ? v / u : v;
    Vec3f force = dir * -(ab[0] + (ab[1] - ab[0]) * d);
    dBodyAddForce(w->body, force.x, force.y, force.z);
    return 1;
}

int collide_sphere_terrain_deepest(const Terrain* t, const Vec3f& centre, float radius, Vec3f* point,
                                   Vec3f* normal, float* depth) {
    auto test = [&](Vec3f* p, Vec3f* n, const Vec3f tri[3], float) {
        return collide_sphere_triangle(p, n, centre, radius, tri);
    };
    auto unbounded = [](const Vec3f*) { return INFINITY; };
    return deepest_over_cells(t, centre, radius, test, unbounded, point, normal, depth);
}

int collide_sphere_sphere(const CollisionSphere* a, dBodyID body_a, const CollisionSphere* b, dBodyID body_b,
                          int penalty, ContactRecord* record) {
    Vec3f ca = Vec3f::from(a->centre), cb = Vec3f::from(b->centre);
    Vec3f d = cb - ca;
    float reach = a->radius + b->radius;
    if (!(length_sq(d) < reach * reach)) return 0;
    if (!body_a && !body_b) return 1;
    float dist = length(d);
    float depth = reach - dist;
    Vec3f n, point;
    if (dist > 0) {
        n = d / dist;
        point = ca + d * (a->radius - 0.5f * depth) / dist;
    } else {
        // Coincident centres give no direction: push straight up.
        n = Vec3f(0, 1, 0);
        point = ca + n * (a->radius - 0.5f * depth);
    }
    if (record) {
        point.store(record->point);
        velocity_at(body_a, point).store(record->point_velocity);
        n.store(record->normal);
        record->depth = depth;
        memset(&record->feedback, 0, sizeof record->feedback);
    }
    float kp = std::fmin(a->spring, b->spring);
    float kd = std::fmin(a->damper, b->damper);
    if (!penalty) {
        physics_contact(body_b, body_a, to_d(point), to_d(n), depth,
                        SoftContact{std::fmin(a->friction, b->friction), kp, kd});
        return 1;
    }
    float closing = dot(velocity_at(body_a, point), n) - dot(velocity_at(body_b, point), n);
    float f = clampv(closing * kd + depth * kp, -1000.0f, 1000.0f);
    Vec3f push = n * f;
    if (body_b && dBodyIsEnabled(body_b)) dBodyAddForceAtPos(body_b, push.x, push.y, push.z, point.x, point.y, point.z);
    if (body_a && dBodyIsEnabled(body_a))
        dBodyAddForceAtPos(body_a, -push.x, -push.y, -push.z, point.x, point.y, point.z);
    return 1;
}

int collide_shape_shape(CollisionShape* a, dBodyID body_a, const float pos_a[3], const float rot_a[9],
                        CollisionShape* b, dBodyID body_b, const float pos_b[3], const float rot_b[9], int penalty) {
    float reach = a->bound_radius + b->bound_radius;
    if (!(length_sq(Vec3f::from(pos_b) - Vec3f::from(pos_a)) < reach * reach)) return 0;
    shape_place(a, pos_a, rot_a);
    shape_place(b, pos_b, rot_b);
    const Vec3f centre_b = Vec3f::from(pos_b);
    int touched = 0;
    for (int i = 0; i < a->count; i++) {
        const CollisionSphere& s = a->spheres[i];
        if (!within_reach(Vec3f::from(s.centre), centre_b, s.radius + b->bound_radius)) continue;
        for (int k = 0; k < b->count; k++)
            touched |= collide_sphere_sphere(&s, body_a, &b->spheres[k], body_b, penalty, nullptr);
    }
    return touched;
}

int collide_shape_wheel(CollisionShape* shape, dBodyID body, const float pos[3], const float rot[9],
                        WheelState* w, int penalty) {
    Vec3f c = to_f(body_position(w->body));
    float reach = w->section_radius + w->ring_radius + shape->bound_radius;
    if (!(length_sq(c - Vec3f::from(pos)) < reach * reach)) return 0;
    Vec3f axle = to_f(body_vector_world(w->body, Vec3d::from(w->axle)));
    shape_place(shape, pos, rot);
    int touched = 0;
    ContactRecord best{};
    for (int i = 0; i < shape->count; i++) {
        const CollisionSphere& s = shape->spheres[i];
        if (!within_reach(Vec3f::from(s.centre), c, w->ring_radius + w->section_radius + s.radius)) continue;
        Vec3f ring = collide_circle_closest_point(c, axle, w->ring_radius, Vec3f::from(s.centre));
        CollisionSphere tyre{{ring.x, ring.y, ring.z}, w->section_radius, 1, 25000, 2500};
        ContactRecord rec{};
        if (collide_sphere_sphere(&tyre, w->body, &s, body, penalty, &rec)) {
            touched = 1;
            if (rec.depth > best.depth) best = rec;
        }
    }
    if (w->contact.depth == 0 && best.depth > 0) w->contact = best;
    return touched;
}

// The highest ground point under the square of half-width e about (x, z).
static float highest_ground(const Terrain* t, float x, float z, float e) {
    CellRange cells;
    if (!cell_range(t, x, z, e, &cells)) return INFINITY;
    float top = -INFINITY;
    for (int j = cells.j0; j <= cells.j1; j++)
        for (int i = cells.i0; i <= cells.i1; i++) top = higher(top, terrain_grid_height(t, i, j));
    return top;
}

SoftContact shape_ground_surface(const CollisionSphere& sphere) { return SoftContact{sphere.friction, 2500, 250}; }

int collide_shape_terrain(CollisionShape* shape, dBodyID body, const float pos[3], const float rot[9],
                          const Terrain* t) {
    // Every sphere clear above the highest ground under the whole shape:
    // none can touch, and none is tested. The whole shape lies within its
    // bound of its position, so a shape whose bound is clear of that ground
    // by more than the rounding of the placement is not even placed.
    const float ground = highest_ground(t, pos[0], pos[2], shape->bound_radius);
    const float PLACEMENT_MARGIN = 1.0f / 256;
    if (!(pos[1] - shape->bound_radius <= ground + BOUND_MARGIN + PLACEMENT_MARGIN)) return 0;
    shape_place(shape, pos, rot);
    float lowest = INFINITY;
    for (int i = 0; i < shape->count; i++)
        lowest = lower(lowest, shape->spheres[i].centre[1] - shape->spheres[i].radius);
    if (!(lowest <= ground + BOUND_MARGIN)) return 0;
    int touched = 0;
    for (int i = 0; i < shape->count; i++) {
        const CollisionSphere& s = shape->spheres[i];
        Vec3f p, n;
        float depth;
        if (!collide_sphere_terrain_deepest(t, Vec3f::from(s.centre), s.radius, &p, &n, &depth)) continue;
        touched = 1;
        if (body) physics_contact(body, nullptr, to_d(p), to_d(n), depth, shape_ground_surface(s));
    }
    return touched;
}
