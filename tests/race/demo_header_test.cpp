// Demo headers as the reader takes or refuses them: the versions, missing and
// out-of-range numbers, rider lines, over-long and unended lines, and a
// track that is no installed folder.
#include <string>

#include "race_fixture.h"

namespace {

class DemoHeader : public RaceFixture {
public:
    // The header as a demo in the home folder, opened as playback would.
    int open(const std::string& bytes) {
        write_file(home_file("demos/test.rldemo"), bytes);
        return demo_open_reader("@demos/test.rldemo");
    }
};

TEST_F(DemoHeader, GoodHeadersAndTheirRiders) {
    race_session.gate_drop_tick = 5;
    const std::string header = "RL05 2 7680 3 1500\nrabbithill\nkx125|@r.png|@b.png|@w.png|@h.png\n12\ncrf250\n1234\n";
    ASSERT_EQ(open(header), 1);
    const DemoSession& d = race_session.demo;
    EXPECT_EQ(d.version, 5);
    EXPECT_EQ(d.riders_per_frame, 2);
    EXPECT_STREQ(d.track, "rabbithill");
    EXPECT_EQ(race_session.time_limit, 7680);
    EXPECT_EQ(race_session.laps, 3);
    EXPECT_EQ(race_session.gate_drop_tick, 1500);
    EXPECT_STREQ(d.riders[0].model, "kx125");
    EXPECT_STREQ(d.riders[0].rider_texture, "@r.png");
    EXPECT_STREQ(d.riders[0].bike_texture, "@b.png");
    EXPECT_STREQ(d.riders[0].wheel_texture, "@w.png");
    EXPECT_STREQ(d.riders[0].head_texture, "@h.png");
    EXPECT_STREQ(d.riders[0].number, "12");
    EXPECT_STREQ(d.riders[1].model, "crf250");
    EXPECT_EQ(d.riders[1].rider_texture, nullptr);  // a model alone: no textures
    EXPECT_STREQ(d.riders[1].number, "123");        // a four-digit number keeps three
    EXPECT_EQ(d.first_frame_offset, int64_t(header.size()));  // the frames follow the header

    // Version 4, no drop tick: 26-byte records, the gate drops at 14 s;
    // four bars and nothing else: four empty texture names.
    ASSERT_EQ(open("RL04 1 0 3\nrabbithill\nkx125||||\n5\n"), 1);
    EXPECT_EQ(d.version, 4);
    EXPECT_EQ(bike_state_frame_size(d.version), 26);
    EXPECT_EQ(race_session.gate_drop_tick, 14 * 128);
    EXPECT_STREQ(d.riders[0].rider_texture, "");
    EXPECT_STREQ(d.riders[0].head_texture, "");

    // Three numbers only: one lap.
    ASSERT_EQ(open("RL05 0 0\nrabbithill\n"), 1);
    EXPECT_EQ(race_session.laps, 1);
    // Named as the command line names it: a data file of the home folder.
    EXPECT_EQ(demo_open_reader("demos/test.rldemo"), 1);
}

TEST_F(DemoHeader, DamagedHeadersAreRefusedAsATable) {
    const std::string long_line(1100, 'a');
    struct Case {
        const char* what;
        std::string bytes;
    };
    const Case cases[] = {
        {"version 6", "RL06 0 0 3 100\nrabbithill\n"},
        {"version 3", "RL03 0 0 3 100\nrabbithill\n"},
        {"no RL", "XX05 0 0 3 100\nrabbithill\n"},
        {"two numbers", "RL05 0\nrabbithill\n"},
        {"41 riders", "RL05 41 0 3 100\nrabbithill\n"},
        {"negative riders", "RL05 -1 0 3 100\nrabbithill\n"},
        {"laps past any race", "RL05 0 0 99999999999 100\nrabbithill\n"},
        {"a time limit that overflows", "RL05 0 4294967296 3 100\nrabbithill\n"},
        {"a negative drop", "RL05 0 0 3 -5\nrabbithill\n"},
        {"a drop hours away", "RL05 0 0 3 999999999\nrabbithill\n"},
        {"an over-long line", "RL05 0 0 3 100\n" + long_line + "\n"},
        {"no line end", "RL05 0 0 3 100\nrabbithill"},
        {"a rider missing", "RL05 2 0 3 100\nrabbithill\nkx125\n12\n"},
        {"a number line missing", "RL05 1 0 3 100\nrabbithill\nkx125\n"},
        {"a track that is no installed folder", "RL05 0 0 3 100\n../../etc\n"},
        {"an empty file", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        race_session.laps = 7;
        EXPECT_EQ(open(c.bytes), 0);
        const DemoSession& d = race_session.demo;
        EXPECT_EQ(d.reader, nullptr);
        EXPECT_EQ(d.riders_per_frame, 0);
        EXPECT_EQ(d.track, nullptr);
        EXPECT_EQ(d.riders[0].model, nullptr);
        EXPECT_EQ(race_session.laps, 7);  // the race keeps its own numbers
    }
    EXPECT_EQ(demo_open_reader("@demos/missing.rldemo"), 0);
}

}  // namespace
