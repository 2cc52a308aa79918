// The track editor as a player uses it, with real key presses and mouse
// strokes sent to the game's window: on a copy of rabbithill in the home
// folder, open the editor (Tab from the rider view), raise the ground under
// the pointer, save, quit; then start again and race on the edited track.
#include <signal.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "keys.h"
#include "program.h"

namespace {

using namespace e2e;

// Waits until the file's bytes differ from `old` (at most 10 s).
bool wait_for_change(const std::string& path, const std::string& old) {
    for (int i = 0; i < 100; i++) {
        const std::string now = read_file(path);
        if (!now.empty() && now != old) return true;
        std::this_thread::sleep_for(100ms);
    }
    return false;
}

TEST(Editor, RaiseTheGroundSaveQuitThenRaceOnTheEditedTrack) {
    TempDir dir;
    const std::string track = dir.file("home") + "/Rutline/rabbithill";
    std::filesystem::create_directories(track);
    std::filesystem::copy(std::string(RL_GAME_DIR_PATH) + "/rabbithill", track,
                          std::filesystem::copy_options::recursive);
    const std::string original = read_file(track + "/terrain.png");
    ASSERT_FALSE(original.empty());

    Started r = start(dir, {"--nosound", "--editor", "--track=rabbithill"});
    ASSERT_GT(r.pid, 0);
    // Keys that come in one frame after a screen change are dropped, so the
    // first two wait for the track to load and for slow first frames (a
    // loaded machine) to pass.
    ASSERT_TRUE(wait_for_text(r.log, "Race start on \"rabbithill\"", 30s)) << read_file(r.log);
    ASSERT_TRUE(focus_window(r.pid));
    const std::string window = window_of(r.pid);
    std::this_thread::sleep_for(1s);
    EXPECT_TRUE(xdo("key Escape"));  // the main menu shown at start closes
    std::this_thread::sleep_for(1s);
    EXPECT_TRUE(xdo("key Tab"));  // rider view -> editor
    settle();
    // Save once untouched, then a Raise stroke right of the menu, then save.
    EXPECT_TRUE(xdo("mousemove --window " + window + " 420 240"));
    EXPECT_TRUE(xdo("key s"));
    settle();
    const std::string untouched = read_file(track + "/terrain.png");
    EXPECT_TRUE(xdo("mousedown 1"));
    std::this_thread::sleep_for(800ms);
    EXPECT_TRUE(xdo("mouseup 1"));
    settle();
    EXPECT_TRUE(xdo("key s"));
    EXPECT_TRUE(wait_for_change(track + "/terrain.png", untouched)) << read_file(r.log);
    double seconds = 0;
    EXPECT_EQ(signal_and_wait(r.pid, SIGTERM, &seconds), 0) << read_file(r.err);
    EXPECT_FALSE(std::filesystem::exists(track + ".saving"));
    const std::string edited = read_file(track + "/terrain.png");
    EXPECT_TRUE(edited != original);

    // Again, without the editor: the first race runs on the saved ground.
    Started again = start(dir, {"--nosound", "--track=rabbithill"});
    ASSERT_GT(again.pid, 0);
    const bool raced = wait_for_text(again.log, "The starting gates drop", 40s);
    EXPECT_EQ(signal_and_wait(again.pid, SIGTERM, &seconds), 0);
    const std::string log = read_file(again.log);
    EXPECT_TRUE(raced) << log;
    expect_in_order(log, {"Race start on \"rabbithill\"", "The starting gates drop"});
    EXPECT_EQ(log.find("Error reading heights"), std::string::npos) << log;
    EXPECT_TRUE(read_file(track + "/terrain.png") == edited);
}

}  // namespace
