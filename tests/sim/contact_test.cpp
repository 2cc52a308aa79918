// The program's own contacts: tyres and spheres against the ground's
// triangles and against each other, with what they hand the physics library.
#include "sim/contact.h"

#include <cmath>

#include "ride.h"
#include "sim/ring.h"

namespace {

using Contacts = Ride;

// Fills the curve from its first point with (friction, speed) pairs, over a default tile. The list
// must hold no more than TILE_CURVE_POINTS pairs, since the loop writes one array slot for each.
TileType tile_with_friction(std::initializer_list<std::pair<float, float>> points) {
    TileType t;
    tile_type_default(&t);
    int i = 0;
    for (auto [mu, speed] : points) {
        t.friction[i] = mu;
        t.friction_speed[i] = speed;
        i++;
    }
    // Speed 0 ends the curve early: the points left over keep their default friction, yet the
    // two-point curve below must answer 0.5 at speed 40, from its last set point.
    for (; i < TILE_CURVE_POINTS; i++) t.friction_speed[i] = 0;
    return t;
}

TEST_F(Contacts, FrictionAndRollingResistanceCurves) {
    TileType t = tile_with_friction({{0.9f, 10}, {0.5f, 30}});
    EXPECT_FLOAT_EQ(tile_friction_at(&t, 0), 0.9f);
    EXPECT_FLOAT_EQ(tile_friction_at(&t, 5), 0.9f);
    // Friction is interpolated over the square of the speed: (500 - 100) / (900 - 100) = 0.5, so
    // 0.9 + 0.5 x (0.5 - 0.9) = 0.7. Interpolating over the plain speed would give another value.
    EXPECT_FLOAT_EQ(tile_friction_at(&t, std::sqrt(500.0f)), 0.7f);
    EXPECT_FLOAT_EQ(tile_friction_at(&t, 40), 0.5f);
    // With eight points given, a speed past the last one must stop at that point's friction.
    TileType full = tile_with_friction({{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}, {8, 8}});
    EXPECT_FLOAT_EQ(tile_friction_at(&full, 100), 8);
    TileType r;
    tile_type_default(&r);
    r.roll_resist[0][0] = 5;
    r.roll_resist[0][1] = 15;
    r.roll_resist_speed[0] = 10;
    r.roll_resist[1][0] = 25;
    r.roll_resist[1][1] = 35;
    r.roll_resist_speed[1] = 20;
    float ab[2];
    // 15 lies halfway between the speeds 10 and 20, so each of the two coefficients is the mean of
    // its neighbours: (5 + 25) / 2 = 15 and (15 + 35) / 2 = 25. Outside the speeds the nearest
    // end's pair holds.
    tile_roll_resist_at(&r, 15, ab);  // plain speeds, not squared
    EXPECT_FLOAT_EQ(ab[0], 15);
    EXPECT_FLOAT_EQ(ab[1], 25);
    tile_roll_resist_at(&r, 3, ab);
    EXPECT_FLOAT_EQ(ab[0], 5);
    tile_roll_resist_at(&r, 99, ab);
    EXPECT_FLOAT_EQ(ab[1], 35);
}

// A lone wheel body, upright, centre at height y over level ground at 0.
dBodyID lone_wheel(WheelState* w, float x, float y, float z) {
    dBodyID b = dBodyCreate(physics_world);
    dMass m;
    dMassSetSphereTotal(&m, 1, 0.5);
    dBodySetMass(b, &m);
    dBodySetPosition(b, x, y, z);
    w->body = b;
    // The axle lies along the body's own x axis, so an unturned wheel rolls along z.
    w->axle[0] = 1;
    w->axle[1] = w->axle[2] = 0;
    // The tyre reaches 1 + 0.3 = 1.3 ft from its centre: an upright wheel with its centre at 1.2
    // is pressed 0.1 into level ground at 0, and its lowest point is at -0.1.
    w->ring_radius = 1;
    w->section_radius = 0.3f;
    w->contact.depth = 0;
    return b;
}

TEST_F(Contacts, WheelOnTheGroundGetsItsContactAndRollingResistance) {
    flat_ground(6, 2);
    WheelState w{};
    dBodyID b = lone_wheel(&w, 100, 1.2f, 100);
    ASSERT_TRUE(collide_wheel_terrain(g_terrain, &w, 1));
    EXPECT_NEAR(w.contact.depth, 0.1f, 1e-4);
    EXPECT_NEAR(w.contact.normal[1], 1, 1e-6);
    EXPECT_NEAR(w.contact.point[1], -0.1f, 1e-4);
    // The contact also reaches the physics library, as one joint on the wheel's body.
    EXPECT_EQ(dBodyGetNumJoints(b), 1);
    // Lifted clear: no contact, depth 0.
    dBodySetPosition(b, 100, 2, 100);
    EXPECT_FALSE(collide_wheel_terrain(g_terrain, &w, 1));
    // The depth of 0.1 from the earlier call must be cleared on a miss, because other code reads a
    // depth above 0 as a wheel that has a contact.
    EXPECT_EQ(w.contact.depth, 0);
    // Rolling resistance fades below 1 ft/s: half the force at 0.5 ft/s.
    double force[2];
    float speeds[2] = {1, 0.5f};
    for (int i = 0; i < 2; i++) {
        dBodySetPosition(b, 100, 1.2f, 100);
        dBodySetLinearVel(b, 0, 0, -speeds[i]);
        // Forces add up on a body until the world is stepped, and no step happens here, so without
        // this the second reading would include the first.
        dBodySetForce(b, 0, 0, 0);
        collide_wheel_terrain(g_terrain, &w, 1);
        force[i] = dBodyGetForce(b)[2];
    }
    EXPECT_GT(force[0], 0);  // against the motion toward -z
    // Depth and position are the same in both passes, so the speed alone accounts for the halving:
    // about 8.33 at 1 ft/s and 4.17 at 0.5 ft/s.
    EXPECT_NEAR(force[1], force[0] / 2, 1e-6);
    // (5, 15) pressed in by a third of the section: a + (b - a) d.
    EXPECT_NEAR(force[0], 5 + 10 * (0.1 / 0.3), 1e-3);
}

TEST_F(Contacts, FarOutsideOrNotANumberTouchesNothing) {
    flat_ground(6, 2);
    WheelState w{};
    // At any ordinary grid spacing this gives a cell number too large for an int, and converting
    // such a float is undefined in C++, so the position has to be turned down before cells are
    // looked up.
    lone_wheel(&w, 1e12f, 1, 1e12f);
    EXPECT_FALSE(collide_wheel_terrain(g_terrain, &w, 1));
    // Comparisons with NaN are false, so a range test that only asks whether the position is
    // outside would let it through.
    dBodySetPosition(w.body, NAN, 1, 5);
    EXPECT_FALSE(collide_wheel_terrain(g_terrain, &w, 1));
    Vec3f p, n;
    float depth;
    EXPECT_FALSE(collide_sphere_terrain_deepest(g_terrain, Vec3f(NAN, 0, NAN), 1, &p, &n, &depth));
    // Just beyond the border the border heights go on.
    EXPECT_TRUE(collide_sphere_terrain_deepest(g_terrain, Vec3f(-10, 0.5f, 40), 1, &p, &n, &depth));
    EXPECT_NEAR(depth, 0.5f, 1e-5);
}

CollisionSphere sphere(float x, float y, float z, float r) { return {{x, y, z}, r, 0.5f, 10000, 500}; }

TEST_F(Contacts, SpheresWithoutBodiesOnlyReport) {
    // The radii add up to 2: centres 1.5 apart overlap, centres 3 apart do not.
    CollisionSphere a = sphere(0, 0, 0, 1), b = sphere(1.5f, 0, 0, 1), far = sphere(3, 0, 0, 1);
    EXPECT_TRUE(collide_sphere_sphere(&a, nullptr, &b, nullptr, 0, nullptr));
    EXPECT_FALSE(collide_sphere_sphere(&a, nullptr, &far, nullptr, 0, nullptr));
}

TEST_F(Contacts, SphereContactRecordAndCoincidentCentres) {
    dBodyID body = dBodyCreate(physics_world);
    dMass m;
    dMassSetSphereTotal(&m, 1, 1);
    dBodySetMass(body, &m);
    dBodySetPosition(body, 0, 0, 0);
    CollisionSphere a = sphere(0, 0, 0, 1), b = sphere(1.5f, 0, 0, 1);
    ContactRecord rec{};
    ASSERT_TRUE(collide_sphere_sphere(&a, body, &b, nullptr, 0, &rec));
    EXPECT_NEAR(rec.depth, 0.5f, 1e-6);
    // The normal points from the first sphere toward the second. Along x the first ends at 1 and
    // the second begins at 0.5, which puts the contact point at 0.75.
    EXPECT_NEAR(rec.normal[0], 1, 1e-6);
    EXPECT_NEAR(rec.point[0], 0.75f, 1e-6);  // the middle of the overlap
    // Coincident centres give no direction to normalise, and dividing by their distance of 0 would
    // put NaN in the normal. Some unit normal must still come out, with the full depth 1 + 0.5 - 0
    // = 1.5.
    CollisionSphere same = sphere(0, 0, 0, 0.5f);
    ASSERT_TRUE(collide_sphere_sphere(&a, body, &same, nullptr, 0, &rec));
    for (float v : rec.normal) EXPECT_TRUE(std::isfinite(v));
    EXPECT_NEAR(length(Vec3f::from(rec.normal)), 1, 1e-6);
    EXPECT_NEAR(rec.depth, 1.5f, 1e-6);
    // Stepping the world shows that the contact handed to the solver is finite too, as a NaN there
    // would spread into the body's velocity.
    dWorldStep(physics_world, SIM_DT);
    for (int k = 0; k < 3; k++) EXPECT_TRUE(std::isfinite(dBodyGetLinearVel(body)[k]));
}

TEST_F(Contacts, PenaltyForcesNeverExceedAThousandPounds) {
    dBodyID a = dBodyCreate(physics_world), b = dBodyCreate(physics_world);
    dBodySetPosition(a, 0, 0, 0);
    dBodySetPosition(b, 0.2, 0, 0);
    dBodySetLinearVel(a, 100, 0, 0);
    dBodySetLinearVel(b, -100, 0, 0);
    // The spheres overlap by 2 - 0.2 = 1.8, so a single spring of 10000 would already push with
    // 18000, and the closing speed of 200 adds damping. The limit of 1000 is therefore what shows.
    CollisionSphere sa = sphere(0, 0, 0, 1), sb = sphere(0.2f, 0, 0, 1);
    // With 1 as the last whole-number argument the push is on the bodies as a force at once, so it
    // can be read without stepping the world.
    ASSERT_TRUE(collide_sphere_sphere(&sa, a, &sb, b, 1, nullptr));
    EXPECT_NEAR(dBodyGetForce(b)[0], 1000, 1e-9);
    EXPECT_NEAR(dBodyGetForce(a)[0], -1000, 1e-9);
    // A disabled body takes no push.
    dBodySetForce(a, 0, 0, 0);
    dBodySetForce(b, 0, 0, 0);
    dBodyDisable(a);
    collide_sphere_sphere(&sa, a, &sb, b, 1, nullptr);
    EXPECT_EQ(dBodyGetForce(a)[0], 0);
    EXPECT_NEAR(dBodyGetForce(b)[0], 1000, 1e-9);
}

TEST_F(Contacts, ShapesPlaceTheirSpheresInTheWorldAndRejectByBounds) {
    write_file(data_file("pair.shp"), "2 1 0 0 0.5 1 1000 100  -1 0 0 0.5 1 1000 100");
    // Two instances of one file are needed, because placing a shape writes world positions into
    // its own spheres.
    CollisionShape* a = shape_instance("@pair.shp");
    CollisionShape* b = shape_instance("@pair.shp");
    ASSERT_TRUE(a && b);
    // a turned a quarter about y at (10, 0, 0): its spheres at (10, 0, -+1).
    float rot[9] = {0, 0, 1, 0, 1, 0, -1, 0, 0}, ident[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    // Turned like a, b at z -1.9 has a sphere at -0.9, only 0.1 from a's at -1. Unturned, its
    // spheres lie at x 9 and 11, about 1.35 from a's nearest, more than the radii's sum of 1,
    // although the shapes' extents overlap.
    float pa[3] = {10, 0, 0}, near_b[3] = {10, 0, -1.9f}, far_b[3] = {10, 0, -4};
    EXPECT_TRUE(collide_shape_shape(a, nullptr, pa, rot, b, nullptr, near_b, rot, 0));
    EXPECT_NEAR(a->spheres[0].centre[0], 10, 1e-6);
    EXPECT_NEAR(a->spheres[0].centre[2], -1, 1e-6);
    EXPECT_NEAR(b->spheres[1].centre[2], -0.9f, 1e-6);
    // Side by side instead, the spheres pass each other.
    EXPECT_FALSE(collide_shape_shape(a, nullptr, pa, rot, b, nullptr, near_b, ident, 0));
    // Each shape reaches 1.5 from its middle, so at 4 apart even the bounds are separate.
    EXPECT_FALSE(collide_shape_shape(a, nullptr, pa, rot, b, nullptr, far_b, rot, 0));
    // The template keeps the shape's own coordinates.
    EXPECT_EQ(a->template_shape->spheres[0].centre[0], 1);
    // An instance belongs to the caller and is released with free.
    free(a);
    free(b);
}

TEST_F(Contacts, AShapeTouchingAWheelLendsItItsContactWhenItHasNone) {
    flat_ground(6, 2);
    write_file(data_file("ball.shp"), "1 0 0 0 0.4 1 20000 1000");
    CollisionShape* s = shape_instance("@ball.shp");
    ASSERT_NE(s, nullptr);
    WheelState w{};
    // At height 5 the wheel is well clear of the ground, so a contact can only come from the
    // shape.
    lone_wheel(&w, 60, 5, 60);
    float rot[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    // The ring's nearest point is at z 61, 0.5 from the ball's centre, which is less than 0.3 +
    // 0.4.
    float pos[3] = {60, 5, 61.5f};  // beside the tyre's ring toward +z
    EXPECT_TRUE(collide_shape_wheel(s, nullptr, pos, rot, &w, 0));
    EXPECT_NEAR(w.contact.depth, 0.3f + 0.4f - 0.5f, 1e-5);
    float away[3] = {60, 5, 63};
    // Cleared first, since a depth left from the hit would count as a contact the wheel already
    // has.
    w.contact.depth = 0;
    EXPECT_FALSE(collide_shape_wheel(s, nullptr, away, rot, &w, 0));
    EXPECT_EQ(w.contact.depth, 0);
    // A wheel already on the ground keeps its ground contact.
    w.contact.depth = 0.05f;
    // The ball's hit is 0.2 deep, deeper than 0.05, and still must not replace it: having a
    // contact decides, not which is deeper.
    collide_shape_wheel(s, nullptr, pos, rot, &w, 0);
    EXPECT_EQ(w.contact.depth, 0.05f);
    free(s);
}

}  // namespace

namespace {

// The plain scan of the cells under a body in cell order, every triangle
// tested, the first of the deepest kept: what the contact generation must
// answer however it narrows its search.
template <class Test>
int plain_scan(const Terrain* t, const Vec3f& c, float reach, Test test, Vec3f* point, Vec3f* normal, float* depth) {
    float s = t->spacing;
    auto at = [t](int col, int row) { return terrain_grid_point(t, col, row); };
    float best = 0;
    // Floor and ceil take in every cell that the square of half-width reach around the centre
    // overlaps, even partly.
    for (int j = int(std::floor((c.z - reach) / s)); j < int(std::ceil((c.z + reach) / s)); j++)
        for (int i = int(std::floor((c.x - reach) / s)); i < int(std::ceil((c.x + reach) / s)); i++) {
            // The cells' diagonals alternate like a chessboard: where i + j is even the cut runs
            // from (i, j) to (i + 1, j + 1), elsewhere from (i + 1, j) to (i, j + 1). Any other
            // split would test different triangles from the terrain's.
            int w = (i + j) % 2 == 0 ? 1 : 0;
            Vec3f tris[2][3] = {{at(i, j), at(i, j + 1), at(i + 1, j + w)},
                                {at(i + 1, j + 1), at(i + 1, j), at(i, j + 1 - w)}};
            for (auto& tri : tris) {
                Vec3f p, n;
                float d = test(&p, &n, tri);
                // Strictly greater, so that of equally deep triangles the first in cell order
                // stays. A tie settled otherwise could give another point and normal.
                if (d > best) {
                    best = d;
                    *point = p;
                    *normal = n;
                }
            }
        }
    // Without a hit the outputs are left untouched, so callers may read them only after a 1.
    if (!(best > 0)) return 0;
    *normal = *normal / length(*normal);
    *depth = best;
    return 1;
}

TEST_F(Contacts, NarrowedSearchesGiveThePlainScansAnswer) {
    // Bumpy ground with steep steps, so that every kind of contact occurs.
    shaped_ground(5, 1.5f, [](float x, float z) {
        return 2 * std::sin(x * 0.7f) * std::cos(z * 0.4f) + (int(x * 0.3f) % 2) * 0.8f;
    });
    WheelState w{};
    lone_wheel(&w, 0, 0, 0);
    w.ring_radius = 0.8333333f;
    w.section_radius = 0.3333333f;
    // The fixed seed repeats the same samples, so the k printed on a failure leads back to its
    // case.
    SampleRandom rnd{12345u};
    int hits = 0, buried = 0;
    for (int k = 0; k < 3000; k++) {
        float x = 5 + rnd() * 80, z = 5 + rnd() * 80;
        float y = terrain_height_at(g_terrain, x, z) + (rnd() * 3.5f - 2);
        dBodySetPosition(w.body, x, y, z);
        dMatrix3 r;
        dRFromAxisAndAngle(r, rnd() - 0.5f, rnd() - 0.5f, rnd() - 0.5f, rnd() * 6.3f);
        dBodySetRotation(w.body, r);
        Vec3f p1, n1, p2, n2;
        float d1 = 0, d2 = 0;
        int h1 = collide_wheel_terrain_deepest(g_terrain, &w, &p1, &n1, &d1);
        Vec3f centre = Vec3f(x, y, z);
        // dMatrix3 stores rows of four, so 0, 4 and 8 are the first column: the body's x axis in
        // the world, which is the wheel's axle.
        Vec3f axle = Vec3f(float(r[0]), float(r[4]), float(r[8]));
        auto ring = [&](Vec3f* p, Vec3f* n, const Vec3f tri[3]) {
            return collide_ring_triangle(p, n, centre, axle, w.ring_radius, w.section_radius, tri);
        };
        int h2 = plain_scan(g_terrain, centre, w.ring_radius + w.section_radius, ring, &p2, &n2, &d2);
        ASSERT_EQ(h1, h2) << k;
        if (!h1) continue;
        hits++;
        buried += d1 > 1;
        // Depths must match exactly, as narrowing the search may skip triangles but not alter the
        // result for the deepest one.
        ASSERT_EQ(d1, d2) << k;
        ASSERT_LT(length(p1 - p2), 1e-5) << k;
        ASSERT_LT(length(n1 - n2), 1e-5) << k;
    }
    // These counts keep the test from passing on samples that hardly touch the ground or never
    // sink deep into it.
    EXPECT_GT(hits, 500);
    EXPECT_GT(buried, 10);
    for (int k = 0; k < 3000; k++) {
        float x = 5 + rnd() * 80, z = 5 + rnd() * 80, radius = 0.1f + rnd();
        Vec3f c(x, terrain_height_at(g_terrain, x, z) + rnd() * 3 - 1.5f, z);
        Vec3f p1, n1, p2, n2;
        float d1 = 0, d2 = 0;
        int h1 = collide_sphere_terrain_deepest(g_terrain, c, radius, &p1, &n1, &d1);
        // The same triangle test serves the plain scan, so a difference points to the search and
        // not to the sphere's geometry.
        auto ball = [&](Vec3f* p, Vec3f* n, const Vec3f tri[3]) { return collide_sphere_triangle(p, n, c, radius, tri); };
        int h2 = plain_scan(g_terrain, c, radius, ball, &p2, &n2, &d2);
        ASSERT_EQ(h1, h2) << k;
        if (h1) {
            ASSERT_EQ(d1, d2) << k;
            ASSERT_LT(length(n1 - n2), 1e-5) << k;
        }
    }
}

}  // namespace
