// The track editor as a player uses it, with real key presses and mouse
// strokes sent to the game's window: on a copy of rabbithill in the home
// folder that a save cut short left half moved, the game starts on the whole
// new save; open the editor (Tab from the rider view), raise the ground under
// the pointer, with the button let go in the menu or after Tab too, save,
// quit; then start again and race on the edited track.
#include <signal.h>
#include <sys/stat.h>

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

ino_t inode_of(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Presses "s" and waits until the editor's save has replaced the file (at
// most `tenths` tenths of a second).
bool save_replacing(const std::string& path, int tenths = 100) {
    const ino_t before = inode_of(path);
    if (!xdo("key s")) return false;
    for (int i = 0; i < tenths; i++) {
        std::this_thread::sleep_for(100ms);
        if (inode_of(path) != before) return true;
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
    // A save cut short after its first move: the new "billboards" in place,
    // the old one put aside, the new "statues" still staged. Each new file
    // has its first object twice.
    const std::string staging = track + ".saving";
    std::filesystem::create_directories(staging);
    std::string new_files[2];
    const char* names[2] = {"billboards", "statues"};
    for (int i = 0; i < 2; i++) {
        const std::string old = read_file(track + "/" + names[i]);
        ASSERT_FALSE(old.empty()) << names[i];
        new_files[i] = old + old.substr(0, old.find('\n') + 1);
    }
    std::filesystem::rename(track + "/billboards", staging + "/billboards.old");
    write_file(track + "/billboards", new_files[0]);
    write_file(staging + "/statues", new_files[1]);

    Started r = start(dir, {"--nosound", "--editor", "--track=rabbithill"});
    ASSERT_GT(r.pid, 0);
    // Keys that come in one frame after a screen change are dropped, so the
    // first two wait for the track to load and for slow first frames (a
    // loaded machine) to pass.
    ASSERT_TRUE(wait_for_text(r.log, "Race start on \"rabbithill\"", 30s)) << read_file(r.log);
    expect_in_order(read_file(r.log),
                    {"Track \"rabbithill\": an interrupted save was finished, every file of it in place",
                     "Race start on \"rabbithill\""});
    EXPECT_FALSE(std::filesystem::exists(staging));
    for (int i = 0; i < 2; i++) EXPECT_TRUE(read_file(track + "/" + names[i]) == new_files[i]) << names[i];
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
    // A stroke whose button is let go with the menu open (Esc), and one let
    // go after Tab left the editor: each raised the ground where it began,
    // and back in the editor, with no button held, the pointer moved
    // elsewhere raises nothing.
    struct Detour {
        const char* name;
        const char* away;
        const char* back;
        int at_x, at_y, then_x, then_y;
    } detours[] = {
        {"menu", "key Escape", "key Escape", 450, 120, 620, 400},
        {"Tab", "key Tab", "key Tab", 620, 120, 450, 400},
    };
    std::string before = untouched;
    for (const Detour& d : detours) {
        SCOPED_TRACE(d.name);
        EXPECT_TRUE(xdo("mousemove --window " + window + " " + std::to_string(d.at_x) + " " + std::to_string(d.at_y)));
        EXPECT_TRUE(xdo("mousedown 1"));
        std::this_thread::sleep_for(300ms);
        EXPECT_TRUE(xdo(d.away));
        settle();
        EXPECT_TRUE(xdo("mouseup 1"));
        settle();
        // Back: Esc closes the menu; Tab goes on round the views (chase,
        // free or rider, editor) until "s" saves, there being the editor.
        bool back = false;
        for (int tries = 0; tries < 4 && !back; tries++) {
            EXPECT_TRUE(xdo(d.back));
            settle();
            back = save_replacing(track + "/terrain.png", 30);
        }
        ASSERT_TRUE(back) << read_file(r.log);
        const std::string stroked = read_file(track + "/terrain.png");
        EXPECT_TRUE(stroked != before);
        EXPECT_TRUE(xdo("mousemove --window " + window + " " + std::to_string(d.then_x) + " " +
                        std::to_string(d.then_y)));
        std::this_thread::sleep_for(1s);
        ASSERT_TRUE(save_replacing(track + "/terrain.png")) << read_file(r.log);
        EXPECT_TRUE(read_file(track + "/terrain.png") == stroked) << "the ground rose with no button held";
        before = stroked;
    }
    EXPECT_TRUE(xdo("mousemove --window " + window + " 420 240"));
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
