// Line planning as tables: circle centres, which lines join, prices, and a
// small store planned by cost.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "race/lines.h"
#include "race/plan.h"
#include "sim/bike.h"
#include "sim/track.h"

namespace {

TrailPoint pt(float x, float z, float speed = 30) { return TrailPoint{x, 0, z, speed, 0}; }

TEST(LinePlan, CircleCentres) {
    float c[3];
    autopilot_circle_center_xz(c, pt(10, 0), pt(0, 10), pt(-10, 0));
    EXPECT_NEAR(c[0], 0, 1e-4);
    EXPECT_NEAR(c[2], 0, 1e-4);
    // In a line: a million feet off along the perpendicular.
    autopilot_circle_center_xz(c, pt(0, 0), pt(0, 10), pt(0, 20));
    EXPECT_NEAR(std::fabs(c[0]), 1e7, 1);
    EXPECT_NEAR(c[2], 5, 1e-3);
}

struct Line {
    LineSlot slot{};
    Line(std::vector<TrailPoint> points) {
        slot.points = static_cast<TrailPoint*>(malloc(sizeof(TrailPoint) * points.size()));
        for (size_t i = 0; i < points.size(); i++) slot.points[i] = points[i];
        slot.point_count = int(points.size());
    }
    ~Line() { free(slot.points); }
};

TEST(LinePlan, Transitions) {
    // A straight line along +z ending at 60 ft/s.
    Line straight({pt(0, 0, 60), pt(0, 10, 60), pt(0, 20, 60)});
    struct Case {
        float x0, z0, x1, z1, speed;
        int joins;
    } cases[] = {
        {0, 30, 0, 40, 45, 1},   // straight on, 15 ft/s slower
        {0, 30, 0, 40, 40, 0},   // 20 ft/s slower
        {2, 30, 2, 40, 50, 1},   // beside by 2 ft
        {4, 30, 4, 40, 50, 0},   // beside by 4 ft
        {0, 30, 3, 40, 50, 0},   // running away from the straight
    };
    for (const Case& c : cases) {
        Line next({pt(c.x0, c.z0, c.speed), pt(c.x1, c.z1, c.speed)});
        EXPECT_EQ(autopilot_line_joins(straight.slot, next.slot), c.joins) << c.x0 << " " << c.x1 << " " << c.speed;
    }
    Line two({pt(0, 0), pt(0, 10)});
    EXPECT_EQ(autopilot_line_joins(two.slot, straight.slot), 0) << "three points are needed to end on an arc";
}

TEST(LinePlan, Prices) {
    struct Case {
        int runs, failures, sum_a, rule, price;
    } cases[] = {
        {0, 0, 0, 3, 0},        {1, 0, 100, 3, 5000},   {2, 9, 0, 3, 100000}, {4, 0, 400, 0, 1000000},
        {5, 0, 500, 0, 100},    {5, 5, 500, 0, 420},    {5, 5, 500, 1, 465},  {1, 0, 100, 2, 100},
        {1, 1, 100, 2, 740},    {0, 0, 0, 2, 1000000},
    };
    for (const Case& c : cases) {
        LineSlot s{};
        s.runs = c.runs;
        s.failures = c.failures;
        s.sum_a = c.sum_a;
        EXPECT_EQ(autopilot_line_price(s, c.rule), c.price) << c.runs << " " << c.failures << " rule " << c.rule;
    }
}

// A line store of `first` first-lap and `normal` per-lap segments for the
// planner, and room for its three line sets.
template <int first, int normal>
class StoreOf : public ::testing::Test {
protected:
    static constexpr int kSegments = first + normal;
    void SetUp() override {
        g_track.first_splits = first;
        g_track.normal_splits = normal;
        store = static_cast<LineSlot*>(calloc(kSegments * LINE_SLOTS_PER_SEGMENT, sizeof(LineSlot)));
        g_track.line_store = store;
        g_track.line_sets = sets;
        lines_store_empty();
    }
    void TearDown() override {
        lines_store_empty();
        free(store);
        g_track.line_store = nullptr;
        g_track.line_sets = nullptr;
    }
    LineSlot* store = nullptr;
    int sets[3 * kSegments] = {};
};

// A track of one first-lap segment and two per-lap segments whose lines lie
// along one straight, so that each segment's lines continue the ones before.
class PlanStore : public StoreOf<1, 2> {
protected:
    // Line i of segment j along x = offset from z0 to z1 (a back-and-forth
    // track folded flat: every segment continues the one before).
    void put(int j, int i, float offset, float z0, float z1, int runs, int sum_a, int id) {
        LineSlot& s = store[j * LINE_SLOTS_PER_SEGMENT + i];
        s.point_count = 4;
        s.points = static_cast<TrailPoint*>(malloc(sizeof(TrailPoint) * 4));
        for (int k = 0; k < 4; k++) s.points[k] = pt(offset, z0 + (z1 - z0) * float(k) / 3);
        s.runs = runs;
        s.sum_a = sum_a;
        s.line_id = id;
    }
};

TEST_F(PlanStore, AFasterFirstLineThatJoinsNothingIsNotPlanned) {
    put(0, 0, 0, 0, 30, 5, 500, 1);
    put(0, 1, 10, 0, 30, 5, 400, 2);  // cheaper, but 10 ft beside the per-lap lines
    put(1, 0, 0, 40, 70, 5, 600, 3);
    put(2, 0, 0, 80, 110, 5, 600, 5);
    autopilot_best_lines_all();
    EXPECT_EQ(sets[0], 1) << "the first lap ends on a line the per-lap lines can follow";
}

TEST_F(PlanStore, PathsFollowOnlyJoiningLines) {
    put(0, 0, 0, 0, 30, 5, 500, 1);
    put(1, 0, 0, 40, 70, 5, 600, 3);
    put(1, 1, 10, 40, 70, 5, 300, 4);
    LinePathTable path;
    autopilot_line_dp(nullptr, path, 0, 1, 0);
    EXPECT_EQ(path[0][0], 100) << "line 0 (500 ticks over 5 runs) continues into line 0 of the next segment";
    EXPECT_EQ(path[0][1], LINE_PATH_NONE) << "10 ft beside the straight: no transition";
    EXPECT_EQ(path[1][0], LINE_PATH_NONE) << "an empty slot starts no path";
}

TEST_F(PlanStore, UnprovenLinesStayOutOfTheStrictSets) {
    put(0, 0, 0, 0, 30, 2, 200, 1);
    autopilot_best_lines_all();
    EXPECT_EQ(sets[0], 0);
    EXPECT_EQ(sets[3], 0);
    EXPECT_EQ(sets[6], 1) << "line set 2 admits a line after one run";
}

}  // namespace

