#include "sim/ring.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

void expect_vec(const Vec3f& v, float x, float y, float z, float tol = 1e-5f) {
    EXPECT_NEAR(v.x, x, tol);
    EXPECT_NEAR(v.y, y, tol);
    EXPECT_NEAR(v.z, z, tol);
}

bool finite(const Vec3f& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// A level ground triangle at height h, ordered so its normal points up.
struct Level {
    Vec3f t[3];
    Level(float h, float size = 10) {
        t[0] = Vec3f(-size, h, -size);
        t[1] = Vec3f(-size, h, size);
        t[2] = Vec3f(size, h, 0);
    }
};

TEST(Ring, ClosestPointOfTheCentreIsAlongX) {
    Vec3f o(1, 2, 3);
    expect_vec(collide_circle_closest_point(o, Vec3f(0, 0, 1), 2, o), 3, 2, 3);
    // A point off the axis projects along its own direction.
    expect_vec(collide_circle_closest_point(o, Vec3f(0, 0, 2), 2, Vec3f(1, 7, 9)), 1, 4, 3);
}

TEST(Ring, LinePlane) {
    Vec3f out;
    EXPECT_EQ(collide_line_plane(&out, Vec3f(0, 5, 0), Vec3f(0, -2, 0), Vec3f(0, 1, 0), Vec3f(0, 3, 0)), 1);
    expect_vec(out, 0, 1, 0);
    EXPECT_EQ(collide_line_plane(&out, Vec3f(4, 5, 6), Vec3f(1, 0, 0), Vec3f(0, 1, 0), Vec3f(0, 1, 0)), 0);
    expect_vec(out, 4, 5, 6);
}

TEST(Ring, QuarticRootsForALineThroughTheRing) {
    float c[5];
    collide_ring_edge_quartic(c, Vec3f(0, 0, 0), Vec3f(0, 0, 1), 3, Vec3f(-5, 0, 0), Vec3f(10, 0, 0));
    for (float t : {0.2f, 0.5f, 0.8f}) {
        float f = (((c[4] * t + c[3]) * t + c[2]) * t + c[1]) * t + c[0];
        EXPECT_NEAR(f / c[4], 0, 1e-5f) << t;
    }
}

TEST(Ring, UprightWheelOnLevelGround) {
    Level g(0);
    Vec3f p, n;
    float depth = collide_ring_triangle(&p, &n, Vec3f(0, 1.2f, 0), Vec3f(1, 0, 0), 1, 0.3f, g.t);
    EXPECT_NEAR(depth, 0.1f, 1e-5f);
    expect_vec(n, 0, 1, 0);
    expect_vec(p, 0, -0.1f, 0);
    // Pressed into the ground (ring crossing the plane), and lifted clear.
    depth = collide_ring_triangle(&p, &n, Vec3f(0, 0.8f, 0), Vec3f(3, 0, 0), 1, 0.3f, g.t);
    EXPECT_NEAR(depth, 0.5f, 1e-5f);
    expect_vec(n, 0, 1, 0);
    EXPECT_LT(collide_ring_triangle(&p, &n, Vec3f(0, 1.5f, 0), Vec3f(1, 0, 0), 1, 0.3f, g.t), 0);
}

TEST(Ring, WheelOnATiltedFace) {
    // Plane y = 0.5 x, its upward unit normal (-0.5, 1, 0) / |.|.
    Vec3f t[3] = {Vec3f(-10, -5, -10), Vec3f(-10, -5, 10), Vec3f(10, 5, 0)};
    Vec3f n0 = Vec3f(-0.5f, 1, 0) / std::sqrt(1.25f);
    Vec3f o(0, 1.2f, 0);
    Vec3f p, n;
    float depth = collide_ring_triangle(&p, &n, o, Vec3f(0, 0, 1), 1, 0.3f, t);
    // The lowest ring point towards the plane is o - n0 (the axle lies in the plane's level direction).
    Vec3f low = o - n0;
    float expected = 0.3f - dot(low, n0);
    EXPECT_GT(expected, 0.2f);
    EXPECT_NEAR(depth, expected, 1e-5f);
    expect_vec(n, n0.x, n0.y, n0.z);
}

TEST(Ring, WheelBuriedUnderATriangleGetsTwiceItsRadius) {
    Level g(5);
    Vec3f p, n;
    float depth = collide_ring_triangle(&p, &n, Vec3f(0, 1, 0), Vec3f(1, 0, 0), 1, 0.3f, g.t);
    EXPECT_FLOAT_EQ(depth, 2.0f);
    expect_vec(n, 0, 1, 0);
}

// Brute force: the smallest distance from the ring circle to a segment.
float ring_segment_distance(const Vec3f& o, const Vec3f& a, float R, const Vec3f& p0, const Vec3f& p1) {
    float best = INFINITY;
    for (int i = 0; i <= 4000; i++) {
        Vec3f e = p0 + (p1 - p0) * (i / 4000.0f);
        best = std::fmin(best, length(e - collide_circle_closest_point(o, a, R, e)));
    }
    return best;
}

TEST(Ring, EdgeContactsMatchTheBruteForceDistance) {
    // A wheel beside a small level triangle, leaning over its edges at several
    // heights and angles: the edge test must find the nearest edge point.
    Vec3f t[3] = {Vec3f(0, 0, -2), Vec3f(0, 0, 2), Vec3f(3, 0, 0)};
    struct Case {
        Vec3f o, axle;
    } cases[] = {
        {Vec3f(-0.9f, 0.4f, 0), Vec3f(1, 0.3f, 0)},
        {Vec3f(-1.0f, 0.2f, 0.5f), Vec3f(1, -0.2f, 0.1f)},
        {Vec3f(-0.6f, 0.7f, 1.0f), Vec3f(0.8f, 0.6f, 0)},
        {Vec3f(1, 0.5f, 2.6f), Vec3f(0, 0.1f, 1)},
    };
    for (const Case& c : cases) {
        Vec3f p, n;
        float r = 0.3f;
        float depth = collide_ring_triangle(&p, &n, c.o, c.axle, 1, r, t);
        float dist = INFINITY;
        for (int i = 0; i < 3; i++) dist = std::fmin(dist, ring_segment_distance(c.o, c.axle, 1, t[i], t[(i + 1) % 3]));
        EXPECT_NEAR(depth, r - dist, 2e-3f) << c.o.x << " " << c.o.y << " " << c.o.z;
        EXPECT_TRUE(finite(p) && finite(n));
    }
}

TEST(Ring, ADepthToBeatChangesNothingThatCouldBeatIt) {
    // Wheels over and beside a tilted triangle, touching by their edges, their
    // faces or not at all: told a depth a little below their own, the test
    // gives the same contact to the bit; told one above, it gives less.
    Vec3f t[3] = {Vec3f(0, 0, -2), Vec3f(0, 0.5f, 2), Vec3f(3, 0.2f, 0)};
    unsigned seed = 12345;
    auto rnd = [&] {
        seed = seed * 1103515245u + 12345u;
        return float((seed >> 8) & 0xffff) / 65536.0f;
    };
    int edges = 0;
    for (int k = 0; k < 2000; k++) {
        Vec3f o(rnd() * 5 - 1, rnd() * 1.6f, rnd() * 5 - 2.5f), axle(rnd() - 0.5f, rnd() - 0.5f, rnd() - 0.5f);
        Vec3f p, n, pb, nb;
        const float r = 0.3f;
        const float depth = collide_ring_triangle(&p, &n, o, axle, 1, r, t);
        if (!(depth > -1)) continue;
        edges += depth < r - 1e-3f && depth > 0;
        const float below = collide_ring_triangle(&pb, &nb, o, axle, 1, r, t, depth - 1e-3f);
        ASSERT_EQ(below, depth) << k;
        ASSERT_TRUE(pb.x == p.x && pb.y == p.y && pb.z == p.z && nb.x == n.x && nb.y == n.y && nb.z == n.z) << k;
        ASSERT_LT(collide_ring_triangle(&pb, &nb, o, axle, 1, r, t, depth + 0.05f), depth + 0.05f) << k;
    }
    EXPECT_GT(edges, 50);
}

TEST(Ring, WheelLyingFlatGivesFiniteContacts) {
    Level g(0);
    for (float y : {-0.2f, 0.0f, 0.2f, 1.0f}) {
        Vec3f p, n;
        float depth = collide_ring_triangle(&p, &n, Vec3f(0, y, 0), Vec3f(0, 1, 0), 0.8f, 0.3f, g.t);
        EXPECT_TRUE(std::isfinite(depth)) << y;
        EXPECT_TRUE(finite(p) && finite(n)) << y;
        if (y == 0.2f) {
            EXPECT_NEAR(depth, 0.1f, 1e-5f);
            expect_vec(n, 0, 1, 0);
        }
    }
}

TEST(Ring, SphereAgainstFaceEdgeAndVertex) {
    Vec3f t[3] = {Vec3f(0, 0, 0), Vec3f(0, 0, 4), Vec3f(4, 0, 0)};
    Vec3f p, n;
    // Over the face.
    float depth = collide_sphere_triangle(&p, &n, Vec3f(1, 0.5f, 1), 1, t);
    EXPECT_NEAR(depth, 0.5f, 1e-6f);
    expect_vec(n, 0, 1, 0);
    expect_vec(p, 1, -0.5f, 1);
    // Beside an edge (x < 0 of edge 0).
    depth = collide_sphere_triangle(&p, &n, Vec3f(-0.6f, 0, 2), 1, t);
    EXPECT_NEAR(depth, 0.4f, 1e-6f);
    expect_vec(n, -1, 0, 0);
    // Beyond a vertex, from outside.
    Vec3f s(-0.3f, 0.4f, -0.5f);
    depth = collide_sphere_triangle(&p, &n, s, 1, t);
    EXPECT_NEAR(depth, 1 - length(s), 1e-6f);
    expect_vec(n, s.x / length(s), s.y / length(s), s.z / length(s));
    // Deep under the face but within it seen from above: pushed up.
    depth = collide_sphere_triangle(&p, &n, Vec3f(1, -5, 1), 1, t);
    EXPECT_NEAR(depth, 6, 1e-5f);
    expect_vec(n, 0, 1, 0);
    // Far above: no contact.
    EXPECT_LE(collide_sphere_triangle(&p, &n, Vec3f(1, 3, 1), 1, t), 0);
    // Outside one edge of a large triangle, above its plane: the edge the
    // centre is outside of gives the contact (taking the first edge in order
    // instead would miss it).
    Vec3f big[3] = {Vec3f(0, 0, 0), Vec3f(0, 0, 10), Vec3f(10, 0, 0)};
    depth = collide_sphere_triangle(&p, &n, Vec3f(5, 0.5f, -0.5f), 1, big);
    EXPECT_NEAR(depth, 1 - std::sqrt(0.5f), 1e-6f);
    expect_vec(n, 0, std::sqrt(0.5f), -std::sqrt(0.5f));
}

}  // namespace
