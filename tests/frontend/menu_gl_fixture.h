// The menus drawn off-screen at 640 x 480 with the generated font over a
// blue "scene": what the menu gl tests share. The fixture loads the fonts from
// the data set, keeps the run's AppContext aside and gives it back after.
#pragma once
#include <cstdlib>

#include "files/vfs.h"
#include "frontend/app.h"
#include "frontend/menu.h"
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
    void draw(int screen, int row, double clock) {
        glClearColor(0.1f, 0.3f, 0.6f, 1);  // a blue "scene" behind the menu
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        view_set_projection(float(width_), float(height_));
        app_context.menu_screen = screen;
        app_context.game_clock = clock;
        menu_selected_row = row;
        menu_draw();
    }
    // The mean of a window-pixel rectangle (y down from the top).
    GlRgb mean_window(int x0, int y0, int x1, int y1) const { return mean(x0, height_ - y1, x1, height_ - y0); }
    AppContext saved_app;
};
