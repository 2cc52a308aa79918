// The standings screen's "Practice Next Event" and "Reset Points" pressed on
// real races: race control's hooks installed as start-up installs them, the
// data set's rabbithill and a copy of it under another folder name in the
// home folder (with only the amateur robots' lines), and a series of three
// events over the two tracks. A practice starts the next event on its track
// with its time, laps, robot skill and seating, and counts for nothing; a
// reset empties the series' standings file and nothing else.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "files/vfs.h"
#include "frontend/app.h"
#include "frontend/lists.h"
#include "frontend/main_loop.h"
#include "frontend/menu.h"
#include "frontend/menu_series.h"
#include "frontend/menu_state.h"
#include "frontend/settings.h"
#include "frontend/startup.h"
#include "platform/input.h"
#include "race/demo.h"
#include "race/race.h"
#include "race/lines.h"
#include "race/race_hooks.h"
#include "race/series.h"
#include "sim/bike.h"
#include "sim/bike_settings.h"
#include "sim/sim_world.h"
#include "sim/track.h"
#include "support/tmpdir.h"

namespace {

namespace fs = std::filesystem;

const int KEY_DOWN = 0x1150, KEY_ENTER = 0x101C;
enum { ROW_ENTER = 1, ROW_PRACTICE = 2, ROW_RESET = 3 };

std::string table(int first) {
    std::string t;
    for (int i = 0; i < 40; i++) t += std::to_string(i < 4 ? first - 3 * i : 0) + " ";
    return t + "\n";
}

// Three robots numbered 20, 23 and 27 of the roster, amateurs; the opener on
// rabbithill, the second event on the copy (3 minutes and 2 laps, the end of
// round 1), the closer on rabbithill again.
const std::string CUP = "\"Cup Of Tests\"\n3 Amateur\n20 23 27\n3\n"
                        "\"Opener\" rabbithill 0 1\n" + table(25) + table(0) +
                        "\"Copy Moto\" rabbitcopy 3 2\n" + table(25) + table(10) +
                        "\"Closer\" rabbithill 1 4\n" + table(25) + table(10);
const std::string OTHER = "\"Other Cup\"\n1 Novice\n21\n1\n\"Only\" rabbithill 0 1\n" + table(25) + table(10);
// The opener done: robot 20 third, 23 first, 27 second, the player last.
const std::string CUP_AFTER_OPENER = "3 1 2 4 \n";
const std::string OTHER_STANDINGS = "2 1 \n";

class Standings : public SimWorld {
protected:
    TempDir temp;
    MainLoop loop;
    std::string home;
    const MenuKeyCodes saved_codes = menu_key_codes;
    const AppContext saved_app = app_context;
    const MenuChoice saved_track = setting_track, saved_record = setting_record, saved_skill = setting_skill;

