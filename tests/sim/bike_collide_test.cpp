// The collision drivers: which parts of a bike touch what, and what follows
// from it: mishaps, crashes, and contact joints or penalty forces between
// bikes.
#include "sim/bike_collide.h"

#include <cmath>

#include "ride.h"
#include "sim/ring.h"

namespace {

class BikeCollisions : public Ride {
public:
    // A bike lying on its right side, lowered until its lowest sphere is
    // `sink` below the ground, all bodies at rest.
    Bike* lying_bike(float sink) {
        flat_ground(6, 2);
        Bike* b = bike_create("crf250(2009)", 0, "", nullptr, nullptr, nullptr, nullptr);
        bike_rotate(b, 0, 0, 1, float(-M_PI / 2));
        bikes.push_back(b);
        // The frame shape alone reaches lowest at its foot peg; put it there.
        CollisionShape* frame = b->frame_shape;
        float pos[3], rot[9];
        body_pose(b->bodies[BIKE_BODY_FRAME], pos, rot);
        shape_place(frame, pos, rot);
        float lowest = 1e9f;
        for (int i = 0; i < frame->count; i++)
            lowest = std::fmin(lowest, frame->spheres[i].centre[1] - frame->spheres[i].radius);
        bike_translate(b, 100, -lowest - sink, 100);
        return b;
    }
    static void drop_shape(CollisionShape** shape) {
        free(*shape);
        *shape = nullptr;
    }
};

TEST_F(BikeCollisions, AFrameOnTheGroundIsNoMishapButAForkOrSwingarmIs) {
    Bike* b = lying_bike(0.05f);
    drop_shape(&b->fork_upper_shape);
    drop_shape(&b->fork_lower_shape);
    drop_shape(&b->swingarm_shape);
    drop_shape(&b->rider_shape);
    b->front_wheel.contact.depth = b->rear_wheel.contact.depth = 0;
    // The wheels lie flat on the ground too; only the frame's shape decides the mishap.
    EXPECT_TRUE(collide_bike_terrain(b));
    EXPECT_EQ(b->mishap, 0);
    b->swingarm_shape = shape_instance("@generic_swingarm.shp");
    bike_translate(b, 0, -1.0f, 0);
    EXPECT_TRUE(collide_bike_terrain(b));
    EXPECT_EQ(b->mishap, 1);
    b->mishap = 2;  // already counted: stays
    collide_bike_terrain(b);
    EXPECT_EQ(b->mishap, 2);
}

TEST_F(BikeCollisions, ARiderSlidingUpsideDownFasterThanWalkingCrashes) {
    for (float speed : {6.0f, 5.0f}) {
        flat_ground(6, 2);
        Bike* b = bike_create("crf250(2009)", 0, "", nullptr, nullptr, nullptr, nullptr);
        bike_translate(b, 100, 0, 100);
        bikes.push_back(b);
        dBodyID rider = b->bodies[BIKE_BODY_RIDER];
        dMatrix3 flip;
        dRFromAxisAndAngle(flip, 0, 0, 1, M_PI);
        dBodySetRotation(rider, flip);
        dBodySetPosition(rider, 100, 0.6, 104);  // head and shoulders on the ground
        dBodySetLinearVel(rider, 0, 0, -speed);
        collide_bike_terrain(b);
        EXPECT_EQ(b->crash_timer, speed > 5 ? BIKE_CRASH_TICKS : 0) << speed;
        EXPECT_EQ(b->mishap, 1);
        bike_free(b);
        bikes.clear();
    }
}

TEST_F(BikeCollisions, ARiderHittingAStatueFastCrashesOnce) {
    flat_ground(6, 2);
    write_file(data_file("post.shp"), "1 0 0 0 1 0.5 20000 1000");
    Obstacle* post = add_obstacle("@post.shp", 100, 4.5f, 103.2f);  // in the rider's chest
    Bike* b = bike_create("crf250(2009)", 0, "", nullptr, nullptr, nullptr, nullptr);
    bike_translate(b, 100, 0, 100);
    bikes.push_back(b);
    struct Case {
        float speed;
        int timer_before, timer_after;
    } cases[] = {{19, 0, 0}, {21, 0, BIKE_CRASH_TICKS}, {30, 100, 100}};
    for (const Case& c : cases) {
        bike_reset_pose(b);
        bike_translate(b, 100, 0, 100);
        b->crash_timer = c.timer_before;
        dBodySetLinearVel(b->bodies[BIKE_BODY_RIDER], 0, 0, -c.speed);
        EXPECT_TRUE(collide_statue_bike(b, post->shape, nullptr, post->pos, post->rot));
        EXPECT_EQ(b->crash_timer, c.timer_after) << c.speed;
        EXPECT_EQ(b->mishap, 0);  // an object is no mishap
    }
    // The same post against a moving body: the speed counts against it.
    bike_reset_pose(b);
    bike_translate(b, 100, 0, 100);
    dBodyID mover = dBodyCreate(physics_world);
    dBodySetLinearVel(mover, 0, 0, -15);
    dBodySetLinearVel(b->bodies[BIKE_BODY_RIDER], 0, 0, -30);
    collide_shape_bike(b, post->shape, mover, post->pos, post->rot, COLLIDE_JOINTS);
    EXPECT_EQ(b->crash_timer, 0);
}

TEST_F(BikeCollisions, OnlyTheFirstPairOfATickGetsContactJoints) {
    flat_ground(6, 2);
    Bike* a = bike_create("crf250(2009)", 0, "", nullptr, nullptr, nullptr, nullptr);
    Bike* b = bike_create("kx125", 1, "", nullptr, nullptr, nullptr, nullptr);
    Bike* c = bike_create("rm125", 2, "", nullptr, nullptr, nullptr, nullptr);
    bike_translate(a, 100, 0, 100);
    bike_translate(b, 100.5f, 0, 100.5f);  // overlapping
    bike_translate(c, 101, 0, 101);
    bikes = {a, b, c};
    sim_test_tick = 40;
    a->recent_line_ids[1] = 7;
    int joints_b = dBodyGetNumJoints(b->bodies[BIKE_BODY_FRAME]);
    ASSERT_TRUE(collide_bike_bike(a, b));
    EXPECT_GT(dBodyGetNumJoints(b->bodies[BIKE_BODY_FRAME]), joints_b);
    EXPECT_EQ(a->last_bike_contact_tick, 40);
    EXPECT_EQ(b->last_bike_contact_tick, 40);
    EXPECT_EQ(a->recent_line_ids[1], 0);
    // b had its contact this tick: b against c is penalty forces, no joints.
    int joints_c = dBodyGetNumJoints(c->bodies[BIKE_BODY_FRAME]);
    for (Bike* x : bikes)
        for (dBodyID body : x->bodies) dBodySetForce(body, 0, 0, 0);
    ASSERT_TRUE(collide_bike_bike(b, c));
    EXPECT_EQ(dBodyGetNumJoints(c->bodies[BIKE_BODY_FRAME]), joints_c);
    EXPECT_GT(length(Vec3d::from(dBodyGetForce(c->bodies[BIKE_BODY_FRAME]))), 0);
    EXPECT_EQ(c->last_bike_contact_tick, 40);
    // Next tick, a fresh first pair.
    sim_test_tick = 41;
    ASSERT_TRUE(collide_bike_bike(c, a));
    EXPECT_GT(dBodyGetNumJoints(c->bodies[BIKE_BODY_FRAME]), joints_c);
    // Bikes apart touch nothing.
    bike_translate(c, 50, 0, 0);
    EXPECT_FALSE(collide_bike_bike(a, c));
    EXPECT_EQ(collide_none(), 0);
}

// A pair far apart is refused by the bikes' reach, which is measured once a
// tick: a rider thrown toward the other bike is met the next tick.
TEST_F(BikeCollisions, ARiderThrownFarFromHisBikeIsMetTheNextTick) {
    flat_ground(6, 2);
    Bike* a = bike_create("crf250(2009)", 0, "", nullptr, nullptr, nullptr, nullptr);
    Bike* b = bike_create("kx125", 1, "", nullptr, nullptr, nullptr, nullptr);
    bikes = {a, b};
    bike_translate(a, 60, 0, 100);
    bike_translate(b, 90, 0, 100);
    sim_test_tick = 7;
    EXPECT_FALSE(collide_bike_bike(a, b));
    dJointAttach(a->joints[BIKE_JOINT_RIDER], nullptr, nullptr);
    const dReal* seat_b = dBodyGetPosition(b->bodies[BIKE_BODY_RIDER]);
    dBodySetPosition(a->bodies[BIKE_BODY_RIDER], seat_b[0] - 0.5, seat_b[1], seat_b[2]);
    sim_test_tick = 8;
    EXPECT_TRUE(collide_bike_bike(a, b));
    EXPECT_EQ(a->last_bike_contact_tick, 8);
}

TEST_F(BikeCollisions, ArcadeGripFallsWithTheLean) {
    flat_ground(6, 2);
    Bike* b = bike_create("crf250(2009)", 0, "", nullptr, nullptr, nullptr, nullptr);
    bikes.push_back(b);
    bike_rotate(b, 0, 0, 1, float(M_PI / 8));
    EXPECT_EQ(bike_wheel_grip(b), 1);
    bike_set_arcade(b, 1);
    EXPECT_NEAR(bike_wheel_grip(b), 0.8125, 1e-6);
    bike_rotate(b, 0, 0, 1, float(-M_PI / 3));
    EXPECT_NEAR(bike_wheel_grip(b), 0.625, 1e-6);
}

// Every touching pair of spheres of a shape and a bike, counted one by one:
// a tyre's sphere at the ring's point nearest each sphere, then every sphere
// of each part. The pair tests give each one contact, however they narrow
// their search.
int touching_spheres(Bike* bike, CollisionShape* shape, const float pos[3], const float rot[9]) {
    auto touch = [](const Vec3f& a, float ra, const Vec3f& b, float rb) {
        return length_sq(b - a) < (ra + rb) * (ra + rb);
    };
    auto to_f = [](const Vec3d& v) { return Vec3f(float(v.x), float(v.y), float(v.z)); };
    shape_place(shape, pos, rot);
    int n = 0;
    for (const WheelState* w : {&bike->front_wheel, &bike->rear_wheel}) {
        Vec3f c = to_f(body_position(w->body));
        Vec3f axle = to_f(body_vector_world(w->body, Vec3d::from(w->axle)));
        for (int i = 0; i < shape->count; i++) {
            Vec3f s = Vec3f::from(shape->spheres[i].centre);
            n += touch(collide_circle_closest_point(c, axle, w->ring_radius, s), w->section_radius, s,
                       shape->spheres[i].radius);
        }
    }
    BikePart parts[BIKE_PART_COUNT];
    bike_parts(bike, parts);
    for (int p = BIKE_PART_FRAME; p < BIKE_PART_COUNT; p++) {
        CollisionShape* other = parts[p].shape;
        float opos[3], orot[9];
        body_pose(bike->bodies[parts[p].body], opos, orot);
        shape_place(other, opos, orot);
        for (int i = 0; i < shape->count; i++)
            for (int k = 0; k < other->count; k++)
                n += touch(Vec3f::from(shape->spheres[i].centre), shape->spheres[i].radius,
                           Vec3f::from(other->spheres[k].centre), other->spheres[k].radius);
    }
    return n;
}

int bike_joints(const Bike* bike) {
    int n = 0;
    for (dBodyID body : bike->bodies) n += dBodyGetNumJoints(body);
    return n;
}

// Bikes and a statue posed at random about a bike, from well clear to
// overlapping: the contacts made are exactly the touching pairs of spheres.
TEST_F(BikeCollisions, TheContactsAreEveryTouchingPairOfSpheres) {
    flat_ground(6, 2);
    write_file(data_file("rack.shp"), "3 0 0 0 0.6 1 20000 1000  1.5 0.4 0 0.3 1 20000 1000  -2 1 0.5 0.5 1 20000 1000");
    Obstacle* rack = add_obstacle("@rack.shp", 0, 0, 0);
    Bike* a = bike_create("crf250(2009)", 0, "", nullptr, nullptr, nullptr, nullptr);
    Bike* b = bike_create("kx125", 1, "", nullptr, nullptr, nullptr, nullptr);
    bikes = {a, b};
    SampleRandom rnd{777u};
    int touched_pairs = 0, touched_statues = 0;
    for (int k = 0; k < 600; k++) {
        sim_test_tick = 1000 + k;  // every sample the tick's first pair: contact joints
        for (Bike* x : bikes) {
            bike_reset_pose(x);
            bike_rotate(x, rnd() - 0.5f, 1, rnd() - 0.5f, rnd() * 6.3f);
        }
        bike_translate(a, 100, 2, 100);
        bike_translate(b, 100 + rnd() * 10 - 5, 2 + rnd() * 3 - 1.5f, 100 + rnd() * 10 - 5);
        dJointGroupEmpty(contact_group);
        int before = bike_joints(a) + bike_joints(b);
        int expected = 0;
        BikePart parts[BIKE_PART_COUNT];
        bike_parts(a, parts);
        for (const BikePart& part : parts) {
            float pos[3], rot[9];
            body_pose(a->bodies[part.body], pos, rot);
            expected += touching_spheres(b, part.shape, pos, rot);
        }
        int touched = collide_bike_bike(a, b);
        ASSERT_EQ(touched, expected > 0) << k;
        // A contact joint attaches to a body of each bike.
        ASSERT_EQ(bike_joints(a) + bike_joints(b) - before, 2 * expected) << k;
        touched_pairs += touched;

        const float at[3] = {100 + rnd() * 8 - 4, 2 + rnd() * 4 - 1, 100 + rnd() * 8 - 4};
        dJointGroupEmpty(contact_group);
        before = bike_joints(a);
        expected = touching_spheres(a, rack->shape, at, rack->rot);
        ASSERT_EQ(collide_statue_bike(a, rack->shape, nullptr, at, rack->rot), expected > 0) << k;
        ASSERT_EQ(bike_joints(a) - before, expected) << k;
        touched_statues += expected > 0;
    }
    // Both kinds of sample, touching and clear, came up often.
    EXPECT_GT(touched_pairs, 100);
    EXPECT_LT(touched_pairs, 500);
    EXPECT_GT(touched_statues, 100);
    EXPECT_LT(touched_statues, 500);
}

}  // namespace
