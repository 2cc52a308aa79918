// Results and penalties from gate ticks set by the test: the order's
// comparison, the timed race's half and final lap, cut-track penalties and
// the laps they take away.
#include <cstdint>
#include <vector>

#include "race_fixture.h"
#include "sim/terrain.h"

namespace {

// A lap of five entries, the first lap the same five.
class Results : public RaceFixture {
public:
    void SetUp() override {
        RaceFixture::SetUp();
        static TimingGate gates[5];
        for (int i = 0; i < 5; i++) gates[i] = TimingGate{{100.0f + 50 * i, 0, 100}, {0, 0, -5}, 5, 0};
        static int entries[] = {1, 2, 3, 4, 0, 1, 2, 3, 4, 0};
        g_track.gates = gates;
        g_track.gate_count = 5;
        g_track.lap_entries = entries;
        g_track.first_lap_length = g_track.normal_lap_length = 5;
    }
    void TearDown() override {
        for (int s = 0; s < RACE_MAX_RIDERS; s++) race_free_slot(s);
        g_track.gates = nullptr;
        g_track.gate_count = 0;
        g_track.lap_entries = nullptr;
        g_track.first_lap_length = g_track.normal_lap_length = 0;
        RaceFixture::TearDown();
    }
    // A rider whose entries were reached at these ticks (-1: skipped).
    Bike* rider(int slot, const std::vector<int>& ticks) {
        Bike* b = bike_create("crf250(2009)", slot, "1", nullptr, nullptr, nullptr, nullptr);
        for (int i = 0; i < int(ticks.size()); i++) lap_record_gate(b, i, ticks[i]);
        b->gates_passed = int(ticks.size());
        race_session.bikes[slot] = b;
        race_session.kinds[slot] = RIDER_LOCAL;
        return b;
    }
    // Entry ticks of n laps of the given lap ticks, each entry a fifth of it.
    static std::vector<int> laps(int n, int lap_ticks, int start = 0) {
        std::vector<int> t;
        for (int i = 0; i < 5 * n; i++) t.push_back(start + (i + 1) * lap_ticks / 5);
        return t;
    }
};

TEST_F(Results, OrderByGatesThenTickThenSlot) {
    struct Case {
        RaceOrderEntry a, b;
        int expected;
    } cases[] = {
        {{3, 10, 500}, {1, 9, 100}, -1},  // more gates first
        {{3, 10, 400}, {1, 10, 500}, -1},  // on equal gates the earlier tick
        {{3, 10, 500}, {1, 10, 500}, 1},   // on equal ticks the lower slot
        {{1, 10, 500}, {1, 10, 500}, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(race_order_cmp(&c.a, &c.b), c.expected);
        EXPECT_EQ(race_order_cmp(&c.b, &c.a), -c.expected);
    }
}

TEST_F(Results, ALapRaceFinishedOnOneTickIsOrderedByGatesTickAndSlot) {
    race_session.final_lap = race_session.laps = 2;
    rider(4, laps(2, 1000));
    rider(2, laps(2, 1000));
    rider(7, laps(2, 1100));
    race_update_results();
    ASSERT_EQ(race_session.results_final, 1);
    EXPECT_EQ(race_session.final_order[0].slot, 2);
    EXPECT_EQ(race_session.final_order[1].slot, 4);
    EXPECT_EQ(race_session.final_order[2].slot, 7);
}

TEST_F(Results, ATimedRaceSettlesItsHalfAndFinalLap) {
    RaceSession& r = race_session;
    r.time_limit = 10 * 60 * 128;
    r.laps = 2;
    r.half_lap = r.final_lap = RACE_LAP_UNSET;
    Bike* leader = rider(0, laps(3, 128 * 60));  // three laps of a minute
    r.tick = 5 * 60 * 128 - 1;
    race_update_results();
    EXPECT_EQ(r.half_lap, RACE_LAP_UNSET);
    r.tick = 5 * 60 * 128;
    race_update_results();
    EXPECT_EQ(r.half_lap, 3 + 1);  // at 5:00, the leader's laps + 1
    EXPECT_EQ(r.final_lap, RACE_LAP_UNSET);
    r.tick = 10 * 60 * 128;
    race_update_results();
    EXPECT_EQ(r.final_lap, 3 + 2 + 1);  // at 10:00, the leader's laps + the extra laps + 1
    // A rider crossing the end of lap (final - extra) before the time was up
    // makes the race one lap longer.
    for (int i = 15; i < 20; i++) lap_record_gate(leader, i, 4 * 60 * 128);
    leader->gates_passed = 20;
    race_update_results();
    EXPECT_EQ(r.final_lap, 7);
    EXPECT_EQ(r.results_final, 0);
}

TEST_F(Results, CutTrackPenaltiesAsATable) {
    struct Case {
        const char* what;
        std::vector<int> cutter;
        int penalty;
    };
    // The others take 20 s from entry 1 to entry 3 (10 s an entry).
    const int s = 128;
    const Case cases[] = {
        {"a clean rider", {10 * s, 20 * s, 30 * s, 40 * s}, 0},
        {"entry 2 skipped, 12 s where 20 s were ridden", {10 * s, 20 * s, -1, 32 * s}, (20 + 1 - 12) * s},
        {"skipped but slow enough", {10 * s, 20 * s, -1, 45 * s}, 0},
        {"entry 0 skipped: the stretch from the start", {-1, 8 * s}, (20 + 1 - 8) * s},
        // Ticks a server made up, far apart and falling: the sum is capped.
        {"ticks of a server's making", {-1, 1 << 30, -1, 0, -1, 1 << 30, -1, 0}, INT32_MAX},
    };
    race_session.final_lap = 100;
    for (int slot = 1; slot <= 3; slot++) rider(slot, {10 * s, 20 * s, 30 * s, 40 * s, 50 * s});
    race_update_results();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        race_session.final_lap = 100;  // nobody near the finish
        Bike* b = rider(0, c.cutter);
        race_update_results();
        EXPECT_EQ(race_cut_penalty(b), c.penalty);
        race_free_slot(0);
    }
    // A stretch nobody rode cleanly is expected to take 60 s.
    EXPECT_EQ(race_expected_section_ticks(5, 8), 60 * s);
}

// Entry ticks from the seconds each entry took after the one before.
std::vector<int> ridden(const std::vector<double>& seconds) {
    std::vector<int> t;
    double at = 0;
    for (double d : seconds) {
        if (d < 0) {
            t.push_back(-1);  // missed: its time goes to the next entry
            continue;
        }
        at += d;
        t.push_back(int(at * 128));
    }
    return t;
}

// A stretch of a lap after the first is expected to take the mean over the
// riders of each one's mean over every lap he rode it cleanly, wherever in
// the race it is asked for.
TEST_F(Results, ALaterLapsStretchTakesTheMeanOfEachRidersMeanOverHisLaps) {
    const int s = 128;
    // Entries 6 to 8 (the second lap's entries 1 to 3) took 10 + 10 s in
    // lap 2 and 15 + 15 s in lap 3 (entries 11 to 13) for rider 1; 5 + 5 and
    // 7 + 7 s for rider 2; rider 3 missed entry 7 in lap 2 and took 8 + 8 s
    // in lap 3; rider 4 has not come round to the stretch's end a second time.
    rider(1, ridden({4, 4, 4, 4, 4, 4, 4, 10, 10, 4, 4, 4, 15, 15, 4}));
    rider(2, ridden({4, 4, 4, 4, 4, 4, 4, 5, 5, 4, 4, 4, 7, 7, 4}));
    rider(3, ridden({4, 4, 4, 4, 4, 4, 4, -1, 3, 4, 4, 4, 8, 8, 4}));
    rider(4, ridden({4, 4, 4, 4, 4, 4, 4, 6, 6, 4, 4, 4, 9}));
    race_session.final_lap = 100;  // nobody near the finish
    race_update_results();
    // Riders' means: 25 s, 12 s, 16 s and 12 s (only lap 2: lap 3's entry 13
    // is not reached).
    const int expected = ((25 + 12 + 16 + 12) * s) / 4;
    struct Case {
        int start, end;
    } cases[] = {{6, 8}, {11, 13}, {16, 18}};
    for (const Case& c : cases)
        EXPECT_EQ(race_expected_section_ticks(c.start, c.end), expected) << c.start << " to " << c.end;
    // A cut there in lap 3, ridden in 3 s, is charged against that time.
    rider(5, ridden({4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, -1, 3}));
    race_update_results();
    // The cutter adds his own lap 2 (8 s) to the riders' means.
    const int with_cutter = ((25 + 12 + 16 + 12 + 8) * s) / 5;
    EXPECT_EQ(race_expected_section_ticks(11, 13), with_cutter);
    EXPECT_EQ(race_cut_penalty(race_session.bikes[5]), with_cutter + s - 3 * s);
}

TEST_F(Results, EachWholeBestLapOfPenaltyTakesALapAway) {
    RaceSession& r = race_session;
    r.final_lap = r.laps = 5;
    // Laps of 1000 ticks after the first; the others ride the first lap's
    // entries 0 to 4 in 2382 ticks, the cutter skips 1 to 3 and takes 10:
    // a penalty of 2382 + 128 - 10 = 2500 ticks, two and a half best laps.
    auto race_on = [](std::vector<int> t) {
        for (int e = 5; e < 25; e++) t.push_back(t[4] + 200 * (e - 4));
        return t;
    };
    rider(1, race_on({100, 700, 1300, 1900, 2482}));
    rider(2, race_on({100, 700, 1300, 1900, 2482}));
    Bike* cutter = rider(0, race_on({100, -1, -1, -1, 110}));
    race_update_results();
    ASSERT_EQ(r.results_final, 1);
    EXPECT_EQ(race_cut_penalty(cutter), 2500);
    const RaceOrderEntry* e = nullptr;
    for (int i = 0; i < 3; i++)
        if (r.final_order[i].slot == 0) e = &r.final_order[i];
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->gates_passed, 25 - 2 * 5);  // two laps taken away
    EXPECT_EQ(e->tick, 4110 + 500);          // and half a best lap added
    EXPECT_EQ(r.final_order[2].slot, 0);     // behind the riders who rode every lap
}

}  // namespace

namespace {

TEST_F(Results, TheTableCheckFindsBrokenOrders) {
    race_session.final_lap = 100;  // the race goes on
    rider(0, {100});
    rider(1, {120});
    race_update_results();
    EXPECT_EQ(race_check_tables(), nullptr);
    RaceSession& r = race_session;
    const RaceSession good = r;
    r.running_order[1].slot = 0;
    EXPECT_STREQ(race_check_tables(), "running order names a slot twice");
    r = good;
    r.running_order[1].slot = 5;
    EXPECT_STREQ(race_check_tables(), "running order names an empty slot");
    r = good;
    r.running_count = 1;
    EXPECT_STREQ(race_check_tables(), "a rider missing from the running order");
    r = good;
    r.running_count = 41;
    EXPECT_STREQ(race_check_tables(), "running order count out of range");
    r = good;
    r.bikes[1]->gates_passed = -1;
    EXPECT_STREQ(race_check_tables(), "gates passed out of range");
    r.bikes[1]->gates_passed = 1;
}

}  // namespace
