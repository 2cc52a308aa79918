// The points series screens without OpenGL: the seating of an event after the
// first by the gate order tables, the standings' block totals, their order and
// the texts of the round cells, the list's paging over 20 and 21 series, and
// Playback Race's lineup and its guard against recording the demo it plays.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "files/message.h"
#include "frontend/menu.h"
#include "frontend/menu_series.h"
#include "frontend/menu_state.h"
#include "frontend/controls.h"
#include "frontend/settings.h"
#include "race/series.h"

namespace {

const int KEY_UP = 0x1148, KEY_DOWN = 0x1150;

// A series of n robots numbered 20, 21, ... and `events` events; every
// `per_round`-th event ends a round. Points 10 less per place from 100; round
// points 50 less per place from 1000.
struct TestSeries {
    SeriesRecord s{};
    std::vector<SeriesEvent> events;
    TestSeries(int n, int count, int per_round) : events(size_t(count)) {
        s.robot_count = n;
        for (int k = 0; k < n; k++) s.robot_numbers[k] = 20 + k;
        for (int e = 0; e < count; e++) {
            SeriesEvent& ev = events[size_t(e)];
            ev.name = "E";
            for (int i = 0; i < SERIES_SLOTS; i++) {
                ev.points[i] = i < 10 ? 100 - 10 * i : 0;
                ev.round_points[i] = (e + 1) % per_round == 0 && i < 20 ? 1000 - 50 * i : 0;
            }
        }
        s.events = events.data();
        s.event_count = count;
    }
    // Records event e with these finishing positions (slot order).
    void finish(int e, const std::vector<int>& positions) {
        for (int i = 0; i < int(positions.size()); i++) events[size_t(e)].finishing_position[i] = positions[size_t(i)];
        s.completed_events = e + 1;
        series_compute_round_positions(&s);
    }
};

TEST(SeriesSeating, TheFirstEventSeatsTheRobotsInOrderAndThePlayerAfter) {
    TestSeries t(3, 2, 2);
    int lineup[RIDER_SLOTS];
    series_seating(t.s, lineup);
    EXPECT_EQ(std::vector<int>(lineup, lineup + 5), (std::vector<int>{1020, 1021, 1022, 1, 0}));
}

TEST(SeriesSeating, LaterEventsPutTheSlowestOnTheFirstGatesOfTheTable) {
    // Three robots and the player; the player won, robot 21 came last.
    TestSeries small(3, 2, 2);
    small.finish(0, {1, 3, 2, 0});
    int lineup[RIDER_SLOTS];
    series_seating(small.s, lineup);
    EXPECT_EQ(lineup[6], 1021);
    EXPECT_EQ(lineup[8], 1022);
    EXPECT_EQ(lineup[10], 1020);
    EXPECT_EQ(lineup[12], 1);
    int seated = 0;
    for (int v : lineup) seated += v != 0;
    EXPECT_EQ(seated, 4);

    // Fifteen robots: the large table, from the middle outwards. Positions in
    // reverse slot order, the player last; a damaged (negative) position
    // counts as last too, so nobody is dropped.
    TestSeries large(15, 2, 2);
    std::vector<int> positions;
    for (int k = 0; k < 15; k++) positions.push_back(14 - k);
    positions.push_back(15);
    large.finish(0, positions);
    large.events[0].finishing_position[15] = -4;
    series_seating(large.s, lineup);
    EXPECT_EQ(lineup[10], 1);     // last: the player (read as position 15)
    EXPECT_EQ(lineup[9], 1020);   // then position 14: robot slot 0
    EXPECT_EQ(lineup[11], 1021);
    EXPECT_EQ(lineup[8], 1022);
    EXPECT_EQ(lineup[2], 1034);  // the winner on the 16th gate of the table
    seated = 0;
    for (int v : lineup) seated += v != 0;
    EXPECT_EQ(seated, 16);
}

TEST(SeriesStandings, EntriesSortByTotalThenLastRoundPositionThenSlot) {
    StandingsEntry e[] = {{0, 10, 2}, {1, 30, 5}, {2, 10, 1}, {3, 10, 1}};
    EXPECT_LT(menu_compare_standings(&e[1], &e[0]), 0);
    EXPECT_LT(menu_compare_standings(&e[2], &e[0]), 0);
    EXPECT_LT(menu_compare_standings(&e[2], &e[3]), 0);
    EXPECT_GT(menu_compare_standings(&e[0], &e[2]), 0);
}

TEST(SeriesStandings, BlocksTotalEveryCompletedRoundUpToTheirEnd) {
    // Nine rounds of one event each, all completed; slot 1 wins rounds 1..8,
    // slot 0 wins round 9 by enough to lead the whole table.
    TestSeries t(1, 9, 1);
    for (int e = 0; e < 8; e++) t.finish(e, {1, 0});
    t.events[8].round_points[0] = 20000;
    t.finish(8, {0, 1});
    StandingsEntry entries[SERIES_SLOTS];
    ASSERT_EQ(standings_block(t.s, 0, entries), 2);
    EXPECT_EQ(entries[0].slot, 1);
    EXPECT_EQ(entries[0].total, 8000);
    EXPECT_EQ(entries[1].total, 8 * 950);
    standings_block(t.s, 1, entries);
    EXPECT_EQ(entries[0].slot, 0);
    EXPECT_EQ(entries[0].total, 8 * 950 + 20000);
    EXPECT_EQ(entries[0].last_round_position, 0);
    int first[16], last[16];
    EXPECT_EQ(series_rounds(t.s, first, last, 16), 9);
}

TEST(SeriesStandings, RoundCellsByEventsInTheRoundAndHowManyAreDone) {
    struct Case {
        int per_round, done;
        std::string cell;
    } cases[] = {
        {1, 0, "-"},
        {1, 1, "1000 (1)"},
        {2, 1, "- (1-)"},
        {2, 2, "900 (1-3)"}  /* all tie on 180: the second event decides */,
        {3, 2, "-"},
        {3, 3, "1000 (1-3-1)"},
        {4, 3, "-"},
        {4, 4, "1000 (1)"},
    };
    // The player (slot 2) finishes 1st, 3rd, 1st, 1st; robots as shown.
    const std::vector<std::vector<int>> results = {{1, 2, 0}, {1, 0, 2}, {2, 1, 0}, {2, 1, 0}};
    for (const Case& c : cases) {
        TestSeries t(2, 4, c.per_round);
        for (int e = 0; e < c.done; e++) t.finish(e, results[size_t(e)]);
        char cell[64];
        standings_round_cell(t.s, 0, 2, cell, sizeof cell);
        EXPECT_EQ(cell, c.cell) << c.per_round << " events, " << c.done << " done";
    }
    // A round past the last one.
    TestSeries t(2, 2, 2);
    char cell[64];
    standings_round_cell(t.s, 3, 0, cell, sizeof cell);
    EXPECT_STREQ(cell, "-");
}

TEST(PlaybackRace, RaceAgainstSeatsThePlayerOnTheFirstHumanGateAndGuardsTheRecording) {
    const int saved_mode = setting_playback_mode.index, saved_record = setting_record.index;
    int saved_gates[GATE_SETTINGS];
    for (int i = 0; i < GATE_SETTINGS; i++) saved_gates[i] = setting_gates[i].index;
    int lineup[RIDER_SLOTS];
    setting_record.index = 1;
    setting_playback_mode.index = 0;  // "Playback Only": nobody of ours, nothing recorded
    EXPECT_EQ(menu_playback_lineup("@demos/race.rldemo", lineup), 0);
    for (int v : lineup) EXPECT_EQ(v, 0);
    setting_playback_mode.index = 1;  // "Race Against"
    for (int i = 0; i < GATE_SETTINGS; i++) setting_gates[i].index = 2;  // robots only
    EXPECT_EQ(menu_playback_lineup("@demos/race.rldemo", lineup), 1);
    EXPECT_EQ(lineup[0], 1);
    setting_gates[7].index = setting_gates[9].index = 1;
    msg_clear_all();
    EXPECT_EQ(menu_playback_lineup("@demos/default.rldemo", lineup), 0);
    EXPECT_EQ(lineup[7], 1);
    EXPECT_EQ(lineup[0], 0);
    EXPECT_EQ(lineup[9], 0);
    bool warned = false;
    for (const auto& line : msg_ring.lines) warned |= strstr(line, "Can't record and play from same file") != nullptr;
    EXPECT_TRUE(warned);
    setting_playback_mode.index = saved_mode;
    setting_record.index = saved_record;
    for (int i = 0; i < GATE_SETTINGS; i++) setting_gates[i].index = saved_gates[i];
}

class SeriesList : public ::testing::Test {
protected:
    void SetUp() override {
        saved_codes = menu_key_codes;
        menu_key_codes.up = KEY_UP;
        menu_key_codes.down = KEY_DOWN;
        app_context = AppContext{};
        app_context.menu_screen = MENU_SCREEN_SERIES;
        menu_screen_changed = 0;
    }
    void TearDown() override {
        menu_key_codes = saved_codes;
        series_state = SeriesState{nullptr, 0, 0, -1, -1};
        series_list_page = 0;
    }
    void load(int count) {
        records.assign(size_t(count), SeriesRecord{});
        for (int i = 0; i < count; i++) records[size_t(i)].name = "S";
        series_state = SeriesState{records.data(), count, 0, -1, -1};
        series_list_page = 0;
        series_list_fill();
    }
    MenuKeyCodes saved_codes;
    std::vector<SeriesRecord> records;
};

TEST_F(SeriesList, PagesOfTwentyWithNoNextPageOnTheLast) {
    load(20);
    EXPECT_EQ(series_list_last_page(), 0);
    // Down from the last series skips "Next Page" and turns back.
    menu_selected_row = 21;
    menu_input_series_list(KEY_DOWN);
    EXPECT_EQ(menu_selected_row, 21);
    // Up from row 2 skips "Prev Page" on page 0.
    menu_selected_row = 2;
    menu_input_series_list(KEY_UP);
    EXPECT_EQ(menu_selected_row, 0);

    load(21);
    EXPECT_EQ(series_list_last_page(), 1);
    series_list_page = 1;
    series_list_fill();
    EXPECT_NE(series_list_rows[2].label, nullptr);
    EXPECT_EQ(series_list_rows[3].label, nullptr);
    // From the one series, down passes the empty rows and the absent "Next
    // Page" and comes back to it.
    menu_selected_row = 2;
    menu_input_series_list(KEY_DOWN);
    EXPECT_EQ(menu_selected_row, 2);
}

}  // namespace
