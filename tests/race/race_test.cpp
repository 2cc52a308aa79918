// Whole races on the generated "rabbithill": race start builds the riders on
// their starting gates, the test's drivers move them from gate to gate (a
// robot without lines only stands braking), and race control's own tick
// counts the gates, settles the finish and writes "results.txt"; the demo of
// the race is played back; the time trial keeps its fastest lap.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "files/random.h"
#include "race/robot.h"
#include "race_fixture.h"
#include "sim/bike_settings.h"
#include "sim/bike_state.h"
#include "sim/track_hooks.h"

namespace {

class WholeRace : public RaceFixture {
public:
    static constexpr int F = 16;         // entries of the first lap, and of every lap
    static constexpr int LAPS = 2;
    static constexpr int FINISH = F - 1 + (LAPS - 1) * F;

    void start_race(int record) {
        int lineup[RACE_MAX_RIDERS] = {1, 2, 2};
        ASSERT_EQ(race_start(lineup, 0, record, 0, LAPS, 0), 1);
        ASSERT_EQ(g_track.first_lap_length, F);
        ASSERT_EQ(g_track.normal_lap_length, F);
        drop = race_session.gate_drop_tick;
        for (int s = 0; s < 3; s++) drive(s, periods[s], drop + periods[s], s == 2 ? 3 : -1);
    }
    // Tick of entry e of slot s as the drivers make it.
    int tick_of(int s, int e) const {
        if (s == 2 && e > 3) e--;  // the cutter is one entry ahead from entry 4
        return drop + (e + 1) * periods[s];
    }
    std::string gate_times(int s) const {
        std::string out = "\r\n" + std::to_string(FINISH + 1) + "\r\n";
        char field[32];
        for (int e = 0; e <= FINISH; e++) {
            if (s == 2 && e == 3)
                snprintf(field, sizeof field, "%8d", -1);
            else
                snprintf(field, sizeof field, "%8.3f", double(tick_of(s, e) - drop) / 128);
            out += field;
            out += (e + 1) % F == 0 || e == FINISH ? "\r\n" : " ";
        }
        return out;
    }
    static std::string minutes(long long ms) {
        char t[32];
        snprintf(t, sizeof t, "%3lld:%02lld.%03lld", ms / 60000, ms / 1000 % 60, ms % 1000);
        return t;
    }

    const int periods[3] = {60, 64, 56};
    int drop = 0;
};

TEST_F(WholeRace, ScriptedRidersFinishInOrderAndTheResultsAreWritten) {
    start_race(0);
    RaceSession& r = race_session;
    EXPECT_EQ(r.final_lap, LAPS);
    EXPECT_EQ(r.half_lap, 1);
    EXPECT_EQ(r.kinds[0], RIDER_LOCAL);
    EXPECT_EQ(r.kinds[1], RIDER_ROBOT);
    EXPECT_EQ(r.running_count, 3);
    race_until_final(drop + 40 * 64);
    ASSERT_EQ(r.results_final, 1);
    for (int s = 0; s < 3; s++) {
        SCOPED_TRACE(s);
        Bike* b = r.bikes[s];
        EXPECT_EQ(lap_completed_laps(b), LAPS);
        EXPECT_EQ(lap_gate_time(b, FINISH), tick_of(s, FINISH));
        EXPECT_FLOAT_EQ(lap_time(b, 1), float(tick_of(s, F - 1) - drop) / 128);
        EXPECT_FLOAT_EQ(lap_time(b, 2), float(tick_of(s, FINISH) - tick_of(s, F - 1)) / 128);
        EXPECT_TRUE(b->finished);
    }
    // The cutter rode fastest but skipped entry 3: the others took 124 ticks
    // on average from entry 2 to entry 4, he took 56.
    const int penalty = (2 * 60 + 2 * 64) / 2 + 128 - (tick_of(2, 4) - tick_of(2, 2));
    EXPECT_EQ(race_cut_penalty(r.bikes[2]), penalty);
    const int order[3] = {0, 2, 1};
    const int totals[3] = {tick_of(0, FINISH), tick_of(2, FINISH) + penalty, tick_of(1, FINISH)};
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(r.final_order[i].slot, order[i]);
        EXPECT_EQ(r.final_order[i].tick, totals[i]);
    }

    std::string expected = "Time=0.00|Laps=2|Track=rabbithill|Date=1234567890123\r\n";
    expected += " No. |         Bike | Laps | Total Time | BLap |  Best Time\r\n";
    for (int i = 0; i < 3; i++) {
        const int s = order[i];
        const Bike* b = r.bikes[s];
        char line[200];
        const long long lap2_ms = (tick_of(s, FINISH) - tick_of(s, F - 1)) * 1000LL / 128;
        snprintf(line, sizeof line, "%4s | %12s | %4d | %s | %4d | %s\r\n", bike_get_plate_text(b),
                 bike_get_model_name(b), LAPS, minutes((totals[i] - drop) * 1000LL / 128).c_str(), 2,
                 minutes(lap2_ms).c_str());
        expected += line;
    }
    for (int s : order) expected += gate_times(s);
    EXPECT_EQ(read_file(home_file("results.txt")), expected);
}

