// The learned-line store: expected times, which line is given up, reading
// records (damaged ones, ageing), and a store saved and loaded again.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "files/datastream.h"
#include "files/vfs.h"
#include "race/laps.h"
#include "race/lines.h"
#include "race/race.h"
#include "sim/bike.h"
#include "sim/track.h"
#include "robot_store.h"
#include "support/tmpdir.h"

namespace {

// Builds a slot whose points start at x and run 10 ft apart along the x axis. The points are on
// the C heap, so the caller or an owning Segment must free them. The a figures are simply half the
// b figures.
LineSlot slot_with(int points, int time_b, int runs, int sum_b, int failures, float x = 0) {
    LineSlot s{};
    s.points = static_cast<TrailPoint*>(calloc(size_t(points), sizeof(TrailPoint)));
    for (int i = 0; i < points; i++) s.points[i] = TrailPoint{x + float(i) * 10, 1, 0, 30, 0};
    s.point_count = points;
    s.time_a = time_b / 2;
    s.time_b = time_b;
    s.runs = runs;
    s.sum_b = sum_b;
    s.sum_a = sum_b / 2;
    s.failures = failures;
    s.min_a = s.min_b = LINE_TIME_UNSET;
    return s;
}

TEST(LineSlots, ExpectedTicks) {
    struct Case {
        // Ticks run at 128 a second, so the 5 s penalty is 640: 4000 * 5/4 + 640 = 5640. With 3
        // runs and 1 failure the share is 1/4, so the mean of 4000 grows by 640/4 = 160.
        int time_b, runs, sum_b, failures, expected;
    } cases[] = {
        {4000, 0, 0, 0, 5000},          // untested: 5/4 of its recorded time
        {4000, 0, 0, 2, 5640},          // untested with a failure: 5 s more
        {4000, 4, 16000, 0, 4000},      // tested: the mean
        {4000, 3, 12000, 1, 4160},      // a quarter of the runs failed: 160 ticks
        {LINE_TIME_UNSET, 0, 0, 0, 1250000},
    };
    for (const Case& c : cases) {
        LineSlot s = slot_with(1, c.time_b, c.runs, c.sum_b, c.failures);
        EXPECT_EQ(autopilot_slot_expected_ticks(&s), c.expected) << c.time_b << " " << c.runs << " " << c.failures;
        // No Segment holds this slot, so its points are freed by hand in each round.
        free(s.points);
    }
}

// Owns the points of a segment's slots and frees them at scope end; unused slots hold null, which
// free accepts. Assigning over a slot only replaces the pointer, so a test must free the old
// points first.
struct Segment {
    LineSlot slots[LINE_SLOTS_PER_SEGMENT]{};
    Segment() {
        for (LineSlot& s : slots) s.time_a = s.time_b = s.min_a = s.min_b = LINE_TIME_UNSET;
    }
    ~Segment() {
        for (LineSlot& s : slots) free(s.points);
    }
};

TEST(LineSlots, TheWeakestUnprovenLineIsGivenUp) {
    Segment seg;
    // Lines all starting together (none protected), expecting 4800 ticks
    // except slot 7.
    for (int i = 0; i < LINE_SLOTS_PER_SEGMENT; i++) seg.slots[i] = slot_with(3, i == 7 ? 4000 : 3840, 0, 0, 0);
    // Untested lines expect 5/4 of their time: 4000 gives 5000 in slot 7, against 3840 * 5/4 =
    // 4800 elsewhere.
    EXPECT_EQ(autopilot_slot_to_evict(seg.slots), 7);
    // A proven line is kept while fewer than 23 are proven, however slow.
    free(seg.slots[7].points);
    // Five runs averaging 9000 ticks make this by far the slowest line, so only its proven state
    // can keep it from being chosen.
    seg.slots[7] = slot_with(3, 4000, 5, 5 * 9000, 0);
    EXPECT_EQ(autopilot_slot_to_evict(seg.slots), 0) << "ties keep the lower index";
    // A line starting apart from all others counts a quarter less.
    free(seg.slots[3].points);
    seg.slots[3] = slot_with(3, 4000, 0, 0, 0, 500);
    // Slot 3 expects 5000, but starting 500 ft away brings that down to 3750. This is below the
    // 4800 of the others, and the tie among those goes to slot 0.
    EXPECT_EQ(autopilot_slot_to_evict(seg.slots), 0);
    free(seg.slots[4].points);
    seg.slots[4] = slot_with(3, 4000, 0, 0, 0);
    // The same 5000 ticks without the distant start gets no reduction, so slot 4 is now the
    // weakest.
    EXPECT_EQ(autopilot_slot_to_evict(seg.slots), 4);
}

TEST(LineSlots, NoSlotQualifiesInAnEmptySegment) {
    Segment seg;
    // With no points in the segment there is no line to give up, and callers must handle -1 before
    // using the result as an index.
    EXPECT_EQ(autopilot_slot_to_evict(seg.slots), -1);
}

TEST(LineSlots, Straddle) {
    const float a[3] = {0, 0, 0}, b[3] = {10, 0, 0};
    const float above[3] = {5, 0, 1}, below[3] = {5, 0, -1}, on[3] = {5, 0, 0};
    // The points lie at z = 1 and z = -1 beside a segment along the x axis, so the line through a
    // and b separates them.
    EXPECT_TRUE(lines_segments_straddle(a, b, above, below));
    EXPECT_FALSE(lines_segments_straddle(a, b, above, above));
    EXPECT_EQ(lines_segments_straddle(a, b, on, below), lines_segments_straddle(a, b, above, below))
        << "exactly on the line counts as the non-negative side";
}

// Gives each test its own data and game directories and an empty line store wired into the global
// track. Slot i of segment j is store[j * LINE_SLOTS_PER_SEGMENT + i].
class LineFile : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("XDG_DATA_HOME", dir.file("xdg").c_str(), 1);
        setenv("RL_HOME", dir.file("game").c_str(), 1);
        std::filesystem::create_directories(dir.file("xdg/Rutline/track"));
        std::filesystem::create_directories(dir.file("game"));
        // Comes after the environment and directories are set up, so that file lookups start
        // afresh with this test's paths.
        vfs_reset();
        g_track.name = "track";
        g_track.first_splits = 1;
        g_track.normal_splits = 2;
        // One first-lap segment plus two per-lap segments make three, the count a lines file must
        // carry in its header to be accepted.
        store = static_cast<LineSlot*>(calloc(3 * LINE_SLOTS_PER_SEGMENT, sizeof(LineSlot)));
        g_track.line_store = store;
        g_track.line_sets = sets;
        lines_store_empty();
        race_session.no_learn = 0;
    }
    void TearDown() override {
        // Emptying comes first, while g_track still points at the store. The global pointers are
        // then cleared because they refer to memory that ends with this test.
        lines_store_empty();
        free(store);
        g_track.line_store = nullptr;
        g_track.line_sets = nullptr;
        g_track.name = nullptr;
        vfs_reset();
    }
    void write(const std::string& name, const std::string& text) {
        FILE* f = fopen(dir.file("xdg/Rutline/track/" + name).c_str(), "w");
        fputs(text.c_str(), f);
        fclose(f);
    }
    // Returns an empty string for a missing file, so a caller cannot tell it from an empty one.
    std::string read(const std::string& name) {
        FILE* f = fopen(dir.file("xdg/Rutline/track/" + name).c_str(), "r");
        if (!f) return "";
        std::string out;
        for (int c; (c = fgetc(f)) != EOF;) out += char(c);
        fclose(f);
        return out;
    }
    TempDir dir;
    LineSlot* store = nullptr;
    int sets[9] = {};
};

