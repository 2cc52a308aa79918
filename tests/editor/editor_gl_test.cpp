// The editor's view of the generated first track, drawn off-screen: the
// ground from above right of the menu panel, the menu's rows where the
// pointer mapping reads them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "editor/editor.h"
#include "files/message.h"
#include "files/vfs.h"
#include "race/race.h"
#include "render/font.h"
#include "render/gl_fixture.h"
#include "render/model.h"
#include "render/render_hooks.h"
#include "render/texture.h"
#include "render/view.h"
#include "sim/sim_hooks.h"
#include "sim/terrain.h"
#include "sim/track.h"
#include "sim/track_hooks.h"

namespace {

class EditorView : public GlTest {
protected:
    EditorView() { width_ = 512, height_ = 384; }
    void SetUp() override {
        GlTest::SetUp();
        setenv("RL_HOME", RL_GAME_DIR_PATH, 1);
        vfs_reset();
        msg_clear_all();
        font_load_all();
        render_fill_sim_hooks();
        track_hooks.editor_init = editor_init;
        track_hooks.editor_free = editor_free;
        editor.input = EditorInput{width_ / 2 + 40, height_ / 2, width_, height_, 0, 0, 0, 0, 1, 2};
        g_track.name = "rabbithill";
        ASSERT_EQ(track_load(), 1);
        race_session.track_loaded = 1;
    }
    void TearDown() override {
        if (g_track.name) track_free();
        terrain_free(g_terrain);
        race_session.track_loaded = 0;
        for (FontRecord* f : {&font_text, &font_digits, &font_digits_condensed}) font_reset(f);
        for (TextureRecord* r : tex_cache) free(r);
        for (Mesh* m : model_cache) model_free(m);
        grow_array_clear(&tex_cache);
        grow_array_clear(&model_cache);
        sim_render_hooks = SimRenderHooks{};
        track_hooks = TrackHooks{};
        vfs_reset();
        GlTest::TearDown();
    }
    void draw(int frames) {
        for (int i = 0; i < frames; i++) {
            view_set_projection(float(width_), float(height_));
            editor_draw_frame();
        }
    }
    // The brightest channel sum in the band of menu row r, columns x0..x1.
    int brightest_in_row(int row, int x0, int x1) const {
        const int unit = height_ / 32, top = height_ - row * unit;
        int best = 0;
        for (int y = top - unit; y < top; y++)
            for (int x = x0; x < x1; x++) {
                const GlRgb p = pixel(x, y);
                best = std::max(best, p.r + p.g + p.b);
            }
        return best;
    }
    static int sum(const GlRgb& p) { return p.r + p.g + p.b; }
    // Pixels in the window rectangle x0 <= x < x1, y0 <= y < y1 (y down, as
    // the pointer counts) whose channel sum lies in lo..hi.
    int count_in(int x0, int y0, int x1, int y1, int lo, int hi) const {
        int n = 0;
        for (int y = y0; y < y1; y++)
            for (int x = x0; x < x1; x++) {
                const int s = sum(pixel(x, height_ - 1 - y));
                n += s >= lo && s <= hi;
            }
        return n;
    }
};

TEST_F(EditorView, RabbithillFromAboveWithTheMenu) {
    draw(30);
    capture();
    const int unit = height_ / 32, panel = 12 * unit;
    // Row 0 is the current mode ("Raise") at full white, row 1 at half.
    EXPECT_GT(brightest_in_row(0, 0, panel), 600);
    EXPECT_LT(brightest_in_row(1, 0, panel), brightest_in_row(0, 0, panel) - 100);
    // The "Save" row and the status row carry text; the rows below are empty.
    EXPECT_GT(brightest_in_row(17, 0, panel), 600);
    EXPECT_GT(brightest_in_row(23, 0, panel), 600);
    // The panel darkens the ground under its empty rows.
    const GlRgb under = mean(0, 0, panel - 4, 6 * unit), beside = mean(panel + 8, 0, 2 * panel, 6 * unit);
    EXPECT_LT(sum(under), sum(beside) * 3 / 4);
    // The ground fills the view right of the panel: not the clear colour anywhere.
    for (int x = panel + 8; x < width_; x += 16) EXPECT_GT(sum(pixel(x, height_ / 2)), 30) << x;
}

TEST_F(EditorView, ZoomingInKeepsTheBrushFixedInPixels) {
    editor.mode = EDITOR_STATUES;
    editor.zoom = 4;
    draw(10);
    capture("-statues");
    const float p = editor_pixel_size();
    editor.zoom = 2;
    EXPECT_FLOAT_EQ(editor_pixel_size(), 2 * p);
}

TEST_F(EditorView, AGateIsNumberedInItsOwnColour) {
    // Zoomed onto gate 0: its number lies on the ground right of and above
    // its centre, 25 units high.
    ASSERT_GT(g_track.gate_count, 1);
    const TimingGate& g = g_track.gates[0];
    editor.mode = EDITOR_TIMING_GATE;
    editor.view_x = g.centre[0];
    editor.view_z = g.centre[2];
    editor.zoom = 8;
    const float p = editor_pixel_size();
    const int x0 = width_ / 2 + int(1 / p), x1 = width_ / 2 + int(12 / p);
    const int y0 = height_ / 2 - int(22 / p), y1 = height_ / 2 - int(3 / p);
    struct Case {
        int selected;
        const char* suffix;
        bool white;
    } cases[] = {{0, "-selected", true}, {1, "-other", false}, {-1, "-none", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.suffix);
        editor.selected_gate = c.selected;
        draw(2);
        capture(c.suffix);
        const int white = count_in(x0, y0, x1, y1, 700, 765), black = count_in(x0, y0, x1, y1, 0, 60);
        if (c.white) {
            EXPECT_GT(white, 100);
        } else {
            EXPECT_EQ(white, 0);
            EXPECT_GT(black, 100);
        }
    }
}

// The longest profile the tools can make: zoomed out as far as the editor
// goes, the placement dragged past two opposite corners of the ground stops
// on them, and the capture runs along the whole diagonal. Made of curves and
// seen at zoom 1, its graph is drawn whole: the profile line crosses every
// column of the ground right of the menu, just above the ground's lower edge
// where the placement starts.
TEST_F(EditorView, TheLongestCurvedProfileIsDrawnWhole) {
    auto key = [](int code) {
        editor_handle_input(code, 1);
        editor_handle_input(code, 0);
    };
    auto drag = [](int from_x, int from_y, int to_x, int to_y) {
        editor.input.pointer_x = from_x, editor.input.pointer_y = from_y;
        editor_handle_input(1, 1);
        editor.input.pointer_x = to_x, editor.input.pointer_y = to_y;
        editor_apply_tool();
        editor_handle_input(1, 0);
    };
    editor_set_mode(EDITOR_GRADIENT_PLACEMENT);
    for (int i = 0; i < 30; i++) key('-');
    ASSERT_EQ(editor.zoom, EDITOR_ZOOM_MIN);
    const float extent = g_terrain->extent;
    drag(width_ / 2, height_ / 2, 0, height_ - 1);  // p0, at the view's centre, to the lower left
    ASSERT_EQ(editor.p0[0], 0);
    ASSERT_EQ(editor.p0[1], extent);
    // p1 a little right of the centre, under the pointer: one pixel spans
    // more than the 5 ft the pointer may miss it by at this zoom.
    editor.input.pointer_x = width_ / 2 + 5, editor.input.pointer_y = height_ / 2;
    editor_cursor(&editor.p1[0], &editor.p1[1]);
    drag(width_ / 2 + 5, height_ / 2, width_ - 1, 0);  // p1 to the upper right
    ASSERT_EQ(editor.p1[0], extent);
    ASSERT_EQ(editor.p1[1], 0);
    GradientProfile& p = editor.profile;
    ASSERT_GT(p.count, 2);
    EXPECT_FLOAT_EQ(p.points[p.count - 1][0], extent * std::sqrt(2.0f));
    for (int i = 0; i < p.count; i++) p.flags[i] = 1;
    editor_set_mode(EDITOR_GRADIENT_EDIT);
    editor.zoom = 1;
    draw(3);
    capture("-profile");
    // The ground (extent across the window's height) lies from x = 64 to 448;
    // the profile's heights lie 16 to 40 ft above its lower edge.
    const float pixels_per_ft = float(height_) / extent;
    const int top = height_ - 1 - int(45 * pixels_per_ft), bottom = height_ - 1 - int(10 * pixels_per_ft);
    int crossed = 0, columns = 0;
    for (int x = 12 * height_ / 32 + 4; x < width_ / 2 + height_ / 2 - 4; x++, columns++)
        crossed += count_in(x, top, x + 1, bottom, 0, 40) > 0;
    EXPECT_GT(crossed, columns * 9 / 10) << crossed << " of " << columns;
}

}  // namespace