// Poses of a frame and of a bike agree within one step of every field (the
// little-endian fields of the frame layout; wheel angles wrap around). The
// status byte's foot-down bit is left out: a replayed rider's foot goes down
// over a few ticks.
void expect_pose(const uint8_t* recorded, const Bike* bike, int tick) {
    uint8_t now[BIKE_STATE_FRAME_SIZE];
    bike_pack_state(bike, now);
    static const int widths[] = {3, 3, 3, 2, 2, 2, 2, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 1, 1, 1, 2};
    int at = 0;
    for (int n : widths) {
        long a = 0, b = 0;
        for (int i = n - 1; i >= 0; i--) {
            a = a * 256 + recorded[at + i];
            b = b * 256 + now[at + i];
        }
        if (at == 36) a &= ~8L, b &= ~8L;
        long d = std::labs(a - b);
        if (at == 34 || at == 35) d = std::min(d, 256 - d);
        ASSERT_LE(d, 1) << "tick " << tick << " byte " << at;
        at += n;
    }
}

// The frames of a demo file after its header of `riders` riders.
std::vector<uint8_t> demo_frames(const std::string& bytes, int riders) {
    size_t at = 0;
    for (int line = 0; line < 2 + 2 * riders; line++) at = bytes.find('\n', at) + 1;
    return std::vector<uint8_t>(bytes.begin() + long(at), bytes.end());
}

TEST_F(WholeRace, ARecordedRacePlaysBackPoseForPose) {
    start_race(1);
    const int ticks = race_until_final(drop + 40 * 64);
    ASSERT_EQ(race_session.results_final, 1);
    int recorded_gates[3][FINISH + 1];
    for (int s = 0; s < 3; s++)
        for (int e = 0; e <= FINISH; e++) recorded_gates[s][e] = lap_gate_time(race_session.bikes[s], e);
    const int recorded_drop = race_session.gate_drop_tick;
    demo_close_all();
    const std::string file = read_file(home_file("demos/default.rldemo"));
    ASSERT_EQ(file.compare(0, 5, "RL05 "), 0);
    const std::vector<uint8_t> frames = demo_frames(file, 3);
    ASSERT_EQ(frames.size(), size_t(ticks + 1) * 3 * BIKE_STATE_FRAME_SIZE);  // race start's frame, then one a tick

    for (Driver& d : drivers) d = Driver{};
    race_test_hooks.playback = "@demos/default.rldemo";
    int lineup[RACE_MAX_RIDERS] = {};
    ASSERT_EQ(race_start(lineup, 1, 0, 0, 10, 0), 1);
    RaceSession& r = race_session;
    EXPECT_EQ(r.gate_drop_tick, recorded_drop);  // the header's drop, laps and time
    EXPECT_EQ(r.laps, LAPS);
    for (int s = 0; s < 3; s++) ASSERT_EQ(r.kinds[s], RIDER_REPLAYED);
    for (int t = 0; t <= ticks && !HasFatalFailure(); t++) {
        for (int s = 0; s < 3; s++) expect_pose(&frames[(size_t(t) * 3 + s) * BIKE_STATE_FRAME_SIZE], r.bikes[s], t);
        race_tick();
    }
    for (int s = 0; s < 3; s++)
        for (int e = 0; e <= FINISH; e++) {
            if (recorded_gates[s][e] == -1) {
                EXPECT_EQ(lap_gate_time(r.bikes[s], e), -1);
                continue;
            }
            EXPECT_NEAR(lap_gate_time(r.bikes[s], e), recorded_gates[s][e], 1) << s << " " << e;
        }
    ASSERT_EQ(r.results_final, 1);
    EXPECT_EQ(r.final_order[0].slot, 0);
    EXPECT_EQ(r.final_order[1].slot, 2);
    EXPECT_EQ(r.final_order[2].slot, 1);

    // "Rewind" and "Skip": a second back or on, two frames read at the new place.
    r.tick = 1000;
    demo_seek(-128);
    EXPECT_EQ(r.tick, 1000 - 128);
    for (int s = 0; s < 3; s++) expect_pose(&frames[(size_t(r.tick - 1) * 3 + s) * BIKE_STATE_FRAME_SIZE], r.bikes[s], r.tick);
    demo_seek(128);
    EXPECT_EQ(r.tick, 1000);
    for (int s = 0; s < 3; s++) expect_pose(&frames[(size_t(r.tick - 1) * 3 + s) * BIKE_STATE_FRAME_SIZE], r.bikes[s], r.tick);
    r.tick = 100;
    demo_seek(-128);
    EXPECT_EQ(r.tick, 2);  // not before the first frame
    r.tick = ticks;
    demo_seek(128);  // past the end: nothing changes
    EXPECT_EQ(r.tick, ticks);

    // Each record stays with its rider: without the first rider's bike the
    // others still get their own records.
    race_free_slot(0);
    r.tick = 500;
    demo_seek(0);
    for (int s = 1; s < 3; s++) expect_pose(&frames[(size_t(r.tick - 1) * 3 + s) * BIKE_STATE_FRAME_SIZE], r.bikes[s], r.tick);
}

