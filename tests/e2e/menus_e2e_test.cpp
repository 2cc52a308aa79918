// The menus as a player uses them, with real key presses sent to the game's
// window through the X server: New Race with one lap and a single robot,
// Start, the race runs; then the main menu's Quit and the quit screen end the
// program, which saves the chosen laps. And the first robot race started
// from the menus runs to its finish and writes "results.txt".
#include <signal.h>

#include <gtest/gtest.h>

#include <string>

#include "keys.h"
#include "program.h"

namespace {

using namespace e2e;

// From the main menu: New Race, Laps 1, every gate but 18 empty (the default
// line-up has robots at 18, 19, 21, 22, 23 and the player at 20), Start.
void start_one_robot_race() {
    keys(" Return");
    settle();
    keys(repeat("Down", 6) + repeat("Left", 4));  // "Laps" 5 -> 1
    keys(repeat("Down", 19));                     // "Gate 19"
    keys(" Left Left Down Left Down Left Left Down Left Left Down Left Left");
    keys(repeat("Up", 28));  // "Start"
    settle();
    keys(" Return");
}

TEST(Menus, NewRaceFromTheMenusThenQuitThroughTheQuitScreen) {
    TempDir dir;
    Started r = start(dir, {"--nosound", "--warp"});
    ASSERT_GT(r.pid, 0);
    ASSERT_NO_FATAL_FAILURE(focus_when_drawn(r));
    start_one_robot_race();
    const bool started = wait_for_text(r.log, "Race start on \"rabbithill\": 1 riders", 30s);
    const bool dropped = started && wait_for_text(r.log, "The starting gates drop", 30s);
    keys(" Escape");  // the main menu over the race
    settle();
    keys(repeat("Down", 8) + " Return");  // "Quit"
    settle();
    keys(" space");
    const int status = wait_exit(r.pid, 20s);
    const std::string log = read_file(r.log);
    EXPECT_TRUE(started) << log;
    EXPECT_TRUE(dropped) << log;
    EXPECT_EQ(status, 0) << read_file(r.err);
    expect_in_order(log, {"Race start on \"rabbithill\": 1 riders", "The starting gates drop", "Deallocating bikes\n",
                          "Window shutdown complete\n"});
    const std::string config = read_file(dir.file("home/Rutline/config"));
    EXPECT_NE(config.find("laps=1.000000\n"), std::string::npos) << config;
    EXPECT_NE(config.find("slot17=Robot\n"), std::string::npos) << config;
    EXPECT_NE(config.find("slot19=Empty\n"), std::string::npos) << config;
}

// The window fills the test's 1024 x 768 screen: the main menu's panel is 32
// units of 24 pixels, and "Quit", its ninth button, spans 348 to 372 pixels
// from the top and 0 to 360 across.
TEST(Menus, ThePointerChoosesQuitAndAClickOnTheQuitScreenEnds) {
    TempDir dir;
    Started r = start(dir, {"--nosound"});
    ASSERT_GT(r.pid, 0);
    ASSERT_TRUE(wait_for_text(r.log, "GL_RENDERER: ", 30s)) << read_file(r.log);
    ASSERT_TRUE(focus_window(r.pid));
    const std::string window = window_of(r.pid);
    settle();
    EXPECT_TRUE(xdo("mousemove --window " + window + " 100 360"));
    settle();
    EXPECT_TRUE(xdo("click 1"));
    settle();
    EXPECT_TRUE(xdo("mousemove --window " + window + " 500 500"));
    settle();
    EXPECT_TRUE(xdo("click 1"));
    EXPECT_EQ(wait_exit(r.pid, 20s), 0) << read_file(r.log);
    expect_in_order(read_file(r.log), {"Deallocating bikes\n", "Window shutdown complete\n"});
}

TEST(Menus, TheFirstRobotRaceFromTheMenusFinishesWithResults) {
    TempDir dir;
    Started r = start(dir, {"--nosound", "--warp"});
    ASSERT_GT(r.pid, 0);
    ASSERT_NO_FATAL_FAILURE(focus_when_drawn(r));
    start_one_robot_race();
    const std::string results = dir.file("home/Rutline/results.txt");
    // The header with the chosen laps, and the robot's row: one lap ridden.
    bool finished = false;
    for (int i = 0; i < 450 && !finished; i++) {
        const std::string text = read_file(results);
        finished = text.find("|Laps=1|Track=rabbithill|") != std::string::npos &&
                   text.find(" |    1 | ") != std::string::npos;
        std::this_thread::sleep_for(100ms);
    }
    double seconds = 0.0;
    EXPECT_EQ(signal_and_wait(r.pid, SIGTERM, &seconds), 0);
    EXPECT_TRUE(finished) << read_file(results) << read_file(r.log);
}

}  // namespace