// After the header, each segment gives its number of lines. A line's record holds point count,
// time_a, time_b, runs, the two minima, sum_a, sum_b and failures, then one row per point. Numbers
// have six decimals because the saved copy is compared character for character.
const char* kFile =
    "ct03 3\n"
    "1\n"
    "2 2560 4480 3 800 1500 2400 4500 1\n"
    "[1.000000 2.000000 3.000000] 30.000000 0.100000\n"
    "[4.000000 5.000000 6.000000] -31.000000 -0.200000\n"
    "0\n"
    "1\n"
    "1 100 200 0 1000000 1000000 0 0 0\n"
    "[7.000000 8.000000 9.000000] 10.000000 0.000000\n";

TEST_F(LineFile, SavedAndLoadedTheSame) {
    write("lines_novice", kFile);
    ASSERT_EQ(lines_load("lines_novice"), 1);
    const LineSlot& s = store[0];
    EXPECT_EQ(s.point_count, 2);
    EXPECT_EQ(s.time_a, 2560);
    EXPECT_EQ(s.time_b, 4480);
    EXPECT_EQ(s.runs, 3);
    EXPECT_EQ(s.failures, 1);
    EXPECT_FLOAT_EQ(s.points[1].speed, -31);
    // The file carries no id, so loading has to assign one.
    EXPECT_GT(s.line_id, 0);
    // Segment 1 has no lines in the file, so the second record belongs to the first slot of
    // segment 2.
    EXPECT_EQ(store[2 * LINE_SLOTS_PER_SEGMENT].point_count, 1);
    lines_save("lines_copy");
    EXPECT_EQ(read("lines_copy"), kFile);
}