TEST_F(WholeRace, ADemoIsNotRecordedOverTheDemoBeingPlayed) {
    start_race(1);
    race_until_final(drop + 40 * 64);
    demo_close_all();
    const std::string before = read_file(home_file("demos/default.rldemo"));
    race_test_hooks.playback = "@demos/default.rldemo";
    int lineup[RACE_MAX_RIDERS] = {};
    ASSERT_EQ(race_start(lineup, 1, 1, 0, 10, 0), 1);
    EXPECT_EQ(race_session.demo.writer, nullptr);
    EXPECT_NE(race_session.demo.reader, nullptr);
    for (int t = 0; t < 50; t++) race_tick();
    demo_close_all();
    EXPECT_EQ(read_file(home_file("demos/default.rldemo")), before);
}

// A recorded race, and what it left: every rider's gate ticks and cut
// penalty, and the final order.
class RecordedRace : public WholeRace {
public:
    void record() {
        start_race(1);
        race_until_final(drop + 40 * 64);
        ASSERT_EQ(race_session.results_final, 1);
        for (int s = 0; s < 3; s++) {
            penalties[s] = race_cut_penalty(race_session.bikes[s]);
            for (int e = 0; e <= FINISH; e++) gates[s][e] = lap_gate_time(race_session.bikes[s], e);
            order[s] = race_session.final_order[s].slot;
        }
        demo_close_all();
        for (Driver& d : drivers) d = Driver{};
        race_test_hooks.playback = "@demos/default.rldemo";
    }
    int penalties[3] = {};
    int gates[3][FINISH + 1] = {};
    int order[3] = {};
};

TEST_F(RecordedRace, PlayingADemoLeavesTheResultsOfTheRaceThatWasRaced) {
    ASSERT_NO_FATAL_FAILURE(record());
    struct Case {
        const char* what;
        std::vector<int> lineup;  // 0: the demo's next rider, 1: the player
        int rewritten;
    } cases[] = {
        {"the demo alone, to its end", {0, 0, 0}, 0},
        {"the player racing the demo's riders", {1, 0, 0, 0}, 1},
    };
    const std::string kept = "the player's last race\r\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_file(home_file("results.txt"), kept);
        int lineup[RACE_MAX_RIDERS] = {};
        std::copy(c.lineup.begin(), c.lineup.end(), lineup);
        ASSERT_EQ(race_start(lineup, 1, 0, 0, 10, 0), 1);
        if (c.lineup[0] == 1) drive(0, 50, race_session.gate_drop_tick + 50);
        race_until_final(drop + 40 * 64);
        ASSERT_EQ(race_session.results_final, 1);
        const std::string results = read_file(home_file("results.txt"));
        if (c.rewritten)
            EXPECT_EQ(results.compare(0, 30, "Time=0.00|Laps=2|Track=rabbith"), 0) << results;
        else
            EXPECT_EQ(results, kept);
        drivers[0] = Driver{};
    }
}

