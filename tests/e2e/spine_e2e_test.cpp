// The real program in a real window (under Xvfb): it opens its window and
// logs the OpenGL strings, shuts down in order on SIGTERM or SIGINT, and
// rejects a bad command line before any window exists.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "support/tmpdir.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;

struct Started {
    pid_t pid = -1;
    std::string log, err;
};

// Starts the program built beside the generated data set, with its log,
// standard error and home folder in `dir`. Each `extra_env` entry replaces the
// inherited one of its name; "NAME=" drops the name.
Started start(const TempDir& dir, std::vector<std::string> args, std::vector<std::string> extra_env = {}) {
    Started r;
    r.log = dir.file("log.txt");
    r.err = dir.file("stderr.txt");
    std::string name = std::string(RL_GAME_DIR_PATH) + "/rutline";
    const char* program = name.c_str();
    std::map<std::string, std::string> env;
    for (char** e = environ; *e; e++) {
        std::string v = *e;
        env[v.substr(0, v.find('='))] = v;
    }
    extra_env.insert(extra_env.begin(), {"KOBL_LOGFILE=" + r.log, "XDG_DATA_HOME=" + dir.file("home"),
                                         "SDL_AUDIODRIVER=dummy", "RL_HOME="});
    for (const std::string& v : extra_env) {
        std::string key = v.substr(0, v.find('='));
        if (v.size() == key.size() + 1)
            env.erase(key);
        else
            env[key] = v;
    }
    std::vector<std::string> env_text;
    for (auto& kv : env) env_text.push_back(kv.second);
    std::vector<char*> envp, argv;
    for (auto& v : env_text) envp.push_back(&v[0]);
    envp.push_back(nullptr);
    argv.push_back(&name[0]);
    for (auto& a : args) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, r.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    EXPECT_EQ(posix_spawn(&r.pid, program, &actions, nullptr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    return r;
}

// The exit status, or -1 when the program did not end in time (it is killed).
int wait_exit(pid_t pid, std::chrono::seconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    while (std::chrono::steady_clock::now() < deadline) {
        if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
        std::this_thread::sleep_for(20ms);
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -1;
}

bool wait_for_text(const std::string& path, const std::string& text, std::chrono::seconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (read_file(path).find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

// Each text found after the previous one.
void expect_in_order(const std::string& log, const std::vector<std::string>& texts) {
    size_t at = 0;
    for (const std::string& t : texts) {
        size_t found = log.find(t, at);
        EXPECT_NE(found, std::string::npos) << "missing (in order): " << t << "\nlog:\n" << log;
        if (found == std::string::npos) return;
        at = found + t.size();
    }
}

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