TEST_F(LineFile, AWrongSegmentCountIsIgnoredAndNotOverwritten) {
    // The header announces 5 segments where the track has 3.
    const std::string other = "ct03 5\n0\n0\n0\n0\n0\n";
    write("lines_amateur", other);
    lines_race_start(1);
    EXPECT_EQ(store[0].point_count, 0);
    lines_race_close();  // nothing loaded, nothing learned: the file stays
    EXPECT_EQ(read("lines_amateur"), other);
}

std::string records(int n) {
    std::string out;
    for (int i = 0; i < n; i++) out += "1 1 2 0 0 0 0 0 0\n[1 2 3] 4 5\n";
    return out;
}

// Reading stops at the first record that does not parse (past it nothing
// can be told apart) and at a segment count far beyond the 45 kept; what
// was read before stays. Records that parse but hold no line are dropped
// and the reading goes on.
TEST_F(LineFile, DamageEndsTheReadingAndKeepsWhatCameBefore) {
    const std::string tail = "0\n1\n" + records(1);  // segments 1 and 2
    struct Case {
        std::string text;
        int used0, used2;  // used slots of segments 0 and 2
    } cases[] = {
        {"ct03 3\n1\n" + records(1) + tail, 1, 1},
        // A point count far beyond any line: where its points end cannot be
        // told.
        {"ct03 3\n1\n2000000000 1 2 0 0 0 0 0 0\n[1 2 3] 4 5\n" + tail, 0, 0},
        // Fewer points than the count: the next segment's numbers are not
        // taken for points or lines.
        {"ct03 3\n2\n3 1 2 0 0 0 0 0 0\n[1 2 3] 4 5\n" + records(1) + tail, 0, 0},
        {"ct03 3\n2\n" + records(1) + "1 1 2 0 0 0 0 0 0\n[x]\n" + tail, 1, 0},
        {"ct03 3\n2\n" + records(1) + "x\n" + tail, 1, 0},
        // A truncated file.
        {"ct03 3\n1\n" + records(1) + "0\n1\n", 1, 0},
        // A segment count beyond any file's, with or without records behind.
        {"ct03 3\n2000000000\n", 0, 0},
        {"ct03 3\n2000000000\n" + records(2) + tail, 0, 0},
        {"ct03 3\n1025\n" + records(1025) + tail, 0, 0},
        // Lines beyond the 45th are read and dropped.
        {"ct03 3\n46\n" + records(46) + tail, LINE_SLOTS_PER_SEGMENT, 1},
        // A negative count holds no points; a point beyond any float spoils
        // its own line only.
        {"ct03 3\n2\n-5 1 2 0 0 0 0 0 0\n" + records(1) + tail, 1, 1},
        {"ct03 3\n1\n2 1 2 0 0 0 0 0 0\n[1e400 2 3] 4 5\n[1 2 3] 4 5\n" + tail, 0, 1},
    };
    for (const Case& c : cases) {
        lines_store_empty();
        write("lines_novice", c.text);
        EXPECT_EQ(lines_load("lines_novice"), 1) << c.text.substr(0, 80);
        int used0 = 0, used2 = 0;
        for (int i = 0; i < LINE_SLOTS_PER_SEGMENT; i++) {
            used0 += store[i].point_count > 0;
            used2 += store[2 * LINE_SLOTS_PER_SEGMENT + i].point_count > 0;
        }
        EXPECT_EQ(used0, c.used0) << c.text.substr(0, 80);
        EXPECT_EQ(used2, c.used2) << c.text.substr(0, 80);
    }
}

