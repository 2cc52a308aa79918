#include "frontend/hud.h"

#include <gtest/gtest.h>

#include <string>

#include "race/laps.h"
#include "race/race.h"
#include "sim/bike.h"
#include "sim/track.h"

namespace {

// Three riders on a track whose first lap has 2 gate entries and every
// further lap 3; each rider's gate ticks as given.
class HudRules : public ::testing::Test {
protected:
    Bike bikes[3]{};
    void SetUp() override {
        saved_track = g_track;
        g_track.gate_count = 1;
        g_track.first_lap_length = 2;
        g_track.normal_lap_length = 3;
        race_session.gate_drop_tick = 100;
        for (int i = 0; i < 3; i++) race_session.bikes[i] = &bikes[i];
    }
    void TearDown() override {
        for (Bike& b : bikes) grow_array_free(&b.gate_ticks);
        for (int i = 0; i < 3; i++) race_session.bikes[i] = nullptr;
        race_session.gate_drop_tick = 0;
        g_track = saved_track;
    }
    void ride(int slot, std::initializer_list<int> ticks) {
        int i = 0;
        for (int t : ticks) lap_record_gate(&bikes[slot], i++, t);
        bikes[slot].gates_passed = i;
    }
    Track saved_track;
};

TEST_F(HudRules, GapToTheNeighbourAtTheLastGateBothPassed) {
    ride(0, {200, 300, 400, 500});
    ride(1, {210, 320, 430});
    ride(2, {250, 330, 460});
    const RaceOrderEntry order[] = {{0, 4, 500}, {1, 3, 430}, {2, 3, 460}};
    struct Case {
        int count, i, gap;
    } cases[] = {
        {3, 0, 30},   // the leader against the second, at entry 2: 430 - 400
        {3, 1, -30},  // the second against the leader: 400 - 430
        {3, 2, -30},  // same gates as the one ahead: its last-gate ticks 430 - 460
        {1, 0, 0},    // alone: no gap
        {3, 3, 0},    // past the order
    };
    for (const Case& c : cases) EXPECT_EQ(hud_gap_ticks(order, c.count, c.i), c.gap) << c.i << " of " << c.count;
    // An unknown tick (a skipped entry) gives no gap.
    lap_set_gates_passed(&bikes[2], 0);
    lap_record_gate(&bikes[2], 0, 250);
    lap_record_gate(&bikes[2], 2, 330);
    bikes[2].gates_passed = 3;
    const RaceOrderEntry skipped[] = {{0, 4, 500}, {2, 2, 330}};
    EXPECT_EQ(hud_gap_ticks(skipped, 2, 1), 0);
}

TEST_F(HudRules, BestLapIsTheFastestAfterTheFirst) {
    // Lap ends at entries 1, 4, 7, 10: laps of 2, 3, 2 and 2 s after a first of 1 s.
    ride(0, {150, 228, 300, 400, 612, 700, 750, 868, 900, 950, 1124});
    EXPECT_EQ(lap_completed_laps(&bikes[0]), 4);
    EXPECT_EQ(hud_best_lap(&bikes[0]), 3);  // lap 3 and lap 4 tie: the earlier
    ride(1, {150, 228, 300, 400, 612});  // one lap after the first: lap 2
    EXPECT_EQ(hud_best_lap(&bikes[1]), 2);
    ride(2, {150, 228});  // only the first lap, which never counts
    EXPECT_EQ(hud_best_lap(&bikes[2]), 0);
}

TEST(HudNumbers, TimeFormats) {
    struct Case {
        float seconds;
        const char* tenths;
        const char* thousandths;
    } cases[] = {
        {0, "0:00.0", "0:00.000"},
        {9.87f, "0:09.8", "0:09.870"},
        {61.25f, "1:01.2", "1:01.250"},
        {600.5f, "10:00.5", "10:00.500"},
        // A lap the server's gate ticks make 2^30 ticks long.
        {8388608.0f, "139810:08.0", "139810:08.000"},
    };
    char a[32], b[32];
    for (const Case& c : cases) {
        hud_format_tenths(a, sizeof a, c.seconds);
        hud_format_thousandths(b, sizeof b, c.seconds);
        EXPECT_STREQ(a, c.tenths);
        EXPECT_STREQ(b, c.thousandths);
    }
}

TEST(HudNumbers, PingLineOfAnyServerNumbers) {
    struct Case {
        uint32_t ping;
        int estimate, tick;
        const char* line;
    } cases[] = {
        {16, 5010, 5000, "Ping - 125ms (78ms offset)"},
        {0, 4000, 5000, "Ping - 0ms (-7812ms offset)"},
        {1u << 30, 1 << 30, 0, "Ping - 8388608000ms (8388608000ms offset)"},
        {UINT32_MAX, INT32_MAX, INT32_MIN, "Ping - 33554431992ms (33554431992ms offset)"},
    };
    char line[64];
    for (const Case& c : cases) {
        hud_format_ping(line, sizeof line, c.ping, c.estimate, c.tick);
        EXPECT_STREQ(line, c.line);
    }
}

TEST(HudNumbers, NeedleGearAndFrameRate) {
    EXPECT_FLOAT_EQ(hud_needle_degrees(0), -135);
    EXPECT_FLOAT_EQ(hud_needle_degrees(8000), 0);
    EXPECT_FLOAT_EQ(hud_needle_degrees(16000), 135);
    int column, row;
    hud_gear_cell(4, &column, &row);
    EXPECT_EQ(column, 1);
    EXPECT_EQ(row, 1);
    hud_gear_cell(2, &column, &row);
    EXPECT_EQ(column, 2);
    EXPECT_EQ(row, 0);
    EXPECT_EQ(hud_frames_per_second(0.0), 0);  // the first overlay: nothing measured yet
    EXPECT_EQ(hud_frames_per_second(1.0 / 60), 60);
    EXPECT_EQ(hud_frames_per_second(0.3), 3);
}

}  // namespace
