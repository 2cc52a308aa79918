// The real program's sound, each run stopped by SIGTERM once its window is up
// (with a track, a robot rides behind the main menu): start-up opens "dsnd" on
// OpenAL when it has a device and falls back to "waveout" (SDL's dummy device
// here) when it has none, shut-down frees the engine voices before it closes
// audio and joins the audio thread, and "--nosound" opens nothing.
#include <signal.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "program.h"

namespace {

using namespace e2e;

TEST(Sound, WithoutAnOpenAlDeviceWaveoutPlaysAndClosesInOrder) {
    TempDir dir;
    Stopped r = run_then_signal(dir, {"--track", "rabbithill"}, SIGTERM, {"ALSOFT_DRIVERS=none"});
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
    Stopped r = run_then_signal(dir, {"--track", "rabbithill"}, SIGTERM, {"ALSOFT_DRIVERS=null"});
    ASSERT_TRUE(r.up) << r.output();
    EXPECT_EQ(r.status, 0) << r.output();
    expect_in_order(r.log, {"Sound driver \"dsnd\" started\n", "Finished deallocating bikes\n",
                            "Window shutdown complete\n"});
    EXPECT_EQ(r.log.find("Opening waveOut audio"), std::string::npos) << r.log;
}

TEST(Sound, OptionsReachTheWaveoutDriver) {
    TempDir dir;
    Stopped r = run_then_signal(dir, {}, SIGTERM,
                                {"ALSOFT_DRIVERS=none", "KOBL_OPTIONS=[sound-rate:fast][sound-mixahead:1000]"});
    ASSERT_TRUE(r.up) << r.output();
    expect_in_order(r.log, {"unrecognized setting for sound-rate\n", "Waveout rate: 22050\n", "Waveout mixahead: 500\n"});
}

TEST(Sound, NosoundOpensNothing) {
    TempDir dir;
    Stopped r = run_then_signal(dir, {"--nosound", "--track", "rabbithill"}, SIGTERM, {});
    ASSERT_TRUE(r.up) << r.output();
    EXPECT_EQ(r.status, 0) << r.output();
    EXPECT_EQ(r.log.find("Sound driver"), std::string::npos) << r.log;
    EXPECT_EQ(r.log.find("Opening waveOut audio"), std::string::npos) << r.log;
}

}  // namespace