TEST_F(LineFile, StatisticsAreClampedAndAged) {
    write("lines_novice",
          "ct03 3\n2\n"
          "1 100 200 200000 0 0 40000000 80000000 10\n[1 2 3] 4 5\n"
          "1 100 200 -3 0 0 -50 -60 -7\n[1 2 3] 4 5\n0\n0\n");
    ASSERT_EQ(lines_load("lines_novice"), 1);
    const LineSlot& aged = store[0];
    // 200000 runs become 100000 and then 50000. The sums shrink by the same factor of 4, so the
    // means stay at 200 and 400 ticks, while 10 failures go to 5 and then, rounded down, to 2.
    EXPECT_EQ(aged.runs, 50000);  // halved twice
    EXPECT_EQ(aged.sum_b, 400 * 50000);
    EXPECT_EQ(aged.sum_a, 200 * 50000);
    EXPECT_EQ(aged.failures, 2);
    const LineSlot& negative = store[1];
    EXPECT_EQ(negative.runs, 0);
    EXPECT_EQ(negative.failures, 0);
    EXPECT_EQ(negative.sum_b, 0);
    // With its runs clamped to 0 the line counts as untested, so its recorded time is used and no
    // division by the run count takes place.
    EXPECT_GT(autopilot_slot_expected_ticks(&negative), 0);
}

// Race start's thinning of a crowded first-lap segment: line i runs from
// (10 i, 0) to (10 i, 30), and the lines listed cross their neighbours
// (their ends moved to x = end); line 7 is the slowest, the one a new line
// would replace. Each pass gives up the line crossing the most others and
// then that weakest line, and lowers the count by two.
TEST_F(LineFile, CrowdedFirstLapSegmentsLoseTwoLinesAPass) {
    struct Tweak {
        int slot;
        float end_x;
        int runs, sum_b, time_b;  // time_b 0: as the others
    };
    struct Case {
        const char* what;
        int lines;
        std::vector<Tweak> tweaks;
        std::vector<int> given_up;
    } cases[] = {
        {"45 lines crossing nothing", 45, {}, {7}},
        {"45 lines, one crossing two others", 45, {{3, 55, 0, 0, 0}}, {3, 7}},
        {"44 lines, one crossing two others", 44, {{3, 55, 0, 0, 0}}, {3, 7}},
        {"43 lines", 43, {{3, 55, 0, 0, 0}}, {}},
        // Lines 3 and 4 cross each other alone.
        {"two untried crossing lines: the slower goes", 45, {{3, 45, 0, 0, 0}}, {4, 7}},
        {"an untried line goes before a tried one", 45, {{3, 45, 0, 0, 0}, {4, 40, 2, 1000, 0}}, {3, 7}},
        {"two tried lines: the slower mean goes", 45, {{3, 45, 2, 1800, 0}, {4, 40, 2, 1600, 0}}, {3, 7}},
        {"two alike: the lower slot goes", 45, {{3, 45, 0, 0, 0}, {4, 40, 0, 0, 1003}}, {3, 7}},
    };
    for (const Case& c : cases) {
        lines_store_empty();
        for (int seg = 0; seg < 2; seg++)  // the first-lap segment, and a per-lap one never thinned
            for (int i = 0; i < c.lines; i++) {
                LineSlot& s = store[seg * LINE_SLOTS_PER_SEGMENT + i];
                s = slot_with(2, i == 7 ? 5000 : 1000 + i, 0, 0, 0);
                s.points[0] = TrailPoint{10.0f * float(i), 0, 0, 30, 0};
                s.points[1] = TrailPoint{10.0f * float(i), 0, 30, 30, 0};
                s.line_id = 100 + i;
            }
        for (const Tweak& t : c.tweaks) {
            LineSlot& s = store[t.slot];
            s.points[1].x = t.end_x;
            s.runs = t.runs;
            s.sum_b = t.sum_b;
            if (t.time_b) s.time_b = t.time_b;
        }
        lines_thin_first_lap();
        std::vector<int> given_up;
        int per_lap = 0;
        for (int i = 0; i < c.lines; i++) {
            if (store[i].point_count == 0) given_up.push_back(i);
            per_lap += store[LINE_SLOTS_PER_SEGMENT + i].point_count > 0;
        }
        EXPECT_EQ(given_up, c.given_up) << c.what;
        EXPECT_EQ(per_lap, c.lines) << c.what;
    }
}

