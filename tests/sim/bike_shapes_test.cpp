// The bikes' collision shapes in the generated data set do what riding needs:
// an upright bike touches the ground only with its tyres, however hard the
// suspension is pressed; a fallen bike lies on its spheres; the rider's
// spheres cover his body.
#include <cmath>

#include "ride.h"
#include "sim/bike_state.h"

namespace {

using BikeShapes = Ride;

bool covered(const CollisionShape* shape, const Vec3d& p) {
    for (int i = 0; i < shape->count; i++) {
        const CollisionSphere& s = shape->spheres[i];
        if (length(Vec3d::from(s.centre) - p) < s.radius) return true;
    }
    return false;
}

TEST_F(BikeShapes, AnUprightBikeTouchesTheGroundOnlyWithItsTyres) {
    flat_ground(6, 2);
    Bike* b = bike_create("crf250(2009)", 0, "", nullptr, nullptr, nullptr, nullptr);
    bikes.push_back(b);
    bike_translate(b, 100, 0, 100);
    for (int squeeze : {0, 1}) {
        SCOPED_TRACE(squeeze);
        // Both ends of the suspension at full extension, or bottomed out.
        uint8_t f[BIKE_STATE_FRAME_SIZE];
        bike_pack_state(b, f);
        f[18] = squeeze ? 0 : 255;
        f[19] = squeeze ? 0 : 255;
        bike_unpack_state(b, f, 5, 1);
        // Down onto level ground until the lower tyre bottom just touches it.
        double lowest = 1e9;
        for (const WheelState* w : {&b->front_wheel, &b->rear_wheel})
            lowest = std::fmin(lowest, body_position(w->body).y - w->ring_radius - w->section_radius);
        bike_translate(b, 0, float(0.01 - lowest), 0);
        struct Part {
            CollisionShape* shape;
            int body;
        } parts[] = {{b->frame_shape, BIKE_BODY_FRAME},
                     {b->fork_upper_shape, BIKE_BODY_FORK_UPPER},
                     {b->fork_lower_shape, BIKE_BODY_FORK_LOWER},
                     {b->swingarm_shape, BIKE_BODY_SWINGARM},
                     {b->rider_shape, BIKE_BODY_RIDER}};
        for (const Part& p : parts) {
            float pos[3], rot[9];
            body_pose(b->bodies[p.body], pos, rot);
            EXPECT_FALSE(collide_shape_terrain(p.shape, nullptr, pos, rot, g_terrain)) << p.body;
        }
    }
}

TEST_F(BikeShapes, AFallenBikeRestsOnItsSpheres) {
    for (float side : {1.0f, -1.0f}) {
        SCOPED_TRACE(side);
        flat_ground(6, 2);
        Bike* b = bike_create("kx125", 0, "", nullptr, nullptr, nullptr, nullptr);
        bike_rotate(b, 0, 0, 1, side * float(M_PI / 2));
        bike_translate(b, 100 + side * 2, 0.8f, 100);
        bikes.push_back(b);
        run(3 * 128);
        EXPECT_GT(std::fabs(lean(b)), 1.2);  // on its side
        for (int i = 0; i < BIKE_BODY_COUNT; i++) {
            if (i == BIKE_BODY_RIDER) continue;
            EXPECT_GT(body_position(b->bodies[i]).y, 0.25) << "body " << i << " sank";
        }
        EXPECT_LT(length(frame_vel(b)), 0.5);
        bike_free(b);
        bikes.clear();
    }
}

TEST_F(BikeShapes, TheRidersSpheresCoverHisTorsoAndHead) {
    flat_ground(6, 2);
    Bike* b = bike_create("crf250(2009)", 0, "", nullptr, nullptr, nullptr, nullptr);
    bikes.push_back(b);
    float pos[3] = {0, 0, 0}, rot[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    shape_place(b->rider_shape, pos, rot);  // torso coordinates
    const BikeModelInfo& m = b->model;
    Vec3d neck = Vec3d::from(m.head_point);
    Vec3d points[] = {Vec3d::from(m.left_shoulder), Vec3d::from(m.right_shoulder), Vec3d::from(m.left_hip),
                      Vec3d::from(m.right_hip),     neck,                          Vec3d(0, 0, 0),
                      neck + Vec3d(0, 0.4, -0.25),  neck + Vec3d(0, 0.7, -0.3)};  // chin and crown
    for (const Vec3d& p : points) EXPECT_TRUE(covered(b->rider_shape, p)) << p.x << " " << p.y << " " << p.z;
    // And the fork's handlebar covers the grips the rider holds.
    shape_place(b->fork_upper_shape, pos, rot);
    EXPECT_TRUE(covered(b->fork_upper_shape, Vec3d::from(m.left_grip)));
    EXPECT_TRUE(covered(b->fork_upper_shape, Vec3d::from(m.right_grip)));
}

}  // namespace
