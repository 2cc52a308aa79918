// The standings screen of a full field drawn off-screen: 39 robots and the
// player, eight rounds of one event each with three of them raced, from a
// series file and its standings in a temporary home folder. At two thirds of
// a unit a line the table would run past the screen's foot; it is drawn
// smaller from the same top, every pixel of it between the heading and the
// build string's line, and every one of its 41 lines there. The frames are
// saved under frames/ to be looked at.
#include <cstdlib>
#include <string>
#include <vector>

#include "files/vfs.h"
#include "frontend/menu_gl_fixture.h"
#include "frontend/menu_layout.h"
#include "frontend/menu_series.h"
#include "frontend/settings.h"
#include "race/series.h"
#include "support/tmpdir.h"

namespace {

const int ROBOTS = SERIES_MAX_ROBOTS, ENTRIES = ROBOTS + 1, FIRST_NUMBER = 100, RACED = 3;

// 25, 22, 20, 18, 16, then one less a place down to 1, nothing past 20th.
std::string points_table() {
    static const int top[] = {25, 22, 20, 18, 16};
    std::string t;
    for (int place = 0; place < SERIES_SLOTS; place++)
        t += std::to_string(place < 5 ? top[place] : (place < 20 ? 20 - place : 0)) + " ";
    return t + "\n";
}

std::string field_series(int rounds) {
    std::string t = "\"Full Field\"\n" + std::to_string(ROBOTS) + " Expert\n";
    for (int i = 0; i < ROBOTS; i++) t += std::to_string(FIRST_NUMBER + i) + " ";
    t += "\n" + std::to_string(rounds) + "\n";
    for (int round = 1; round <= rounds; round++)
        t += "\"Round " + std::to_string(round) + "\" rabbithill 0 1\n" + points_table() + points_table();
    return t;
}

// Every slot in a different place in each raced event.
std::string field_standings() {
    std::string t;
    for (int e = 0; e < RACED; e++) {
        for (int slot = 0; slot < ENTRIES; slot++) t += std::to_string((slot + 7 * e) % ENTRIES + 1) + " ";
        t += "\n";
    }
    return t;
}

class StandingsGl : public MenuGlTest {
protected:
    TempDir temp;
    int rounds_ = 8;

    void SetUp() override {
        MenuGlTest::SetUp();
        const std::string home = temp.file("xdg") + "/Rutline/";
        write_file(home + "field.series", field_series(rounds_));
        write_file(home + "field.series_standings", field_standings());
        setenv("XDG_DATA_HOME", temp.file("xdg").c_str(), 1);
        vfs_reset();
        const char* const tracks[] = {"rabbithill"};
        series_load_all(tracks, 1, 0);
        // Ours first by file name, then the data set's two.
        ASSERT_EQ(series_state.count, 3);
        ASSERT_STREQ(series_state.series[0].name, "Full Field");
        ASSERT_EQ(series_state.series[0].completed_events, RACED);
        series_state.shown = 0;
    }
    void TearDown() override {
        series_free_all();
        unsetenv("XDG_DATA_HOME");
        MenuGlTest::TearDown();
    }
    void draw() { MenuGlTest::draw(MENU_SCREEN_STANDINGS, 0, 20.0); }
    // The same screen with its table left out: the plan cut at the table's
    // own panel, the last one the screen opens.
    void draw_without_table() {
        draw();
        static MenuDrawList list;
        menu_layout(&list);
        int cut = -1;
        for (int i = 0; i < list.count; i++)
            if (list.commands[i].kind == MENU_CMD_PANEL) cut = i;
        ASSERT_GT(cut, 0);
        list.count = cut;
        clear_scene();
        menu_draw_list(&list);
    }
};

TEST_F(StandingsGl, AFullFieldFitsBetweenTheHeadingAndTheScreensFoot) {
    draw_without_table();
    read_frame();
    const std::vector<unsigned char> without = frame_;
    draw();
    capture("full_field");

    // The table's area: from the header's top, as far below the heading's
    // band (its foot 9.25 units down) as a full-size table starts, to the
    // build string's line at the foot (the last 15 pixels), across the 38
    // units of a full-size table from 2.333 units on.
    const float unit = height_ / 32.0f, header_top = 9.25f * unit + unit / 3;
    const int top = int(header_top), foot = height_ - 15, left = int(2.333f * unit), right = int(40.333f * unit) + 1;
    const Changed table = changed_since(without);
    ASSERT_GT(table.count, 1000);
    EXPECT_TRUE(inside(table, left, top, right, foot));

    // Every entry has a line: the dark header, then a light band behind
    // every second entry, 20 bands at one pitch, read at the bands' right
    // end where no text lies; each of the 41 lines carries text. The lines
    // are closer than at two thirds of a unit.
    double pitch = 0;
    expect_banded_lines(table.x1 - 6, table.x1 - 2, top, foot, ENTRIES, left, right, &pitch);
    EXPECT_LT(pitch, 2 * unit / 3);
    // The plan holds every rider number once, the player's among them.
    EXPECT_EQ(planned(setting_number.text), 1);
    for (int i = 0; i < ROBOTS; i++) EXPECT_EQ(planned(std::to_string(FIRST_NUMBER + i)), 1) << i;
}

// Three blocks of eight rounds: a plan of some 1500 commands, every line of
// every block in it.
class LongStandingsGl : public StandingsGl {
protected:
    void SetUp() override {
        rounds_ = 24;
        StandingsGl::SetUp();
    }
};

TEST_F(LongStandingsGl, EveryBlockHoldsEveryRider) {
    draw();
    capture("three_blocks");
    EXPECT_EQ(planned(setting_number.text), 3);
    for (int i = 0; i < ROBOTS; i++) EXPECT_EQ(planned(std::to_string(FIRST_NUMBER + i)), 3) << i;
}

}  // namespace
