// Rides for the tests: a ground of the test's own (flat, ramped, or any
// heights), bikes built from the data set's shapes, obstacles with collision
// shapes (statues of the track), and race control's own tick for them, every
// bike a locally ridden rider whose controls the test sets.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "files/vfs.h"
#include "race/race.h"
#include "sim/bike.h"
#include "sim/bike_build.h"
#include "sim/bike_collide.h"
#include "sim/bike_dynamics.h"
#include "sim/bike_settings.h"
#include "sim/contact.h"
#include "sim/shape.h"
#include "sim/terrain.h"
#include "sim/track.h"
#include "sim/track_objects.h"
#include "sim/ground.h"
#include "sim_world.h"
#include "support/tmpdir.h"

// Uniform numbers in [0, 1) for sampled poses, the same on every run.
struct SampleRandom {
    uint32_t seed;
    float operator()() {
        seed = seed * 1664525u + 1013904223u;
        return float(seed >> 8) / 16777216.0f;
    }
};

// A statue's collision shape where it stands; the statue owns the shape.
struct Obstacle {
    CollisionShape* shape;
    float pos[3];
    float rot[9];
};

class Ride : public SimWorld {
public:
    void SetUp() override {
        SimWorld::SetUp();
        saved_terrain = g_terrain;
        use_data_set();
    }
    // The physics library reports a failed constraint solve only as a
    // message: every one is a step in which the bike's joints did nothing.
    static inline int solver_messages = 0;
    void TearDown() override {
        free_bikes();
        free_obstacles();
        terrain_free(&ground);
        g_terrain = saved_terrain;
        if (g_track.name) track_free();
        vfs_reset();
        EXPECT_EQ(solver_messages, 0) << "the physics library's solver failed";
        SimWorld::TearDown();
    }

    void free_bikes() {
        for (Bike* b : bikes) bike_free(b);
        bikes.clear();
        for (Bike*& b : race_session.bikes) b = nullptr;
    }
    void free_obstacles() {
        if (g_track.name) return;  // a loaded track frees its statues itself
        GrowArray<Statue>& statues = g_track.objects.statues;
        for (Statue& s : statues) free(s.shape);
        grow_array_free(&statues);
        objgrid_rebuild();
        obstacles.clear();
    }

    // A level square of 2^n tiles of 2 s feet at height h.
    void flat_ground(int n = 8, float s = 2, float h = 0) {
        terrain_free(&ground);
        ASSERT_TRUE(terrain_create(&ground, n, s));
        for (int i = 0; i < ground.grid_size * ground.grid_size; i++) ground.heights[i] = h;
        ground.min_height = h;
        g_terrain = &ground;
    }
    // Heights from a function of x and z.
    void shaped_ground(int n, float s, const std::function<float(float, float)>& height) {
        flat_ground(n, s, 0);
        float lo = 1e30f;
        for (int r = 0; r < ground.grid_size; r++)
            for (int c = 0; c < ground.grid_size; c++) {
                float h = height(c * s, r * s);
                ground.heights[r * ground.grid_size + c] = h;
                lo = std::fmin(lo, h);
            }
        ground.min_height = lo;
    }

    // A track of the generated data set, as the game loads it.
    void load_track(const char* name) {
        g_terrain = saved_terrain;
        g_track.name = name;
        ASSERT_EQ(track_load(), 1) << name;
    }
    // The bike put on its starting gate as race start puts it: raised in
    // quarter feet until it touches no ground.
    void place_on_start_gate(Bike* b, int gate) {
        const StartGate& g = g_track.start_gates[gate];
        float y = terrain_height_at(g_terrain, g.x, g.z);
        for (int i = 0; i < 64; i++) {
            bike_reset_pose(b);
            bike_rotate(b, 0, 1, 0, g.heading);
            bike_translate(b, g.x, y, g.z);
            y += 0.25f;
            int touching = collide_bike_terrain(b);
            dJointGroupEmpty(contact_group);
            if (!touching) break;
        }
    }

