// Demo headers as the reader takes or refuses them: the versions, missing and
// out-of-range numbers, rider lines, over-long and unended lines, and a
// track that is no installed folder; each refusal tells the player why.
#include <string>

#include "files/message.h"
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

TEST_F(DemoHeader, DamagedHeadersAreRefusedWithTheirReasonAsATable) {
    const std::string long_line(1100, 'a');
    std::string junk(2000, '\0');
    for (size_t i = 0; i < junk.size(); i++) junk[i] = char((i * 7919 + 13) % 251);
    const std::string damaged = "has a damaged header";
    struct Case {
        const char* what;
        std::string bytes;
        std::string why;  // the message's text after the demo's name
    };
    const Case cases[] = {
        {"version 6", "RL06 0 0 3 100\nrabbithill\n", "has a version other than 4 or 5"},
        {"version 3", "RL03 0 0 3 100\nrabbithill\n", "has a version other than 4 or 5"},
        {"no numbers", "RL\nrabbithill\n", damaged},
        {"no RL", "XX05 0 0 3 100\nrabbithill\n", "is not a demo"},
        {"2000 junk bytes", junk, "is not a demo"},
        {"two numbers", "RL05 0\nrabbithill\n", damaged},
        {"41 riders", "RL05 41 0 3 100\nrabbithill\n", "has too many riders (40 at most)"},
        {"99999 riders", "RL05 99999 0 3 100\nrabbithill\n", "has too many riders (40 at most)"},
        {"negative riders", "RL05 -1 0 3 100\nrabbithill\n", "has too many riders (40 at most)"},
        {"laps past any race", "RL05 0 0 99999999999 100\nrabbithill\n", damaged},
        {"a time limit that overflows", "RL05 0 4294967296 3 100\nrabbithill\n", damaged},
        {"a negative drop", "RL05 0 0 3 -5\nrabbithill\n", damaged},
        {"a drop hours away", "RL05 0 0 3 999999999\nrabbithill\n", damaged},
        {"an over-long line", "RL05 0 0 3 100\n" + long_line + "\n", damaged},
        {"an over-long first line", long_line + "\n", "is not a demo"},
        {"no line end", "RL05 0 0 3 100\nrabbithill", damaged},
        {"a rider missing", "RL05 2 0 3 100\nrabbithill\nkx125\n12\n", damaged},
        {"a number line missing", "RL05 1 0 3 100\nrabbithill\nkx125\n", damaged},
        {"an empty file", "", "is empty"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        race_session.laps = 7;
        msg_print("-");
        EXPECT_EQ(open(c.bytes), 0);
        EXPECT_EQ(std::string(msg_line_back(1)), "Demo refused: \"demos/test.rldemo\" " + c.why + "\n");
        const DemoSession& d = race_session.demo;
        EXPECT_EQ(d.reader, nullptr);
        EXPECT_EQ(d.riders_per_frame, 0);
        EXPECT_EQ(d.track, nullptr);
        EXPECT_EQ(d.riders[0].model, nullptr);
        EXPECT_EQ(race_session.laps, 7);  // the race keeps its own numbers
    }
    EXPECT_EQ(open("RL05 0 0 3 100\n../../etc\n"), 0);
    EXPECT_STREQ(msg_line_back(1), "Demo refused: \"../../etc\" is no installed track\n");
}

TEST_F(DemoHeader, AMissingDemoIsToldOnlyWhenThePlayerNamedIt) {
    msg_print("-");
    EXPECT_EQ(demo_open_reader("demos/nosuch.rldemo"), 0);
    EXPECT_STREQ(msg_line_back(1), "Demo refused: \"demos/nosuch.rldemo\" cannot be opened (No such file or directory)\n");
    EXPECT_EQ(demo_open_reader("@demos/missing.rldemo"), 0);
    EXPECT_STREQ(msg_line_back(1), "Demo refused: \"demos/missing.rldemo\" cannot be opened (No such file or directory)\n");
    // No default demo recorded yet: nothing to tell.
    msg_print("-");
    EXPECT_EQ(demo_open_reader(nullptr), 0);
    EXPECT_STREQ(msg_line_back(1), "-");
}

}  // namespace
