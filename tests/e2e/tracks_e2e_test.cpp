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
    Ended r = run_to_exit(dir, {"--nosound"}, {"RL_HOME=" + dir.file("data")});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "No tracks found\n");
    EXPECT_EQ(r.log.find("Creating window"), std::string::npos) << r.log;
}

TEST(TrackList, WithDebugTheLogNamesTheGeneratedTrack) {
    TempDir dir;
    Stopped r = run_then_signal(dir, {"--nosound", "--debug"}, SIGTERM);
    ASSERT_TRUE(r.up) << "no OpenGL strings logged\n" << r.output();
    EXPECT_EQ(r.status, 0) << r.err;
    // Listed before the window opens.
    expect_in_order(r.log, {"] rabbithill -> Rabbit Hill\n", "GL_RENDERER: ", "Window shutdown complete\n"});
}

}  // namespace
