/*
 * Feeds typed lines to console_execute and checks three things after each: the return value, the
 * newest line of the message ring, and the setting or file the line was to change. A leading slash
 * or backslash marks a command, and other text is chat, which goes to the reliable queue when the
 * session socket is open. All of this lives in process-wide globals, so the fixture puts them back
 * around each test. Time is app_context.game_clock, which the tests move by hand.
 */
#include "frontend/console.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "files/data_folders.h"
#include "files/growarray.h"
#include "files/message.h"
#include "frontend/app.h"
#include "frontend/lists.h"
#include "frontend/settings.h"
#include "net/protocol.h"
#include "net/reliable.h"
#include "net/session.h"
#include "race/race.h"
#include "sim/track.h"

namespace {

// The message ring, the spy flag, the look-ahead, the chat clock and the
// network session as a fresh run has them, and back afterwards.
class Console : public DataFolders {
protected:
    void SetUp() override {
        DataFolders::SetUp();
        msg_clear_all();
        msg_ring.visible_count = 0;
        saved_lookahead = billboard_optimize_lookahead;
        saved_spy = app_context.spy;
        // With the last chat time at 0 this leaves a gap of 100 seconds, so a test's first chat
        // line is not refused by the two-second limit.
        app_context.game_clock = 100.0;
        console_last_chat_time = 0.0;
    }
    void TearDown() override {
        billboard_optimize_lookahead = saved_lookahead;
        app_context.spy = saved_spy;
        app_context.game_clock = 0.0;
        console_last_chat_time = 0.0;
        run_options.draw_render_stats = 0;
        net_reliable_clear(&net_session.queue);
        net_session.socket = -1;
        // The tests point the name at string literals and fill the track list, so both are emptied
        // here or a later test would find a track still there.
        g_track.name = nullptr;
        race_session.track_loaded = 0;
        grow_array_clear(&track_list.folders);
        grow_array_clear(&track_list.names);
        DataFolders::TearDown();
    }
    // The newest message line, "" when no message came since SetUp.
    static std::string last_message() { return msg_ring.visible_count ? msg_line_back(1) : ""; }

