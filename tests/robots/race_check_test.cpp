// Whole robot races on "rabbithill" with the shipped lines, learning off,
// over several draws of every skill (race start seeds its draws from the
// tick of the race being left): robots finish, seldom crash, spend little
// time recovering, and one race of each skill keeps expert < amateur <
// novice apart in nearly every draw, not just in one.
#include <cmath>
#include <cstdio>

#include "rabbithill_race.h"
#include "race/demo.h"
#include "race/laps.h"
#include "race/lines.h"
#include "race/race_hooks.h"

namespace {

constexpr int kDraws = 6, kRobots = 3, kLaps = 2;
constexpr int kRecoveryCount = 3;  // robot state: the recovery count

struct Figures {
    float mean_lap = 0;
    int finished = 0, crashes = 0, recovery_ticks = 0;
};

class RobotRaces : public RabbitHillRace {
public:
    Figures race(int skill, int draw) {
        Figures out;
        race_free_riders();
        SimWorld::drop_world();
        SimWorld::new_world();
        race_session.track_loaded = 0;
        race_session.tick = 3001 + 1013 * draw;  // the draw
        int lineup[RACE_MAX_RIDERS] = {};
        for (int i = 0; i < kRobots; i++) lineup[i] = 2;
        EXPECT_EQ(race_start(lineup, 0, 0, 0, kLaps, skill), 1);
        RaceSession& r = race_session;
        const int bound = r.gate_drop_tick + kLaps * 240 * TICKS_PER_SECOND;
        int crashed[kRobots] = {};
        while (!r.results_final && r.tick < bound) {
            race_tick();
            for (int i = 0; i < kRobots; i++) {
                const Bike* b = r.bikes[i];
                if (!b || b->finished || r.tick <= r.gate_drop_tick) continue;
                out.crashes += b->crash_timer > 0 && !crashed[i];
                crashed[i] = b->crash_timer > 0;
                out.recovery_ticks += b->robot_state[kRecoveryCount] > 0;
            }
        }
        float sum = 0;
        for (int i = 0; i < kRobots; i++) {
            const Bike* b = r.bikes[i];
            if (!b) continue;
            out.finished += b->finished;
            for (int n = 1; n <= kLaps; n++) sum += lap_time(b, n);
        }
        out.mean_lap = sum / (kRobots * kLaps);
        return out;
    }
};

TEST_F(RobotRaces, EverySkillAcrossDraws) {
    Figures f[kDraws][LINE_SKILLS];
    float mean[LINE_SKILLS] = {};
    int crashes[LINE_SKILLS] = {}, recovery[LINE_SKILLS] = {};
    for (int d = 0; d < kDraws && !HasFatalFailure(); d++)
        for (int skill = 0; skill < LINE_SKILLS; skill++) {
            f[d][skill] = race(skill, d);
            EXPECT_EQ(f[d][skill].finished, kRobots) << lines_file_name(skill) << " draw " << d;
            mean[skill] += f[d][skill].mean_lap / kDraws;
            crashes[skill] += f[d][skill].crashes;
            recovery[skill] += f[d][skill].recovery_ticks;
        }
    const float robot_laps = kDraws * kRobots * kLaps;
    for (int skill = 0; skill < LINE_SKILLS; skill++) {
        printf("%s: mean lap %.1f s, %.3f crashes and %.1f s of recovery per robot-lap\n", lines_file_name(skill),
               mean[skill], crashes[skill] / robot_laps, recovery[skill] / robot_laps / TICKS_PER_SECOND);
        EXPECT_LT(crashes[skill] / robot_laps, 0.2f) << lines_file_name(skill);
        EXPECT_LT(recovery[skill] / robot_laps / TICKS_PER_SECOND, 5.0f) << lines_file_name(skill);
    }
    // Over all draws the skills stand well apart; race by race the order
    // holds in all but one draw at most.
    EXPECT_GT(mean[0], 1.06f * mean[1]);
    EXPECT_GT(mean[1], 1.06f * mean[2]);
    int kept = 0;
    for (int d = 0; d < kDraws; d++) {
        const bool in_order = f[d][2].mean_lap < f[d][1].mean_lap && f[d][1].mean_lap < f[d][0].mean_lap;
        printf("draw %d: %.1f %.1f %.1f%s\n", d, f[d][0].mean_lap, f[d][1].mean_lap, f[d][2].mean_lap,
               in_order ? "" : " out of order");
        kept += in_order;
    }
    EXPECT_GE(kept, kDraws - 1);
}

}  // namespace
