// The program ends soon after a quit signal in every state it can be in: in a
// frame's sleep, in a long run of ticks, and while the start-up failure box
// is up. A named pipe in a data folder, where a data file is looked for,
// never blocks it.
#include <signal.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "program.h"

namespace {

using namespace e2e;

// From the signal to the exit: a quit is heard within a fraction of a
// second; the rest is the ordinary shut-down.
constexpr double kQuitSeconds = 1.0;

class LockedRate : public testing::TestWithParam<const char*> {};

TEST_P(LockedRate, QuitSignalEndsTheProgramWithinASecond) {
    TempDir dir;
    Started r = start(dir, {"--nosound", "--lock-fps", GetParam()});
    ASSERT_GT(r.pid, 0);
    ASSERT_TRUE(wait_for_text(r.log, "GL_RENDERER: ", 30s)) << read_file(r.log) << read_file(r.err);
    std::this_thread::sleep_for(1500ms);  // into the frames: sleeps and runs of ticks
    double seconds = 0.0;
    int status = signal_and_wait(r.pid, SIGTERM, &seconds);
    EXPECT_EQ(status, 0) << read_file(r.err);
    EXPECT_LT(seconds, kQuitSeconds);
    EXPECT_NE(read_file(r.log).find("Window shutdown complete\n"), std::string::npos) << read_file(r.log);
}

INSTANTIATE_TEST_SUITE_P(Rates, LockedRate, testing::Values("0.001", "1e-30", "1e30"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             std::string name = info.param;
                             for (char& c : name)
                                 if (!isalnum((unsigned char)c)) c = '_';
                             return name;
                         });

TEST(StartupFailureBox, QuitSignalClosesItWithStatusOne) {
    TempDir dir;
    std::filesystem::create_directories(dir.file("empty"));
    ASSERT_NE(getenv("DISPLAY"), nullptr) << "runs under a virtual X server";
    Started r = start(dir, {}, {"RL_HOME=" + dir.file("empty")});
    ASSERT_GT(r.pid, 0);
    ASSERT_TRUE(wait_for_text(r.err, "Can't find game data", 20s)) << read_file(r.err);
    std::this_thread::sleep_for(500ms);  // the box is up and waits for OK
    double seconds = 0.0;
    EXPECT_EQ(signal_and_wait(r.pid, SIGTERM, &seconds), 1) << read_file(r.err);
    EXPECT_LT(seconds, kQuitSeconds);
}

// A FIFO where the program looks for a data file: the home folder's
// "zzzz.arq" (the data check) and a track's "desc" (the track list).
TEST(NamedPipe, InADataFolderNeverBlocks) {
    const char* const places[] = {"zzzz.arq", "rabbithill/desc"};
    for (const char* place : places) {
        SCOPED_TRACE(place);
        TempDir dir;
        std::string pipe = dir.file("home") + "/Rutline/" + place;
        std::filesystem::create_directories(std::filesystem::path(pipe).parent_path());
        ASSERT_EQ(mkfifo(pipe.c_str(), 0644), 0);
        Stopped s = run_then_signal(dir, {"--nosound"}, SIGTERM);
        EXPECT_TRUE(s.up) << s.output();
        EXPECT_EQ(s.status, 0) << s.output();
    }
}

}  // namespace
