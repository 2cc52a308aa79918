// The real program's sound: start-up opens "dsnd" on OpenAL when it has a
// device and falls back to "waveout" (SDL's dummy device here) when it has
// none, shut-down frees the engine voices before it closes audio and joins the
// audio thread, and "--nosound" opens nothing.
#include <signal.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "program.h"

namespace {

using namespace e2e;

// A robot rides "rabbithill" behind the main menu for a moment; then SIGTERM.
Stopped ride_then_stop(const TempDir& dir, std::vector<std::string> args, std::vector<std::string> env) {
    Stopped s;
    Started r = start(dir, std::move(args), std::move(env));
    if (r.pid <= 0) return s;
    s.up = wait_for_text(r.log, "GL_RENDERER: ", 30s);
    if (s.up) std::this_thread::sleep_for(1s);
    double seconds = 0.0;
    s.status = signal_and_wait(r.pid, SIGTERM, &seconds);
    s.log = read_file(r.log);
    s.err = read_file(r.err);
    return s;
}

TEST(Sound, WithoutAnOpenAlDeviceWaveoutPlaysAndClosesInOrder) {
    TempDir dir;
    Stopped r = ride_then_stop(dir, {"--track", "rabbithill"}, {"ALSOFT_DRIVERS=none"});
    ASSERT_TRUE(r.up) << r.output();
    EXPECT_EQ(r.status, 0) << r.output();
    expect_in_order(r.log, {"Opening waveOut audio...\n", "Waveout rate: 22050\n", "Audio opened!\n",
                            "Sound driver \"waveout\" started\n", "GL_RENDERER: ", "Finished deallocating bikes\n",
                            "Closing audio\n", "Window shutdown complete\n"});
    EXPECT_NE(r.log.find("Audio thread end\n"), std::string::npos) << r.log;
    EXPECT_EQ(r.log.find("Timeout on fragment"), std::string::npos) << r.log;
}

TEST(Sound, DsndOnOpenAlsNullDevice) {
    TempDir dir;
    Stopped r = ride_then_stop(dir, {"--track", "rabbithill"}, {"ALSOFT_DRIVERS=null"});
    ASSERT_TRUE(r.up) << r.output();
    EXPECT_EQ(r.status, 0) << r.output();
    expect_in_order(r.log, {"Sound driver \"dsnd\" started\n", "Finished deallocating bikes\n",
                            "Window shutdown complete\n"});
    EXPECT_EQ(r.log.find("Opening waveOut audio"), std::string::npos) << r.log;
}

TEST(Sound, OptionsReachTheWaveoutDriver) {
    TempDir dir;
    Stopped r = ride_then_stop(dir, {}, {"ALSOFT_DRIVERS=none", "KOBL_OPTIONS=[sound-rate:fast][sound-mixahead:1000]"});
    ASSERT_TRUE(r.up) << r.output();
    expect_in_order(r.log, {"unrecognized setting for sound-rate\n", "Waveout rate: 22050\n", "Waveout mixahead: 500\n"});
}

TEST(Sound, NosoundOpensNothing) {
    TempDir dir;
    Stopped r = ride_then_stop(dir, {"--nosound", "--track", "rabbithill"}, {});
    ASSERT_TRUE(r.up) << r.output();
    EXPECT_EQ(r.status, 0) << r.output();
    EXPECT_EQ(r.log.find("Sound driver"), std::string::npos) << r.log;
    EXPECT_EQ(r.log.find("Opening waveOut audio"), std::string::npos) << r.log;
}

}  // namespace
