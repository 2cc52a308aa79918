#include "sim/ring.h"

#include <cmath>
#include <utility>

namespace {

const float TINY = 1.0f / 1048576.0f;  // 2^-20

Vec3f without_axis(const Vec3f& v, const Vec3f& axis) { return v - axis * (dot(v, axis) / dot(axis, axis)); }

Vec3f unit(const Vec3f& v) { return v / length(v); }

// The candidate vectors across the axis tried when a point lies on it: R or 0
// per coordinate from the bits of a counter.
Vec3f counter_vector(int counter, float r) {
    return Vec3f(counter & 1 ? r : 0.0f, counter & 2 ? r : 0.0f, counter & 4 ? r : 0.0f);
}

struct Triangle {
    const Vec3f* t;
    Vec3f n;      // (T1 - T0) x (T2 - T0)
    Vec3f d[3];   // edge vectors
    Vec3f m[3];   // outward edge normals in the plane

    explicit Triangle(const Vec3f tri[3]) : t(tri) {
        for (int i = 0; i < 3; i++) d[i] = t[(i + 1) % 3] - t[i];
        n = cross(d[0], t[2] - t[0]);
        for (int i = 0; i < 3; i++) m[i] = cross(d[i], n);
    }
    bool inside_edge(const Vec3f& x, int i) const { return dot(x - t[i], m[i]) <= 0; }
    bool inside(const Vec3f& x) const { return inside_edge(x, 0) && inside_edge(x, 1) && inside_edge(x, 2); }
    // Inside seen from above: the edge normals turned vertical.
    bool inside_from_above(const Vec3f& x) const {
        for (int i = 0; i < 3; i++)
            if (dot(x - t[i], cross(d[i], Vec3f(0, 1, 0))) > 0) return false;
        return true;
    }
};

}  // namespace

Vec3f collide_circle_closest_point(const Vec3f& o, const Vec3f& a, float r, const Vec3f& p) {
    Vec3f q = without_axis(p - o, a);
    for (int counter = 0; length_sq(q) < r * 1e-6f && counter < 8; counter++)
        q = without_axis(counter_vector(counter, r), a);
    float len = length(q);
    if (!(len > 0)) return o;
    return o + q * (r / len);
}

int collide_line_plane(Vec3f* out, const Vec3f& l0, const Vec3f& dir, const Vec3f& q0, const Vec3f& n) {
    float den = dot(dir, n);
    if (den == 0) {
        *out = l0;
        return 0;
    }
    float t = dot(q0 - l0, n) / den;
    *out = l0 + dir * t;
    return 1;
}

void collide_ring_edge_quartic(float c[5], const Vec3f& o, const Vec3f& axis, float R, const Vec3f& p0,
                               const Vec3f& d) {
    Vec3f w = o - p0;
    float L = dot(d, d), a = dot(d, w), b = dot(d, axis), cc = dot(w, axis), W = dot(w, w);
    float k = 1.0f / dot(axis, axis);
    float R2 = R * R;
    c[4] = L * L * b * b * k - L * L * L;
    c[3] = 4 * a * L * L - 2 * L * L * b * cc * k - 2 * L * a * b * b * k;
    c[2] = L * L * cc * cc * k + L * L * R2 - L * L * W - 5 * L * a * a + 4 * L * a * b * cc * k + a * a * b * b * k -
           2 * L * b * b * k * R2 + b * b * b * b * k * k * R2;
    c[1] = 2 * L * b * cc * k * R2 + 2 * a * a * a - 2 * L * a * R2 + 2 * L * a * W + 2 * a * b * b * k * R2 -
           2 * L * a * cc * cc * k - 2 * a * a * b * cc * k - 2 * b * b * b * cc * k * k * R2;
    c[0] = b * b * cc * cc * k * k * R2 + a * a * cc * cc * k + a * a * R2 - a * a * W - 2 * a * b * cc * k * R2;
}

static float quartic(const float c[5], float t) { return (((c[4] * t + c[3]) * t + c[2]) * t + c[1]) * t + c[0]; }

static float quartic_slope(const float c[5], float t) {
    return ((4 * c[4] * t + 3 * c[3]) * t + 2 * c[2]) * t + c[1];
}

