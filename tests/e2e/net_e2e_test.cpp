// Two copies of the game join the tests' own race server on the loopback:
// each hears of the other's rider and races with it, and a quit signal sends
// the server the disconnect on the way out. And a player joins from the
// Multiplayer screen by typing the server's address, leaves it with
// Disconnect and quits through the menus, the address kept in the history.
#include <signal.h>
#include <spawn.h>

#include <gtest/gtest.h>

#include <string>

#include "keys.h"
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

TEST(OnlineRace, JoinFromTheMultiplayerScreenThenDisconnectAndQuit) {
    TempDir dir;
    Server server = start_server(dir);
    ASSERT_GT(server.pid, 0);
    ASSERT_TRUE(wait_for_text(server.port_file, "\n", 10s));
    std::string port = read_file(server.port_file);
    port.pop_back();
    const std::string address = "127.0.0.1:" + port;

    Started r = start(dir, {"--nosound"});
    ASSERT_GT(r.pid, 0);
    ASSERT_NO_FATAL_FAILURE(focus_when_drawn(r));
    keys(repeat("Down", 4) + " Return");  // "Multiplayer"
    settle();
    // The Server field: its default text cleared, the address typed.
    keys(repeat("Down", 3) + repeat("Right", 12) + repeat("BackSpace", 12));
    EXPECT_TRUE(xdo("type --delay 30 " + address));
    keys(repeat("Up", 2) + " Return");  // "Connect"
    const bool joined = wait_for_text(r.log, " laps\n", 40s);
    const bool server_joined = wait_for_text(server.out, "rider joined in slot 0\n", 10s);

    keys(" Escape");  // the main menu over the race
    settle();
    keys(repeat("Down", 4) + " Return");
    settle();
    keys(" Down Return");  // "Disconnect"
    const bool left = wait_for_text(r.log, "Disconnected\n", 10s);
    const bool server_left = wait_for_text(server.out, "rider disconnected\n", 10s);
    settle();
    keys(" Up Return");  // back to the main menu
    settle();
    keys(repeat("Down", 8) + " Return");  // "Quit"
    settle();
    keys(" space");
    const int status = wait_exit(r.pid, 20s);
    kill(server.pid, SIGTERM);
    EXPECT_EQ(wait_exit(server.pid, 10s), 0);

    const std::string log = read_file(r.log);
    EXPECT_TRUE(joined) << log;
    EXPECT_TRUE(server_joined) << read_file(server.out);
    EXPECT_TRUE(left) << log;
    EXPECT_TRUE(server_left) << read_file(server.out);
    EXPECT_EQ(status, 0) << read_file(r.err);
    expect_in_order(log, {"Contacting server\n", "Sending client info\n", " laps\n", "Disconnecting\n",
                          "Disconnected\n", "Window shutdown complete\n"});
    const std::string config = read_file(dir.file("home/Rutline/config"));
    EXPECT_NE(config.find("server_name=" + address + "\n"), std::string::npos) << config;
    EXPECT_NE(config.find("server_name_hist00=" + address + "\n"), std::string::npos) << config;
}

}  // namespace