// A rider's segment end on a lap list of two split gates a lap: the trail
// of segment 1 is offered to a full store segment whose weakest line
// expects 4800 ticks.
class Learning : public LineFile {
protected:
    void SetUp() override {
        LineFile::SetUp();
        g_track.lap_entries = entries;
        g_track.first_lap_length = g_track.normal_lap_length = 2;
        g_track.first_splits = g_track.normal_splits = 2;
        // The base fixture's store has three segments, but two first-lap and two per-lap splits
        // need four. The old one can go because it was left empty.
        free(store);
        store = static_cast<LineSlot*>(calloc(4 * LINE_SLOTS_PER_SEGMENT, sizeof(LineSlot)));
        g_track.line_store = store;
        lines_store_empty();
        LineSlot* seg = store + LINE_SLOTS_PER_SEGMENT;
        for (int i = 0; i < LINE_SLOTS_PER_SEGMENT; i++) {
            // The zeroed points put every line's start at the origin, so none counts as starting
            // apart and all expect 3840 * 5/4 = 4800.
            seg[i].points = static_cast<TrailPoint*>(calloc(1, sizeof(TrailPoint)));
            seg[i].point_count = 1;
            seg[i].time_b = 3840;
            seg[i].line_id = 1000 + i;
        }
    }
    void TearDown() override {
        grow_array_free(&bike.trail_a);
        grow_array_free(&bike.trail_b);
        grow_array_free(&bike.gate_ticks);
        // lap_entries points into this fixture object, so it must not outlive it.
        g_track.lap_entries = nullptr;
        LineFile::TearDown();
    }
    // The rider reaches entry 2 having needed time_a for segment 1's
    // predecessor and time_b for both.
    void ride(int time_a, int time_b) {
        // Without clearing, a second ride would append to the first trail instead of repeating it.
        grow_array_clear(&bike.trail_b);
        for (int i = 0; i < 3; i++) grow_array_push(&bike.trail_b, TrailPoint{float(i) * 10, 1, 5, 30, 0});
        lap_record_gate(&bike, 0, 100);
        // Gates are recorded as absolute ticks from a start at 100, so time_b includes time_a:
        // ride(2000, 3800) records 100, 2100 and 3900.
        lap_record_gate(&bike, 1, 100 + time_a);
        lap_record_gate(&bike, 2, 100 + time_b);
        bike.gates_passed = 2;
        lines_segment_end(&bike, 2, 0);
    }
    // Counts the lines of segment 1 with this time_b, which serves to tell stored trails from the
    // original ones at 3840.
    int lines_timed(int time_b) {
        int n = 0;
        for (int i = 0; i < LINE_SLOTS_PER_SEGMENT; i++) n += store[LINE_SLOTS_PER_SEGMENT + i].time_b == time_b;
        return n;
    }
    int entries[4] = {0, 1, 0, 1};
    Bike bike{};
};

TEST_F(Learning, ASlowerLineDoesNotEvictAFasterOne) {
    ride(2000, 4000);  // 5000 > 4800: too slow
    EXPECT_EQ(lines_timed(3840), LINE_SLOTS_PER_SEGMENT);
    ride(2000, 3800);  // 4750: replaces the weakest
    EXPECT_EQ(lines_timed(3840), LINE_SLOTS_PER_SEGMENT - 1);
    ASSERT_EQ(lines_timed(3800), 1);
    for (int i = 0; i < LINE_SLOTS_PER_SEGMENT; i++) {
        const LineSlot& s = store[LINE_SLOTS_PER_SEGMENT + i];
        if (s.time_b != 3800) continue;
        EXPECT_EQ(s.time_a, 2000);
        EXPECT_EQ(s.point_count, 3);
        // The ride that taught the line is not counted as a run of it, so the new line starts out
        // untested.
        EXPECT_EQ(s.runs, 0);
        EXPECT_EQ(s.min_b, LINE_TIME_UNSET);
    }
    ride(2000, 3800);  // the same trail again
    // The other lines still expect 4800 against 4750, so without the duplicate check this ride
    // would replace another of them.
    EXPECT_EQ(lines_timed(3800), 1) << "a duplicate is not stored twice";
}

TEST_F(Learning, ASpoiledTrailTeachesNothing) {
    bike.trail_flags = 2;  // segment 1's trail
    // 3000 * 5/4 = 3750 would easily beat 4800, so only the flag keeps this trail out.
    ride(2000, 3000);
    EXPECT_EQ(lines_timed(3840), LINE_SLOTS_PER_SEGMENT);
}

