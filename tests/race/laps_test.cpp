// Gates and laps on a track of the test's own: three gates in a row across a
// level ground, each lap gate 1, gate 2, then the start/finish gate 0; a rider
// whose front wheel is put into gates at chosen ticks.
#include <cstdint>
#include <vector>

#include "race_fixture.h"
#include "sim/terrain.h"

namespace {

class Laps : public RaceOnFlatGround {
public:
    void SetUp() override {
        RaceOnFlatGround::SetUp();
        static TimingGate gates[3];
        for (int i = 0; i < 3; i++) gates[i] = TimingGate{{100.0f + 50 * i, 0, 100}, {0, 0, -5}, 5, 0};
        static int entries[] = {1, 2, 0, 1, 2, 0};
        g_track.gates = gates;
        g_track.gate_count = 3;
        g_track.lap_entries = entries;
        g_track.first_lap_length = g_track.normal_lap_length = 3;
        bike = bike_create("crf250(2009)", 0, "7", nullptr, nullptr, nullptr, nullptr);
        race_session.bikes[0] = bike;
        race_session.kinds[0] = RIDER_LOCAL;
        race_session.final_lap = race_session.laps = 3;
        race_session.gate_drop_tick = 100;
    }
    void TearDown() override {
        race_session.bikes[0] = nullptr;
        bike_free(bike);
        g_track.gates = nullptr;
        g_track.gate_count = 0;
        g_track.lap_entries = nullptr;
        g_track.first_lap_length = g_track.normal_lap_length = 0;
        RaceOnFlatGround::TearDown();
    }
    // The front wheel in gate `gate` at the tick, and the gate work of it.
    void visit(int gate, int tick) {
        const TimingGate& g = g_track.gates[gate];
        teleport(bike, g.centre[0], g.centre[2] - 1, 0);
        race_session.tick = tick;
        lap_gate_tick(bike);
    }
    std::vector<int> ticks() { return std::vector<int>(bike->gate_ticks.begin(), bike->gate_ticks.end()); }