// "Skip" carries the replayed riders through the gates of the second it
// passes over, at their ticks: no entry is missed that was not missed in
// the race, so no cut is charged that was not charged there; "Rewind" takes
// nothing from them either.
TEST_F(RecordedRace, SkipsAndRewindsLeaveTheReplayedRidersTheirGatesAndPenalties) {
    ASSERT_NO_FATAL_FAILURE(record());
    struct Case {
        const char* what;
        int at;  // ticks after the drop
        std::vector<int> seeks;
    } cases[] = {
        {"five Skips at once", 300, {128, 128, 128, 128, 128}},
        {"over the cutter's cut, with a Rewind", 150, {128, -128, 128, 128}},
        {"over a lap end", 900, {128}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int lineup[RACE_MAX_RIDERS] = {};
        ASSERT_EQ(race_start(lineup, 1, 0, 0, 10, 0), 1);
        RaceSession& r = race_session;
        while (r.tick < r.gate_drop_tick + c.at) race_tick();
        int expected_tick = r.tick;
        for (int ticks : c.seeks) {
            demo_seek(ticks);
            expected_tick += ticks;
        }
        EXPECT_EQ(r.tick, expected_tick);  // every seek was taken
        race_until_final(40 * 64);
        ASSERT_EQ(r.results_final, 1);
        for (int s = 0; s < 3; s++) {
            SCOPED_TRACE(s);
            EXPECT_EQ(race_cut_penalty(r.bikes[s]) == 0, penalties[s] == 0);
            // A replayed gate falls a tick after the race's, and a seek
            // leaves the tick counter a frame ahead of the poses (two frames
            // are read at target, the counter set to target + 2).
            EXPECT_NEAR(race_cut_penalty(r.bikes[s]), penalties[s], 2);
            EXPECT_EQ(r.final_order[s].slot, order[s]);
            for (int e = 0; e <= FINISH; e++) {
                if (gates[s][e] == -1)
                    EXPECT_EQ(lap_gate_time(r.bikes[s], e), -1) << e;
                else
                    EXPECT_NEAR(lap_gate_time(r.bikes[s], e), gates[s][e], 2) << e;
            }
        }
    }
}

TEST_F(WholeRace, AKilledRecordingLeavesTheFramesWrittenSoFar) {
    start_race(1);
    for (int t = 0; t < 10; t++) race_tick();
    // Nothing closed the writer: what is on disk is what a crash would leave.
    const std::string file = read_file(home_file("demos/default.rldemo"));
    EXPECT_EQ(demo_frames(file, 3).size(), size_t(11) * 3 * BIKE_STATE_FRAME_SIZE);
    for (const auto& entry : std::filesystem::directory_iterator(home_file("demos")))
        EXPECT_EQ(entry.path().filename(), "default.rldemo") << "a half-written file beside the demo";
}

std::vector<std::string> screens_shown;

// What the player reads while a race starts: every step's text, the track's
// only when it is loaded.
TEST_F(WholeRace, RaceStartShowsEachStepOnTheLoadingScreen) {
    const TrackHooks saved = track_hooks;
    track_hooks.loading_screen = [](const char* text) { screens_shown.push_back(text); };
    int lineup[RACE_MAX_RIDERS] = {1, 2};
    screens_shown.clear();
    const int first = race_start(lineup, 0, 0, 0, 1, 0);
    const std::vector<std::string> loading = screens_shown;
    screens_shown.clear();
    const int again = race_start(lineup, 0, 0, 0, 1, 0);
    track_hooks = saved;
    ASSERT_EQ(first, 1);
    ASSERT_EQ(again, 1);
    EXPECT_EQ(loading, (std::vector<std::string>{"Resetting...", "Remembering lines...", "Cleaning up...",
                                                 "Loading track...", "Analyzing lines...", "Loading bikes..."}));
    EXPECT_EQ(screens_shown, (std::vector<std::string>{"Resetting...", "Remembering lines...", "Cleaning up...",
                                                       "Analyzing lines...", "Loading bikes..."}));
}

// The roster names its four-strokes "crf250", "kx250f", "rmz250" and
// "yz250f": those robots ride the 2008 models, every other name is a model
// of its own.
const char* renamed_model(const char* roster_model) {
    static const char* const renamed[][2] = {
        {"crf250", "crf250(2008)"}, {"kx250f", "kx250f(2008)"}, {"rmz250", "rmz250(2008)"}, {"yz250f", "yz250f(2008)"}};
    for (const auto& row : renamed)
        if (std::string(roster_model) == row[0]) return row[1];
    return roster_model;
}

TEST_F(WholeRace, RobotsRideTheModelsTheirRosterNamesStandFor) {
    int lineup[RACE_MAX_RIDERS];
    for (int& code : lineup) code = 2;
    lineup[0] = 4;           // a four-stroke
    lineup[1] = 1000 + 80;   // rider 80 of a points series: a crf250
    lineup[2] = 3;           // a two-stroke
    ASSERT_EQ(race_start(lineup, 0, 0, 0, 1, 0), 1);
    RaceSession& r = race_session;
    std::vector<std::string> seen;
    for (int s = 0; s < RACE_MAX_RIDERS; s++) {
        ASSERT_NE(r.bikes[s], nullptr) << s;
        ASSERT_EQ(r.kinds[s], RIDER_ROBOT) << s;
        const std::string plate = bike_get_plate_text(r.bikes[s]);
        const char* roster_model = nullptr;
        for (int row = 0; row < RACE_ROSTER_ROWS; row++)
            if (plate == robot_roster_row(row).number) roster_model = robot_roster_row(row).model;
        ASSERT_NE(roster_model, nullptr) << plate;
        const std::string model = bike_get_model_name(r.bikes[s]);
        EXPECT_EQ(model, renamed_model(roster_model)) << "rider " << plate;
        seen.push_back(model);
    }
    for (const char* model : {"crf250(2008)", "kx250f(2008)", "rmz250(2008)", "yz250f(2008)", "yz250f_se(2006)"})
        EXPECT_NE(std::find(seen.begin(), seen.end(), model), seen.end()) << model << " rides in no 40-robot race";
    EXPECT_NE(seen[0].find("250"), std::string::npos);
    EXPECT_EQ(std::string(bike_get_plate_text(r.bikes[1])), "80");
    EXPECT_EQ(seen[1], "crf250(2008)");
    EXPECT_NE(seen[2].find("125"), std::string::npos);
}

// The roster order a race start deals its robots from, shuffled by the tick
// of the race being left.
std::vector<int> shuffled_roster(uint32_t seed) {
    std::vector<int> roster(RACE_ROSTER_ROWS);
    for (int i = 0; i < RACE_ROSTER_ROWS; i++) roster[i] = i;
    rng_seed(seed);
    for (int i = RACE_ROSTER_ROWS - 1; i >= 1; i--) std::swap(roster[i], roster[(rng_next() >> 16) % uint32_t(i)]);
    return roster;
}

// A robot that must ride a 125 or a 250, or carry a number, takes the last
// fitting row of the roster order after its own place, which changes
// places with the row there; the next robot deals on from the next place.
TEST_F(WholeRace, ARobotOfAKindTakesTheLastFittingRowOfTheRoster) {
    struct Case {
        uint32_t seed;
        int lineup[4];
    } cases[] = {
        {4242, {3, 4, 1000 + 57, 2}},
        {77, {4, 3, 2, 1000 + 20}},
        {9, {1000 + 99, 3, 3, 4}},
        {5, {2, 0, 2, 2}},  // slot 1: the number of the row just after its place
    };
    // A robot's row shows in its bike and its personality.
    Bike* probe = bike_create("kx125", 39, "", nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(probe, nullptr);
    auto personality = [probe](const RobotRosterRow& row) {
        bike_set_autopilot_personality(probe, row.personality);
        return probe->robot_personality;
    };
    auto same_look = [&](const RobotRosterRow& a, const RobotRosterRow& b) {
        return std::string(a.model) == b.model && personality(a) == personality(b);
    };
    // The last case's seed: one whose rows at places 1 and 2 look different.
    while (same_look(robot_roster_row(shuffled_roster(cases[3].seed)[1]),
                     robot_roster_row(shuffled_roster(cases[3].seed)[2])))
        cases[3].seed++;
    cases[3].lineup[1] = 1000 + std::stoi(robot_roster_row(shuffled_roster(cases[3].seed)[2]).number);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seed);
        std::vector<int> roster = shuffled_roster(c.seed);
        std::vector<int> rows;
        for (int s = 0; s < 4; s++) {
            const int code = c.lineup[s];
            auto fits = [&](int row) {
                const RobotRosterRow& r = robot_roster_row(row);
                if (code == 3) return std::string(r.model).find("125") != std::string::npos;
                if (code == 4) return std::string(r.model).find("250") != std::string::npos;
                if (code >= 1000) return std::to_string(code - 1000) == r.number;
                return false;
            };
            for (int k = RACE_ROSTER_ROWS - 1; k > s; k--)
                if (fits(roster[k])) {
                    std::swap(roster[k], roster[s]);
                    break;
                }
            rows.push_back(roster[s]);
        }
        race_session.tick = int(c.seed);  // the race being left
        int lineup[RACE_MAX_RIDERS] = {c.lineup[0], c.lineup[1], c.lineup[2], c.lineup[3]};
        ASSERT_EQ(race_start(lineup, 0, 0, 0, 1, 0), 1);
        for (int s = 0; s < 4; s++) {
            const Bike* bike = race_session.bikes[s];
            ASSERT_NE(bike, nullptr) << s;
            const RobotRosterRow& row = robot_roster_row(rows[s]);
            EXPECT_STREQ(bike_get_plate_text(bike), row.number) << "slot " << s;
            EXPECT_STREQ(bike_get_model_name(bike), renamed_model(row.model)) << "slot " << s;
            EXPECT_EQ(bike->robot_personality, personality(row)) << "slot " << s;
        }
        EXPECT_EQ(race_session.roster_position, 4);
    }
    bike_free(probe);
}