// "--nolearn" keeps the lines file as it is, but a line ridden is learned
// all the same: the robots of the race may take it.
TEST_F(Learning, WithoutSavingLinesAreLearnedAndTheFileStays) {
    const std::string file = "ct03 4\n0\n0\n0\n0\n";
    for (int no_learn : {1, 0}) {
        write("lines_novice", file);
        race_session.no_learn = no_learn;
        lines_race_start(0);
        ride(2000, 3800);
        EXPECT_EQ(lines_timed(3800), 1) << "no_learn " << no_learn;
        lines_race_close();
        EXPECT_EQ(read("lines_novice") == file, no_learn == 1) << "no_learn " << no_learn;
    }
    race_session.no_learn = 0;
}

TEST_F(LineFile, NoLearnWritesNothing) {
    race_session.no_learn = 1;
    lines_save("lines_expert");
    EXPECT_EQ(read("lines_expert"), "");
    // race_session is global, so the flag is put back for tests that do not use this fixture.
    race_session.no_learn = 0;
}

}  // namespace

namespace {

// A robot reaching split entry 3, the end of segment 2: entries 0..3
// reached at ticks 1100, 1300, 1600 and 2200 (segment 1, the one before,
// took 500 ticks, segments 1 and 2 together 1100). The lines it remembers
// for segments 0..3 are ids 10..13, in slot 0 of their store segments; the
// line of segment 1 has 2 runs (best 700 and 1000 ticks) and a failure. Its followed line runs along
// -z through x = 0; the robot stands 5 ft past point 4 (P, 30 ft/s) and 5 ft
// before point 5 (Q, in the air at 32 ft/s).
class RobotSegmentEnd : public RobotStore {
public:
    static constexpr int kEntryTicks[4] = {1100, 1300, 1600, 2200};