    int saved_lookahead = 0, saved_spy = 0;
};

// One typed line and the state expected after it. The result is 0 for a command that is not
// recognised, and such a line prints nothing.
struct CommandCase {
    const char* line;
    int result;
    const char* message;  // "" for none
    int lookahead;        // after the line
};

TEST_F(Console, CommandsMatchTheWholeLineAndSayWhatTheyDid) {
    // The number may follow /bbopt without a space. A missing, non-numeric, negative or too large
    // number still counts as handled and reports 8, the value set before the line. Trailing text
    // or different capitals make the other commands unknown.
    const CommandCase cases[] = {
        {"/bbopt 12", 1, "Billboard optimization window is now 12", 12},
        {"\\bbopt 12", 1, "Billboard optimization window is now 12", 12},
        {"/bbopt5", 1, "Billboard optimization window is now 5", 5},
        {"/bbopt", 1, "Billboard optimization window is now 8", 8},
        {"/bbopt x", 1, "Billboard optimization window is now 8", 8},
        {"/bbopt 100000", 1, "Billboard optimization window is now 8", 8},
        {"/bbopt -3", 1, "Billboard optimization window is now 8", 8},
        {"/renderstats now", 0, "", 8},
        {"/togglespy!", 0, "", 8},
        {"/RenderStats", 0, "", 8},
        {"/nosuchcommand", 0, "", 8},
        {"/", 0, "", 8},
    };
    for (const CommandCase& c : cases) {
        SCOPED_TRACE(c.line);
        // Both are set again for each case: otherwise the 12 from one line would carry into the
        // next, and an old message would hide that a line printed nothing.
        billboard_optimize_lookahead = 8;
        msg_ring.visible_count = 0;
        EXPECT_EQ(console_execute(c.line), c.result);
        EXPECT_EQ(last_message(), c.message);
        EXPECT_EQ(billboard_optimize_lookahead, c.lookahead);
    }
}

TEST_F(Console, RenderstatsShowsTheLinesAndStartsTheMaximaAgain) {
    // The maxima start at 45 in total, so the sum of 0 below can only come from the command
    // clearing them.
    hud_render_stats_max = RenderStatsMax{5, 6, 7, 8, 9, 10};
    EXPECT_EQ(console_execute("\\renderstats"), 1);
    EXPECT_EQ(run_options.draw_render_stats, 1);
    const RenderStatsMax& m = hud_render_stats_max;
    EXPECT_EQ(m.ground_polygons + m.model_polygons + m.billboards + m.decals + m.texture_changes + m.shader_changes, 0);
    EXPECT_EQ(last_message(), "");
}

TEST_F(Console, TogglespySaysTheNewState) {
    // SetUp saves the spy flag but does not set it, so the test picks its own starting state.
    app_context.spy = 0;
    EXPECT_EQ(console_execute("/togglespy"), 1);
    EXPECT_EQ(app_context.spy, 1);
    EXPECT_EQ(last_message(), "Spy mode ON");
    EXPECT_EQ(console_execute("/togglespy"), 1);
    EXPECT_EQ(app_context.spy, 0);
    EXPECT_EQ(last_message(), "Spy mode OFF");
}

TEST_F(Console, OfflineChatSaysSoAndAllowsOneLineEveryTwoSeconds) {
    EXPECT_EQ(console_execute("hello"), 1);
    EXPECT_EQ(last_message(), "Not connected to server");
    // The line at 100.0 started the wait although it was never sent. The refused tries at 101.5
    // and 102.0 do not restart it: 102.01 is accepted, only 0.01 s after the last refusal.
    app_context.game_clock = 101.5;
    EXPECT_EQ(console_execute("again"), 0);
    EXPECT_EQ(last_message(), "No one likes a spammer");
    app_context.game_clock = 102.0;  // exactly 2 s: still too soon
    EXPECT_EQ(console_execute("again"), 0);
    app_context.game_clock = 102.01;
    EXPECT_EQ(console_execute("again"), 1);
    EXPECT_EQ(last_message(), "Not connected to server");
}

TEST_F(Console, OnlineChatGoesToTheNetworkCutTo466Bytes) {
    net_session.socket = 1000;  // open as far as the queue can tell; nothing is sent here
    EXPECT_EQ(console_execute("hi all"), 1);
    EXPECT_EQ(last_message(), "");
    // Ten seconds on, so that the second line clears the chat limit.
    app_context.game_clock = 110.0;
    const std::string long_line(500, 'w');
    EXPECT_EQ(console_execute(long_line.c_str()), 1);
    // This must stop the test on failure, because the lines below follow head and next without
    // checking them.
    ASSERT_EQ(net_reliable_count(&net_session.queue), 2);
    const ReliableMessage* first = net_session.queue.head;
    const ReliableMessage* second = first->next;
    // The length counts the head as well, so the text is what remains after it. A terminating zero
    // in the message would show up as an extra character and fail the comparison.
    auto payload = [](const ReliableMessage* m) {
        return std::string(reinterpret_cast<const char*>(m->bytes) + NET_RELIABLE_HEAD, size_t(m->length - NET_RELIABLE_HEAD));
    };
    EXPECT_EQ(first->bytes[13], NET_MSG_TEXT);
    EXPECT_EQ(payload(first), "hi all");
    EXPECT_EQ(payload(second), std::string(NET_RELIABLE_PAYLOAD_MAX, 'w'));
    EXPECT_EQ(second->sequence, first->sequence + 1);
}

// A loaded track as track loading leaves it, listed under its display name.
void load_fake_track() {
    g_track.name = "rabbithill";
    race_session.track_loaded = 1;
    g_track.first_lap_length = 7;
    g_track.normal_lap_length = 5;
    // The bytes run 0x0a, 0x17, 0x24 and so on. The first needs its leading zero in the hex text,
    // and the last is 19 * 13 + 10 = 257, which the cast wraps to 0x01.
    for (int i = 0; i < 20; i++) g_track.hash[i] = (unsigned char)(i * 13 + 10);
    // The loaded track comes second, so a lookup that just took the first name would write Dune
    // Run. Folder and name are paired by their index, so both arrays must grow together.
    const char* const listed[][2] = {{"dunes", "Dune Run"}, {"rabbithill", "Rabbit Hill"}};
    for (const auto& entry : listed) {
        grow_array_push(&track_list.folders, entry[0]);
        grow_array_push(&track_list.names, entry[1]);
    }
}

TEST_F(Console, SavetrackinfoWritesTheFiveLinesToTheHomeFolder) {
    // The command returns 1 even when there is nothing to save, since the result tells that the
    // line was handled, not that a file was written.
    EXPECT_EQ(console_execute("/savetrackinfo"), 1);  // no track: nothing
    EXPECT_EQ(last_message(), "");
    g_track.name = "rabbithill";  // named, but its load failed
    EXPECT_EQ(console_execute("/savetrackinfo"), 1);
    EXPECT_EQ(last_message(), "");
    load_fake_track();
    EXPECT_EQ(console_execute("\\savetrackinfo"), 1);
    EXPECT_EQ(last_message(), "Track info saved to rabbithill.trackinfo");
    EXPECT_EQ(read_file(home() + "rabbithill.trackinfo"),
              "dir=rabbithill\n"
              "longname=Rabbit Hill\n"
              "firstlap=7\n"
              "normallap=5\n"
              "hash=0a1724313e4b5865727f8c99a6b3c0cddae7f401\n");
    // Not listed: the folder is its own display name.
    grow_array_clear(&track_list.folders);
    grow_array_clear(&track_list.names);
    EXPECT_EQ(console_save_track_info(), 1);
    // The earlier save left longname=Rabbit Hill in the same file, so finding the folder name also
    // shows that the file was written anew.
    EXPECT_NE(read_file(home() + "rabbithill.trackinfo").find("longname=rabbithill\n"), std::string::npos);
}

TEST_F(Console, SavetrackinfoSaysWhenTheFileCannotBeWritten) {
    load_fake_track();
    // A directory under the file's own name makes opening it for writing fail, and the entry
    // inside keeps it from being removed as an empty one.
    std::filesystem::create_directories(home() + "rabbithill.trackinfo/x");
    EXPECT_EQ(console_execute("/savetrackinfo"), 1);
    EXPECT_EQ(last_message(), "Can't write 'rabbithill.trackinfo'");
    // Called directly, the function reports the failure as 0, while the console command above
    // still returns 1.
    EXPECT_EQ(console_save_track_info(), 0);
}

}  // namespace
