// The start-up race: "--track" starts one robot on its starting gate, the
// race runs ("--warp" lets it run a hundred ticks a frame) until the gates
// drop, and a quit signal still ends the program in its ordinary order.
#include <signal.h>

#include <gtest/gtest.h>

#include <string>

#include "program.h"

namespace {

using namespace e2e;

TEST(StartUpRace, TheGatesDropAndAQuitSignalShutsDownInOrder) {
    TempDir dir;
    Stopped r = run_until_logged(dir, {"--nosound", "--warp", "--track=rabbithill"}, "The starting gates drop", 40s);
    ASSERT_TRUE(r.up) << r.log;
    EXPECT_EQ(r.status, 0) << r.err;
    expect_in_order(r.log, {"Race start on \"rabbithill\": 1 riders", "The starting gates drop",
                          "Deallocating bikes\n", "Finished deallocating bikes\n", "Window shutdown complete\n"});
}

}  // namespace

namespace {

TEST(StartUpRace, ADemoNamedOnTheCommandLineChoosesTheTrackAndTheDrop) {
    TempDir dir;
    // A demo of no riders whose gates drop at 10 s; "--track" is ignored.
    write_file(dir.file("home/Rutline/demos/short.rldemo"), "RL05 0 0 1000 1280\nrabbithill\n");
    Stopped r = run_until_logged(dir, {"--nosound", "--warp", "--track=nowhere", "demos/short.rldemo"},
                                 "The starting gates drop", 40s);
    ASSERT_TRUE(r.up) << r.log;
    EXPECT_EQ(r.status, 0) << r.err;
    expect_in_order(r.log, {"Race start on \"rabbithill\"", "gates drop at 10.00 s", "The starting gates drop at 10.01 s"});
}

}  // namespace

namespace {

// A demo named on the command line that cannot be played starts no race:
// the title screen shows, and the log says why.
TEST(StartUpRace, ADemoThatCannotBePlayedIsRefusedWithItsReasonAndStartsNoRace) {
    std::string junk(2000, '\0');
    for (size_t i = 0; i < junk.size(); i++) junk[i] = char((i * 7919 + 13) % 251);
    struct Case {
        const char* file;  // in the home folder's "demos/" when written
        bool written;
        std::string bytes, message;
    };
    const Case cases[] = {
        {"garbage.rldemo", true, junk, "Demo refused: \"demos/garbage.rldemo\" is not a demo\n"},
        {"empty.rldemo", true, "", "Demo refused: \"demos/empty.rldemo\" is empty\n"},
        {"crowd.rldemo", true, "RL05 99999 0 3 100\nrabbithill\n",
         "Demo refused: \"demos/crowd.rldemo\" has too many riders (40 at most)\n"},
        {"nosuch.rldemo", false, "", "Demo refused: \"demos/nosuch.rldemo\" cannot be opened ("},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        TempDir dir;
        const std::string name = std::string("demos/") + c.file;
        if (c.written) write_file(dir.file("home/Rutline/" + name), c.bytes);
        Stopped r = run_then_signal(dir, {"--nosound", name}, SIGTERM);
        ASSERT_TRUE(r.up) << r.output();
        EXPECT_EQ(r.status, 0) << r.err;
        expect_in_order(r.log, {"GL_RENDERER: ", c.message, "Window shutdown complete\n"});
        EXPECT_EQ(r.log.find("Race start on"), std::string::npos) << r.log;
    }
}

// "--track" naming no installed folder says so on standard error and in the
// log; the start-up race still runs, on the track the setting already chose.
TEST(StartUpRace, ATrackThatIsNotInstalledIsToldAndTheRaceRunsOnTheChosenTrack) {
    TempDir dir;
    Stopped r = run_until_logged(dir, {"--nosound", "--track=nosuchtrack"}, "Race start on", 40s);
    ASSERT_TRUE(r.up) << r.log;
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "No track \"nosuchtrack\"\n");
    expect_in_order(r.log, {"No track \"nosuchtrack\"\n", "Race start on \"rabbithill\": 1 riders"});
}

}  // namespace
