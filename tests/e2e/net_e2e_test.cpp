// Two copies of the game join the tests' own race server on the loopback:
// each hears of the other's rider and races with it, and a quit signal sends
// the server the disconnect on the way out.
#include <signal.h>
#include <spawn.h>

#include <gtest/gtest.h>

#include <string>

#include "program.h"

namespace {

using namespace e2e;

struct Server {
    pid_t pid = -1;
    std::string port_file, out;
};

Server start_server(const TempDir& dir) {
    Server s;
    s.port_file = dir.file("port");
    s.out = dir.file("server.txt");
    std::string program = RL_TEST_RACE_SERVER;
    std::string seconds = "60";
    char* argv[] = {&program[0], &s.port_file[0], &seconds[0], nullptr};
    std::string home = std::string("RL_HOME=") + RL_GAME_DIR_PATH;
    char* envp[] = {&home[0], nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, s.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    EXPECT_EQ(posix_spawn(&s.pid, program.c_str(), &actions, nullptr, argv, envp), 0);
    posix_spawn_file_actions_destroy(&actions);
    return s;
}

// A copy of the game with its log and home folder under `name`.
struct Player {
    Started run;
    std::string log;
};

Player start_player(const TempDir& dir, const std::string& name, const std::string& port) {
    Player p;
    p.log = dir.file(name + "-log.txt");
    p.run = start(dir, {"--nosound", "--connect=127.0.0.1:" + port},
                  {"KOBL_LOGFILE=" + p.log, "XDG_DATA_HOME=" + dir.file(name + "-home")});
    return p;
}

TEST(OnlineRace, TwoPlayersSeeEachOtherAndLeaveWithADisconnect) {
    TempDir dir;
    Server server = start_server(dir);
    ASSERT_GT(server.pid, 0);
    ASSERT_TRUE(wait_for_text(server.port_file, "\n", 10s));
    std::string port = read_file(server.port_file);
    port.pop_back();

    Player a = start_player(dir, "a", port);
    ASSERT_TRUE(wait_for_text(a.log, " laps\n", 40s)) << read_file(a.log);  // racing
    Player b = start_player(dir, "b", port);
    // Each takes the other's rider information: the acknowledgment names it.
    const bool b_heard = wait_for_text(b.log, "Sending bike acknowledgment 0\n", 40s);
    const bool a_heard = wait_for_text(a.log, "Sending bike acknowledgment 1\n", 20s);
    const bool both_race = wait_for_text(b.log, " laps\n", 20s);

    double seconds = 0.0;
    EXPECT_EQ(signal_and_wait(a.run.pid, SIGTERM, &seconds), 0) << read_file(a.run.err);
    EXPECT_EQ(signal_and_wait(b.run.pid, SIGTERM, &seconds), 0) << read_file(b.run.err);
    const bool server_heard = wait_for_text(server.out, "rider disconnected\nrider disconnected\n", 10s);
    kill(server.pid, SIGTERM);
    EXPECT_EQ(wait_exit(server.pid, 10s), 0);

    const std::string log_a = read_file(a.log), log_b = read_file(b.log);
    EXPECT_TRUE(b_heard) << log_b;
    EXPECT_TRUE(a_heard) << log_a;
    EXPECT_TRUE(both_race) << log_b;
    EXPECT_TRUE(server_heard) << read_file(server.out);
    expect_in_order(log_a, {"Contacting server\n", "Sending client info\n", "Sending restart\n",
                            "Sending bike acknowledgment 1\n", "Disconnecting\n"});
    expect_in_order(log_b, {"Contacting server\n", "Sending client info\n", "Sending bike acknowledgment 0\n",
                            "Disconnecting\n"});
}

}  // namespace