int viewed_slot_set = -1;

// Only the first "Human" gate gets the player; a later one stays empty, and
// the player's gate is the one watched.
TEST_F(WholeRace, ASecondHumanGateStaysEmpty) {
    static RaceHooks hooks{};
    hooks.chosen_track = [](void*) { return "rabbithill"; };
    hooks.set_viewed_slot = [](void*, int slot) { viewed_slot_set = slot; };
    race_hooks_install(&hooks);
    struct Case {
        int lineup[4];
        int player;
        int viewed;
    } cases[] = {
        {{2, 1, 1, 2}, 1, 1},
        {{1, 2, 1, 0}, 0, 0},
        {{0, 0, 1, 1}, 2, 2},
    };
    for (const Case& c : cases) {
        int lineup[RACE_MAX_RIDERS] = {c.lineup[0], c.lineup[1], c.lineup[2], c.lineup[3]};
        viewed_slot_set = -1;
        ASSERT_EQ(race_start(lineup, 0, 0, 0, 1, 0), 1);
        RaceSession& r = race_session;
        int locals = 0;
        for (int s = 0; s < RACE_MAX_RIDERS; s++) locals += r.bikes[s] && r.kinds[s] == RIDER_LOCAL;
        EXPECT_EQ(locals, 1) << c.player;
        EXPECT_TRUE(r.bikes[c.player] && r.kinds[c.player] == RIDER_LOCAL) << c.player;
        for (int s = 0; s < 4; s++)
            if (c.lineup[s] == 1 && s != c.player) {
                EXPECT_EQ(r.bikes[s], nullptr) << s;
                EXPECT_EQ(r.kinds[s], RIDER_REPLAYED) << s;
            }
        EXPECT_EQ(viewed_slot_set, c.viewed);
    }
}

