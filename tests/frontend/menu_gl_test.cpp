// The main menu drawn off-screen with the generated font: the nine buttons
// in the boxes their rectangles say, the selected one light, the others dim,
// the veil over the rest of the window and the build string at the bottom
// right. The frames are saved under frames/ to be looked at.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "files/message.h"
#include "files/vfs.h"
#include "frontend/app.h"
#include "frontend/menu.h"
#include "frontend/menu_gl_fixture.h"
#include "frontend/menu_series.h"
#include "frontend/menu_state.h"
#include "frontend/settings.h"
#include "render/font.h"
#include "render/render_state.h"
#include "race/series.h"
#include "render/view.h"

namespace {

class MenuGl : public MenuGlTest {};

// Per channel: the veil (0.2 at half alpha) over the clear colour, then a box
// colour at its alpha over that.
int over(float below, float colour, float alpha) { return int(255 * (colour * alpha + below * (1 - alpha)) + 0.5f); }

TEST_F(MenuGl, MainMenuButtonsInTheirBoxesWithTheSelectedRowLight) {
    draw(MENU_SCREEN_MAIN, 2, 20.0);
    capture();
    const float veil[3] = {0.1f * 0.5f + 0.1f, 0.3f * 0.5f + 0.1f, 0.6f * 0.5f + 0.1f};
    const GlRgb veiled{over(0.1f, 0.2f, 0.5f), over(0.3f, 0.2f, 0.5f), over(0.6f, 0.2f, 0.5f)};
    EXPECT_TRUE(rgb_near(mean_window(400, 60, 600, 200), veiled, 3));
    const MenuRows rows = menu_screen_rows(MENU_SCREEN_MAIN);
    ASSERT_EQ(rows.count, 9);
    for (int i = 0; i < 9; i++) {
        const MenuRect r = rows.rows[i].rect;
        EXPECT_EQ(r.x1 - r.x0, 225) << i;
        // The right end of each box holds no text: only the box colour.
        const GlRgb box = mean_window(r.x1 - 30, r.y0 + 3, r.x1 - 5, r.y1 - 3);
        const float grey = i == 2 ? 0.9f : 0.5f, alpha = i == 2 ? 0.8f : 0.25f;
        const GlRgb want{over(veil[0], grey, alpha), over(veil[1], grey, alpha), over(veil[2], grey, alpha)};
        EXPECT_TRUE(rgb_near(box, want, 4)) << "row " << i;
        // And every button shows its label at the left.
        int ink = 0;
        for (int y = r.y0 + 1; y < r.y1; y++)
            for (int x = r.x0 + 2; x < r.x0 + 60; x++) {
                const GlRgb p = pixel(x, height_ - 1 - y);
                ink += i == 2 ? (p.r < 60 && p.g < 60) : (p.r > 170 && p.g > 170);
            }
        EXPECT_GT(ink, 20) << "row " << i;
    }
    // The build string's light text at the bottom-right corner.
    int bright = 0;
    for (int y = 0; y < 15; y++)
        for (int x = 500; x < 640; x++) bright += pixel(x, y).r > 150;
    EXPECT_GT(bright, 30);
}

TEST_F(MenuGl, TheNoticeShowsInTheFirstSecondsOnly) {
    auto notice_ink = [this] {
        int n = 0;
        for (int y = 0; y < 48; y++)  // the bands 37 to 39 of 40 from the top
            for (int x = 0; x < 640; x++) n += pixel(x, y).r > 200;
        return n;
    };
    draw(MENU_SCREEN_MAIN, 0, 1.0);
    capture("early");
    const int early = notice_ink();
    draw(MENU_SCREEN_MAIN, 0, 12.0);
    capture("late");
    EXPECT_GT(early, 200);
    EXPECT_LT(notice_ink(), early / 10);
}

TEST_F(MenuGl, NewRaceConsoleAndQuitScreensDraw) {
    draw(MENU_SCREEN_NEW_RACE, 1, 20.0);
    capture("new_race");
    const MenuRect start = menu_screen_rows(MENU_SCREEN_NEW_RACE).rows[1].rect;
    const GlRgb green = mean_window(start.x1 - 30, start.y0 + 3, start.x1 - 5, start.y1 - 3);
    EXPECT_GT(green.g, green.r + 100);
    msg_clear_all();
    msg_print("Track info saved to rabbithill.trackinfo");
    snprintf(menu_console_line.text, 120, "/renderstats");
    menu_console_line.caret = 3;
    draw(MENU_SCREEN_CONSOLE, 0, 20.0);
    capture("console");
    // The entry line at the bottom: its caret block and text over the dark veil.
    int lit = 0;
    for (int y = 0; y < 40; y++)
        for (int x = 0; x < 200; x++) lit += pixel(x, y).r > 100;
    EXPECT_GT(lit, 50);
    menu_console_line.text[0] = '\0';
    menu_console_line.caret = 0;
    draw(MENU_SCREEN_QUIT, 0, 20.0);
    capture("quit");
}

// Odd and even option rows in their two greys, the selected one light.
TEST_F(MenuGl, TheListPickerPagesAlternatingRows) {
    static const char* const names[] = {"Rabbit Hill", "Canyon", "Dunes", "Forest", "Quarry"};
    MenuChoice choice{"Track", names, 5, 0};
    app_context.menu_screen = MENU_SCREEN_NEW_RACE;
    list_picker_open(&choice, "Choose Track");
    draw(MENU_SCREEN_LIST_PICKER, 3, 20.0);
    capture();
    const MenuRow* rows = menu_screen_rows(MENU_SCREEN_LIST_PICKER).rows;
    auto box = [&](int i) {
        const MenuRect r = rows[i].rect;
        return mean_window(r.x1 - 40, r.y0 + 3, r.x1 - 5, r.y1 - 3);
    };
    EXPECT_GT(box(3).r, 150);  // selected
    EXPECT_GT(box(4).r, box(5).r + 4);  // the 1st, 3rd, 5th options in 0.3, the others in 0.2
    EXPECT_TRUE(rgb_near(box(2), box(6), 2));
    EXPECT_TRUE(rgb_near(box(2), box(4), 2));
    EXPECT_EQ(rows[7].rect.x0, -1);  // past the last option
    EXPECT_GT(box(22).r, 40);  // "Next Page"
}

TEST_F(MenuGl, StandingsOfTheSprintWithItsFinishersAndPlaybackDraw) {
    const char* const tracks[] = {"rabbithill"};
    series_load_all(tracks, 1, 0);
    ASSERT_EQ(series_state.count, 2);
    series_state.shown = 1;  // "Rabbithill Sprint": five robots, one round of two motos
    SeriesRecord& s = series_state.series[1];
    const int first[] = {2, 0, 1, 5, 4, 3}, second[] = {0, 1, 2, 3, 5, 4};
    memcpy(s.events[0].finishing_position, first, sizeof first);
    memcpy(s.events[1].finishing_position, second, sizeof second);
    s.completed_events = 2;
    series_compute_round_positions(&s);
    draw(MENU_SCREEN_STANDINGS, 1, 20.0);
    capture("standings");
    const MenuRect enter = standings_rows[1].rect;
    const GlRgb green = mean_window(enter.x1 - 30, enter.y0 + 3, enter.x1 - 5, enter.y1 - 3);
    EXPECT_GT(green.g, green.r + 100);
    // Six table lines below the header, each with white text in its columns:
    // the heading's foot 9.25 units down, the table at two thirds of a unit.
    const float unit = height_ / 32.0f, line = height_ / 48.0f, header_top = 9.25f * unit + (unit - line);
    for (int i = 0; i < 6; i++) {
        int ink = 0;
        const int y0 = int(header_top + (i + 1) * line) + 1;
        for (int y = y0; y < y0 + int(line) - 2; y++)
            for (int x = 0; x < width_; x++) ink += pixel(x, height_ - 1 - y).r > 200;
        EXPECT_GT(ink, 20) << "line " << i;
    }
    series_free_all();
    draw(MENU_SCREEN_PLAYBACK, 1, 20.0);
    capture("playback");
    EXPECT_NE(playback_rows[2].rect.x1, -1);
}

TEST_F(MenuGl, CustomizeControlsShowsEveryBindingAndTheOneBeingCaptured) {
    menu_capture_binding = &setting_console_key;
    draw(MENU_SCREEN_CONTROLS, 19, 20.0);
    capture();
    menu_capture_binding = nullptr;
    const MenuRows rows = menu_screen_rows(MENU_SCREEN_CONTROLS);
    ASSERT_EQ(rows.count, 21);
    for (int i = 1; i < 21; i++) {
        const MenuRect r = rows.rows[i].rect;
        EXPECT_NEAR(r.x1 - r.x0, 41.997 * 15, 2) << i;  // 15 pixels a unit
        if (i > 1) {
            EXPECT_NEAR(r.y0 - rows.rows[i - 1].rect.y0, 1.375 * 15, 1) << i;
        }
    }
    // The captured row's value box is the light selected one.
    const MenuRect chat = rows.rows[19].rect;
    EXPECT_GT(mean_window(chat.x1 - 30, chat.y0 + 3, chat.x1 - 5, chat.y1 - 3).r, 150);
}

TEST_F(MenuGl, GraphicsSetupShowsItsRowsAndWhatTheDriverOffers) {
    app_context.fbo_detected = 1;
    app_context.shaders_detected = 0;
    draw(MENU_SCREEN_GRAPHICS, 15, 20.0);
    capture();
    const MenuRows rows = menu_screen_rows(MENU_SCREEN_GRAPHICS);
    ASSERT_EQ(rows.count, 19);
    EXPECT_EQ(rows.rows[15].slider, &setting_fov);
    // "Detected" in green beside "Use Framebuffer Objects", "Not Detected"
    // in red beside "Use Shader Programs", right of the rows' value boxes.
    const MenuRect fbo = rows.rows[7].rect, shader = rows.rows[8].rect;
    const GlRgb green = mean_window(fbo.x1 + 10, fbo.y0 + 3, fbo.x1 + 20, fbo.y1 - 3);
    const GlRgb red = mean_window(shader.x1 + 10, shader.y0 + 3, shader.x1 + 20, shader.y1 - 3);
    EXPECT_GT(green.g, green.r + 60);
    EXPECT_GT(red.r, red.g + 60);
    // The slider rows reach across the screen, the choice rows stop short.
    EXPECT_GT(rows.rows[15].rect.x1, fbo.x1 + 100);
}

TEST_F(MenuGl, BikeSetupSuspensionAndStabilityScreensDraw) {
    draw(MENU_SCREEN_BIKE_SETUP, 3, 20.0);
    capture("bike_setup");
    const MenuRows bike = menu_screen_rows(MENU_SCREEN_BIKE_SETUP);
    ASSERT_EQ(bike.count, 24);
    // The second column of riding aids starts level with "Arcade Physics".
    EXPECT_EQ(bike.rows[20].rect.y0, bike.rows[15].rect.y0);
    EXPECT_GT(bike.rows[20].rect.x0, bike.rows[15].rect.x1);
    for (int i = 0; i < 24; i++) EXPECT_GT(bike.rows[i].rect.x1, bike.rows[i].rect.x0) << i;
    draw(MENU_SCREEN_SUSPENSION, 3, 20.0);
    capture("suspension");
    // The model's fork spring rate in grey over the right half of its row.
    const MenuRect fork = menu_screen_rows(MENU_SCREEN_SUSPENSION).rows[3].rect;
    int grey = 0;
    for (int y = fork.y0 + 2; y < fork.y1 - 2; y++)
        for (int x = (fork.x0 + fork.x1) / 2; x < fork.x1; x++) {
            const GlRgb c = pixel(x, height_ - 1 - y);
            grey += c.r > 90 && c.r < 200 && std::abs(c.r - c.b) < 30;
        }
    EXPECT_GT(grey, 20);
    draw(MENU_SCREEN_STABILITY, 1, 20.0);
    capture("stability");
    EXPECT_EQ(menu_screen_rows(MENU_SCREEN_STABILITY).count, 13);
}

// With the game's own font, a name as long as the field takes, the caret at
// its end, in its middle or at its start: everything the long name changes
// against a one-letter name lies inside the field's box, and the caret's grey
// block shows.
TEST_F(MenuGl, ALongNameStaysInsideItsFieldWithTheCaret) {
    char saved[64];
    snprintf(saved, sizeof saved, "%s", setting_name.text);
    const char* const long_name = "Wolfgang Maximilian Wellington-Worthington of Mudwater Hollow WW";
    for (int caret : {63, 30, 0}) {
        SCOPED_TRACE(caret);
        snprintf(setting_name.text, 64, "W");
        setting_name.caret = 0;
        draw(MENU_SCREEN_BIKE_SETUP, 4, 20.0);
        read_frame();
        const std::vector<unsigned char> short_name = frame_;
        snprintf(setting_name.text, 64, "%s", long_name);
        ASSERT_EQ(strlen(setting_name.text), 63u);
        setting_name.caret = caret;
        draw(MENU_SCREEN_BIKE_SETUP, 4, 20.0);
        capture(("_" + std::to_string(caret)).c_str());
        const MenuRect r = menu_screen_rows(MENU_SCREEN_BIKE_SETUP).rows[4].rect;
        const Changed c = changed_since(short_name);
        EXPECT_GT(c.count, 200);
        // The field's box begins a third into the row; its border is 2 pixels.
        EXPECT_TRUE(inside(c, r.x0 + (r.x1 - r.x0) / 3, r.y0 - 2, r.x1 + 2, r.y1 + 2));
        int grey = 0;
        for (int y = r.y0 + 2; y < r.y1 - 2; y++)
            for (int x = r.x0; x < r.x1; x++) {
                const GlRgb p = pixel(x, height_ - 1 - y);
                grey += std::abs(p.r - 128) < 12 && std::abs(p.g - 128) < 12 && std::abs(p.b - 128) < 12;
            }
        EXPECT_GT(grey, 20) << "the caret's block";
    }
    snprintf(setting_name.text, 64, "%s", saved);
    setting_name.caret = 0;
}

}  // namespace
