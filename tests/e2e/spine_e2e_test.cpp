// The real program in a real window (under Xvfb): it opens its window and
// logs the OpenGL strings, shuts down in order on SIGTERM or SIGINT, and
// rejects a bad command line before any window exists.
#include <signal.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "program.h"

namespace {

using namespace e2e;

class QuitSignal : public testing::TestWithParam<int> {};

TEST_P(QuitSignal, OpensTheWindowAndShutsDownInOrder) {
    TempDir dir;
    Stopped r = run_then_signal(dir, {"--nosound"}, GetParam());
    ASSERT_TRUE(r.up) << "no OpenGL strings logged\n" << r.output();
    EXPECT_EQ(r.status, 0) << r.err;
    expect_in_order(r.log, {"GL_VENDOR: ", "GL_RENDERER: ", "GL_VERSION: ", "GL_EXTENSIONS: ", "Deallocating bikes\n",
                          "Finished deallocating bikes\n", "Deleting OpenGL context\n", "Window shutdown complete\n"});
}

INSTANTIATE_TEST_SUITE_P(Signals, QuitSignal, testing::Values(SIGTERM, SIGINT),
                         [](const testing::TestParamInfo<int>& info) {
                             return std::string(info.param == SIGTERM ? "SIGTERM" : "SIGINT");
                         });

TEST(CommandLine, BadOptionExitsWithOneBeforeAnyWindow) {
    TempDir dir;
    Ended r = run_to_exit(dir, {"--fugly", "--no-such-option"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "bad option '--no-such-option'\n");
    EXPECT_EQ(r.log.find("GL_VENDOR"), std::string::npos) << r.log;
    EXPECT_EQ(r.log.find("Creating"), std::string::npos) << r.log;
}

TEST(GameData, MissingDataEndsWithTheStartupMessageAndStatusOne) {
    TempDir dir;
    // RL_HOME names an empty data folder in place of the program's own; no
    // display, so the message box only goes to standard error.
    std::filesystem::create_directories(dir.file("empty"));
    Ended r = run_to_exit(dir, {}, {"RL_HOME=" + dir.file("empty"), "DISPLAY=", "WAYLAND_DISPLAY="});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Problem starting Rutline: Can't find game data\n");
    EXPECT_EQ(r.log.find("Creating window"), std::string::npos) << r.log;
}

TEST(Window, NoDisplayEndsWithTheReasonAndStatusOne) {
    TempDir dir;
    // SDL would fall back to a driver without a screen; unless SDL_VIDEODRIVER
    // asks for one, that is a window that cannot be opened.
    Ended r = run_to_exit(dir, {"--nosound"}, {"DISPLAY=", "WAYLAND_DISPLAY=", "SDL_VIDEODRIVER="});
    EXPECT_EQ(r.status, 1) << r.output();
    EXPECT_NE(r.err.find("Can't open a window: there is no display"), std::string::npos) << r.output();
    EXPECT_EQ(r.log.find("GL_VENDOR"), std::string::npos) << r.log;
}

}  // namespace