    void SetUp() override {
        RobotStore::SetUp();
        robot = bikes[0];
    }
    void reset(int missed_entry = -1) {
        for (int k = 0; k < 4; k++) {
            LineSlot& s = line(k, 0, {TrailPoint{0, 1, float(k), 30, 0}}, 10 + k);
            s.failures = k == 1;
            s.runs = k == 1 ? 2 : 0;
            s.min_a = k == 1 ? 700 : LINE_TIME_UNSET;
            s.min_b = k == 1 ? 1000 : LINE_TIME_UNSET;
            s.sum_a = k == 1 ? 1400 : 0;
            s.sum_b = k == 1 ? 2200 : 0;
            robot->recent_line_ids[k] = 10 + k;
        }
        std::vector<TrailPoint> followed;
        for (int i = 0; i < 10; i++)
            followed.push_back(TrailPoint{0, 1, 100 - 10.0f * float(i), i == 5 ? -32.0f : 30.0f, 0});
        set_followed(robot, followed, 8);
        grow_array_clear(&robot->gate_ticks);
        for (int e = 0; e < 4; e++) lap_record_gate(robot, e, e == missed_entry ? -1 : kEntryTicks[e]);
        robot->mishap = 0;
    }
    std::string state() const {
        std::string out;
        for (int k = 0; k < 4; k++) out += std::to_string(slot(k, 0).failures) + " ";
        const LineSlot& s = slot(1, 0);
        out += "| " + std::to_string(s.runs) + " " + std::to_string(s.min_a) + " " + std::to_string(s.min_b) + " " +
               std::to_string(s.sum_a) + " " + std::to_string(s.sum_b) + " |";
        for (int id : robot->recent_line_ids) out += " " + std::to_string(id);
        return out;
    }
    Bike* robot = nullptr;
};

// Failures of the lines of segments 0..3 | the line of segment 1: runs,
// min A, min B, sum A, sum B | the remembered ids.
const char* const kUntouched = "0 1 0 0 | 2 700 1000 1400 2200 | 10 11 12 13";
const char* const kCredited = "0 1 0 0 | 3 500 1000 1900 3300 | 10 11 12 13";
const char* const kSegment2Failed = "0 1 1 0 | 2 700 1000 1400 2200 | 0 0 0 0";
const char* const kSegment1Failed = "0 2 0 0 | 2 700 1000 1400 2200 | 0 0 0 0";

TEST_F(RobotSegmentEnd, ARunIsCreditedOrChargedToTheRightLine) {
    struct Case {
        const char* what;
        float beside, speed;  // ft off the line, ft/s
        int missed_entry, no_line;
        const char* after;
    } cases[] = {
        {"on the line and slow enough", 0, 20, -1, 0, kCredited},
        {"4 ft off", 4, 20, -1, 0, kCredited},
        {"4.25 ft off", 4.25f, 20, -1, 0, kSegment2Failed},
        {"4.25 ft off on the other side", -4.25f, 20, -1, 0, kSegment2Failed},
        // 0.9375 x speed against the faster of P and Q, the one in the air
        // counted by its size: 32 / 0.9375 = 34.13 ft/s.
        {"at 34 ft/s", 0, 34, -1, 0, kCredited},
        {"at 34.3 ft/s", 0, 34.3f, -1, 0, kSegment2Failed},
        {"with no line to follow", 0, 20, -1, 1, kSegment2Failed},
        // An entry missed between the two split entries before: the line of
        // the segment it lies in fails, whether or not it splits.
        {"having missed entry 1", 0, 20, 1, 0, kSegment1Failed},
        {"having missed split entry 2", 0, 20, 2, 0, kSegment1Failed},
        // The split entry before those missed: no time can be told, nothing
        // is credited or charged, unless the robot was off its line.
        {"having missed entry 0", 0, 20, 0, 0, kUntouched},
        {"having missed entry 0, off the line", 6, 20, 0, 0, kSegment2Failed},
        {"having missed entry 1, too fast", 0, 40, 1, 0, kSegment2Failed},
    };
    for (const Case& c : cases) {
        reset(c.missed_entry);
        if (c.no_line) grow_array_clear(&robot->followed_line);
        put(robot, c.beside, 1, 55, 0, c.speed);
        robot->gates_passed = 3;
        lines_segment_end(robot, 3, 0);
        EXPECT_EQ(state(), c.after) << c.what;
    }
    // The first split entry ends segment 0, which no line was taken before.
    reset();
    put(robot, 9, 1, 55, 0, 20);
    robot->gates_passed = 0;
    lines_segment_end(robot, 0, 0);
    EXPECT_EQ(state(), kUntouched);
}

TEST_F(RobotSegmentEnd, ACrashChargesTheSegmentJustEndedWithinASecond) {
    const char* const just_ended = "0 1 1 1 | 2 700 1000 1400 2200 | 0 0 0 0";
    const char* const current = "0 1 0 1 | 2 700 1000 1400 2200 | 0 0 0 0";
    struct Case {
        const char* what;
        int gates_passed, since_entry;  // ticks since the last entry was reached
        int mishap;
        float speed, since_drop;  // ft/s, s
        const char* after;
        int mishap_after;
    } cases[] = {
        {"a fall 0.5 s after split entry 3", 4, 64, 1, 20, 30, just_ended, 2},
        {"a fall 127 ticks after it", 4, 127, 1, 20, 30, just_ended, 2},
        {"a fall 1 s after it", 4, 128, 1, 20, 30, current, 2},
        {"slowing below 5 ft/s 0.5 s after it", 4, 64, 0, 4.9f, 30, just_ended, 2},
        {"riding at 5.1 ft/s", 4, 64, 0, 5.1f, 30, kUntouched, 0},
        {"standing in the first 2 s after the drop", 4, 64, 0, 0, 2, kUntouched, 0},
        {"standing just after them", 4, 64, 0, 0, 2.01f, just_ended, 2},
        {"a fall counted already", 4, 64, 2, 20, 30, kUntouched, 2},
        // Entry 1 does not split: the segment it ends is the current one,
        // whose line is charged once.
        {"a fall 0.5 s after entry 1", 2, 64, 1, 20, 30, kSegment1Failed, 2},
    };
    for (const Case& c : cases) {
        reset();
        grow_array_clear(&robot->gate_ticks);
        for (int e = 0; e < c.gates_passed; e++) lap_record_gate(robot, e, kEntryTicks[e]);
        robot->gates_passed = c.gates_passed;
        robot->mishap = c.mishap;
        race_session.tick = kEntryTicks[c.gates_passed - 1] + c.since_entry;
        race_session.gate_drop_tick = race_session.tick - int(c.since_drop * TICKS_PER_SECOND);
        put(robot, 0, 1, 55, 0, c.speed);
        lines_gate_tick_start(robot);
        EXPECT_EQ(state(), c.after) << c.what;
        EXPECT_EQ(robot->mishap, c.mishap_after) << c.what;
    }
}

}  // namespace
