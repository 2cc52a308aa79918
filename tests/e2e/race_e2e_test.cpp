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
    Started r = start(dir, {"--nosound", "--warp", "--track=rabbithill"});
    ASSERT_GT(r.pid, 0);
    const bool dropped = wait_for_text(r.log, "The starting gates drop", 40s);
    double seconds = 0.0;
    const int status = signal_and_wait(r.pid, SIGTERM, &seconds);
    const std::string log = read_file(r.log);
    ASSERT_TRUE(dropped) << log;
    EXPECT_EQ(status, 0) << read_file(r.err);
    expect_in_order(log, {"Race start on \"rabbithill\": 1 riders", "The starting gates drop",
                          "Deallocating bikes\n", "Finished deallocating bikes\n", "Window shutdown complete\n"});
}

}  // namespace

namespace {

TEST(StartUpRace, ADemoNamedOnTheCommandLineChoosesTheTrackAndTheDrop) {
    TempDir dir;
    // A demo of no riders whose gates drop at 10 s; "--track" is ignored.
    write_file(dir.file("home/Rutline/demos/short.rldemo"), "RL05 0 0 1000 1280\nrabbithill\n");
    Started r = start(dir, {"--nosound", "--warp", "--track=nowhere", "demos/short.rldemo"});
    ASSERT_GT(r.pid, 0);
    const bool dropped = wait_for_text(r.log, "The starting gates drop", 40s);
    double seconds = 0.0;
    const int status = signal_and_wait(r.pid, SIGTERM, &seconds);
    const std::string log = read_file(r.log);
    ASSERT_TRUE(dropped) << log;
    EXPECT_EQ(status, 0) << read_file(r.err);
    expect_in_order(log, {"Race start on \"rabbithill\"", "gates drop at 10.00 s", "The starting gates drop at 10.01 s"});
}

}  // namespace
