// A robot on a track of the test's own: a lap list of four entries a lap
// (split, not split, split, split: three line segments a lap, the first lap
// like the others), the learned-line store of its six segments, and a robot
// whose only body is its frame, put where the test wants it and moving as
// the test wants. That is all the line learner and the robot driver's picks
// read of a bike; nothing else of the simulation runs.
#pragma once
#include <gtest/gtest.h>
#include <ode/ode.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "race/laps.h"
#include "race/lines.h"
#include "race/race.h"
#include "sim/bike.h"
#include "sim/track.h"

class RobotStore : public ::testing::Test {
public:
    static constexpr int kSegments = 6;  // 3 first-lap, 3 per-lap

    void SetUp() override {
        static const bool ode_ready = dInitODE2(0) != 0;
        ASSERT_TRUE(ode_ready);
        race_session = RaceSession{};
        world = dWorldCreate();
        g_track.lap_entries = entries;
        g_track.first_lap_length = g_track.normal_lap_length = 4;
        g_track.first_splits = g_track.normal_splits = 3;
        g_track.line_store = static_cast<LineSlot*>(calloc(kSegments * LINE_SLOTS_PER_SEGMENT, sizeof(LineSlot)));
        g_track.line_sets = sets;
        lines_store_empty();
        for (int i = 0; i < kSegments * LINE_SLOTS_PER_SEGMENT; i++) g_track.line_store[i].tick_last_picked = -1000000;
        for (Bike*& b : bikes) b = new_robot();
    }
    void TearDown() override {
        for (Bike* b : bikes) free_robot(b);
        lines_store_empty();
        free(g_track.line_store);
        g_track.line_store = nullptr;
        g_track.line_sets = nullptr;
        g_track.lap_entries = nullptr;
        g_track.first_lap_length = g_track.normal_lap_length = 0;
        g_track.first_splits = g_track.normal_splits = 0;
        dWorldDestroy(world);
        race_session = RaceSession{};
    }

    // Store segment j's slot i holding the points, with its id and runs,
    // sums and failures.
    LineSlot& line(int j, int i, const std::vector<TrailPoint>& points, int id) {
        LineSlot& s = slot(j, i);
        lines_clear_slot(&s);
        s.points = static_cast<TrailPoint*>(malloc(sizeof(TrailPoint) * points.size()));
        for (size_t k = 0; k < points.size(); k++) s.points[k] = points[k];
        s.point_count = int(points.size());
        s.time_a = 1000;
        s.time_b = 2000;
        s.line_id = id;
        return s;
    }
    static LineSlot& slot(int j, int i) { return g_track.line_store[j * LINE_SLOTS_PER_SEGMENT + i]; }

    // The frame at p, turned by `heading` about y from facing -z (forward
    // is (-sin h, 0, -cos h)), moving along forward at `speed`.
    static void put(Bike* b, float x, float y, float z, float heading = 0, float speed = 0) {
        dBodyID frame = b->bodies[BIKE_BODY_FRAME];
        dMatrix3 r;
        dRFromAxisAndAngle(r, 0, 1, 0, heading);
        dBodySetRotation(frame, r);
        dBodySetPosition(frame, x, y, z);
        dBodySetLinearVel(frame, -std::sin(heading) * speed, 0, -std::cos(heading) * speed);
    }
    static void set_followed(Bike* b, const std::vector<TrailPoint>& points, int target) {
        grow_array_clear(&b->followed_line);
        for (const TrailPoint& p : points) grow_array_push(&b->followed_line, p);
        b->robot_state[1] = target;
    }

    int entries[8] = {0, 100001, 2, 3, 0, 100001, 2, 3};
    int sets[3 * kSegments] = {};
    dWorldID world = nullptr;
    Bike* bikes[2] = {};

private:
    Bike* new_robot() {
        Bike* b = new Bike{};
        b->bodies[BIKE_BODY_FRAME] = dBodyCreate(world);
        b->robot_personality = 1;
        return b;
    }
    static void free_robot(Bike* b) {
        grow_array_free(&b->followed_line);
        grow_array_free(&b->gate_ticks);
        grow_array_free(&b->trail_a);
        grow_array_free(&b->trail_b);
        delete b;
    }
};