    // A bike on its wheels at (x, z) facing -z, settled for a moment.
    Bike* add_bike(float x, float z, const char* model = "crf250(2009)", int settle_ticks = 128) {
        Bike* b = bike_create(model, int(bikes.size()), "1", nullptr, nullptr, nullptr, nullptr);
        float ground_y = terrain_height_at(g_terrain, x, z - 3.6f);
        bike_translate(b, x, ground_y, z - 3.6f);
        bikes.push_back(b);
        sit_riders();
        for (int i = 0; i < settle_ticks; i++) tick();
        return b;
    }

    // A statue with the shape whose origin stands at (x, y, z) on the
    // test's ground, filed in the object grid the race tick looks in.
    Obstacle* add_obstacle(const char* shape, float x, float y, float z) {
        const int index = track_add_statue(x, y - terrain_height_at(g_terrain, x, z), z, 0, "", "", shape);
        EXPECT_GE(index, 0) << shape;
        if (index < 0) return nullptr;
        objgrid_insert(index);
        const Statue& s = g_track.objects.statues[index];
        Obstacle o{s.shape, {s.x, s.y, s.z}, {}};
        for (int k = 0; k < 9; k++) o.rot[k] = s.orientation[k];
        EXPECT_NE(o.shape, nullptr) << shape;
        obstacles.push_back(o);
        return &obstacles.back();
    }

    // Every bike of the test rides as a local rider, in the order added.
    void sit_riders() {
        for (int slot = 0; slot < RACE_MAX_RIDERS; slot++) {
            race_session.bikes[slot] = slot < int(bikes.size()) ? bikes[slot] : nullptr;
            race_session.kinds[slot] = RIDER_LOCAL;
        }
    }

    // One race tick for the bikes, checking that every body stays finite.
    void tick() {
        sit_riders();
        race_tick();
        for (Bike* b : bikes) ASSERT_TRUE(bike_is_finite(b)) << "tick " << sim_test_tick;
    }
    void run(int ticks, const std::function<void(Bike*)>& controls = nullptr) {
        for (int i = 0; i < ticks && !HasFatalFailure(); i++) {
            if (controls)
                for (Bike* b : bikes) controls(b);
            tick();
        }
    }

    static bool bike_is_finite(const Bike* b) {
        for (dBodyID body : b->bodies) {
            const dReal* vals[] = {dBodyGetPosition(body), dBodyGetLinearVel(body), dBodyGetAngularVel(body),
                                   dBodyGetQuaternion(body)};
            for (const dReal* v : vals)
                for (int k = 0; k < 3; k++)
                    if (!std::isfinite(v[k])) return false;
        }
        return std::isfinite(b->engine_speed) && std::isfinite(b->drive_windup);
    }

    static Vec3d frame_pos(const Bike* b) { return body_position(b->bodies[BIKE_BODY_FRAME]); }
    static Vec3d frame_vel(const Bike* b) { return body_linear_velocity(b->bodies[BIKE_BODY_FRAME]); }
    static float lean(const Bike* b) { return bike_lean_angle(b->bodies[BIKE_BODY_FRAME]); }
    // Heading of the frame's forward axis, radians from -z toward +x.
    static double heading(const Bike* b) {
        Vec3d f = -body_axis(b->bodies[BIKE_BODY_FRAME], 2);
        return std::atan2(f.x, -f.z);
    }

    std::vector<Bike*> bikes;
    std::vector<Obstacle> obstacles;
    Terrain ground{};

private:
    // The shapes come from the data set, looked up as "@" names; a test's own
    // data files go into the folder of data_file.
    void use_data_set();
    TempDir data;

public:
    std::string data_file(const std::string& name) { return data.file("xdg/Rutline/" + name); }

private:
    Terrain* saved_terrain = nullptr;
};
