// The collision drivers: which parts of a bike touch what, and what follows
// from it: mishaps, crashes, and contact joints or penalty forces between
// bikes.
#include "sim/bike_collide.h"

#include <cmath>

#include "ride.h"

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

}  // namespace
