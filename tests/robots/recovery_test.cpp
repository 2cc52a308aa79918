// A robot thrown off its line rides back onto it: put 20 ft beside its
// followed line on "rabbithill", facing away from the line or back along
// it, in recovery as after a fall, it closes on the line within seconds and
// returns to normal driving without being pushed.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "rabbithill_race.h"
#include "race/demo.h"
#include "race/lines.h"
#include "race/race_hooks.h"
#include "race/robot.h"

namespace {

constexpr int kRecovery = 3, kLastAdvance = 2, kTarget = 1;

class RobotRecovery : public RabbitHillRace {
public:
    // Horizontal distance from the frame to the followed line near its
    // target (the segments from 10 points behind it to 30 ahead).
    static float off_line(const Bike* b) {
        const GrowArray<TrailPoint>& line = b->followed_line;
        const Vec3d p = frame_pos(b);
        const int t = b->robot_state[kTarget];
        float best = 1e9f;
        for (int i = std::max(t - 10, 0); i + 1 < line.count && i < t + 30; i++) {
            const float ax = line[i].x, az = line[i].z, ex = line[i + 1].x - ax, ez = line[i + 1].z - az;
            const float ee = ex * ex + ez * ez;
            float u = ee > 0 ? ((float(p.x) - ax) * ex + (float(p.z) - az) * ez) / ee : 0;
            u = u < 0 ? 0 : (u > 1 ? 1 : u);
            best = std::fmin(best, std::hypot(float(p.x) - (ax + u * ex), float(p.z) - (az + u * ez)));
        }
        return best;
    }

    // The robot put down still, upright, at (x, z) with a heading, its race
    // state kept: in recovery, as three seconds after a fall.
    static void put_down(Bike* b, float x, float z, float heading) {
        std::vector<TrailPoint> line(b->followed_line.data, b->followed_line.data + b->followed_line.count);
        std::vector<int> gate_ticks(b->gate_ticks.data, b->gate_ticks.data + b->gate_ticks.count);
        int state[4], ids[4];
        std::copy(b->robot_state, b->robot_state + 4, state);
        std::copy(b->recent_line_ids, b->recent_line_ids + 4, ids);
        const int personality = b->robot_personality, gates = b->gates_passed, gear = b->gear;
        const float launch = b->robot_launch_time;
        float y = terrain_height_at(g_terrain, x, z);
        for (int i = 0; i < 64; i++) {
            bike_reset_pose(b);
            bike_rotate(b, 0, 1, 0, heading);
            bike_translate(b, x, y, z);
            y += 0.25f;
            const int touching = collide_bike_terrain(b);
            dJointGroupEmpty(contact_group);
            if (!touching) break;
        }
        for (const TrailPoint& p : line) grow_array_push(&b->followed_line, p);
        for (int t : gate_ticks) grow_array_push(&b->gate_ticks, t);
        std::copy(state, state + 4, b->robot_state);
        std::copy(ids, ids + 4, b->recent_line_ids);
        b->robot_personality = personality;
        b->gates_passed = gates;
        b->gear = gear;
        b->robot_launch_time = launch;
        b->robot_state[kRecovery] = 3;
        b->robot_state[kLastAdvance] = race_session.tick - 3 * TICKS_PER_SECOND - 1;
    }
};

struct Outcome {
    float start_off, closest, seconds_to_line;
    int pushed, back_to_driving;
};

// heading_turn: the robot's heading against the line's direction at its
// target (pi/2: facing away from the line on its side; pi: back along it).
TEST_F(RobotRecovery, RidesBackOntoItsLineFromTwentyFeetBeside) {
    struct Case {
        const char* what;
        float side, heading_turn;
    } cases[] = {
        {"left of the line, facing away", 1, 1.5707963f},
        {"right of the line, facing away", -1, -1.5707963f},
        {"left of the line, facing back along it", 1, 3.1415927f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        race_free_riders();
        SimWorld::drop_world();
        SimWorld::new_world();
        race_session.track_loaded = 0;
        int lineup[RACE_MAX_RIDERS] = {2};
        ASSERT_EQ(race_start(lineup, 0, 0, 0, 1, 2), 1);
        RaceSession& r = race_session;
        Bike* b = r.bikes[0];
        ASSERT_NE(b, nullptr);
        while (r.tick < r.gate_drop_tick + 20 * TICKS_PER_SECOND) race_tick();
        ASSERT_EQ(b->crash_timer, 0);
        const GrowArray<TrailPoint>& line = b->followed_line;
        const int t = b->robot_state[kTarget];
        ASSERT_GT(line.count, t + 2);
        // The line's direction at the target, and its left (fz, -fx).
        const TrailPoint &p = line[t], &q = line[t + 1];
        const float n = std::hypot(q.x - p.x, q.z - p.z);
        const float fx = (q.x - p.x) / n, fz = (q.z - p.z) / n;
        const float x = p.x + 20 * c.side * fz, z = p.z - 20 * c.side * fx;
        // A bike at heading h faces (-sin h, -cos h).
        const float line_heading = std::atan2(-fx, -fz);
        put_down(b, x, z, line_heading + c.heading_turn);
        Outcome o{off_line(b), 1e9f, -1, 0, 0};
        for (int i = 0; i < 20 * TICKS_PER_SECOND && !HasFatalFailure(); i++) {
            race_tick();
            const float off = off_line(b);
            o.closest = std::fmin(o.closest, off);
            if (o.seconds_to_line < 0 && off < 4) o.seconds_to_line = float(i) / TICKS_PER_SECOND;
            if (b->robot_state[kRecovery] > 0 && r.tick - b->robot_state[kLastAdvance] > 19 * TICKS_PER_SECOND)
                o.pushed = 1;
            if (b->robot_state[kRecovery] == 0 && !o.back_to_driving) {
                o.back_to_driving = 1;
                printf("  %s: back to driving after %.1f s, %.1f ft off the line\n", c.what,
                       float(i) / TICKS_PER_SECOND, off);
            }
        }
        printf("  %s: %.1f ft off at first, closest %.1f ft, on the line after %.1f s\n", c.what, o.start_off,
               o.closest, o.seconds_to_line);
        EXPECT_GT(o.start_off, 15);
        EXPECT_GE(o.seconds_to_line, 0) << "never came within 4 ft of its line";
        EXPECT_LT(o.seconds_to_line, 10);
        EXPECT_EQ(o.pushed, 0) << "the pushed phase took over";
        EXPECT_EQ(o.back_to_driving, 1);
    }
}

}  // namespace
