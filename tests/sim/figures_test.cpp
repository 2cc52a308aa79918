// The simulation held to its published figures, worked out by hand from the
// formulas and the model table rather than taken from the code's own
// constants: contact parameters, the tyre's stiffness, the rest pose, the
// rider's seat spring, the drive wind-up, the lean-rate limits, the fork and
// shock forces and one whole state frame.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "sim/bike.h"
#include "sim/bike_build.h"
#include "sim/bike_dynamics.h"
#include "sim/bike_state.h"
#include "sim/contact.h"
#include "sim/drivetrain.h"
#include "sim/physics.h"
#include "sim/shape.h"
#include "sim/steering.h"
#include "sim/terrain.h"
#include "sim_world.h"

namespace {

// A crf250(2009) freshly built in the tests' own world.
class Figures : public SimWorld {
protected:
    void SetUp() override {
        SimWorld::SetUp();
        b = bike_create("crf250(2009)", 0, "1", nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(b, nullptr);
    }
    void TearDown() override {
        bike_free(b);
        SimWorld::TearDown();
    }
    Bike* b = nullptr;
};

// kp and kd become ERP = h kp / (h kp + kd) and CFM = 1 / (h kp + kd) with
// h = 1/128 s; the mode is friction pyramids in both directions with soft ERP
// and CFM (0x3018), and 0x2 more with a first friction direction.
TEST(ContactParameters, StiffnessAndDampingToErpCfmAndModeBits) {
    struct Case {
        float kp, kd;
        double erp, cfm;
    } cases[] = {
        {1375, 235.9375f, 0.0435471100554, 0.00405384006334},  // a tyre at a quarter of its section
        {25000, 2500, 0.0724637681159, 0.000371014492754},     // a tyre at full depth
        {2500, 250, 0.0724637681159, 0.00371014492754},        // a shape on the ground
        {1000, 200, 0.0375939849624, 0.00481203007519},        // a tyre just touching
    };
    const Vec3d fdir(1, 0, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kp);
        dContact plain = physics_contact_record(Vec3d(1, 2, 3), Vec3d(0, 1, 0), 0.25, SoftContact{0.7f, c.kp, c.kd}, nullptr);
        EXPECT_EQ(plain.surface.mode, 0x3018);
        EXPECT_NEAR(plain.surface.soft_erp, c.erp, 1e-10);
        EXPECT_NEAR(plain.surface.soft_cfm, c.cfm, 1e-12);
        EXPECT_FLOAT_EQ(float(plain.surface.mu), 0.7f);
        EXPECT_EQ(plain.geom.depth, 0.25);
        EXPECT_EQ(plain.geom.pos[1], 2);
        EXPECT_EQ(plain.geom.normal[1], 1);
        dContact steered = physics_contact_record(Vec3d(), Vec3d(0, 1, 0), 0.25, SoftContact{0.7f, c.kp, c.kd}, &fdir);
        EXPECT_EQ(steered.surface.mode, 0x301A);
        EXPECT_EQ(steered.fdir1[0], 1);
    }
}

// kp = 24000 d^3 + 1000 and kd = 2300 d^3 + 200 with d = min(depth / r, 1).
TEST(ContactParameters, TyreStiffnessGrowsWithTheCubeOfTheDepth) {
    const float r = 0.3333333f;
    struct Case {
        float depth, kp, kd;
    } cases[] = {
        {0, 1000, 200},
        {0.25f * r, 1375, 235.9375f},  // 24000 x 0.015625 + 1000, 2300 x 0.015625 + 200
        {0.5f * r, 4000, 487.5f},
        {r, 25000, 2500},
        {3 * r, 25000, 2500},  // deeper than the section: still d = 1
    };
    for (const Case& c : cases) {
        SoftContact s = wheel_contact_surface(c.depth, r, 0.9f);
        EXPECT_NEAR(s.kp, c.kp, 1e-2) << c.depth;
        EXPECT_NEAR(s.kd, c.kd, 1e-3) << c.depth;
        EXPECT_FLOAT_EQ(s.mu, 0.9f);
    }
}

// A shape's sphere on the ground takes its own friction, but the ground's
// stiffness and damping, not the sphere's spring and damper.
TEST(ContactParameters, ShapesOnTheGroundUse2500And250) {
    CollisionSphere sphere{{0, 0, 0}, 0.5f, 0.6f, 9000, 900};
    SoftContact s = shape_ground_surface(sphere);
    EXPECT_FLOAT_EQ(s.mu, 0.6f);
    EXPECT_EQ(s.kp, 2500);
    EXPECT_EQ(s.kd, 250);
}

// A freshly built bike's bodies sit at the model table's positions.
TEST_F(Figures, BodiesRestAtTheModelTablesPositions) {
    Bike* kx = bike_create("kx125", 0, "1", nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(kx, nullptr);
    struct Case {
        int body;
        double x, y, z;
    } cases[] = {
        {BIKE_BODY_FRAME, 0, 1.98, 3.6},       {BIKE_BODY_FRONT_WHEEL, 0, 1.09, 1.11},
        {BIKE_BODY_REAR_WHEEL, 0, 1.04, 6},    {BIKE_BODY_FORK_UPPER, 0, 2.9, 2.16},
        {BIKE_BODY_FORK_LOWER, 0, 1.77, 1.59}, {BIKE_BODY_SWINGARM, 0, 1.34, 4.99},
        {BIKE_BODY_RIDER, 0, 4.5, 4.12},
    };
    for (const Case& c : cases) {
        Vec3d p = body_position(kx->bodies[c.body]);
        EXPECT_NEAR(p.x, c.x, 1e-6) << c.body;
        EXPECT_NEAR(p.y, c.y, 1e-6) << c.body;
        EXPECT_NEAR(p.z, c.z, 1e-6) << c.body;
    }
    bike_free(kx);
}

// F = ((preload - p) k - D + air) x clamp(-32 p / travel, 0, 1), with
// D = r x rebound (r >= 0) or r x compression damping, and
// air = 82.46169 x ((travel + air length) / (travel + air length - g) - 1).
TEST_F(Figures, ForkForceFromItsFormula) {
    b->model.fork_travel = 1;
    b->fork_air_length = 0.4166667f;
    b->fork_preload = 0.0833333f;
    b->fork_spring_rate = 600;
    b->fork_rebound_damping = 30;
    b->fork_compression_damping = 60;
    struct Case {
        double position, rate, force;
    } cases[] = {
        {-0.25, 0.5, 202.670341},   // 200 - 15 + 17.670341
        {-0.25, -0.5, 247.670341},  // compression damping: 200 + 30 + 17.670341
        {-0.01, 0, 18.1075839},     // the last 1/32 of the travel fades the force in
        {-1, 0, 847.9080257},       // fully compressed: the air column at its shortest
        {0, 0, 0},
    };
    for (const Case& c : cases) EXPECT_NEAR(bike_fork_force(b, c.position, c.rate), c.force, 1e-4) << c.position;
}

// c = -a / travel; q = ext + (comp - ext) c / travel;
// x = ext c + 0.5 c (comp - ext) c / travel; m = -r x rebound (r >= 0) or
// -r x compression damping; T = (q (x + preload) k + q^2 m) x clamp(a / (travel x -1/32), 0, 1).
TEST_F(Figures, ShockTorqueFromItsFormula) {
    b->model.swingarm_travel = 0.55f;
    b->model.shock_ratio[0] = 0.5f;  // ratios that differ, so that the rising rate counts
    b->model.shock_ratio[1] = 0.75f;
    b->shock_preload = 0.0275f;
    b->shock_spring_rate = 3000;
    b->shock_rebound_damping = 600;
    b->shock_compression_damping = 800;
    struct Case {
        double angle, rate, torque;
    } cases[] = {
        {-0.275, 0.2, 665.9503849},
        {-0.275, -0.2, 814.0495544},
        {-0.01, 0, 32.52836914},
        {0, 0, 0},
    };
    for (const Case& c : cases) EXPECT_NEAR(bike_shock_torque(b, c.angle, c.rate), c.torque, 1e-4) << c.angle;
}

// The rider's fore-aft seat spring: |e| x 100 + forward spring x 600 and no
// damping while the torso is within -0.75..0.75 ft (the upper end excluded),
// 2500 and 2500 beyond.
TEST_F(Figures, RiderForeAftSpring) {
    b->rider_forward_spring = 0.5f;
    struct Case {
        double z, e;
        float kp, kd;
    } cases[] = {{0.2, 0.1, 310, 0}, {-0.75, -0.2, 320, 0}, {0.75, 0.3, 2500, 2500}, {-0.8, -0.1, 2500, 2500}};
    for (const Case& c : cases) {
        SoftContact s = bike_rider_fore_aft_surface(b, c.z, c.e);
        EXPECT_NEAR(s.kp, c.kp, 1e-3) << c.z;
        EXPECT_EQ(s.kd, c.kd) << c.z;
        EXPECT_EQ(s.mu, 0) << c.z;
    }
}

// The wind-up: T = (engine speed - G w) x 0.75 + q x 7500 with q the wind-up
// less the axle angle; the clutch lets it slip beyond c x pi/4, and below the
// auto clutch rpms + 2000 the clutch is eased in by the engine speed.
TEST_F(Figures, DriveWindUpCoupling) {
    b->auto_clutch_rpms = 3000;
    struct Case {
        float engine_speed, clutch;
        double windup, wheel_rate;
        double torque, used_clutch, windup_after;
    } cases[] = {
        {1000, 1, 0.01, 90, 150, 1, 0.01},                  // 75 + 75, within the slip limit
        {1000, 1, 1, 90, 7575, 1, M_PI / 4},                 // slips to pi/4
        {1000, 0.5f, -1, 90, -7425, 0.5, -M_PI / 8},         // the wheel drives the engine
        // 4000 rpm, 1000 above the auto clutch rpms: half the clutch; wheel
        // and engine at the same speed, so only the wind-up pushes.
        {418.879f, 1, 0.5, 41.8879, 3750, 0.5, M_PI / 8},
    };
    for (const Case& c : cases) {
        b->engine_speed = c.engine_speed;
        b->clutch = c.clutch;
        DriveCoupling k = bike_drive_coupling(b, c.windup, 0, c.wheel_rate, 10);
        EXPECT_NEAR(k.torque, c.torque, 0.01) << c.windup;
        EXPECT_NEAR(k.clutch, c.used_clutch, 1e-4) << c.windup;
        EXPECT_NEAR(k.windup, c.windup_after, 1e-5) << c.windup;
    }
}

// The lean-rate servo's wanted roll rate: (-steer x allowed lean - lean) x 2.5,
// limited to 25 pi / 8 when it turns back toward upright, 5 pi / 4 away.
TEST(Steering, LeanRateLimits) {
    struct Case {
        double steer, allowed, lean, rate;
    } cases[] = {
        {0.5, 1, 0.2, -1.75},         // toward upright, within the limit
        {1, 6.28, 0, -9.817477},      // upright counts as leaning right: this turns back
        {-1, 6.28, 0.1, 3.926991},    // further into the lean
        {0, 1, -0.2, 0.5},            // back toward upright from the left
        {1, 6.28, -0.1, -3.926991},   // further into a left lean
    };
    for (const Case& c : cases)
        EXPECT_NEAR(bike_desired_roll_rate(c.steer, c.allowed, c.lean), c.rate, 1e-6) << c.steer << " " << c.lean;
}

// The rest pose of a bike on a terrain of extent 1024 ft whose lowest height
// is -10 ft, in gear index 2 at half throttle and 8192 rpm, byte by byte.
TEST_F(Figures, StateFrameOfTheRestPoseByteByByte) {
    const float saved_extent = g_terrain->extent, saved_min = g_terrain->min_height;
    g_terrain->extent = 1024;
    g_terrain->min_height = -10;
    b->gear = 2;
    b->throttle = 0.5f;
    b->foot_down = 0;
    b->crash_timer = 0;
    b->engine_speed = float(8192 / BIKE_RPM_PER_RAD_S);
    uint8_t f[BIKE_STATE_FRAME_SIZE];
    bike_pack_state(b, f);
    const std::vector<uint8_t> expected = {
        0x00, 0x00, 0x00,                                // x 0
        0xb8, 0xfe, 0x02,                                // y: floor(11.98 / 1024 x (2^24 - 1)) = 196280
        0x66, 0xe6, 0x00,                                // z: floor(3.6 / 1024 x (2^24 - 1)) = 58982
        0xff, 0xff, 0xff, 0x7f, 0xff, 0x7f, 0xff, 0x7f,  // quaternion (1, 0, 0, 0): 65535, 32767 x 3
        0x7f,                                            // steering 0 in -pi/4..pi/4: 127
        0xff, 0xff,                                      // swingarm and fork fully extended: 255
        0xff, 0x7f,                                      // rider dx 0: 32767
        0x28, 0x94,                                      // dy 2.52: floor(18.52 / 32 x 65535) = 37928
        0x28, 0x84,                                      // dz 0.52: floor(16.52 / 32 x 65535) = 33832
        0xff, 0xff, 0xff, 0x7f, 0xff, 0x7f, 0xff, 0x7f,  // rider quaternion (1, 0, 0, 0)
        0x7f, 0x7f,                                      // axles at 0 in -pi..pi: 127
        0x72,                                            // gear 2, foot up, throttle floor(7.5) = 7
        0xff, 0x3f,                                      // 8192 rpm: floor(0.25 x 65535) = 16383
    };
    EXPECT_EQ(std::vector<uint8_t>(f, f + BIKE_STATE_FRAME_SIZE), expected);

    // Only versions 4 and 5 are read: another leaves the bike as it was.
    Vec3d before = body_position(b->bodies[BIKE_BODY_FRAME]);
    uint8_t moved[BIKE_STATE_FRAME_SIZE];
    for (uint8_t& byte : moved) byte = 0x40;
    EXPECT_EQ(bike_unpack_state(b, moved, 6, 1), 0);
    EXPECT_EQ(bike_unpack_state(b, moved, 0, 1), 0);
    Vec3d after = body_position(b->bodies[BIKE_BODY_FRAME]);
    EXPECT_EQ(after.y, before.y);
    EXPECT_EQ(bike_unpack_state(b, f, 5, 1), 1);

    // No terrain loaded (extent 0): the positions pack as 0, nothing divides by 0.
    g_terrain->extent = 0;
    g_terrain->min_height = 0;
    bike_pack_state(b, f);
    EXPECT_EQ(std::vector<uint8_t>(f, f + 9), std::vector<uint8_t>(9, 0));
    g_terrain->extent = saved_extent;
    g_terrain->min_height = saved_min;
}

}  // namespace