// A series robot's number past three digits rides on its plate whole; a
// demo of the race keeps three characters of it, as its header holds.
TEST_F(WholeRace, ALongRobotNumberRidesWholeAndADemoKeepsThreeCharacters) {
    int lineup[RACE_MAX_RIDERS] = {1000 + 1234567, 1000 + 9999999, 1000 + 42};
    ASSERT_EQ(race_start(lineup, 0, 1, 0, LAPS, 0), 1);
    RaceSession& r = race_session;
    const char* const plates[] = {"1234567", "9999999", "42"};
    for (int s = 0; s < 3; s++) {
        ASSERT_NE(r.bikes[s], nullptr);
        EXPECT_STREQ(bike_get_plate_text(r.bikes[s]), plates[s]);
    }
    for (int t = 0; t < 10; t++) race_tick();
    demo_close_all();
    race_test_hooks.playback = "@demos/default.rldemo";
    int empty[RACE_MAX_RIDERS] = {};
    ASSERT_EQ(race_start(empty, 1, 0, 0, LAPS, 0), 1);
    const char* const replayed[] = {"123", "999", "42"};
    for (int s = 0; s < 3; s++) {
        ASSERT_NE(r.bikes[s], nullptr);
        EXPECT_EQ(r.kinds[s], RIDER_REPLAYED);
        EXPECT_STREQ(bike_get_plate_text(r.bikes[s]), replayed[s]);
    }
}

class TimeTrial : public WholeRace {
public:
    // The player at `period` ticks an entry until his lap ends: his laps
    // grow, or the line just crossed starts his sequence again.
    void ride_lap(int period) {
        RaceSession& r = race_session;
        Driver& d = drivers[0];
        d.due += period - d.period;
        d.period = period;
        const int laps = lap_completed_laps(r.bikes[0]);
        for (int n = 0; n < 40 * period && !HasFatalFailure(); n++) {
            const int gates = lap_get_gates_passed(r.bikes[0]);
            drive_tick();
            race_tick();
            if (lap_completed_laps(r.bikes[0]) != laps || lap_get_gates_passed(r.bikes[0]) < gates) return;
        }
        FAIL() << "the lap did not end";
    }
    std::string fastest() { return read_file(home_file("rabbithill/fastlap.rldemo")); }
    std::string last() { return read_file(home_file("rabbithill/lastlap.rldemo")); }
};

TEST_F(TimeTrial, AFasterLapBecomesTheGhostAndASlowerOneDoesNot) {
    // A stale lap of an earlier run is never taken for the fastest.
    write_file(home_file("rabbithill/lastlap.rldemo"), "RL05 0 0 1000 1792\nrabbithill\n");
    ASSERT_EQ(race_start(nullptr, 0, 0, 0, 1000, 0), 1);
    RaceSession& r = race_session;
    ASSERT_TRUE(r.time_trial);
    EXPECT_EQ(r.tick, RACE_TIME_TRIAL_START_TICK);
    EXPECT_EQ(lap_get_gates_passed(r.bikes[0]), F - 2);  // one gate before the line
    for (int s = 1; s < RACE_MAX_RIDERS; s++) EXPECT_EQ(r.bikes[s], nullptr);
    drive(0, 10, r.tick);

    auto lap_end = [&](int period) {
        r.demo.last_lap = 0;
        ride_lap(period);
        return r.demo.last_lap;
    };
    lap_end(10);  // the run-up to the line: not recorded
    EXPECT_TRUE(fastest().empty());
    EXPECT_EQ(r.bikes[1], nullptr);

    const int lap2 = lap_end(40);
    // The line crossed is counted again once the tick counter has moved on:
    // a lap after the first is one tick short of its gates' ticks.
    EXPECT_EQ(lap2, 16 * 40 - 1);
    EXPECT_EQ(r.demo.best_lap, lap2);
    const std::string ghost_of_lap2 = fastest();
    ASSERT_FALSE(ghost_of_lap2.empty());
    ASSERT_NE(r.bikes[1], nullptr);  // the ghost rides beside the next attempt
    EXPECT_EQ(r.kinds[1], RIDER_REPLAYED);
    // The ghost replays the stored lap frame by frame.
    const std::vector<uint8_t> frames = demo_frames(ghost_of_lap2, 1);
    const int start = r.tick;
    drivers[0].due += 30 - drivers[0].period;
    drivers[0].period = 30;
    for (int t = 0; t < 100 && !HasFatalFailure(); t++) {
        drive_tick();
        race_tick();
        expect_pose(&frames[size_t(r.tick - start - 1) * BIKE_STATE_FRAME_SIZE], r.bikes[1], t);
    }

    const int lap3 = lap_end(30);
    EXPECT_EQ(lap3, 16 * 30 - 1);
    EXPECT_EQ(r.demo.best_lap, lap3);
    const std::string ghost_of_lap3 = fastest();
    EXPECT_NE(ghost_of_lap3, ghost_of_lap2);  // the faster lap replaced it

    const int lap4 = lap_end(50);
    EXPECT_EQ(lap4, 16 * 50 - 1);
    EXPECT_EQ(r.demo.best_lap, lap3);
    EXPECT_EQ(fastest(), ghost_of_lap3);  // the slower lap left it
}