namespace {

// A round track of two first-lap segments and three per-lap ones, each a
// third of a circle (the first lap starts a third before the line); every
// segment has a line on the inner circle (radius 50 ft) and one on the
// outer (60 ft). Lines of one circle follow each other, never one of the
// other circle, so each circle closes a lap of its own.
class TwoFamilies : public StoreOf<2, 3> {
protected:
    // Line i of segment j on the circle of that radius, over the segment's
    // third of the circle; id 10 j + i + 1.
    void put(int j, int i, float radius, int runs, int sum_a, int failures, float end_speed = 30) {
        LineSlot& s = store[j * LINE_SLOTS_PER_SEGMENT + i];
        s.point_count = 7;
        s.points = static_cast<TrailPoint*>(malloc(sizeof(TrailPoint) * 7));
        for (int k = 0; k < 7; k++) {
            const double a = (120.0 * (j - 1) + 20.0 * k) * M_PI / 180;
            s.points[k] = pt(radius * float(std::cos(a)), radius * float(std::sin(a)), k == 6 ? end_speed : 30);
        }
        s.runs = runs;
        s.sum_a = sum_a;
        s.failures = failures;
        s.line_id = 10 * j + i + 1;
    }
    std::vector<int> line_set(int m) const { return std::vector<int>(sets + 5 * m, sets + 5 * m + 5); }
};

TEST_F(TwoFamilies, EachPriceRuleClosesTheLapOnItsOwnCircle) {
    // Inner circle: 5 runs of 1000 ticks, no failure (1000 by every rule).
    // Outer circle: 6 runs of 900 ticks and a failure: 991 by rule 0, 1004
    // by rule 1 (failures weigh 8/7), 1265 by rule 2 (four times).
    for (int j = 1; j < 5; j++) {
        put(j, 0, 50, 5, 5000, 0);
        put(j, 1, 60, 6, 5400, 1);
    }
    // The first lap's first segment holds lines of 3 runs: too few for
    // rules 0 and 1 (a million ticks), 1000 and 900 ticks by rule 2.
    put(0, 0, 50, 3, 3000, 0);
    put(0, 1, 60, 3, 2700, 0);
    // Segment 2 also holds an inner line of 2 runs of 500 ticks (only rule
    // 2 admits it), and a cheap inner line ending at 60 ft/s that no line
    // starting at 30 ft/s can follow.
    put(2, 2, 50, 2, 1000, 0);
    put(2, 3, 50, 10, 1000, 0, 60);
    autopilot_best_lines_all();
    // Segments in store order: first lap 0, 1, then the lap 2, 3, 4. A
    // chosen line of no more than 4 runs enters rule 0's and rule 1's sets
    // as 0; rule 2's set takes a line after a single run.
    EXPECT_EQ(line_set(0), (std::vector<int>{0, 12, 22, 32, 42})) << "rule 0: the outer circle";
    EXPECT_EQ(line_set(1), (std::vector<int>{0, 11, 21, 31, 41})) << "rule 1: the inner circle";
    EXPECT_EQ(line_set(2), (std::vector<int>{1, 11, 23, 31, 41})) << "rule 2: the inner circle through the new line";
}

}  // namespace
