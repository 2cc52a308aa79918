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
    Started r = start(dir, {"--nosound"});
    ASSERT_GT(r.pid, 0);
    bool up = wait_for_text(r.log, "GL_RENDERER: ", 30s);
    if (up) std::this_thread::sleep_for(500ms);  // a few frames of the main loop
    kill(r.pid, GetParam());
    int status = wait_exit(r.pid, 20s);
    std::string log = read_file(r.log);
    ASSERT_TRUE(up) << "no OpenGL strings logged\nlog:\n" << log << "\nstderr:\n" << read_file(r.err);
    EXPECT_EQ(status, 0) << read_file(r.err);
    expect_in_order(log, {"GL_VENDOR: ", "GL_RENDERER: ", "GL_VERSION: ", "GL_EXTENSIONS: ", "Deallocating bikes\n",
                          "Finished deallocating bikes\n", "Deleting OpenGL context\n", "Window shutdown complete\n"});
}

INSTANTIATE_TEST_SUITE_P(Signals, QuitSignal, testing::Values(SIGTERM, SIGINT),
                         [](const testing::TestParamInfo<int>& info) {
                             return std::string(info.param == SIGTERM ? "SIGTERM" : "SIGINT");
                         });

TEST(CommandLine, BadOptionExitsWithOneBeforeAnyWindow) {
    TempDir dir;
    Started r = start(dir, {"--fugly", "--no-such-option"});
    ASSERT_GT(r.pid, 0);
    EXPECT_EQ(wait_exit(r.pid, 20s), 1);
    EXPECT_EQ(read_file(r.err), "bad option '--no-such-option'\n");
    std::string log = read_file(r.log);
    EXPECT_EQ(log.find("GL_VENDOR"), std::string::npos) << log;
    EXPECT_EQ(log.find("Creating"), std::string::npos) << log;
}

TEST(GameData, MissingDataEndsWithTheStartupMessageAndStatusOne) {
    TempDir dir;
    // RL_HOME names an empty data folder in place of the program's own; no
    // display, so the message box only goes to standard error.
    std::filesystem::create_directories(dir.file("empty"));
    Started r = start(dir, {}, {"RL_HOME=" + dir.file("empty"), "DISPLAY=", "WAYLAND_DISPLAY="});
    ASSERT_GT(r.pid, 0);
    EXPECT_EQ(wait_exit(r.pid, 20s), 1);
    EXPECT_EQ(read_file(r.err), "Problem starting Rutline: Can't find game data\n");
    EXPECT_EQ(read_file(r.log).find("Creating window"), std::string::npos);
}

}  // namespace
