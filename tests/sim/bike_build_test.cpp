/*
 * Checks how a bike is put together from physics bodies, joints, models and textures, and how it
 * is reset, moved and freed. The physics tests create a bike inside the SimWorld fixture, compare
 * its bodies with the positions in the bike's own model data, and free it at the end. The asset
 * tests first look at the naming rules alone, then at loading through render hooks that a fake
 * cache takes over. That cache keeps its state in static containers, so a test installs it before
 * filling the containers or creating a bike.
 */
#include "sim/bike_build.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "files/message.h"
#include "sim/bike_settings.h"
#include "sim_world.h"

namespace {

using BikeBuild = SimWorld;

Vec3d pos(dBodyID b) { return body_position(b); }

// The expected positions are floats and the measured ones doubles. The tight default tolerance
// therefore holds only while a body sits exactly at its model position, with no rotation or offset
// added.
void expect_at(dBodyID b, const float* p, double tol = 1e-9) {
    Vec3d v = pos(b);
    EXPECT_NEAR(v.x, p[0], tol);
    EXPECT_NEAR(v.y, p[1], tol);
    EXPECT_NEAR(v.z, p[2], tol);
}

double mass_of(dBodyID b) {
    dMass m;
    dBodyGetMass(b, &m);
    return m.mass;
}

TEST_F(BikeBuild, SevenBodiesAndSixJointsAtTheRestPose) {
    Bike* b = bike_create("crf250(2009)", 7, "12", nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(b, nullptr);
    // Points into the bike itself, so it must not be used after bike_free.
    const BikeModelInfo* m = &b->model;
    EXPECT_EQ(b->slot, 7);
    EXPECT_STREQ(b->plate_text, "12");
    expect_at(b->bodies[BIKE_BODY_FRAME], m->frame_position);
    expect_at(b->bodies[BIKE_BODY_FRONT_WHEEL], m->front_wheel.position);
    expect_at(b->bodies[BIKE_BODY_REAR_WHEEL], m->rear_wheel.position);
    expect_at(b->bodies[BIKE_BODY_FORK_UPPER], m->fork_upper_position);
    expect_at(b->bodies[BIKE_BODY_FORK_LOWER], m->fork_lower_position);
    expect_at(b->bodies[BIKE_BODY_SWINGARM], m->swingarm_position);
    expect_at(b->bodies[BIKE_BODY_RIDER], m->rider_rest_position);
    // A unit quaternion whose first component is 1 has no vector part left, so this one number
    // proves that the body is unrotated.
    for (dBodyID body : b->bodies) {
        const dReal* q = dBodyGetQuaternion(body);
        EXPECT_NEAR(q[0], 1, 1e-12);
    }
    // ODE's finite rotation mode costs more but stays accurate for fast spin, which is why the
    // wheels have it and the frame does not.
    EXPECT_TRUE(dBodyGetFiniteRotationMode(b->bodies[BIKE_BODY_FRONT_WHEEL]));
    EXPECT_TRUE(dBodyGetFiniteRotationMode(b->bodies[BIKE_BODY_REAR_WHEEL]));
    EXPECT_FALSE(dBodyGetFiniteRotationMode(b->bodies[BIKE_BODY_FRAME]));

    // The rider weighs 4.6875 in all, and a new bike carries two thirds of that on the frame: 4.24
    // + 3.125 = 7.365. The remaining 1.5625 is the rider body.
    EXPECT_NEAR(mass_of(b->bodies[BIKE_BODY_FRAME]), 4.24 + 4.6875 * 2 / 3, 1e-5);
    EXPECT_NEAR(mass_of(b->bodies[BIKE_BODY_RIDER]), 4.6875 / 3, 1e-5);
    EXPECT_NEAR(mass_of(b->bodies[BIKE_BODY_FRONT_WHEEL]), 0.15625 + 0.40625, 1e-5);
    EXPECT_NEAR(mass_of(b->bodies[BIKE_BODY_REAR_WHEEL]), 0.3125 + 0.46875, 1e-5);
    EXPECT_NEAR(mass_of(b->bodies[BIKE_BODY_FORK_UPPER]), 0.703125, 1e-5);
    EXPECT_NEAR(mass_of(b->bodies[BIKE_BODY_FORK_LOWER]), 0.703125, 1e-5);
    EXPECT_NEAR(mass_of(b->bodies[BIKE_BODY_SWINGARM]), 2 * 0.504375, 1e-5);
    double total = 0;
    for (dBodyID body : b->bodies) total += mass_of(body);
    EXPECT_NEAR(b->total_mass, total, 1e-4);

    // The order of the two bodies matters: ODE measures a joint's angle or travel from one body to
    // the other, so swapping them would flip the sign and with it the meaning of the stops.
    struct JointCase {
        int joint, type, body1, body2;
    } joints[] = {
        {BIKE_JOINT_FRONT_AXLE, dJointTypeHinge, BIKE_BODY_FORK_LOWER, BIKE_BODY_FRONT_WHEEL},
        {BIKE_JOINT_REAR_AXLE, dJointTypeHinge, BIKE_BODY_SWINGARM, BIKE_BODY_REAR_WHEEL},
        {BIKE_JOINT_STEERING, dJointTypeHinge, BIKE_BODY_FORK_UPPER, BIKE_BODY_FRAME},
        {BIKE_JOINT_FORK, dJointTypeSlider, BIKE_BODY_FORK_UPPER, BIKE_BODY_FORK_LOWER},
        {BIKE_JOINT_SWINGARM, dJointTypeHinge, BIKE_BODY_SWINGARM, BIKE_BODY_FRAME},
        {BIKE_JOINT_RIDER, dJointTypeHinge2, BIKE_BODY_RIDER, BIKE_BODY_FRAME},
    };
    for (const JointCase& c : joints) {
        dJointID j = b->joints[c.joint];
        EXPECT_EQ(dJointGetType(j), c.type) << c.joint;
        EXPECT_EQ(dJointGetBody(j, 0), b->bodies[c.body1]) << c.joint;
        EXPECT_EQ(dJointGetBody(j, 1), b->bodies[c.body2]) << c.joint;
        // ODE writes the joint forces through this pointer at each step, so the array in the bike
        // has to live as long as the joint does.
        EXPECT_EQ(dJointGetFeedback(j), &b->joint_feedback[c.joint]);
    }
    dVector3 a;
    dJointGetHingeAnchor(b->joints[BIKE_JOINT_STEERING], a);
    EXPECT_NEAR(a[1], 2.9, 1e-6);
    EXPECT_NEAR(dJointGetHingeParam(b->joints[BIKE_JOINT_STEERING], dParamHiStop), M_PI / 4, 1e-12);
    EXPECT_NEAR(dJointGetSliderParam(b->joints[BIKE_JOINT_FORK], dParamLoStop), -1, 1e-12);
    EXPECT_NEAR(dJointGetHingeParam(b->joints[BIKE_JOINT_SWINGARM], dParamLoStop), -0.55, 1e-6);
    dJointGetHinge2Anchor(b->joints[BIKE_JOINT_RIDER], a);
    EXPECT_NEAR(a[0], 0, 1e-9);
    // The anchor lies 50 units off along z, so a small turn about the first axis, which leans
    // halfway between y and z, carries the rider sideways in nearly a straight line.
    EXPECT_NEAR(a[1], 4.5, 1e-6);
    EXPECT_NEAR(a[2], -50, 1e-6);
    dJointGetHinge2Axis1(b->joints[BIKE_JOINT_RIDER], a);
    EXPECT_NEAR(a[1], std::sqrt(0.5), 1e-9);
    EXPECT_NEAR(a[2], std::sqrt(0.5), 1e-9);
    EXPECT_EQ(b->front_wheel.body, b->bodies[BIKE_BODY_FRONT_WHEEL]);
    EXPECT_FLOAT_EQ(b->rear_wheel.ring_radius, 0.75f);
    EXPECT_EQ(b->robot_timer, -1000000);
    // No tick number from zero up equals -1, so a new bike cannot seem to have had a contact in
    // the current tick.
    EXPECT_EQ(b->last_bike_contact_tick, -1);
    EXPECT_EQ(b->landing_damping_multiplier, 1);
    EXPECT_EQ(b->gate_ticks.capacity, 16);
    bike_free(b);
}

TEST_F(BikeBuild, ResetSeatsACrashedRiderAndClearsTheRide) {
    Bike* b = bike_create("kx125", 0, "", nullptr, nullptr, nullptr, nullptr);
    // A crash: rider thrown off, bike tumbling, engine running.
    dJointAttach(b->joints[BIKE_JOINT_RIDER], nullptr, nullptr);
    // Each field gets a value other than zero, so that the zeros checked below can only come from
    // the reset.
    b->crash_timer = 300;
    b->gear = 3;
    b->engine_speed = 900;
    b->throttle = 1;
    b->mishap = 1;
    b->joint_feedback[2].f1[0] = 55;
    for (dBodyID body : b->bodies) {
        // This points at the body's live position. The three sums are worked out before the call
        // writes the new position, so no axis reads a moved value.
        const dReal* p = dBodyGetPosition(body);
        dBodySetPosition(body, p[0] + 10, p[1] + 3, p[2] - 7);
        dBodySetLinearVel(body, 4, 5, 6);
    }
    // The rider goes somewhere unrelated to the other bodies, so shifting the whole bike back by
    // one offset could not restore the rest pose.
    dBodySetPosition(b->bodies[BIKE_BODY_RIDER], 40, 1, 40);
    bike_set_leveling(b, 33);
    bike_reset_pose(b);
    // Reset has to attach the joint again with the rider first and the frame second, the same
    // order as at creation.
    EXPECT_EQ(dJointGetBody(b->joints[BIKE_JOINT_RIDER], 0), b->bodies[BIKE_BODY_RIDER]);
    EXPECT_EQ(dJointGetBody(b->joints[BIKE_JOINT_RIDER], 1), b->bodies[BIKE_BODY_FRAME]);
    expect_at(b->bodies[BIKE_BODY_RIDER], b->model.rider_rest_position);
    expect_at(b->bodies[BIKE_BODY_FRAME], b->model.frame_position);
    EXPECT_EQ(body_linear_velocity(b->bodies[BIKE_BODY_SWINGARM]).y, 0);
    EXPECT_EQ(b->crash_timer, 0);
    EXPECT_EQ(b->gear, 0);
    EXPECT_EQ(b->engine_speed, 0);
    EXPECT_EQ(b->throttle, 0);
    EXPECT_EQ(b->mishap, 0);
    EXPECT_EQ(b->joint_feedback[2].f1[0], 0);
    EXPECT_EQ(b->leveling, 33);  // setup stays
    // The stored positions must agree with the bodies after a reset. The height is narrowed to
    // float for the comparison because the body's value is a double.
    for (int i = 0; i < BIKE_BODY_COUNT; i++) {
        Vec3d p = pos(b->bodies[i]);
        EXPECT_FLOAT_EQ(b->last_known_positions[i][1], float(p.y));
    }
    bike_free(b);
}

TEST_F(BikeBuild, RotateReplacesOrientationsAndPlacingUpdatesLastKnownPositions) {
    Bike* b = bike_create("yz125", 0, "", nullptr, nullptr, nullptr, nullptr);
    dMatrix3 tilt;
    dRFromAxisAndAngle(tilt, 1, 0, 0, 0.3);
    // Only the swingarm is tilted beforehand. Turning it on top of that tilt would leave its
    // forward axis with y = -sin(0.3), about -0.296, and fail the check below.
    dBodySetRotation(b->bodies[BIKE_BODY_SWINGARM], tilt);
    bike_rotate(b, 0, 1, 0, float(M_PI / 2));
    // A quarter turn about y: (x, y, z) -> (z, y, -x).
    Vec3d f = pos(b->bodies[BIKE_BODY_FRAME]);
    // The turn goes about the world origin and moves positions too: the frame rests at x = 0, z =
    // 3.6 and so ends at x = 3.6, z = 0.
    EXPECT_NEAR(f.x, 3.6, 1e-6);
    EXPECT_NEAR(f.z, 0, 1e-6);
    for (dBodyID body : b->bodies) {
        Vec3d fwd = body_axis(body, 2);
        EXPECT_NEAR(fwd.x, 1, 1e-6);  // every body, the tilted one too
        EXPECT_NEAR(fwd.y, 0, 1e-6);
    }
    bike_translate(b, 100, 2, 200);
    Vec3d r = pos(b->bodies[BIKE_BODY_REAR_WHEEL]);
    // The rear wheel rests at z = 6, which the quarter turn made x = 6; the shift by 100 then
    // gives 106.
    EXPECT_NEAR(r.x, 106, 1e-5);
    EXPECT_NEAR(r.z, 200, 1e-5);
    EXPECT_NEAR(b->last_known_positions[BIKE_BODY_REAR_WHEEL][0], 106, 1e-4);
    EXPECT_NEAR(b->last_known_positions[BIKE_BODY_REAR_WHEEL][2], 200, 1e-4);
    // Every body has to be switched off together, since ODE wakes a disabled body that is joined
    // to an enabled one at the next step.
    bike_disable(b);
    for (dBodyID body : b->bodies) EXPECT_FALSE(dBodyIsEnabled(body));
    bike_enable(b);
    for (dBodyID body : b->bodies) EXPECT_TRUE(dBodyIsEnabled(body));
    bike_free(b);
}

// The share is held between 0.01 and 1, and NaN counts as the lowest value. ODE needs a positive
// mass, so a share of 0 still leaves the rider 0.01 * 4.6875 = 0.046875.
TEST_F(BikeBuild, RiderMassDistributionNeverEmptiesABody) {
    Bike* b = bike_create("crf250(2009)", 0, "", nullptr, nullptr, nullptr, nullptr);
    double before = mass_of(b->bodies[BIKE_BODY_FRAME]) + mass_of(b->bodies[BIKE_BODY_RIDER]);
    struct Case {
        float share, rider;
    } cases[] = {{0.5f, 0.5f}, {0.33f, 0.33f}, {0, 0.01f}, {-3, 0.01f}, {NAN, 0.01f}, {5, 1}};
    // The cases run one after another on the same bike, so a split worked out from the current
    // masses instead of the full rider mass would show up as drift in the sum.
    for (const Case& c : cases) {
        bike_set_rider_mass_distribution(b, c.share);
        EXPECT_NEAR(mass_of(b->bodies[BIKE_BODY_RIDER]), c.rider * 4.6875, 1e-5) << c.share;
        EXPECT_NEAR(mass_of(b->bodies[BIKE_BODY_FRAME]) + mass_of(b->bodies[BIKE_BODY_RIDER]), before, 1e-4);
    }
    bike_free(b);
}

// A texture and model cache standing in for the renderer.
struct FakeCaches {
    // The hook functions receive no context argument, so what they look up and record has to be
    // static.
    static inline std::set<std::string> textures, models;
    static inline std::vector<std::string> loaded;
    static inline std::map<unsigned, std::string> names;
    static inline std::vector<std::pair<unsigned, unsigned long>> deleted;

    // Records the name before looking it up, so failed attempts are listed too. Ids start at 1
    // because 0 means that nothing was loaded.
    static unsigned tex_load(const char* name) {
        loaded.push_back(name);
        if (!textures.count(name)) return 0;
        unsigned id = unsigned(names.size() + 1);
        names[id] = name;
        return id;
    }
    // Every known model gives the address of the same char, good only for comparing with null;
    // reading a Mesh through it would be invalid.
    static Mesh* model_get(const char* name) {
        static char mesh;
        return models.count(name) ? reinterpret_cast<Mesh*>(&mesh) : nullptr;
    }
    static void install() {
        textures.clear();
        models.clear();
        loaded.clear();
        names.clear();
        deleted.clear();
        sim_render_hooks.tex_load = tex_load;
        sim_render_hooks.model_get = model_get;
        // The returned pointer lasts until the names are cleared: map entries stay in place when
        // later loads add more.
        sim_render_hooks.tex_name_of = [](unsigned id) { return names.count(id) ? names[id].c_str() : nullptr; };
        // A fixed id far above the counted ones, so the plate's texture can be told from loaded
        // ones when it is deleted.
        sim_render_hooks.tex_create_text = [](const char*, int, int) { return 900u; };
        sim_render_hooks.tex_delete = [](unsigned id, unsigned long bytes) { deleted.push_back({id, bytes}); };
    }
    static void add_default_models(const BikeModelInfo* m) {
        for (const char* n : {m->frame_model, m->side_plates_model, m->fork_upper_model, m->front_plate_model,
                              m->fork_lower_model, m->swingarm_model, m->front_wheel_model, m->rear_wheel_model,
                              m->rider_plate_model, m->rider_body_model, m->rider_body_fp_model, m->head_model})
            models.insert(n);
    }
};

// The variant is the part between two dashes in the texture's file name: "@crf250-red-2.png" turns
// "@crf250_frame.vk" into "@crf250_frame-red.vk". Dashes and dots in a folder name do not count,
// and with fewer than two dashes or no extension on the path the result is null.
TEST(BikeAssets, VariantModelPath) {
    struct Case {
        const char* path;
        const char* texture;
        const char* ext;
        const char* expected;
    } cases[] = {
        {"@crf250_frame.vk", "@crf250-red-2.png", ".vk", "@crf250_frame-red.vk"},
        {"@crf250_frame.vk", "@crf250-red.png", ".vk", nullptr},
        {"@crf250_frame.vk", "@skins/crf250-blue-1.png", ".vk", "@crf250_frame-blue.vk"},
        {"@crf250.png", "@crf250-red-2.png", ".foo", "@crf250-red.foo"},
        {"@noext", "@a-b-c.png", ".vk", nullptr},
        {"@dir.v2/frame", "@a-b-c.png", ".vk", nullptr},
        {"@frame.vk", "@my-skins/plain.png", ".vk", nullptr},
    };
    for (const Case& c : cases) {
        char* out = bike_variant_model_path(c.path, c.texture, c.ext);
        if (c.expected)
            EXPECT_STREQ(out, c.expected) << c.path << " " << c.texture;
        else
            EXPECT_EQ(out, nullptr) << c.path << " " << c.texture;
        // The caller owns the returned string; free accepts the null of the cases without a
        // variant.
        free(out);
    }
}

// A name needs a leading "@" with a relative path after it. Parent steps, a leading slash,
// backslashes, spaces and semicolons are refused, while dashes, parentheses and a subfolder pass;
// null and empty names give 0.
TEST(BikeAssets, OutsideTextureNamesMustStayInTheDataFolders) {
    struct Case {
        const char* name;
        int safe;
    } cases[] = {
        {"@crf250-red-2.png", 1}, {"@skins/kx(2).png", 1}, {"crf250.png", 0},    {"@/etc/passwd", 0},
        {"@\\skins\\a.png", 0},    {"@../../x.png", 0},     {"@skins/../a.png", 0}, {"@a b.png", 0},
        {"@a;rm.png", 0},          {"@", 0},                {"", 0},             {nullptr, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(bike_texture_name_is_safe(c.name), c.safe) << (c.name ? c.name : "null");
}

TEST_F(BikeBuild, LoadModelTriesTheVariantBesideTheTexture) {
    FakeCaches::install();
    FakeCaches::models = {"@skins/crf250_frame-red.vk", "@crf250_frame.vk"};
    // The red frame exists only in the skins folder, so it is found there after the path beside
    // the plain model fails.
    EXPECT_NE(bike_load_model("@crf250_frame.vk", "@skins/crf250-red-1.png", 1), nullptr);
    EXPECT_NE(bike_load_model("@crf250_frame.vk", "@crf250-red.png", 1), nullptr);  // one "-": the plain model
    // The plain model is present, yet a missing variant gives null: the caller decides on the
    // fallback, so that a skin's texture never ends up on the wrong shape.
    EXPECT_EQ(bike_load_model("@crf250_frame.vk", "@skins/crf250-blue-1.png", 1), nullptr);
    EXPECT_STREQ(msg_line_back(1), "Warning: Can't load @crf250_frame-blue.vk or @skins/crf250_frame-blue.vk");
    // The texture lies in the same folder as the model, so both candidate paths are one and the
    // warning names it once.
    EXPECT_EQ(bike_load_model("@crf250_frame.vk", "@crf250-blue-1.png", 1), nullptr);
    EXPECT_STREQ(msg_line_back(1), "Warning: Can't load @crf250_frame-blue.vk");
    EXPECT_EQ(bike_load_model("@kx_frame.vk", nullptr, 1), nullptr);
    EXPECT_STREQ(msg_line_back(1), "Warning: Can't load @kx_frame.vk");
    // With 0 as the last argument a failure stays silent, so the ring's write index must not move.
    int before = msg_ring.write_index;
    EXPECT_EQ(bike_load_model("@kx_frame.vk", nullptr, 0), nullptr);
    EXPECT_EQ(msg_ring.write_index, before);
}

TEST_F(BikeBuild, CreateFallsBackToTheModelsOwnAssets) {
    FakeCaches::install();
    const BikeModelInfo* m = bikemodel_lookup("crf250(2009)");
    FakeCaches::add_default_models(m);
    // All six parts of the red variant are provided, so the bike group keeps its skin while the
    // wheel group does not.
    for (const char* part : {"frame", "side_plates", "fork_upper", "front_plate", "fork_lower", "swingarm"})
        FakeCaches::models.insert(std::string("@crf250_") + part + "-red.vk");
    FakeCaches::textures = {"@crf250.png",         "@wheels.png",          "@rider_body.png",
                            "@rider_head.png",     "@skins/wheels-blue-1.png", "@rider_body_norm.png",
                            "@crf250-red_spec.ppm", "@crf250-red-3.png"};
    // The blue wheels' variant models are missing: the wheel group falls back.
    // The rider texture is a hostile name and is not even tried.
    Bike* b = bike_create("crf250(2009)", 3, "123456789", "@../../secret.png", nullptr, "@crf250-red-3.png",
                          "@skins/wheels-blue-1.png");
    // Nine characters are given and the plate keeps the first seven.
    EXPECT_STREQ(b->plate_text, "1234567");
    EXPECT_EQ(b->plate_texture, 900u);
    EXPECT_STREQ(bike_get_bike_texture_name(b), "@crf250-red-3.png");
    EXPECT_NE(b->frame_model, nullptr);
    EXPECT_STREQ(bike_get_wheel_texture_name(b), "@wheels.png");
    EXPECT_NE(b->front_wheel_model, nullptr);
    EXPECT_STREQ(bike_get_rider_texture_name(b), "@rider_body.png");
    EXPECT_STREQ(bike_get_head_texture_name(b), "@rider_head.png");
    EXPECT_STREQ(FakeCaches::names[b->rider_normal_map].c_str(), "@rider_body_norm.png");
    // The red skin shares the maps of its variant, found through the default name.
    EXPECT_STREQ(FakeCaches::names[b->bike_specular_map].c_str(), "@crf250-red_spec.ppm");
    // No normal map for the bike is among the known textures, so the id stays 0 and creation
    // carries on.
    EXPECT_EQ(b->bike_normal_map, 0u);
    // The list also holds failed loads, so finding no ".." in it shows that the refused name never
    // reached the loader.
    for (const std::string& n : FakeCaches::loaded) EXPECT_EQ(n.find(".."), std::string::npos) << n;
    bike_free(b);
    // Freeing the bike deletes the plate's texture alone, which was made for this bike; those
    // loaded by name stay with the cache.
    ASSERT_EQ(FakeCaches::deleted.size(), 1u);
    EXPECT_EQ(FakeCaches::deleted[0].first, 900u);
    EXPECT_EQ(FakeCaches::deleted[0].second, 87380u);  // what the plate's upload counted
}

}  // namespace
