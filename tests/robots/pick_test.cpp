// The robot driver's pick of its next line, seen through the line it
// remembers for the segment: how well a line continues the followed line
// (and, at the start, how near it begins), lines taken in the last 3 s
// counting only by that match (with every line ending within 3 ft of the one
// taken), and the first pick's curve from the bike into the chosen line.
#include <cmath>
#include <vector>

#include "race/robot.h"
#include "robot_store.h"

namespace {

constexpr int kTick = 1000;  // race time 7.8 s, the gates drop at 15.6 s

TrailPoint pt(float x, float z, float speed = 30, float y = 1) { return TrailPoint{x, y, z, speed, 0}; }

// A point on the circle of radius r about the origin, angle in degrees.
TrailPoint on_circle(float r, double degrees, float speed = 30) {
    const double a = degrees * M_PI / 180;
    return pt(r * float(std::cos(a)), r * float(std::sin(a)), speed);
}

class Pick : public RobotStore {
public:
    void SetUp() override {
        RobotStore::SetUp();
        race_session.tick = kTick;
        race_session.gate_drop_tick = 2000;
    }
    // The robot's pick of segment k, the id it took (0 for none).
    int pick(Bike* b, int k) {
        b->robot_state[0] = k;
        for (int& id : b->recent_line_ids) id = 0;
        autopilot_tick(b);
        return b->recent_line_ids[k & 3];
    }
    // Segment k full of lines nobody takes now: taken this tick (they count
    // by their match alone) and matching nothing.
    void fill_with_unwanted(int k, const std::vector<TrailPoint>& unwanted) {
        for (int i = 0; i < LINE_SLOTS_PER_SEGMENT; i++) line(k, i, unwanted, 900 + i).tick_last_picked = kTick;
    }
};

// Each case bets a reference line (slot 0, matching nothing, last taken a
// chosen time ago) against the line under test (slot 1, taken this tick,
// so that it counts by its match alone), among lines that count for
// nothing: the line is picked when its match is above the reference's share
// of 3 s, never when it is not.
struct MatchCase {
    const char* what;
    std::vector<TrailPoint> points;
    float match;
};

void bet(Pick& t, int k, const std::vector<TrailPoint>& unwanted, const MatchCase& c,
         const std::vector<TrailPoint>& followed, int target) {
    const float margin = 0.003f;
    for (int above = 0; above < 2; above++) {
        // A share of 3 s is at most 1: a match above it is only bet from below.
        if ((above && c.match > 1) || (!above && c.match < margin)) continue;
        const float share = std::fmin(above ? c.match + margin : c.match - margin, 1.0f);
        t.fill_with_unwanted(k, unwanted);
        t.slot(k, 0).tick_last_picked = kTick - int(above ? std::ceil(share * 384) : std::floor(share * 384));
        t.line(k, 1, c.points, 77).tick_last_picked = kTick;
        Bike* robot = t.bikes[0];
        RobotStore::set_followed(robot, followed, target);
        const int taken = t.pick(robot, k);
        EXPECT_EQ(taken, above ? 900 : 77) << c.what << ": a match of " << c.match << " against " << share;
    }
}

// The followed line ends on the circle of radius 50 at 30 ft/s; a line
// continues it when it starts on that circle (within 1.5 ft, nothing beyond
// 5 ft), runs along it (its second point at most 1 ft nearer or farther,
// nothing from 3 ft) and starts no more than 10 ft/s slower (nothing from
// 15 ft/s): match = speed fit x (radius fit x direction fit)^3.
TEST_F(Pick, HowWellALineContinuesTheFollowedLine) {
    std::vector<TrailPoint> followed;
    for (int d = 0; d <= 110; d += 10) followed.push_back(on_circle(50, d));
    put(bikes[0], 0, 1, -200);  // far from its target: the target stays
    const auto from = [](float r0, float r1, float speed) {
        return std::vector<TrailPoint>{on_circle(r0, 120, speed), on_circle(r1, 130, speed)};
    };
    const MatchCase cases[] = {
        {"on the circle at its speed", from(50, 50, 30), 1},
        {"10 ft/s slower", from(50, 50, 20), 1},
        {"13 ft/s slower", from(50, 50, 17), 0.4f},
        {"13 ft/s in the air", from(50, 50, -17), 0.4f},
        {"15 ft/s slower", from(50, 50, 15), 0},
        {"1.5 ft outside", from(51.5f, 51.5f, 30), 1},
        {"3 ft outside", from(53, 53, 30), 0.18659f},
        {"3 ft inside", from(47, 47, 30), 0.18659f},
        {"5 ft outside", from(55, 55, 30), 0},
        {"running 1 ft out", from(50, 51, 30), 1},
        {"running 2 ft out", from(50, 52, 30), 0.125f},
        {"running 2 ft in", from(50, 48, 30), 0.125f},
        {"running 3 ft out", from(50, 53, 30), 0},
        {"slower, outside and running out", from(53, 55, 17), 0.4f * 0.0233236f},
    };
    const std::vector<TrailPoint> unwanted = from(50, 50, 0);
    for (const MatchCase& c : cases) bet(*this, 1, unwanted, c, followed, 10);
}

// With nothing followed yet (the first pick) a line is as good as its start
// is near the bike: 10 within 4 ft, falling with the cube to 0 at 100 ft.
TEST_F(Pick, AtTheStartTheNearestLineMatchesBest) {
    put(bikes[0], 0, 1, 0);
    const auto ahead = [](float d) { return std::vector<TrailPoint>{pt(0, -d), pt(0, -d - 10)}; };
    const MatchCase cases[] = {
        {"4 ft away", ahead(4), 10},
        {"56 ft away", ahead(56), 0.962818f},
        {"60 ft away", ahead(60), 0.723380f},
        {"70 ft away", ahead(70), 0.305176f},
        {"100 ft away", ahead(100), 0},
    };
    for (const MatchCase& c : cases) bet(*this, 0, ahead(150), c, {}, 0);
    // Within 4 ft all lines match alike: the lower slot is taken.
    fill_with_unwanted(0, ahead(150));
    line(0, 3, ahead(3.9f), 3);
    line(0, 4, ahead(0.5f), 4);
    line(0, 5, ahead(6), 5);
    set_followed(bikes[0], {}, 0);
    EXPECT_EQ(pick(bikes[0], 0), 3);
}

// Lines ending within 3 ft of the line taken (in 3-D) are taken with it: a
// second robot picking in the same tick counts them, and the line itself,
// by their match alone.
TEST_F(Pick, LinesEndingTogetherAreTakenTogether) {
    std::vector<TrailPoint> followed;
    for (int d = 0; d <= 110; d += 10) followed.push_back(on_circle(50, d));
    const TrailPoint end = on_circle(50, 140);
    const auto ending = [&](float speed, float dx, float dy) {
        return std::vector<TrailPoint>{on_circle(50, 120, speed), on_circle(50, 130, speed),
                                       TrailPoint{end.x + dx, end.y + dy, end.z, speed, 0}};
    };
    line(1, 0, ending(30, 0, 0), 10);      // match 1: taken first
    line(1, 1, ending(19, 2.9f, 0), 11);   // match 0.8, ends 2.9 ft away
    line(1, 2, ending(18, 3.1f, 0), 12);   // match 0.6, 3.1 ft away
    line(1, 3, ending(19.5f, 2, 2.5f), 13);  // match 0.9, 2 ft aside and 2.5 ft up: 3.2 ft
    for (Bike* b : bikes) {
        put(b, 0, 1, -200);
        set_followed(b, followed, 10);
    }
    EXPECT_EQ(pick(bikes[0], 1), 10);
    const int picked[] = {kTick, kTick, -1000000, -1000000};
    for (int i = 0; i < 4; i++) EXPECT_EQ(slot(1, i).tick_last_picked, picked[i]) << "slot " << i;
    EXPECT_EQ(pick(bikes[1], 1), 13) << "totals 1, 0.8, 1.6 and 1.9";
}

// The first pick of a race: five copies of the line's first point, then
// the line; the copies after the first become a curve from the bike,
// leaving along its forward axis with a tangent of 7.5 x 5 ft, into the
// line's start along the line. The target is the first point more than
// 10 ft from the first, and the robot counts as having advanced at 30 s.
TEST_F(Pick, TheFirstPickCurvesFromTheBikeIntoTheLine) {
    Bike* robot = bikes[0];
    put(robot, 0, 1, 0, -M_PI / 2);  // facing +x
    std::vector<TrailPoint> chosen;
    for (int i = 0; i < 8; i++)
        chosen.push_back(TrailPoint{8, 1, -6 - 3.0f * float(i), 20 + float(i), 0.05f * float(i)});
    line(0, 0, chosen, 5);
    set_followed(robot, {}, 0);
    ASSERT_EQ(pick(robot, 0), 5);
    const GrowArray<TrailPoint>& f = robot->followed_line;
    ASSERT_EQ(f.count, 13);
    // P0 = (0, 1, 0), T0 = (37.5, 0, 0), P1 = (8, 1, -6), T1 = (0, 0, -15).
    const float curve[4][2] = {{5.632f, -0.144f}, {8.216f, -0.672f}, {8.784f, -1.728f}, {8.368f, -3.456f}};
    EXPECT_FLOAT_EQ(f[0].x, 8);
    EXPECT_FLOAT_EQ(f[0].z, -6);
    for (int k = 1; k <= 4; k++) {
        EXPECT_NEAR(f[k].x, curve[k - 1][0], 1e-4) << k;
        EXPECT_NEAR(f[k].y, 1, 1e-4) << k;
        EXPECT_NEAR(f[k].z, curve[k - 1][1], 1e-4) << k;
        EXPECT_FLOAT_EQ(f[k].speed, 20) << k;
        EXPECT_FLOAT_EQ(f[k].lean, 0) << k;
    }
    for (int i = 0; i < 8; i++) {
        EXPECT_FLOAT_EQ(f[5 + i].z, chosen[size_t(i)].z) << i;
        EXPECT_FLOAT_EQ(f[5 + i].speed, chosen[size_t(i)].speed) << i;
    }
    EXPECT_EQ(robot->robot_state[1], 9) << "point 9 is the first more than 10 ft from point 0, 12 ft on";
    EXPECT_EQ(robot->robot_state[2], 3840);
    EXPECT_EQ(robot->robot_state[0], 1) << "the next pick is for segment 1";
}

}  // namespace
