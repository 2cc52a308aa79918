// The real program started as a player starts it, with its log, standard
// error and home folder in a test folder of its own; the waits the e2e tests
// read it with, and the two runs they make: to its own end, or until its
// window is up and a signal stops it.
#pragma once
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "support/tmpdir.h"

extern char** environ;

namespace e2e {

using namespace std::chrono_literals;

struct Started {
    pid_t pid = -1;
    std::string log, err;
};

// Starts the program built beside the generated data set, with its log,
// standard error and home folder in `dir`. Each `extra_env` entry replaces the
// inherited one of its name; "NAME=" drops the name. A non-empty `output`
// is the file standard output goes to.
inline Started start(const TempDir& dir, std::vector<std::string> args, std::vector<std::string> extra_env = {},
                     const std::string& output = "") {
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
    if (!output.empty()) posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    EXPECT_EQ(posix_spawn(&r.pid, program, &actions, nullptr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    return r;
}

// The exit status, or -1 when the program did not end in time (it is killed).
inline int wait_exit(pid_t pid, std::chrono::seconds limit) {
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

// Sends the signal and waits for the end: the exit status as wait_exit gives
// it, and *seconds the time from the signal to the end.
inline int signal_and_wait(pid_t pid, int signal, double* seconds) {
    auto sent = std::chrono::steady_clock::now();
    kill(pid, signal);
    int status = wait_exit(pid, 20s);
    *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count();
    return status;
}

inline bool wait_for_text(const std::string& path, const std::string& text, std::chrono::seconds limit) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (read_file(path).find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

// A run that ended: its exit status (-1 when it was killed for taking too
// long, -3 when it never started), its log and its standard error.
struct Ended {
    int status = -3;
    std::string log, err;
    std::string output() const { return "log:\n" + log + "\nstderr:\n" + err; }
};

// Runs the program to its end (at most 20 s).
inline Ended run_to_exit(const TempDir& dir, std::vector<std::string> args, std::vector<std::string> extra_env = {}) {
    Ended e;
    Started r = start(dir, std::move(args), std::move(extra_env));
    if (r.pid <= 0) return e;  // start() has reported it
    e.status = wait_exit(r.pid, 20s);
    e.log = read_file(r.log);
    e.err = read_file(r.err);
    return e;
}

// A run stopped by a signal; up: its window came and its OpenGL strings were
// logged within 30 s.
struct Stopped : Ended {
    bool up = false;
};

// Runs the program until its log shows the text (`up` then set) and `settle`
// more has passed, or until `wait` has passed without it; then sends the
// signal and waits for the end.
inline Stopped run_until_logged(const TempDir& dir, std::vector<std::string> args, const std::string& text,
                                std::chrono::seconds wait, int signal = SIGTERM,
                                std::chrono::milliseconds settle = 0ms, std::vector<std::string> extra_env = {}) {
    Stopped s;
    Started r = start(dir, std::move(args), std::move(extra_env));
    if (r.pid <= 0) return s;
    s.up = wait_for_text(r.log, text, wait);
    if (s.up) std::this_thread::sleep_for(settle);
    double seconds = 0.0;
    s.status = signal_and_wait(r.pid, signal, &seconds);
    s.log = read_file(r.log);
    s.err = read_file(r.err);
    return s;
}

// Runs the program until its window is up and a few frames of the main loop
// have passed (or 30 s have), then sends the signal and waits for the end.
inline Stopped run_then_signal(const TempDir& dir, std::vector<std::string> args, int signal,
                               std::vector<std::string> extra_env = {}) {
    return run_until_logged(dir, std::move(args), "GL_RENDERER: ", 30s, signal, 500ms, std::move(extra_env));
}

// Each text found after the previous one.
inline void expect_in_order(const std::string& log, const std::vector<std::string>& texts) {
    size_t at = 0;
    for (const std::string& t : texts) {
        size_t found = log.find(t, at);
        EXPECT_NE(found, std::string::npos) << "missing (in order): " << t << "\nlog:\n" << log;
        if (found == std::string::npos) return;
        at = found + t.size();
    }
}

}  // namespace e2e