// A fastest lap recorded by an old version names its bike "kx250f": its
// ghost rides the 2008 model beside the next attempt.
TEST_F(TimeTrial, AnOldDemosGhostRidesTheRenamedModel) {
    write_file(home_file("rabbithill/fastlap.rldemo"), "RL05 1 0 1000 1792\nrabbithill\nkx250f||||\n5\n");
    ASSERT_EQ(race_start(nullptr, 0, 0, 0, 1000, 0), 1);
    RaceSession& r = race_session;
    drive(0, 10, r.tick);
    ride_lap(10);  // the run-up to the line: the stored lap is kept
    ASSERT_NE(r.bikes[1], nullptr);
    EXPECT_EQ(r.kinds[1], RIDER_REPLAYED);
    EXPECT_STREQ(bike_get_model_name(r.bikes[1]), "kx250f(2008)");
}

}  // namespace

namespace {

// A race the server starts: the lineup is the network client's own.
int network_lineup[RACE_MAX_RIDERS] = {5, 1, 5};
int own_start_position = 7;

class NetworkStart : public WholeRace {
public:
    void SetUp() override {
        WholeRace::SetUp();
        static RaceHooks hooks{};
        hooks.chosen_track = [](void*) { return "nowhere"; };
        hooks.player_look = [](void*, RiderLook* look) { look->model = "kx125"; };
        hooks.net_online = [](void*) { return 1; };
        hooks.net_own_slot = [](void*) { return 1; };
        hooks.net_start_position = [](void*) { return own_start_position; };
        hooks.net_rider_look = [](void*, int slot, RiderLook* look) {
            look->model = "crf250";
            return int(network_lineup[slot] != 0);
        };
        hooks.net_race_start = [](void*, const int* lineup, NetRaceStart* out) {
            if (lineup != network_lineup) return 0;
            *out = NetRaceStart{"rabbithill", 2000};
            return 1;
        };
        race_hooks_install(&hooks);
    }
};

TEST_F(NetworkStart, TheServersTrackDropAndStartPositionAndAGroundNobodyEdits) {
    ASSERT_EQ(race_start(network_lineup, 0, 0, 0, 3, 0), 1);
    RaceSession& r = race_session;
    EXPECT_STREQ(g_track.name, "rabbithill");
    EXPECT_EQ(r.gate_drop_tick, 2000);
    EXPECT_EQ(r.kinds[1], RIDER_LOCAL);
    EXPECT_EQ(r.kinds[0], RIDER_REPLAYED);
    EXPECT_STREQ(bike_get_model_name(r.bikes[0]), "crf250(2008)") << "the server's name of an older model";
    // The own rider on the gate of his start position, the others aside.
    const StartGate& g = g_track.start_gates[own_start_position];
    const dReal* own = dBodyGetPosition(r.bikes[1]->bodies[BIKE_BODY_FRAME]);
    // The gates stand in a row 3.4 ft apart across the riders' way.
    EXPECT_NEAR(own[0], g.x, 6);
    EXPECT_NEAR(own[2], g.z, 1);
    EXPECT_NEAR(dBodyGetPosition(r.bikes[2]->bodies[BIKE_BODY_FRAME])[0], 10, 3);
    EXPECT_EQ(g_terrain->read_only, 1);

    // The same track again: kept while unedited, loaded afresh once edited.
    Terrain* loaded = g_terrain;
    const float before = loaded->heights[0];
    loaded->heights[0] = before + 5;
    ASSERT_EQ(race_start(network_lineup, 0, 0, 0, 3, 0), 1);
    EXPECT_EQ(g_terrain->heights[0], before + 5);  // not modified as far as the ground knows
    g_terrain->modified = 1;
    ASSERT_EQ(race_start(network_lineup, 0, 0, 0, 3, 0), 1);
    EXPECT_EQ(g_terrain->heights[0], before);

    // Offline again on the same ground: it may change.
    race_test_hooks.track = "rabbithill";
    int offline[RACE_MAX_RIDERS] = {1};
    static RaceHooks plain{};
    plain.chosen_track = [](void*) { return "rabbithill"; };
    race_hooks_install(&plain);
    ASSERT_EQ(race_start(offline, 0, 0, 0, 3, 0), 1);
    EXPECT_EQ(g_terrain->read_only, 0);
}

// The half lap of any lap count, however large.
TEST_F(NetworkStart, EveryLapCountHasItsHalfLap) {
    const int laps[][2] = {{3, 2}, {4, 2}, {100000, 50000}, {INT32_MAX, 1 << 30}};
    for (const auto& l : laps) {
        ASSERT_EQ(race_start(network_lineup, 0, 0, 0, l[0], 0), 1);
        EXPECT_EQ(race_session.final_lap, l[0]);
        EXPECT_EQ(race_session.half_lap, l[1]) << l[0];
    }
}

}  // namespace

