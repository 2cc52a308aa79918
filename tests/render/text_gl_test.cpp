// Text drawn with the generated font on the software rasteriser: glyphs
// upright and unmirrored, lines where the pen and the transform put them,
// the colour and the shadow.
#include <cstdlib>
#include <vector>

#include "files/vfs.h"
#include "render/font.h"
#include "render/gl_fixture.h"

namespace {

struct InkBox {
    int left = 1 << 30, bottom = 1 << 30, right = -1, top = -1, count = 0;
};

class TextGl : public GlTest {
protected:
    TextGl() { width_ = height_ = 160; }
    void SetUp() override {
        GlTest::SetUp();
        setenv("RL_HOME", RL_GAME_DIR_PATH, 1);
        vfs_reset();
        font_load_all();
        ASSERT_NE(font_text.texture, 0u);
        glClearColor(0.4f, 0.4f, 0.4f, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        // One pixel per unit, y up from the lower left corner.
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0, width_, 0, height_, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
    }
    void TearDown() override {
        for (FontRecord* f : {&font_text, &font_digits, &font_digits_condensed}) font_reset(f);
        vfs_reset();
        GlTest::TearDown();
    }
    // Text `scale` pixels high with its pen at (x, y).
    static void draw_at(float x, float y, float scale, void (*draw)(const char*), const char* text) {
        glPushMatrix();
        glTranslatef(x, y, 0);
        glScalef(scale, scale, 1);
        draw(text);
        glPopMatrix();
    }
    // The pixels of the frame in a rectangle that `keep` accepts.
    template <class Keep>
    InkBox ink(int x0, int y0, int x1, int y1, Keep keep) const {
        InkBox b;
        for (int y = y0; y < y1; y++)
            for (int x = x0; x < x1; x++)
                if (keep(pixel(x, y))) {
                    b.left = std::min(b.left, x), b.right = std::max(b.right, x);
                    b.bottom = std::min(b.bottom, y), b.top = std::max(b.top, y);
                    b.count++;
                }
        return b;
    }
    static bool bright(const GlRgb& p) { return p.r > 200 && p.g > 200 && p.b > 200; }
};

TEST_F(TextGl, AGlyphStandsUprightAndUnmirroredInItsCell) {
    const float scale = 100, x0 = 20, y0 = 30;
    draw_at(x0, y0, scale, text_draw_white, "L");
    capture();
    const float right = x0 + text_width("L") * scale;
    InkBox all = ink(0, 0, width_, height_, bright);
    ASSERT_GT(all.count, 200);
    // Inside the cell the pen and the transform give.
    EXPECT_GE(all.left, x0);
    EXPECT_LE(all.right, right);
    EXPECT_GE(all.bottom, y0);
    EXPECT_LE(all.top, y0 + scale);
    const int w = all.right - all.left;
    // The stem on the left: the upper half holds ink only near the left edge.
    InkBox upper = ink(0, (all.bottom + all.top) / 2, width_, height_, bright);
    EXPECT_LT(upper.right, all.left + w / 2);
    // The foot at the bottom reaches to the right.
    InkBox foot = ink(0, all.bottom, width_, all.bottom + 4, bright);
    EXPECT_GT(foot.right, all.left + 3 * w / 4);
}

TEST_F(TextGl, LinesGoDownOneUnitAndTheShadowFallsBelowRight) {
    const float scale = 40;
    draw_at(20, 100, scale, text_draw_shadowed, "I\n\tI");
    capture();
    InkBox first = ink(0, 100, width_, height_, bright), second = ink(0, 0, width_, 100, bright);
    ASSERT_GT(first.count, 20);
    ASSERT_GT(second.count, 20);
    // The second line one unit lower, after a tab of 8 space advances.
    EXPECT_NEAR(first.bottom - second.bottom, scale, 1.5f);
    EXPECT_NEAR(second.left - first.left, 8 * text_width(" ") * scale, 1.5f);
    // The first line's shadow: darker than the background, reaching past the
    // ink below and to the right by 1/16 of the line.
    InkBox shadow = ink(0, first.bottom - 10, width_, height_, [](const GlRgb& p) { return p.r < 90; });
    ASSERT_GT(shadow.count, 20);
    EXPECT_NEAR(shadow.right - first.right, scale / 16, 1.5f);
    EXPECT_NEAR(first.bottom - shadow.bottom, scale / 16, 1.5f);

    // A coloured text keeps its colour.
    glClear(GL_COLOR_BUFFER_BIT);
    draw_at(20, 40, 60, [](const char* t) { text_draw(1, 0.1f, 0.1f, 1, t); }, "W");
    capture("-red");
    InkBox red = ink(0, 0, width_, height_, [](const GlRgb& p) { return p.r > 220 && p.g < 60 && p.b < 60; });
    EXPECT_GT(red.count, 100);
}

TEST_F(TextGl, ANumberPlateHasItsDigitsInsideAClearBorderOnEveryLevel) {
    const unsigned plate = tex_create_text("42", 128, 128);
    ASSERT_NE(plate, 0u);
    glBindTexture(GL_TEXTURE_2D, plate);
    for (int level = 0; level <= 7; level++) {
        const int side = 128 >> level;
        std::vector<unsigned char> texels(size_t(side) * side * 4);
        glGetTexImage(GL_TEXTURE_2D, level, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
        int ink = 0, border_alpha = 0;
        for (int y = 0; y < side; y++)
            for (int x = 0; x < side; x++) {
                const unsigned char* t = &texels[(size_t(y) * side + x) * 4];
                if (x == 0 || y == 0 || x == side - 1 || y == side - 1)
                    border_alpha += t[3];
                else
                    ink += t[3] > 0;
                EXPECT_EQ(t[0], 255);  // white everywhere: the colour comes from the plate's drawing
            }
        EXPECT_EQ(border_alpha, 0) << "level " << level;
        if (side >= 8) {
            EXPECT_GT(ink, side * side / 20) << "level " << level;
        }
    }
    glDeleteTextures(1, &plate);
}

}  // namespace
