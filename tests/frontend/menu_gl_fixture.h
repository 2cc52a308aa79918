// The menus drawn off-screen at 640 x 480 with the generated font over a
// blue "scene": what the menu gl tests share. The fixture loads the fonts from
// the data set, keeps the run's AppContext aside and gives it back after, and
// reads frames in window pixels (y down from the top): means, bright text,
// what changed against an earlier frame, runs of rows and the lines of a
// banded table.
#pragma once
#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "files/vfs.h"
#include "frontend/app.h"
#include "frontend/menu.h"
#include "frontend/menu_layout.h"
#include "frontend/menu_state.h"
#include "render/font.h"
#include "render/gl_fixture.h"
#include "render/render_state.h"
#include "render/view.h"

class MenuGlTest : public GlTest {
protected:
    MenuGlTest() {
        width_ = 640;
        height_ = 480;
    }
    void SetUp() override {
        GlTest::SetUp();
        setenv("RL_HOME", RL_GAME_DIR_PATH, 1);
        vfs_reset();
        font_load_all();
        ASSERT_NE(font_text.texture, 0u);
        saved_app = app_context;
        app_context = AppContext{};
        render_options = RenderOptions{};
    }
    void TearDown() override {
        for (FontRecord* f : {&font_text, &font_digits, &font_digits_condensed}) font_reset(f);
        vfs_reset();
        app_context = saved_app;
        menu_selected_row = 0;
        GlTest::TearDown();
    }
    void clear_scene() {
        glClearColor(0.1f, 0.3f, 0.6f, 1);  // a blue "scene" behind the menu
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    void draw(int screen, int row, double clock) {
        clear_scene();
        view_set_projection(float(width_), float(height_));
        app_context.menu_screen = screen;
        app_context.game_clock = clock;
        menu_selected_row = row;
        menu_draw();
    }
    // The mean of a window-pixel rectangle (y down from the top).
    GlRgb mean_window(int x0, int y0, int x1, int y1) const { return mean(x0, height_ - y1, x1, height_ - y0); }
    // The pixels of a window rectangle lit like white text.
    int bright_window(int x0, int y0, int x1, int y1) const {
        int n = 0;
        for (int y = y0; y < y1; y++)
            for (int x = x0; x < x1; x++) n += pixel(x, height_ - 1 - y).r > 200;
        return n;
    }
    // Pixels of the last frame that differ from `before` (both bottom row
    // first): how many and their bounds in window pixels.
    struct Changed {
        int count = 0, x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
    };
    Changed changed_since(const std::vector<unsigned char>& before) const {
        Changed c;
        for (int y = 0; y < height_; y++)
            for (int x = 0; x < width_; x++) {
                const size_t i = 3 * (size_t(y) * size_t(width_) + size_t(x));
                int d = 0;
                for (int k = 0; k < 3; k++) d = std::max(d, std::abs(frame_[i + k] - before[i + k]));
                if (d <= 2) continue;
                const int wy = height_ - 1 - y;
                c.count++;
                c.x0 = std::min(c.x0, x), c.x1 = std::max(c.x1, x);
                c.y0 = std::min(c.y0, wy), c.y1 = std::max(c.y1, wy);
            }
        return c;
    }
    // The changed pixels lie within x0..x1, y0..y1 (ends included).
    static ::testing::AssertionResult inside(const Changed& c, int x0, int y0, int x1, int y1) {
        if (c.x0 >= x0 && c.y0 >= y0 && c.x1 <= x1 && c.y1 <= y1) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "changed " << c.x0 << "," << c.y0 << " .. " << c.x1 << "," << c.y1
                                             << " outside " << x0 << "," << y0 << " .. " << x1 << "," << y1;
    }
    // Runs of window rows y0 .. y1 - 1 whose mean over the columns x0 .. x1 - 1
    // passes `lit`, as [first, end) pairs.
    template <class Lit>
    std::vector<std::pair<int, int>> runs(int x0, int x1, int y0, int y1, Lit lit) const {
        std::vector<std::pair<int, int>> out;
        for (int y = y0; y < y1; y++) {
            if (!lit(mean_window(x0, y, x1, y + 1))) continue;
            if (!out.empty() && out.back().second == y)
                out.back().second = y + 1;
            else
                out.push_back({y, y + 1});
        }
        return out;
    }
    // A table of a dark header and `entries` lines from the row `top`, a
    // light band behind every second entry, all above the row `foot`: the
    // bands read at the columns x0 .. x1 - 1 where no text lies, text between
    // text_x0 and text_x1 on every line. The line pitch found, in pixels.
    void expect_banded_lines(int x0, int x1, int top, int foot, int entries, int text_x0, int text_x1,
                             double* pitch) {
        const GlRgb veil = mean_window(x0, top - 3, x1, top);
        const auto dark = runs(x0, x1, top - 3, height_, [&](GlRgb c) { return c.b < veil.b - 10; });
        const auto light = runs(x0, x1, top - 3, height_, [&](GlRgb c) { return c.r > veil.r + 15; });
        ASSERT_EQ(dark.size(), 1u);
        EXPECT_LE(std::abs(dark[0].first - top), 1);
        ASSERT_EQ(light.size(), size_t(entries / 2));
        *pitch = double(light.back().first - light.front().first) / double(light.size() - 1) / 2;
        EXPECT_GT(*pitch, 6.5);  // still large enough to read
        for (size_t i = 1; i < light.size(); i++)
            EXPECT_NEAR(light[i].first - light[i - 1].first, 2 * *pitch, 1.0) << i;
        EXPECT_LE(light.back().second, foot);
        for (int line = 0; line <= entries; line++) {
            const int y0 = top + int(line * *pitch + 1), y1 = top + int((line + 1) * *pitch - 1);
            EXPECT_GT(bright_window(text_x0, y0, text_x1, y1), 10) << "line " << line;
        }
    }
    // How many texts of the open screen's plan read `text`.
    static int planned(const std::string& text) {
        static MenuDrawList list;
        menu_layout(&list);
        int n = 0;
        for (int i = 0; i < list.count; i++) n += text == list.commands[i].text;
        return n;
    }
    AppContext saved_app;
};