// At most four accepted Newton steps; a step that makes |f| larger is refused
// and ends the search.
static float newton_root(const float c[5], float t) {
    for (int accepted = 0; accepted < 4;) {
        float slope = quartic_slope(c, t);
        if (!(std::fabs(slope) >= 1.0f / 1073741824.0f)) break;  // 2^-30
        float next = t - quartic(c, t) / slope;
        if (std::fabs(quartic(c, next)) > std::fabs(quartic(c, t))) break;
        t = next;
        accepted++;
    }
    return t;
}

// No point of the ring comes nearer an edge than the edge's nearest point
// to the centre, less the ring's radius.
static float edge_distance_bound(const Vec3f& o, float R, const Vec3f& p0, const Vec3f& d) {
    float t = clampv(dot(o - p0, d) / dot(d, d), 0.0f, 1.0f);
    return length(o - (p0 + d * t)) - R;
}

// The nearest of the candidates offered, in any order: the first in the
// scan's order among equals, as a scan in that order would keep it.
struct RingCandidates {
    float best = INFINITY;
    int best_order = -1;
    int best_kind = -1;  // 0..2 edges, 3..5 vertices
    Vec3f best_edge_point, best_ring_point;
    bool beats(float dist, int order) const {
        return dist < best || (dist == best && best_order >= 0 && order < best_order);
    }
};

float collide_ring_triangle_edges(Vec3f* point, Vec3f* normal, const Vec3f& o, const Vec3f& axis, float R,
                                  float r, const Vec3f tri[3], const Vec3f& n, float beat) {
    RingCandidates c;
    // The vertices first, then the edges nearest the centre: an edge that
    // cannot come nearer than the nearest candidate so far, or than the depth
    // to beat allows, is passed over. The margin stands far above the
    // rounding of the distances compared.
    const float SKIP_MARGIN = 1.0f / 256;
    for (int i = 0; i < 3; i++) {
        Vec3f offset = without_axis(tri[i] - o, axis);
        float len = length(offset);
        if (len > R) offset = offset * (R / len);
        float dist = length(tri[i] - (o + offset));
        if (c.beats(dist, 6 + i)) {
            c.best = dist;
            c.best_order = 6 + i;
            c.best_kind = 3 + i;
        }
    }
    const float farthest_useful = r - beat;
    float bound[3];
    int order[3] = {0, 1, 2};
    for (int i = 0; i < 3; i++) bound[i] = edge_distance_bound(o, R, tri[i], tri[(i + 1) % 3] - tri[i]);
    for (int a = 0; a < 2; a++)
        for (int b = 0; b < 2 - a; b++)
            if (bound[order[b + 1]] < bound[order[b]]) std::swap(order[b], order[b + 1]);
    for (int i : order) {
        if (bound[i] > c.best + SKIP_MARGIN || bound[i] > farthest_useful + SKIP_MARGIN) continue;
        Vec3f p0 = tri[i];
        Vec3f d = tri[(i + 1) % 3] - p0;
        float q[5];
        collide_ring_edge_quartic(q, o, axis, R, p0, d);
        float L = dot(d, d);
        float mid = dot(d, o - p0) / L;
        Vec3f u = cross(cross(d, axis), axis);
        float spread = length_sq(u) >= R * 1e-6f ? std::fabs(dot(u * (R / length(u)), d)) / L : 0.001f * R;
        float starts[2] = {mid - spread, mid + spread};
        for (int k = 0; k < 2; k++) {
            float t = clampv(newton_root(q, starts[k]), 0.0f, 1.0f);
            Vec3f e = p0 + d * t;
            Vec3f ring = collide_circle_closest_point(o, axis, R, e);
            float dist = length(e - ring);
            if (c.beats(dist, 2 * i + k)) {
                c.best = dist;
                c.best_order = 2 * i + k;
                c.best_kind = i;
                c.best_edge_point = e;
                c.best_ring_point = ring;
            }
        }
    }
    if (c.best_kind < 3) {
        *point = c.best_edge_point;
        if (c.best > TINY) {
            *normal = c.best_ring_point - c.best_edge_point;
        } else {
            // The edge runs through the ring: the normal lies across the edge
            // in the plane of the ring's tangent.
            Vec3f d = tri[(c.best_kind + 1) % 3] - tri[c.best_kind];
            Vec3f w = cross(c.best_ring_point - o, axis);
            if (dot(w, n) < 0) w = -w;
            Vec3f dw = cross(d, w);
            *normal = length_sq(dw) < TINY ? unit(n) : unit(dw);
            *point = c.best_ring_point - *normal * r;
        }
    } else {
        const Vec3f& v = tri[c.best_kind - 3];
        *point = v;
        *normal = dot(v - o, axis) > 0 ? -axis : axis;
    }
    return c.best;
}

