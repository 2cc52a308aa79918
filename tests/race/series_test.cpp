// Points series: which ".series" files load, round positions and their ties,
// an event recorded from a final order and from an abandoned race, the
// standings file's bytes, and standings damaged or edited by hand.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "files/datastream.h"
#include "files/message.h"
#include "platform/log.h"
#include "race/series.h"
#include "race_fixture.h"
#include "sim/bike_build.h"

namespace {

const char* const test_tracks[] = {"hillside", "rabbithill"};

std::string table(std::vector<int> head) {
    head.resize(SERIES_SLOTS, 0);
    std::string t;
    for (int v : head) t += std::to_string(v) + " ";
    return t + "\n";
}

// A series text: name, robots, skill, and events given as
// "name track minutes laps" heads with the standard tables.
std::string series_text(const std::string& robots_line, const std::vector<std::string>& events,
                        const std::string& round_points = table({10, 5, 2})) {
    std::string t = "\"Test Cup\"\n" + robots_line + "\n" + std::to_string(events.size()) + "\n";
    for (const std::string& e : events) t += e + "\n" + table({25, 22, 20, 18}) + round_points;
    return t;
}

std::string numbers(int from, int count) {
    std::string t;
    for (int i = 0; i < count; i++) t += std::to_string(from + i) + " ";
    return t;
}

class Series : public RaceFixture {
public:
    void SetUp() override {
        RaceFixture::SetUp();
        race_session = RaceSession{};
    }
    void TearDown() override {
        for (int s = 0; s < RACE_MAX_RIDERS; s++) race_free_slot(s);
        series_free_all();
        RaceFixture::TearDown();
    }
    // Reads a series from text through the reader the loader uses, as the
    // file "in.series".
    int read(const std::string& text, SeriesRecord* out) {
        const std::string path = home.file("in.series");
        write_file(path, text);
        DataStream* f = dfile_open_new(path.c_str(), "rb");
        if (!f) return 0;
        const int ok = series_read(f, "in.series", test_tracks, 2, debug_level, out);
        dfile_close(f);
        return ok;
    }
    // One loaded series of robots 21, 34 and 7 with three events, the
    // second ending a round; its standings file in the home folder.
    SeriesRecord& one_series(const std::string& robots = "3 Expert 21 34 7") {
        SeriesState& st = series_state;
        st.series = static_cast<SeriesRecord*>(calloc(1, sizeof(SeriesRecord)));
        EXPECT_TRUE(read(series_text(robots,
                                     {"A rabbithill 0 1", "B rabbithill 0 1", "C rabbithill 0 1"}),
                         &st.series[0]));
        st.series[0].events[0].round_points[0] = 0;
        st.count = 1;
        static char name[] = "@test.series_standings";
        st.series[0].standings_file = static_cast<char*>(malloc(sizeof name));
        memcpy(st.series[0].standings_file, name, sizeof name);
        return st.series[0];
    }
    // A rider of the race: the local player or a robot with that plate.
    void rider(int slot, const char* plate, RiderKind kind) {
        RaceSession& r = race_session;
        r.bikes[slot] = bike_create("crf250(2009)", slot, plate, nullptr, nullptr, nullptr, nullptr);
        r.kinds[slot] = kind;
    }
    // Final or running order of these slots.
    void order(const std::vector<int>& slots, int final) {
        RaceSession& r = race_session;
        r.running_count = int(slots.size());
        for (int i = 0; i < int(slots.size()); i++) {
            r.running_order[i] = r.final_order[i] = RaceOrderEntry{slots[i], 0, 0};
        }
        r.results_final = final;
    }
    void enter(int event) {
        series_state.raced = 0;
        series_state.raced_event = event;
    }
    int debug_level = 0;
    std::vector<int> positions(int event) {
        const SeriesRecord& s = series_state.series[0];
        return std::vector<int>(s.events[event].finishing_position,
                                s.events[event].finishing_position + s.robot_count + 1);
    }
};

TEST_F(Series, FilesLoadOrAreSkippedByTheirCountsRobotsTracksAndSkill) {
    const std::string one = "E1 rabbithill 10 2";
    struct Case {
        const char* what;
        std::string text;
        int loads;
        int skill;
    } cases[] = {
        {"39 robots", series_text("39 Novice " + numbers(20, 39), {one}), 1, SERIES_NOVICE},
        {"40 robots", series_text("40 Novice " + numbers(20, 40), {one}), 0, 0},
        {"negative robot count", series_text("-1 Novice", {one}), 0, 0},
        {"too few numbers", "\"X\"\n3 Amateur 21 34", 0, 0},
        {"a number the roster lacks", series_text("2 Amateur 21 150", {one}), 1, SERIES_AMATEUR},
        {"lower-case expert", series_text("1 expert 21", {one}), 1, SERIES_EXPERT},
        {"any other word", series_text("1 Pro 21", {one}), 1, SERIES_EXPERT},
        {"a track not installed", series_text("1 Novice 21", {one, "E2 lakeside 10 2"}), 0, 0},
        {"a track differing in case", series_text("1 Novice 21", {"E1 Rabbithill 10 2"}), 0, 0},
        {"no events", series_text("1 Novice 21", {}), 1, SERIES_NOVICE},
        {"a short points table", "\"X\"\n1 Novice 21\n1\nE rabbithill 1 1\n1 2 3", 0, 0},
        {"no laps", "\"X\"\n1 Novice 21\n1\nE rabbithill 1 \n", 0, 0},
        {"a negative event count", "\"X\"\n1 Novice 21\n-5\n", 0, 0},
        {"an event count past the bound", "\"X\"\n1 Novice 21\n1001\n", 0, 0},
        {"an event count of 2^31-1", "\"X\"\n1 Novice 21\n2147483647\n", 0, 0},
    };
    for (const Case& c : cases) {
        SeriesRecord s;
        const int ok = read(c.text, &s);
        EXPECT_EQ(ok, c.loads) << c.what;
        if (ok) {
            EXPECT_EQ(s.robot_skill, c.skill) << c.what;
            EXPECT_STREQ(s.name, "Test Cup") << c.what;
        } else {
            EXPECT_EQ(s.events, nullptr) << c.what;
        }
        series_free_record(&s);
    }
    // The bound itself loads.
    std::vector<std::string> events(SERIES_MAX_EVENTS, one);
    SeriesRecord s;
    ASSERT_TRUE(read(series_text("1 Novice 21", events), &s));
    EXPECT_EQ(s.event_count, SERIES_MAX_EVENTS);
    EXPECT_EQ(s.events[999].track, 1);
    EXPECT_EQ(s.events[999].minutes, 10);
    EXPECT_EQ(s.events[999].laps, 2);
    EXPECT_EQ(s.events[999].points[3], 18);
    EXPECT_EQ(s.events[999].round_points[1], 5);
    series_free_record(&s);
}

// An event's minutes and laps stay within what a demo of it can hold (a
// day of racing, 100000 laps), so that its time limit is a number and its
// laps a gate entry; a series asking for more is skipped with the reason.
TEST_F(Series, EventLengthsBeyondADemosBoundsAreRefusedWithTheirReason) {
    struct Case {
        const char* what;
        std::string minutes_laps;
        const char* why;  // null: loaded
    } cases[] = {
        {"a day", "1440 3", nullptr},
        {"100000 laps", "0 100000", nullptr},
        {"no minutes and no laps", "0 0", nullptr},
        {"a minute more than a day", "1441 3", "asks for 1441 minutes (0 to 1440)"},
        {"past a tick count's range", "279621 1", "asks for 279621 minutes (0 to 1440)"},
        {"2^31-1 minutes", "2147483647 1", "asks for 2147483647 minutes (0 to 1440)"},
        {"negative minutes", "-1 3", "asks for -1 minutes (0 to 1440)"},
        {"a lap more than a demo holds", "10 100001", "asks for 100001 laps (0 to 100000)"},
        {"past the last gate entry", "0 8400000", "asks for 8400000 laps (0 to 100000)"},
        {"negative laps", "0 -2", "asks for -2 laps (0 to 100000)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        msg_print("-");
        SeriesRecord s;
        const std::string events[] = {"E1 rabbithill 10 2", "\"Long One\" rabbithill " + c.minutes_laps};
        const int ok = read(series_text("1 Novice 21", {events[0], events[1]}), &s);
        EXPECT_EQ(ok, c.why == nullptr);
        if (c.why)
            EXPECT_EQ(std::string(msg_line_back(1)),
                      std::string("Series \"Test Cup\" skipped: event \"Long One\" ") + c.why + "\n");
        else
            EXPECT_STREQ(msg_line_back(1), "-");
        series_free_record(&s);
    }
}

// Any number a plate carries is a robot's; the rest never reach a bike
// and skip the series with the number named.
TEST_F(Series, RobotNumbersAreAnyAPlateCarries) {
    struct Case {
        const char* numbers;
        std::vector<int> loaded;  // empty: skipped
        const char* refused;
    } cases[] = {
        {"0 999", {0, 999}, nullptr},
        {"1000 4321", {1000, 4321}, nullptr},
        {"21 9999999", {21, 9999999}, nullptr},
        {"21 10000000", {}, "robot number 10000000 (0 to 9999999)"},
        {"2147483647 21", {}, "robot number 2147483647 (0 to 9999999)"},
        {"21 -3", {}, "robot number -3 (0 to 9999999)"},
        {"-2147483648 21", {}, "robot number -2147483648 (0 to 9999999)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.numbers);
        msg_print("-");
        SeriesRecord s;
        const int ok = read(series_text(std::string("2 Expert ") + c.numbers, {"E1 rabbithill 10 2"}), &s);
        EXPECT_EQ(ok, !c.loaded.empty());
        if (ok) {
            EXPECT_EQ(std::vector<int>(s.robot_numbers, s.robot_numbers + s.robot_count), c.loaded);
            EXPECT_STREQ(msg_line_back(1), "-");
        } else {
            EXPECT_EQ(std::string(msg_line_back(1)), std::string("Series \"Test Cup\" skipped: ") + c.refused + "\n");
        }
        series_free_record(&s);
    }
}

// A robot of a number past three digits is placed by its plate, whole.
TEST_F(Series, ARobotOfALongNumberIsPlacedByItsWholePlate) {
    one_series("3 Novice 1234 123 9999999");
    rider(0, "7", RIDER_LOCAL);
    rider(1, "123", RIDER_ROBOT);
    rider(2, "9999999", RIDER_ROBOT);
    rider(3, "1234", RIDER_ROBOT);
    order({2, 3, 1, 0}, 1);
    enter(0);
    series_record_event();
    EXPECT_EQ(positions(0), (std::vector<int>{1, 2, 0, 3}));
}

// With a debug level the log follows the reading: the series as soon as its
// name is read, each event as its track is found, up to where a damaged
// file stops; a file that reads whole logs the same as one that is then
// refused for a later fault.
TEST_F(Series, TheDebugLogFollowsTheReading) {
    debug_level = 1;
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::string> lines;
    } cases[] = {
        {"two events", series_text("1 Novice 21", {"\"First Moto\" rabbithill 10 2", "Second hillside 5 1"}),
         {"series in.series (Test Cup)", "  event rabbithill (First Moto)", "  event hillside (Second)"}},
        {"a bad robot count", series_text("40 Novice " + numbers(20, 40), {"E1 rabbithill 10 2"}),
         {"series in.series (Test Cup)"}},
        {"a track not installed after one that is",
         series_text("1 Novice 21", {"E1 rabbithill 10 2", "E2 lakeside 10 2", "E3 hillside 1 1"}),
         {"series in.series (Test Cup)", "  event rabbithill (E1)"}},
        {"a short table in the second event",
         "\"Test Cup\"\n1 Novice 21\n2\nE1 rabbithill 1 1\n" + table({1}) + table({}) + "E2 hillside 1 1 1 2 3",
         {"series in.series (Test Cup)", "  event rabbithill (E1)", "  event hillside (E2)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string log = home.file(std::string(c.what) + ".log");
        setenv("KOBL_LOGFILE", log.c_str(), 1);
        kobl_log_reset();
        SeriesRecord s;
        Series::read(c.text, &s);
        series_free_record(&s);
        std::vector<std::string> lines;
        std::string all = read_file(log), line;
        for (size_t at = 0, end; (end = all.find('\n', at)) != std::string::npos; at = end + 1) {
            line = all.substr(at, end - at);
            const size_t prefix = line.find("] ");
            if (prefix != std::string::npos) line = line.substr(prefix + 2);
            if (line.rfind("series ", 0) == 0 || line.rfind("  event ", 0) == 0) lines.push_back(line);
        }
        EXPECT_EQ(lines, c.lines);
    }
    unsetenv("KOBL_LOGFILE");
    kobl_log_reset();
}

TEST_F(Series, NamesAreQuotedStringsOrSingleWords) {
    SeriesRecord s;
    ASSERT_TRUE(read("  \"Spring Cup 2\"\n1 Novice 21\n2\n\"First Moto\" \"rabbithill\" 0 3\n" +
                         table({1}) + table({}) + "Second hillside 4 1 " + table({1}) + table({3}),
                     &s));
    EXPECT_STREQ(s.name, "Spring Cup 2");
    EXPECT_STREQ(s.events[0].name, "First Moto");
    EXPECT_STREQ(s.events[1].name, "Second");
    EXPECT_EQ(s.events[0].track, 1);
    EXPECT_EQ(s.events[1].track, 0);
    EXPECT_FALSE(series_event_ends_round(s.events[0]));
    EXPECT_TRUE(series_event_ends_round(s.events[1]));
    series_free_record(&s);
}

TEST_F(Series, TheDataSetsSeriesLoadWithTheirStandings) {
    write_file(home_file("rabbithill_sprint.series_standings"), "2 1 3 4 5 6 \n1 2\n");
    series_load_all(test_tracks, 2, 0);
    const SeriesState& st = series_state;
    ASSERT_EQ(st.count, 2);
    EXPECT_EQ(st.shown, 0);
    EXPECT_EQ(st.raced, -1);
    EXPECT_EQ(st.raced_event, -1);
    const SeriesRecord& season = st.series[0];
    const SeriesRecord& sprint = st.series[1];
    EXPECT_STREQ(season.name, "Rabbithill Season");
    EXPECT_STREQ(season.standings_file, "@rabbithill_season.series_standings");
    EXPECT_EQ(season.completed_events, 0);
    EXPECT_EQ(season.event_count, 16);
    EXPECT_EQ(season.robot_count, 19);
    EXPECT_EQ(season.robot_skill, SERIES_AMATEUR);
    EXPECT_STREQ(sprint.name, "Rabbithill Sprint");
    EXPECT_EQ(sprint.robot_count, 5);
    EXPECT_EQ(sprint.events[0].track, 1);
    // One whole line of six slots; the second stops short.
    EXPECT_EQ(sprint.completed_events, 1);
    EXPECT_EQ(sprint.events[0].finishing_position[0], 1);
    EXPECT_EQ(sprint.events[0].finishing_position[1], 0);
    // Every robot of the data set's series is a rider of the roster.
    for (int i = 0; i < st.count; i++)
        for (int k = 0; k < st.series[i].robot_count; k++)
            EXPECT_TRUE(st.series[i].robot_numbers[k] >= 20 && st.series[i].robot_numbers[k] <= 99);
}

TEST_F(Series, RoundPositionsRankByRoundPointsThenTheLastEventThenTheSlot) {
    // Robots 21, 34 and 7 and the player. Event A (25 22 20 18 by place)
    // does not end a round, event B does.
    SeriesRecord& s = one_series();
    const int a[] = {0, 1, 3, 2}, b[] = {1, 0, 3, 2};  // slots 0 and 1 tie on 47
    memcpy(s.events[0].finishing_position, a, sizeof a);
    memcpy(s.events[1].finishing_position, b, sizeof b);
    s.completed_events = 2;
    series_compute_round_positions(&s);
    EXPECT_EQ(positions(1), (std::vector<int>{1, 0, 3, 2}));
    EXPECT_EQ(std::vector<int>(s.events[1].round_position, s.events[1].round_position + 4),
              (std::vector<int>{1, 0, 3, 2}));
    // All four tie (every place scores alike): the last event decides, then
    // the slot; each slot gets exactly one round position.
    for (int i = 0; i < SERIES_SLOTS; i++) s.events[0].points[i] = s.events[1].points[i] = 0;
    const int c[] = {2, 2, 0, 1};
    memcpy(s.events[1].finishing_position, c, sizeof c);
    series_compute_round_positions(&s);
    EXPECT_EQ(std::vector<int>(s.events[1].round_position, s.events[1].round_position + 4),
              (std::vector<int>{2, 3, 0, 1}));
}

TEST_F(Series, AFinalOrderIsRecordedWithRobotsMatchedOnlyAmongRobots) {
    // The player's plate is "7", the number of a robot who did not ride.
    one_series();
    rider(0, "7", RIDER_LOCAL);
    rider(1, "21", RIDER_ROBOT);
    rider(2, "34", RIDER_ROBOT);
    rider(3, "55", RIDER_ROBOT);  // not of the series
    order({2, 3, 0, 1}, 1);
    enter(0);
    series_record_event();
    const SeriesRecord& s = series_state.series[0];
    EXPECT_EQ(s.completed_events, 1);
    EXPECT_EQ(positions(0), (std::vector<int>{2, 0, 3, 1}));
    EXPECT_EQ(series_state.raced, -1);
    EXPECT_EQ(series_state.raced_event, -1);
    EXPECT_EQ(read_file(home_file("test.series_standings")), "3 1 4 2 \n");
    // The next event ends a round: a second line, and round positions.
    order({0, 1, 2}, 1);
    enter(1);
    series_record_event();
    EXPECT_EQ(read_file(home_file("test.series_standings")), "3 1 4 2 \n2 3 4 1 \n");
    EXPECT_EQ(std::vector<int>(s.events[1].round_position, s.events[1].round_position + 4),
              (std::vector<int>{2, 1, 3, 0}));
}

TEST_F(Series, ADuplicateRobotNumberIsMatchedOnceForEachRobot) {
    one_series("3 Novice 21 21 34");
    rider(0, "9", RIDER_LOCAL);
    rider(1, "21", RIDER_ROBOT);
    rider(2, "21", RIDER_ROBOT);
    rider(3, "34", RIDER_ROBOT);
    order({3, 1, 0, 2}, 1);
    enter(0);
    series_record_event();
    EXPECT_EQ(positions(0), (std::vector<int>{1, 3, 0, 2}));
}

TEST_F(Series, AnAbandonedEventPlacesRobotsByTheRunningOrderAndThePlayerLast) {
    one_series();
    rider(0, "7", RIDER_LOCAL);
    rider(1, "21", RIDER_ROBOT);
    rider(2, "34", RIDER_ROBOT);
    order({1, 0, 2}, 0);  // the player, second on the road, has not finished
    enter(0);
    series_record_event();
    EXPECT_EQ(series_state.series[0].completed_events, 1);
    EXPECT_EQ(positions(0), (std::vector<int>{0, 1, 3, 3}));
    EXPECT_EQ(read_file(home_file("test.series_standings")), "1 2 4 4 \n");
}

// Before the results are final the player counts only when he finished
// without cutting the track: a run of missed gates ridden faster than the
// others rode it, plus a second, leaves him unrecorded and last.
TEST_F(Series, APlayerWhoFinishedButCutIsNotRecordedBeforeTheResultsAreFinal) {
    g_track.first_lap_length = g_track.normal_lap_length = 5;
    const int s = TICKS_PER_SECOND;
    struct Case {
        const char* what;
        std::vector<int> player_ticks;  // -1: an entry missed
        int finished, final;
        std::vector<int> expected;  // robots 21, 34, 7, then the player
    } cases[] = {
        {"clean", {10 * s, 20 * s, 30 * s, 40 * s, 50 * s}, 1, 0, {0, 2, 3, 1}},
        // The others took 20 s from entry 1 to entry 3.
        {"entry 2 cut, 12 s", {10 * s, 20 * s, -1, 32 * s, 42 * s}, 1, 0, {0, 1, 3, 3}},
        {"entry 2 cut, 20.5 s: inside the second allowed", {10 * s, 20 * s, -1, 40 * s + 64, 50 * s}, 1, 0,
         {0, 1, 3, 3}},
        {"entry 2 missed, 21 s", {10 * s, 20 * s, -1, 41 * s, 51 * s}, 1, 0, {0, 2, 3, 1}},
        {"not finished", {10 * s, 20 * s, 30 * s, 40 * s, 50 * s}, 0, 0, {0, 1, 3, 3}},
        {"cut, the results final", {10 * s, 20 * s, -1, 32 * s, 42 * s}, 1, 1, {0, 2, 3, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        one_series();
        rider(0, "7", RIDER_LOCAL);
        rider(1, "21", RIDER_ROBOT);
        rider(2, "34", RIDER_ROBOT);
        for (int slot = 1; slot <= 2; slot++) {
            Bike* b = race_session.bikes[slot];
            for (int e = 0; e < 5; e++) lap_record_gate(b, e, (e + 1) * 10 * s + slot);
            b->gates_passed = 5;
        }
        Bike* player = race_session.bikes[0];
        for (int e = 0; e < int(c.player_ticks.size()); e++) lap_record_gate(player, e, c.player_ticks[e]);
        player->gates_passed = int(c.player_ticks.size());
        player->finished = c.finished;
        order({1, 0, 2}, c.final);
        enter(0);
        series_record_event();
        EXPECT_EQ(series_state.series[0].completed_events, 1);
        EXPECT_EQ(positions(0), c.expected);
        for (int slot = 0; slot < 3; slot++) race_free_slot(slot);
        series_free_all();
    }
    g_track.first_lap_length = g_track.normal_lap_length = 0;
}

TEST_F(Series, AnEventNoLongerNextOrNoneEnteredRecordsNothing) {
    SeriesRecord& s = one_series();
    rider(0, "7", RIDER_LOCAL);
    order({0}, 1);
    series_record_event();  // nothing entered
    EXPECT_EQ(s.completed_events, 0);
    enter(1);  // "Reset Points" or another entry changed the count
    series_record_event();
    EXPECT_EQ(s.completed_events, 0);
    EXPECT_EQ(series_state.raced, -1);
    EXPECT_EQ(series_state.raced_event, -1);
    EXPECT_FALSE(std::filesystem::exists(home_file("test.series_standings")));
}

TEST_F(Series, DamagedStandingsGiveTheUnrecordedPlaceAndKeepEverythingElse) {
    SeriesRecord& s = one_series();
    struct Case {
        const char* text;
        int completed;
        std::vector<int> first, second;
    } cases[] = {
        {"1 2 3 4\n4 3 2 1\n", 2, {0, 1, 2, 3}, {3, 2, 1, 0}},
        // Out of range either way (0, negative, past N + 1) reads as last.
        {"0 -7 2 99\n2147483647 1 -2147483648 2\n", 2, {3, 3, 1, 3}, {3, 0, 3, 1}},
        // Two and a half events' worth of numbers, line breaks anywhere.
        {"1\n2 3\n4 2 1 4 3 1 2", 2, {0, 1, 2, 3}, {1, 0, 3, 2}},
        {"1 2 3 x 4\n", 0, {}, {}},
        {"", 0, {}, {}},
    };
    for (const Case& c : cases) {
        const std::string path = home_file("test.series_standings");
        write_file(path, c.text);
        DataStream* f = dfile_open_new(path.c_str(), "rb");
        ASSERT_NE(f, nullptr);
        series_read_standings(f, &s);
        dfile_close(f);
        EXPECT_EQ(s.completed_events, c.completed) << c.text;
        if (c.completed < 2) continue;
        EXPECT_EQ(positions(0), c.first) << c.text;
        EXPECT_EQ(positions(1), c.second) << c.text;
        for (int slot = 0; slot < 4; slot++) {
            EXPECT_GE(s.events[1].round_position[slot], 0);
            EXPECT_LE(s.events[1].round_position[slot], 3);
        }
    }
    // Written back, the damaged values come out as the places they were read as.
    write_file(home_file("test.series_standings"), "0 -7 2 99\n2 1 3 4\n");
    DataStream* f = dfile_open_new(home_file("test.series_standings").c_str(), "rb");
    SeriesRecord& again = series_state.series[0];
    series_read_standings(f, &again);
    dfile_close(f);
    ASSERT_TRUE(series_write_standings(&again));
    EXPECT_EQ(read_file(home_file("test.series_standings")), "4 4 2 4 \n2 1 3 4 \n");
}

}  // namespace
