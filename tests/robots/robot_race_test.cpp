// Whole robot races on the generated "rabbithill" with the lines it ships:
// every robot finishes, the results become final and are written, no robot
// stays stuck; the same race twice gives the same demo; and the skills
// differ in pace.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "rabbithill_race.h"
#include "support/digest.h"
#include "race/demo.h"
#include "race/laps.h"
#include "race/lines.h"
#include "race/plan.h"
#include "race/race_hooks.h"
#include "race/robot.h"

namespace {

constexpr int kRobots = 3, kLaps = 2;
constexpr int kBoundTicks = (15 + kLaps * 240) * TICKS_PER_SECOND;  // gate drop plus four minutes a lap
constexpr float kStuckSeconds = 45;  // standing still longer is being stuck

struct RaceOutcome {
    int finished = 0, final = 0;
    float mean_lap = 0;
    float longest_stop = 0;  // seconds, after the drop
    std::string demo, results;
};

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class RobotRace : public RabbitHillRace {
public:
    RaceOutcome race(int skill, int robots = kRobots, int laps = kLaps) {
        RaceOutcome out;
        race_free_riders();
        SimWorld::drop_world();
        SimWorld::new_world();
        race_session.track_loaded = 0;
        int lineup[RACE_MAX_RIDERS] = {};
        for (int i = 0; i < robots; i++) lineup[i] = 2;
        EXPECT_EQ(race_start(lineup, 0, 1, 0, laps, skill), 1);
        RaceSession& r = race_session;
        float stopped[kRobots] = {};
        while (!r.results_final && r.tick < kBoundTicks && !HasFatalFailure()) {
            race_tick();
            for (int i = 0; i < robots; i++) {
                Bike* b = r.bikes[i];
                if (!b || b->finished || r.tick < r.gate_drop_tick + 5 * TICKS_PER_SECOND) continue;
                const dReal* v = dBodyGetLinearVel(b->bodies[BIKE_BODY_FRAME]);
                const bool still = v[0] * v[0] + v[2] * v[2] < 4;
                stopped[i] = still ? stopped[i] + 1.0f / TICKS_PER_SECOND : 0;
                out.longest_stop = std::fmax(out.longest_stop, stopped[i]);
            }
        }
        float lap_sum = 0;
        for (int i = 0; i < robots; i++) {
            Bike* b = r.bikes[i];
            if (!b) continue;
            out.finished += b->finished;
            for (int n = 1; n <= laps; n++) lap_sum += lap_time(b, n);
        }
        out.mean_lap = lap_sum / float(robots * laps);
        out.final = r.results_final;
        demo_close_all();
        out.demo = read_file(data_file("demos/default.rldemo"));
        out.results = read_file(data_file("results.txt"));
        return out;
    }
};

TEST_F(RobotRace, EverySkillFinishesAndTheExpertsAreFastest) {
    RaceOutcome o[LINE_SKILLS];
    for (int skill = 0; skill < LINE_SKILLS; skill++) {
        o[skill] = race(skill);
        EXPECT_EQ(o[skill].finished, kRobots) << lines_file_name(skill);
        EXPECT_EQ(o[skill].final, 1) << lines_file_name(skill);
        EXPECT_LT(o[skill].longest_stop, kStuckSeconds) << lines_file_name(skill);
        for (int i = 0; i < kRobots; i++) {
            const char* plate = race_session.bikes[i] ? bike_get_plate_text(race_session.bikes[i]) : "?";
            EXPECT_NE(o[skill].results.find(plate), std::string::npos) << plate << " missing from results.txt";
        }
    }
    printf("mean laps: novice %.1f s, amateur %.1f s, expert %.1f s\n", o[0].mean_lap, o[1].mean_lap, o[2].mean_lap);
    EXPECT_LT(o[2].mean_lap, o[1].mean_lap);
    EXPECT_LT(o[1].mean_lap, o[0].mean_lap);
}

TEST_F(RobotRace, TheSameRaceTwiceGivesTheSameDemo) {
    const RaceOutcome a = race(2, kRobots, 1), b = race(2, kRobots, 1);
    ASSERT_GT(a.demo.size(), 10000u);
    EXPECT_TRUE(a.demo == b.demo) << "the demo files differ";
    EXPECT_EQ(a.results, b.results);
    // The same bytes in every build (the sanitizer build too): pinned, to be
    // pinned again on purpose only.
    EXPECT_EQ(digest_hex(a.demo), "68954e4c185ceabcaf5fec845fb74f9fe39a9c2f");
}

// The shipped lines come from laps without a mishap: every segment has lines
// to choose from, and no line's times count a fall (a second time far above
// its segment's best, from a fall in the segment after it).
TEST_F(RobotRace, TheShippedLinesAreCleanLaps) {
    for (int skill = 0; skill < LINE_SKILLS; skill++) {
        race_free_riders();
        race_session.track_loaded = 0;
        int lineup[RACE_MAX_RIDERS] = {2};
        ASSERT_EQ(race_start(lineup, 0, 0, 0, 1, skill), 1);
        ASSERT_GT(lines_segment_count(), 0);
        for (int k = 0; k < lines_segment_count(); k++) {
            const LineSlot* slots = lines_segment(k);
            int used = 0, best_a = LINE_TIME_UNSET, best_b = LINE_TIME_UNSET;
            for (int i = 0; i < LINE_SLOTS_PER_SEGMENT; i++) {
                if (slots[i].point_count == 0) continue;
                used++;
                best_a = std::min(best_a, slots[i].time_a);
                best_b = std::min(best_b, slots[i].time_b);
            }
            EXPECT_GE(used, 2) << lines_file_name(skill) << " segment " << k;
            for (int i = 0; i < LINE_SLOTS_PER_SEGMENT; i++) {
                if (slots[i].point_count == 0) continue;
                EXPECT_LE(slots[i].time_a, best_a * 5 / 4) << lines_file_name(skill) << " segment " << k;
                EXPECT_LE(slots[i].time_b, best_b * 5 / 4) << lines_file_name(skill) << " segment " << k;
            }
        }
    }
}

// The shipped lines carry the runs and failures of robot races: planning
// finds real line sets (sets 0 and 1 take lines of more than four runs only),
// and the personalities, which prefer different sets, take different lines.
TEST_F(RobotRace, TheShippedLinesPlanLineSetsThatDiffer) {
    int skills_differing = 0;
    for (int skill = 0; skill < LINE_SKILLS; skill++) {
        race_free_riders();
        race_session.track_loaded = 0;
        int lineup[RACE_MAX_RIDERS] = {2};
        ASSERT_EQ(race_start(lineup, 0, 0, 0, 1, skill), 1);
        const int first = g_track.first_splits, per_lap = g_track.normal_splits;
        int planned[LINE_SET_COUNT] = {}, differ = 0;
        for (int j = first; j < first + per_lap; j++) {
            for (int m = 0; m < LINE_SET_COUNT; m++) planned[m] += autopilot_line_set_entry(m, j) != 0;
            differ += autopilot_line_set_entry(0, j) != autopilot_line_set_entry(2, j) ||
                      autopilot_line_set_entry(0, j) != autopilot_line_set_entry(1, j);
        }
        printf("%s: per-lap segments planned %d %d %d of %d, %d differ\n", lines_file_name(skill), planned[0],
               planned[1], planned[2], per_lap, differ);
        for (int m = 0; m < LINE_SET_COUNT; m++) EXPECT_GE(planned[m], per_lap / 2) << lines_file_name(skill) << " set " << m;
        skills_differing += differ > 0;
    }
    EXPECT_GE(skills_differing, 1);
}

int used_slots() {
    int n = 0;
    for (int i = 0; i < lines_segment_count() * LINE_SLOTS_PER_SEGMENT; i++) n += g_track.line_store[i].point_count > 0;
    return n;
}

// An expert's lap recorded, then played back with learning on over the
// novice lines: the store takes the replayed rider's lines, and the store
// saved at the next start reads back the same.
TEST_F(RobotRace, APlayedBackDemoTeachesItsLines) {
    ASSERT_EQ(race(2, 1, 1).finished, 1);
    race_session.no_learn = 0;
    int lineup[RACE_MAX_RIDERS] = {};
    ASSERT_EQ(race_start(lineup, 1, 0, 0, 1, 0), 1);
    ASSERT_NE(race_session.bikes[0], nullptr);
    const int shipped = used_slots();
    while (race_session.demo.reader && race_session.tick < kBoundTicks) race_tick();
    const int learned = used_slots();
    EXPECT_GT(learned, shipped);
    lines_race_close();
    ASSERT_EQ(lines_load("lines_novice"), 1) << "saved into the home folder's track folder";
    EXPECT_EQ(used_slots(), learned);
    race_session.no_learn = 1;
}

}  // namespace