    void SetUp() override {
        SimWorld::SetUp();
        home = temp.file("xdg") + "/Rutline/";
        copy_track_as("rabbitcopy", "Rabbit Copy");
        write_file(home + "cup.series", CUP);
        write_file(home + "cup.series_standings", CUP_AFTER_OPENER);
        write_file(home + "other.series", OTHER);
        write_file(home + "other.series_standings", OTHER_STANDINGS);
        setenv("XDG_DATA_HOME", temp.file("xdg").c_str(), 1);
        setenv("RL_HOME", RL_GAME_DIR_PATH, 1);
        vfs_reset();
        skin_lists_build();
        ASSERT_EQ(track_list_build(0), 2);
        track_setting_choose("rabbithill");
        load_series();
        startup_set_up_race_control(&loop);
        menu_key_codes = MenuKeyCodes{0x1148, KEY_DOWN, 0x114B, 0x114D, KEY_ENTER, 0x111C, 0x1001,
                                      KOBL_CODE_MOUSE_LEFT, KOBL_CODE_MOUSE_RIGHT, 0x1149, 0x1151};
        app_context = AppContext{};
        menu_screen_changed = 0;
        setting_record.index = 1;  // "Yes"
        setting_skill.index = 2;   // "Expert": the series' own skill must win
    }
    void TearDown() override {
        demo_close_all();
        race_free_riders();
        if (g_track.name) track_free();
        g_track.name = nullptr;
        series_free_all();
        race_hooks_install(nullptr);
        setting_track = saved_track;
        setting_record = saved_record;
        setting_skill = saved_skill;
        menu_key_codes = saved_codes;
        app_context = saved_app;
        menu_selected_row = 0;
        vfs_reset();
        unsetenv("XDG_DATA_HOME");
        unsetenv("RL_HOME");
        SimWorld::TearDown();
    }
    // The data set's track under another folder name, with the amateur
    // robots' lines only.
    void copy_track_as(const char* folder, const char* title) {
        const fs::path from = fs::path(RL_GAME_DIR_PATH) / "rabbithill", to = fs::path(home) / folder;
        fs::create_directories(to);
        for (const auto& f : fs::directory_iterator(from)) {
            const std::string name = f.path().filename().string();
            if (name != "lines_novice" && name != "lines_expert") fs::copy_file(f.path(), to / name);
        }
        write_file((to / "desc").string(), std::string(title) + "\n");
    }
    void load_series() {
        series_load_all(track_list.folders.data, track_list.folders.count, 0);
        // Ours first by file name, then the data set's.
        ASSERT_EQ(series_state.count, 4);
        ASSERT_STREQ(series_state.series[0].name, "Cup Of Tests");
        ASSERT_STREQ(series_state.series[1].name, "Other Cup");
    }
    SeriesRecord& cup() const { return series_state.series[0]; }
    static int track_index(const char* folder) {
        for (int i = 0; i < track_list.folders.count; i++)
            if (std::string(track_list.folders[i]) == folder) return i;
        return -1;
    }
    // The standings screen of the cup, one of its rows pressed.
    void press(int row) {
        series_state.shown = 0;
        menu_open_screen(MENU_SCREEN_STANDINGS);
        for (int i = 0; i < row; i++) menu_input(KEY_DOWN);
        ASSERT_EQ(menu_selected_row, row);
        menu_input(KEY_ENTER);
    }
    // Slot -> the rider's kind and plate, "" for an empty slot.
    static std::string rider(int slot) {
        const RaceSession& r = race_session;
        if (!r.bikes[slot]) return "";
        if (r.kinds[slot] == RIDER_LOCAL) return "player";
        return std::string("robot ") + bike_get_plate_text(r.bikes[slot]);
    }
    static int riders() {
        int n = 0;
        for (Bike* b : race_session.bikes) n += b != nullptr;
        return n;
    }
    static int learned_lines() {
        int n = 0;
        for (int i = 0; i < lines_segment_count() * LINE_SLOTS_PER_SEGMENT; i++)
            n += g_track.line_store[i].point_count > 0;
        return n;
    }
    std::string cup_standings() const { return read_file(home + "cup.series_standings"); }
};

TEST_F(Standings, PracticeStartsTheNextEventOnItsTrackWithItsSettingsAndCountsForNothing) {
    press(ROW_PRACTICE);
    EXPECT_EQ(app_context.menu_screen, MENU_NONE);
    const RaceSession& r = race_session;
    ASSERT_TRUE(r.track_loaded);
    EXPECT_STREQ(r.track_folder, "rabbitcopy");
    EXPECT_EQ(setting_track.index, track_index("rabbitcopy"));
    EXPECT_EQ(r.time_limit, 3 * 60 * 128);
    EXPECT_EQ(r.laps, 2);
    EXPECT_NE(r.demo.writer, nullptr);  // "Record Demo"
    EXPECT_GT(learned_lines(), 0);      // the amateurs' lines: the series' skill
    // The slowest of the opener on the first gates of the table: the player,
    // then robots 20, 27 and the winner 23.
    EXPECT_EQ(riders(), 4);
    EXPECT_EQ(rider(6), "player");
    EXPECT_EQ(rider(8), "robot 20");
    EXPECT_EQ(rider(10), "robot 27");
    EXPECT_EQ(rider(12), "robot 23");
    // Not entered: leaving the practice records nothing.
    EXPECT_EQ(series_state.raced, -1);
    const int one_robot[RACE_MAX_RIDERS] = {2};
    ASSERT_EQ(race_start(one_robot, 0, 0, 0, 1, 0), 1);
    EXPECT_EQ(cup().completed_events, 1);
    EXPECT_EQ(cup_standings(), CUP_AFTER_OPENER);
}

TEST_F(Standings, PracticeDuringTheSeriesOwnEventRecordsThatEventFirstAndPractisesTheOneAfter) {
    press(ROW_ENTER);
    ASSERT_EQ(series_state.raced, 0);
    ASSERT_EQ(series_state.raced_event, 1);
    ASSERT_STREQ(race_session.track_folder, "rabbitcopy");
    // Left at once for a practice: the event counts as abandoned (the
    // player last), and what is practised is the closer, the event the
    // standings now name.
    press(ROW_PRACTICE);
    EXPECT_EQ(cup().completed_events, 2);
    EXPECT_EQ(series_state.raced, -1);
    const std::string saved = cup_standings();
    EXPECT_EQ(saved.substr(0, CUP_AFTER_OPENER.size()), CUP_AFTER_OPENER);
    EXPECT_EQ(std::count(saved.begin(), saved.end(), '\n'), 2);
    const RaceSession& r = race_session;
    EXPECT_STREQ(r.track_folder, "rabbithill");
    EXPECT_EQ(setting_track.index, track_index("rabbithill"));
    EXPECT_EQ(r.time_limit, 1 * 60 * 128);
    EXPECT_EQ(r.laps, 4);
    EXPECT_EQ(riders(), 4);
    EXPECT_EQ(rider(6), "player");  // last of the abandoned event
}

TEST_F(Standings, ResetPointsIsSavedAndLosesNothingElse) {
    press(ROW_RESET);
    EXPECT_EQ(app_context.menu_screen, MENU_SCREEN_STANDINGS);
    EXPECT_EQ(cup().completed_events, 0);
    EXPECT_EQ(cup_standings(), "");
    EXPECT_EQ(read_file(home + "other.series_standings"), OTHER_STANDINGS);
    EXPECT_TRUE(fs::exists(home + "cup.series"));

    // The next run reads the reset back; the other series keeps its event,
    // the cup its events.
    series_free_all();
    vfs_reset();
    load_series();
    EXPECT_EQ(cup().completed_events, 0);
    ASSERT_EQ(cup().event_count, 3);
    EXPECT_STREQ(cup().events[1].name, "Copy Moto");
    EXPECT_EQ(cup().events[1].track, track_index("rabbitcopy"));
    EXPECT_EQ(series_state.series[1].completed_events, 1);

    // The first event again, the robots in series order and the player
    // after them, on the opener's track.
    press(ROW_ENTER);
    EXPECT_EQ(series_state.raced_event, 0);
    EXPECT_STREQ(race_session.track_folder, "rabbithill");
    EXPECT_EQ(race_session.laps, 1);
    EXPECT_EQ(riders(), 4);
    EXPECT_EQ(rider(0), "robot 20");
    EXPECT_EQ(rider(1), "robot 23");
    EXPECT_EQ(rider(2), "robot 27");
    EXPECT_EQ(rider(3), "player");
}

}  // namespace