    Bike* bike = nullptr;
};

struct Visit {
    int gate, tick;
};

TEST_F(Laps, GateSequencesAsATable) {
    struct Case {
        const char* what;
        std::vector<Visit> visits;
        int gates_passed;
        std::vector<int> ticks;
    };
    // A tick of -1 stands for an entry passed without being seen. After gates 1 and 0 the ticks
    // are 200, -1, 400 and the count is 3; riding back into gate 2 at 500 fills entry 1 and drops
    // the count to 2, yet the 400 of entry 2 stays in the list. So the list can be longer than the
    // count.
    const Case cases[] = {
        {"a clean lap", {{1, 200}, {2, 300}, {0, 400}}, 3, {200, 300, 400}},
        {"the same gate twice counts once", {{1, 200}, {1, 210}}, 1, {200}},
        {"a gate skipped", {{1, 200}, {0, 400}}, 3, {200, -1, 400}},
        {"two gates skipped", {{0, 400}}, 3, {-1, -1, 400}},
        {"riding back into the skipped gate", {{1, 200}, {0, 400}, {2, 500}}, 2, {200, 500, 400}},
        {"an entry behind with every tick known is ignored", {{1, 200}, {2, 300}, {1, 350}}, 2, {200, 300}},
        {"no lap before its start/finish entry", {{1, 200}, {2, 300}, {1, 350}, {2, 360}}, 2, {200, 300}},
        {"the next lap after the line", {{1, 200}, {2, 300}, {0, 400}, {1, 500}}, 4, {200, 300, 400, 500}},
        {"nowhere near a gate", {}, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one bike: a count of 0 also empties the tick list, and a finished flag
        // left over would stop the counting.
        lap_set_gates_passed(bike, 0);
        bike->finished = 0;
        race_session.results_final = 0;
        for (const Visit& v : c.visits) visit(v.gate, v.tick);
        EXPECT_EQ(lap_get_gates_passed(bike), c.gates_passed);
        EXPECT_EQ(ticks(), c.ticks);
    }
}

TEST_F(Laps, LapsAndLapTimesFromTheDrop) {
    // Both laps take 1280 ticks, 10 s at 128 ticks a second; counted from tick 0 the first would
    // come to about 10.78 s.
    for (const Visit& v : std::vector<Visit>{{1, 200}, {2, 300}, {0, 1380}, {1, 1500}, {2, 1600}, {0, 2660}})
        visit(v.gate, v.tick);
    EXPECT_EQ(lap_completed_laps(bike), 2);
    EXPECT_FLOAT_EQ(lap_time(bike, 1), (1380 - 100) / 128.0f);  // lap 1 from the drop, not from tick 0
    EXPECT_FLOAT_EQ(lap_time(bike, 2), (2660 - 1380) / 128.0f);
    EXPECT_FLOAT_EQ(lap_time(bike, -1), lap_time(bike, 2));  // the last completed lap
    EXPECT_EQ(lap_time(bike, 3), 0.0f);                       // not ridden yet
    EXPECT_EQ(lap_time(bike, 0), 0.0f);
    // A lap whose end tick is missing (as the network may report it) reads 0.
    lap_set_gates_passed(bike, 0);
    lap_record_gate(bike, 0, 200);
    lap_record_gate(bike, 1, 300);
    // Entry 2, the end of lap 1, is jumped over and reads -1.
    lap_record_gate(bike, 3, 1500);
    bike->gates_passed = 4;
    // Completed laps follow from the count, not the ticks: 4 entries passed at 3 a lap make one
    // whole lap, even though its time is unknown.
    EXPECT_EQ(lap_completed_laps(bike), 1);
    EXPECT_EQ(lap_time(bike, 1), 0.0f);
}

TEST_F(Laps, TheLeaderFinishesAtTheFinalLapAndALappedRiderAtHisNextLine) {
    // With a single lap to ride, the third entry already finishes the leader.
    race_session.final_lap = 1;
    Bike* lapped = bike_create("kx125", 1, "8", nullptr, nullptr, nullptr, nullptr);
    race_session.bikes[1] = lapped;
    race_session.kinds[1] = RIDER_LOCAL;
    visit(1, 200);
    visit(2, 300);
    visit(0, 400);
    EXPECT_EQ(bike->finished, 1);
    EXPECT_EQ(lap_check_finished(bike), 1);
    EXPECT_EQ(lap_check_finished(lapped), 0);  // not at a line since the leader's finish
    // Tick 450 lies after the leader's finish at 400. It is recorded before the count is set,
    // since setting the count to 1 keeps entry 0 and cuts only what follows.
    lap_record_gate(lapped, 0, 450);
    lap_set_gates_passed(lapped, 1);
    EXPECT_EQ(lap_check_finished(lapped), 1);  // reached entry 0 after the leader finished
    race_session.bikes[1] = nullptr;
    bike_free(lapped);
    // A finished rider's gates are no longer counted.
    visit(1, 500);
    EXPECT_EQ(lap_get_gates_passed(bike), 3);
}

// In a race of two laps the finish entry is 5 (the second lap's line). A
// rider ending a lap finishes only once the leader has passed more entries
// than that, that is has reached the finish entry itself; so does the
// finished test, which a leader who rode back behind it does not pass.
TEST_F(Laps, OnlyALeaderPastTheFinishEntryFinishesTheOthers) {
    RaceSession& r = race_session;
    r.final_lap = 2;
    ASSERT_EQ(lap_finish_entry(2), 5);
    Bike* lapped = bike_create("kx125", 1, "8", nullptr, nullptr, nullptr, nullptr);
    r.bikes[1] = lapped;
    r.kinds[1] = RIDER_LOCAL;
    struct Case {
        const char* what;
        std::vector<int> leader_ticks;  // -1: missed
        int leader_gates;
        int finished;
    } cases[] = {
        {"the leader short of the finish", {200, 300, 400, 500, 600}, 5, 0},
        {"the leader on the finish", {200, 300, 400, 500, 600, 700}, 6, 1},
        {"the leader past it", {200, 300, 400, 500, 600, 700, 800}, 7, 1},
        // He cut entry 4, reached the finish, and rode back into entry 4.
        {"the leader back behind the finish", {200, 300, 400, 500, 750, 700}, 5, 0},
    };
    auto ride_into = [&](int gate, int tick) {
        teleport(lapped, g_track.gates[gate].centre[0], g_track.gates[gate].centre[2] - 1, 0);
        r.tick = tick;
        lap_gate_tick(lapped);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        lap_set_gates_passed(bike, 0);
        lap_set_gates_passed(lapped, 0);
        lapped->finished = bike->finished = 0;
        r.results_final = 0;
        // The lapped rider's first two entries, long before the leader's finish.
        ride_into(1, 100);
        ride_into(2, 150);
        for (int e = 0; e < int(c.leader_ticks.size()); e++) lap_record_gate(bike, e, c.leader_ticks[e]);
        bike->gates_passed = c.leader_gates;
        race_update_results();
        ASSERT_EQ(r.running_order[0].slot, 0);
        ASSERT_EQ(lapped->finished, 0);
        // His first lap ends at tick 900.
        ride_into(0, 900);
        ASSERT_EQ(lap_get_gates_passed(lapped), 3);
        EXPECT_EQ(lapped->finished, c.finished);
        lapped->finished = 0;
        EXPECT_EQ(lap_check_finished(lapped), c.finished);
    }
    r.bikes[1] = nullptr;
    bike_free(lapped);
}

TEST_F(Laps, WithoutTimingGatesNothingIsCounted) {
    // Only the count is cleared; the gates stay in place because visit still reads the gate's
    // centre.
    g_track.gate_count = 0;
    visit(1, 200);
    EXPECT_EQ(lap_get_gates_passed(bike), 0);
    EXPECT_EQ(lap_completed_laps(bike), 0);
    EXPECT_EQ(lap_time(bike, 1), 0.0f);
}

TEST_F(Laps, RecordedGatesAreBoundedAndSettingGatesPassedCutsTheList) {
    // Recording entry 4 in an empty list fills entries 0 to 3 with -1.
    lap_record_gate(bike, 4, 77);
    EXPECT_EQ(ticks(), (std::vector<int>{-1, -1, -1, -1, 77}));
    lap_record_gate(bike, -1, 5);             // from the network: refused
    lap_record_gate(bike, LAP_MAX_ENTRIES, 5);  // far past any race: refused
    EXPECT_EQ(bike->gate_ticks.count, 5);
    EXPECT_EQ(lap_gate_time(bike, 4), 77);
    EXPECT_EQ(lap_gate_time(bike, 5), -1);
    EXPECT_EQ(lap_gate_time(bike, -2), -1);
    // Setting the gates passed must clear this as well as shorten the list.
    bike->mishap = 2;
    lap_set_gates_passed(bike, 2);
    EXPECT_EQ(ticks(), (std::vector<int>{-1, -1}));
    EXPECT_EQ(bike->mishap, 0);
    // A negative count is taken as 0.
    lap_set_gates_passed(bike, -3);
    EXPECT_EQ(lap_get_gates_passed(bike), 0);
}

// A lap count from a file or a server times a long lap list may name an
// entry past every int: that entry is never reached, so nobody finishes on it.
TEST_F(Laps, AFinishEntryPastEveryIntIsNeverReached) {
    struct Case {
        int per_lap, lap;
        int entry;
    };
    const Case cases[] = {
        {3, 0, 0},
        {3, 1, 2},
        {3, 100000, 2 + 99999 * 3},
        {1 << 20, 2049, INT32_MAX},  // 2^31 entries and more
        {1 << 20, 100000, INT32_MAX},
        {3, INT32_MAX, INT32_MAX},
    };
    for (const Case& c : cases) {
        g_track.normal_lap_length = c.per_lap;
        EXPECT_EQ(lap_finish_entry(c.lap), c.entry) << c.per_lap << " " << c.lap;
    }
    g_track.normal_lap_length = 3;
    race_session.final_lap = INT32_MAX;
    race_session.running_count = 1;
    race_session.running_order[0] = RaceOrderEntry{0, 3, 400};
    visit(1, 200);
    visit(2, 300);
    visit(0, 400);
    EXPECT_EQ(bike->finished, 0);
    EXPECT_EQ(lap_check_finished(bike), 0);
    EXPECT_EQ(lap_completed_laps(bike), 1);
}

TEST_F(Laps, SegmentsCountTheSplitEntries) {
    static int entries[] = {1, LAP_ENTRY_NO_SPLIT + 2, 0, 1, LAP_ENTRY_NO_SPLIT + 2, 0};
    g_track.lap_entries = entries;
    g_track.first_splits = g_track.normal_splits = 2;
    // Indexed by gates passed. Gate 2 carries the no-split mark, so passing it adds nothing: 1 and
    // 2 gates both give 1, and the line then gives 2. The last index, 7, goes beyond the six
    // listed entries and still counts on to 5.
    const int expected[] = {0, 1, 1, 2, 3, 3, 4, 5};
    for (int c = 0; c < 8; c++) EXPECT_EQ(autopilot_segment_for_gate(c), expected[c]) << c;
    // TearDown does not reset the split counts, so they are put back here.
    g_track.first_splits = g_track.normal_splits = 0;
}

}  // namespace