namespace {

// A recording that outlives the rule it was opened under: the session ends
// mid-race, or a server is joined during an offline race. The header's
// riders are the ones every frame holds.
int session_open = 0, session_warmup = 0;

class SessionChange : public WholeRace {
public:
    void SetUp() override {
        WholeRace::SetUp();
        session_open = session_warmup = 0;
        static RaceHooks hooks{};
        hooks.chosen_track = [](void*) { return "rabbithill"; };
        hooks.net_online = [](void*) { return session_open; };
        hooks.net_warmup = [](void*) { return int(session_open && session_warmup); };
        hooks.net_own_slot = [](void*) { return 0; };
        hooks.net_rider_look = [](void*, int, RiderLook* look) {
            look->model = "crf250";
            look->plate = "33";
            return 1;
        };
        race_hooks_install(&hooks);
        for (int s = 0; s < RACE_MAX_RIDERS; s++) statehist_clear(s);
    }
};

TEST_F(SessionChange, EveryFrameHoldsTheHeadersRiders) {
    struct Case {
        const char* what;
        int online, warmup;    // as the race starts
        int lineup[3];         // 1 the player, 2 a robot, 5 a remote rider
        int online_after, warmup_after;
        int frames;            // written by 300 + 100 ticks
        int slot_freed;        // a rider whose bike goes at tick 300 (-1: none)
    } cases[] = {
        // Online the frames begin 127 ticks in, with the riders as seen.
        {"the session ends mid-race", 1, 0, {1, 5, 5}, 0, 0, 300 - 127 + 1 + 100, -1},
        {"a server is joined mid-race", 0, 0, {1, 2, 2}, 1, 1, 1 + 300 + 100, -1},
        {"the race begins after the warm-up", 1, 1, {1, 5, 5}, 1, 0, 300 - 127 + 1 + 100, -1},
        {"a robot's bike goes", 0, 0, {1, 2, 2}, 0, 0, 1 + 300 + 100, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        session_open = c.online;
        session_warmup = c.warmup;
        int lineup[RACE_MAX_RIDERS] = {c.lineup[0], c.lineup[1], c.lineup[2]};
        ASSERT_EQ(race_start(lineup, 0, 1, 0, LAPS, 0), 1);
        RaceSession& r = race_session;
        while (r.tick < 300) race_tick();
        session_open = c.online_after;
        session_warmup = c.warmup_after;
        uint8_t freed[BIKE_STATE_FRAME_SIZE] = {};
        if (c.slot_freed >= 0) {
            bike_pack_state(r.bikes[c.slot_freed], freed);
            race_free_slot(c.slot_freed);
        }
        for (int t = 0; t < 100; t++) race_tick();
        const int first = c.warmup ? 1 : 0;  // in the warm-up the player is not recorded
        ASSERT_NE(r.bikes[first], nullptr);
        uint8_t now[BIKE_STATE_FRAME_SIZE];
        bike_pack_state(r.bikes[first], now);
        demo_close_all();

        const std::string file = read_file(home_file("demos/default.rldemo"));
        int riders = -1;
        ASSERT_EQ(sscanf(file.c_str(), "RL05 %d", &riders), 1);
        const int recorded = 3 - first;
        EXPECT_EQ(riders, recorded);
        const std::vector<uint8_t> frames = demo_frames(file, riders);
        ASSERT_EQ(frames.size(), size_t(c.frames) * size_t(recorded) * BIKE_STATE_FRAME_SIZE);
        // The last frame's first record is the first recorded rider now.
        const uint8_t* last = &frames[frames.size() - size_t(recorded) * BIKE_STATE_FRAME_SIZE];
        EXPECT_EQ(std::vector<uint8_t>(last, last + BIKE_STATE_FRAME_SIZE),
                  std::vector<uint8_t>(now, now + BIKE_STATE_FRAME_SIZE));
        // A rider whose bike went stands where it was last seen.
        if (c.slot_freed >= 0) {
            const uint8_t* gone = last + size_t(c.slot_freed) * BIKE_STATE_FRAME_SIZE;
            EXPECT_EQ(std::vector<uint8_t>(gone, gone + BIKE_STATE_FRAME_SIZE),
                      std::vector<uint8_t>(freed, freed + BIKE_STATE_FRAME_SIZE));
        }
        session_open = 0;
        race_test_hooks.playback = "@demos/default.rldemo";
        EXPECT_EQ(demo_open_reader("@demos/default.rldemo"), 1);
        EXPECT_EQ(race_session.demo.riders_per_frame, recorded);
        demo_close_all();
    }
}

}  // namespace