// The direction in the wheel's plane pointing most steeply into the
// triangle's plane. A wheel lying flat on the plane has no such direction;
// any direction across the axle then serves, every ring point being equally
// deep.
static Vec3f steepest_in_wheel_plane(const Vec3f& axis, const Vec3f& n) {
    Vec3f e = cross(cross(n, axis), axis);
    if (dot(e, n) > 0) e = -e;
    float len = length(e);
    if (len > 0) return e / len;
    for (int counter = 1; counter < 8; counter++) {
        e = without_axis(counter_vector(counter, 1.0f), axis);
        len = length(e);
        if (len > 1e-3f) return e / len;
    }
    return Vec3f(1, 0, 0);
}

float collide_ring_triangle(Vec3f* point, Vec3f* normal, const Vec3f& o, const Vec3f& axis, float R, float r,
                            const Vec3f tri[3], float beat) {
    Triangle t(tri);
    Vec3f e = steepest_in_wheel_plane(axis, t.n);
    Vec3f p = o + e * R;
    Vec3f q = o - e * R;
    if (dot(p - tri[0], t.n) <= 0) {
        if (dot(q - tri[0], t.n) > 0) {
            Vec3f x;
            collide_line_plane(&x, o, e, tri[0], t.n);
            if (t.inside(x)) {
                *normal = unit(t.n);
                float h = -dot(p - tri[0], *normal);
                *point = collide_circle_closest_point(o, axis, R, p) - *normal * r;
                return h + r;
            }
            bool side[3];
            for (int i = 0; i < 3; i++) side[i] = dot(tri[i] - o, axis) <= 0;
            for (int i = 0; i < 3; i++) {
                if (t.inside_edge(x, i) || side[i] == side[(i + 1) % 3]) continue;
                Vec3f y;
                collide_line_plane(&y, tri[i], t.d[i], o, axis);
                if (length_sq(y - o) < R * R) {
                    Vec3f w = cross(y - o, axis);
                    if (dot(w, t.n) < 0) w = -w;
                    *normal = unit(cross(t.d[i], w));
                    *point = collide_circle_closest_point(o, axis, R, y) - *normal * r;
                    return r - TINY;
                }
            }
        } else if (t.inside_from_above(o)) {
            *point = p;
            *normal = Vec3f(0, 1, 0);
            return 2 * R;
        }
    } else if (t.inside(p)) {
        *normal = unit(t.n);
        Vec3f f = p - *normal * dot(p - tri[0], *normal);
        *point = collide_circle_closest_point(o, axis, R, f) - *normal * r;
        return r - length(p - f);
    }
    return r - collide_ring_triangle_edges(point, normal, o, axis, R, r, tri, t.n, beat);
}

float collide_sphere_triangle(Vec3f* point, Vec3f* normal, const Vec3f& s, float radius, const Vec3f tri[3]) {
    Triangle t(tri);
    bool outside = false;
    for (int i = 0; i < 3; i++) outside = outside || !t.inside_edge(s, i);
    if (outside) {
        // The nearest point lies on an edge the centre is outside of: the
        // first edge in order, whichever side the centre is on, would miss
        // a sphere that touches beside another edge.
        Vec3f nearest;
        bool on_edge = false;
        for (int i = 0; i < 3 && !on_edge; i++) {
            if (t.inside_edge(s, i)) continue;
            float k = dot(s - tri[i], t.d[i]) / dot(t.d[i], t.d[i]);
            if (k >= 0 && k <= 1) {
                nearest = tri[i] + t.d[i] * k;
                on_edge = true;
            }
        }
        if (!on_edge) {
            nearest = tri[0];
            for (int i = 1; i < 3; i++)
                if (length_sq(s - tri[i]) < length_sq(s - nearest)) nearest = tri[i];
        }
        Vec3f away = s - nearest;
        float dist = length(away);
        *normal = dist > 0 ? away / dist : unit(t.n);
        *point = s - *normal * radius;
        return radius - dist;
    }
    Vec3f n = unit(t.n);
    float depth = radius - dot(s - tri[0], n);
    if (depth <= 2 * radius) {
        *normal = n;
        *point = s - n * radius;
        return depth;
    }
    if (t.inside_from_above(s)) {
        *normal = Vec3f(0, 1, 0);
        *point = s - *normal * radius;
        return depth;
    }
    return 0;
}
