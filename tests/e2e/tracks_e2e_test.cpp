// The real program and its track list: without a track it refuses to start,
// and with the generated data set it lists "rabbithill" by its own name.
#include <signal.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "program.h"

namespace {

using namespace e2e;

TEST(TrackList, GameDataWithoutATrackEndsWithNoTracksFound) {
    TempDir dir;
    // The shared archive passes the data check, but no folder holds a track.
    std::filesystem::create_directories(dir.file("data"));
    std::filesystem::copy_file(std::string(RL_GAME_DIR_PATH) + "/zzzz.arq", dir.file("data/zzzz.arq"));
    Started r = start(dir, {"--nosound"}, {"RL_HOME=" + dir.file("data")});
    ASSERT_GT(r.pid, 0);
    EXPECT_EQ(wait_exit(r.pid, 20s), 1);
    EXPECT_EQ(read_file(r.err), "No tracks found\n");
    std::string log = read_file(r.log);
    EXPECT_EQ(log.find("Creating window"), std::string::npos) << log;
}

TEST(TrackList, WithDebugTheLogNamesTheGeneratedTrack) {
    TempDir dir;
    Started r = start(dir, {"--nosound", "--debug"});
    ASSERT_GT(r.pid, 0);
    bool up = wait_for_text(r.log, "GL_RENDERER: ", 30s);
    kill(r.pid, SIGTERM);
    int status = wait_exit(r.pid, 20s);
    std::string log = read_file(r.log);
    ASSERT_TRUE(up) << "no OpenGL strings logged\nlog:\n" << log << "\nstderr:\n" << read_file(r.err);
    EXPECT_EQ(status, 0) << read_file(r.err);
    // Listed before the window opens.
    expect_in_order(log, {"] rabbithill -> Rabbit Hill\n", "GL_RENDERER: ", "Window shutdown complete\n"});
}

}  // namespace
