// Font sheets, text widths and digits painted into RGBA, without GL: small
// sheets made here, then the generated data set's own sheets.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <string>
#include <vector>

#include "files/vfs.h"
#include "render/font.h"

namespace {

// A sheet of transparent white with a magenta separator colour, marked by
// hand: `bands` are the rows starting a band (row 0 included), `cells` the
// columns starting a cell in each band's top row.
struct TestSheet {
    int width, height;
    std::vector<unsigned char> pixels;

    TestSheet(int w, int h) : width(w), height(h), pixels(size_t(w) * h * 4, 255) {
        for (size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 0;
    }
    unsigned char* at(int x, int y) { return &pixels[(size_t(y) * width + x) * 4]; }
    void set(int x, int y, unsigned char r, unsigned char g, unsigned char b, unsigned char a) {
        unsigned char* p = at(x, y);
        p[0] = r, p[1] = g, p[2] = b, p[3] = a;
    }
    void separator(int x, int y) { set(x, y, 255, 0, 255, 255); }
    // A band at row y with cells starting at the given columns.
    void band(int y, std::vector<int> cells) {
        separator(0, y);
        for (int x : cells) separator(x, y);
    }
};

class Fonts : public ::testing::Test {
protected:
    void SetUp() override { reset_all(); }
    void TearDown() override { reset_all(); }
    static void reset_all() {
        for (FontRecord* f : {&font_text, &font_digits, &font_digits_condensed}) font_reset(f);
    }
    static std::vector<int> cell(const FontRecord& f, unsigned char c) {
        const float* r = f.rects[c];
        return {int(r[0] * f.width + 0.5f), int(r[1] * f.height + 0.5f), int(r[2] * f.width + 0.5f),
                int(r[3] * f.height + 0.5f)};
    }
};

TEST_F(Fonts, CellsAreFoundBandByBandAndTheRightEdgeCellIsNeverTaken) {
    TestSheet s(16, 8);
    s.band(0, {3, 7, 12});  // cells 0-3, 3-7, 7-12; 12-16 runs to the edge
    s.band(4, {5, 9});      // cells 0-5, 5-9; 9-16 runs to the edge
    s.set(5, 2, 200, 10, 20, 255);  // ink stays
    FontRecord& f = font_text;
    f.width = 16, f.height = 8;
    font_parse_sheet(&f, s.pixels.data(), 16, 8, "ab-cdf");
    struct Case {
        unsigned char c;
        std::vector<int> rect;
        float advance;
    } cases[] = {
        {'a', {0, 0, 3, 4}, 3 / 4.0f}, {'b', {3, 0, 7, 4}, 1},     {'-', {7, 0, 12, 4}, 5 / 4.0f},
        {'c', {0, 4, 5, 8}, 5 / 4.0f}, {'d', {5, 4, 9, 8}, 1},
        {'f', {0, 0, 3, 4}, 3 / 4.0f},  // past the last band: from the top again
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cell(f, c.c), c.rect) << c.c;
        EXPECT_FLOAT_EQ(f.advances[c.c], c.advance) << c.c;
    }
    EXPECT_FLOAT_EQ(f.advances[(unsigned char)' '], 5 / 4.0f);  // the space is as wide as "-"
    // Characters without a cell: no rectangle, two thirds of a line.
    for (unsigned char c : {(unsigned char)'e', (unsigned char)200, (unsigned char)0}) {
        EXPECT_EQ(cell(f, c), (std::vector<int>{0, 0, 0, 0})) << int(c);
        EXPECT_FLOAT_EQ(f.advances[c], FONT_NO_CELL_ADVANCE);
    }
    // Separators and column 0 become transparent white; ink is kept.
    for (auto [x, y] : std::vector<std::pair<int, int>>{{0, 0}, {3, 0}, {12, 0}, {0, 4}, {9, 4}, {0, 6}})
        EXPECT_EQ(std::vector<int>(s.at(x, y), s.at(x, y) + 4), (std::vector<int>{255, 255, 255, 0})) << x << "," << y;
    EXPECT_EQ(s.at(5, 2)[0], 200);
    EXPECT_EQ(s.at(5, 2)[3], 255);
}

TEST_F(Fonts, ASheetWithoutSeparatorsGivesWholeRowCellsAndNoHang) {
    TestSheet s(4, 4);
    s.separator(0, 0);
    FontRecord& f = font_text;
    f.width = 4, f.height = 4;
    font_parse_sheet(&f, s.pixels.data(), 4, 4, "xyz");
    // Every character starts a band of its own, each the whole sheet.
    for (unsigned char c : {'x', 'y', 'z'}) {
        EXPECT_EQ(cell(f, c), (std::vector<int>{0, 0, 4, 4})) << c;
        EXPECT_FLOAT_EQ(f.advances[c], 1);
    }
}

// A text font whose "-" (and so the space) is 0.5 wide and whose digits are
// 1 wide; every other character has no cell.
void small_text_font() {
    FontRecord& f = font_text;
    font_reset(&f);
    f.advances[(unsigned char)' '] = f.advances[(unsigned char)'-'] = 0.5f;
    for (char c = '0'; c <= '9'; c++) f.advances[(unsigned char)c] = 1;
}

TEST_F(Fonts, TextWidthMeasuresTheLastLineWithTabStops) {
    small_text_font();
    struct Case {
        const char* text;
        float width;
    } cases[] = {
        {"", 0},
        {"12", 2},
        {"   \t", 4},          // three spaces, then a tab: 8 space advances
        {"        \t", 8},     // a tab exactly on a stop (8 spaces) moves to 16
        {"1234\t", 8},
        {"1\t2", 5},
        {"12\n3", 1},          // the last line only
        {"123\r4", 1},
        {"1 -", 2},
        {"\xc8", FONT_NO_CELL_ADVANCE},  // byte 200: no cell, two thirds
        {"1\xff\x80", 1 + 2 * FONT_NO_CELL_ADVANCE},
    };
    for (const Case& c : cases) EXPECT_FLOAT_EQ(text_width(c.text), c.width) << '"' << c.text << '"';
}

// Digit fonts of `cell` x 4 pixels per digit: each glyph a column of opaque
// grey (value 100) at its left edge, the rest clear.
void small_digit_font(FontRecord* f, int cell) {
    const int w = 10 * cell + 1, h = 5;
    TestSheet s(w, h);
    std::vector<int> cells;
    for (int i = 1; i <= 10; i++) cells.push_back(i * cell);
    s.band(0, cells);
    s.separator(0, 4);  // closes the band: glyphs are 4 rows
    for (int i = 0; i < 10; i++)
        for (int y = 1; y < 4; y++) s.set(i * cell + 1, y, 100, 100, 100, 255);
    f->pixels = static_cast<unsigned char*>(malloc(s.pixels.size()));
    font_parse_sheet(f, s.pixels.data(), w, h, "0123456789");
    memcpy(f->pixels, s.pixels.data(), s.pixels.size());
    f->width = w, f->height = h;
}

struct Picture {
    int w, h;
    std::vector<unsigned char> rgba;
    Picture(int w_, int h_) : w(w_), h(h_), rgba(size_t(w_) * h_ * 4, 0) {}
    const unsigned char* at(int x, int y) const { return &rgba[(size_t(y) * w + x) * 4]; }
    // The columns holding ink (alpha above 0) in row y.
    std::vector<int> ink_columns(int y) const {
        std::vector<int> out;
        for (int x = 0; x < w; x++)
            if (at(x, y)[3] > 0) out.push_back(x);
        return out;
    }
};

TEST_F(Fonts, DigitsArePaintedCentredAndCondensedWhenTooWide) {
    small_digit_font(&font_digits, 6);
    small_digit_font(&font_digits_condensed, 3);
    // A 16-texel plate: the normal digits up to 18 texels (9/8 of it).
    struct Case {
        const char* text;
        std::vector<int> ink;  // columns with ink; each glyph's ink is one in from its left
    } cases[] = {
        {"1", {6}},                          // 6 wide from 8 - 3
        {"12", {3, 9}},                      // 12 wide from 2
        {"123", {0, 6, 12}},                 // 18 wide: still normal, from -1, clipped
        {"1234", {3, 6, 9, 12}},             // 24 wide: condensed, 12 wide from 2
        {"12345678", {0, 3, 6, 9, 12, 15}},  // condensed 24 wide from -4: clipped both sides
        {"1a2", {3, 9}},                     // no cell for "a": nothing painted, no room taken
    };
    for (const Case& c : cases) {
        Picture p(16, 8);
        text_draw_into_rgba(p.rgba.data(), p.w, p.h, 1, 1, 1, 1, c.text);
        // The 4 rows of the glyphs start at 8/2 - 4/2 = 2; their ink is in
        // the rows 1 to 3 of the cells.
        for (int y : {3, 4, 5}) EXPECT_EQ(p.ink_columns(y), c.ink) << c.text << " row " << y;
        for (int y : {0, 1, 2, 6, 7}) EXPECT_TRUE(p.ink_columns(y).empty()) << c.text << " row " << y;
    }
}

TEST_F(Fonts, PaintingBlendsWithTheColourAndSquaresTheCoverage) {
    small_digit_font(&font_digits, 6);
    for (size_t i = 3; i < size_t(font_digits.width) * font_digits.height * 4; i += 4)
        if (font_digits.pixels[i] == 255) font_digits.pixels[i] = 128;  // half-covered ink
    Picture p(6, 4);
    for (size_t i = 0; i < p.rgba.size(); i += 4) p.rgba[i] = 200, p.rgba[i + 1] = 0, p.rgba[i + 2] = 0, p.rgba[i + 3] = 255;
    text_draw_into_rgba(p.rgba.data(), p.w, p.h, 1, 0.5f, 0, 1, "0");
    // "0" is 6 wide from 0 and 4 tall from 0: its ink at column 1, rows 1-3.
    // a' = 128/255; each channel 255 (old/255 (1 - a') + glyph/255 x colour x a').
    const float a = 128 / 255.0f;
    const unsigned char* d = p.at(1, 1);
    EXPECT_EQ(d[0], int(std::lround(200 * (1 - a) + 100 * a)));
    EXPECT_EQ(d[1], int(std::lround(100 * 0.5f * a)));
    EXPECT_EQ(d[2], 0);
    EXPECT_EQ(d[3], int(std::lround(255 * (a * a + (1 - a)))));
    // Clear texels of the cell leave the picture as it was.
    EXPECT_EQ(std::vector<int>(p.at(3, 1), p.at(3, 1) + 4), (std::vector<int>{200, 0, 0, 255}));
}

TEST_F(Fonts, NoDigitFontPaintsNothing) {
    Picture p(8, 8);
    text_draw_into_rgba(p.rgba.data(), p.w, p.h, 1, 1, 1, 1, "12");
    EXPECT_EQ(p.rgba, std::vector<unsigned char>(p.rgba.size(), 0));
}

// The generated data set's sheets, read as start-up reads them.
class GeneratedFonts : public Fonts {
protected:
    void SetUp() override {
        Fonts::SetUp();
        setenv("RL_HOME", RL_GAME_DIR_PATH, 1);
        vfs_reset();
    }
    void TearDown() override {
        vfs_reset();
        Fonts::TearDown();
    }
};

TEST_F(GeneratedFonts, TheTextSheetHoldsEveryPrintableCharacterInProportion) {
    char printable[95] = {};
    for (int c = 33; c <= 126; c++) printable[c - 33] = char(c);
    font_build(&font_text, "@font.png", printable);
    ASSERT_NE(font_text.pixels, nullptr);
    EXPECT_EQ(font_text.width, 512);
    EXPECT_EQ(font_text.height, 512);
    float line_height = 0;
    for (int c = 33; c <= 126; c++) {
        const float* r = font_text.rects[c];
        EXPECT_GT(r[2], r[0]) << char(c);
        EXPECT_GT(r[3], r[1]) << char(c);
        EXPECT_LE(r[2], 1.0f);
        if (c == 33) line_height = r[3] - r[1];
        EXPECT_FLOAT_EQ(r[3] - r[1], line_height) << char(c);  // one height for every band
        EXPECT_GT(font_text.advances[c], 0.1f) << char(c);
        EXPECT_LT(font_text.advances[c], 1.2f) << char(c);
    }
    // The font's own proportions: narrow and wide letters, equal digits.
    EXPECT_LT(text_width("i"), text_width("n"));
    EXPECT_LT(text_width("n"), text_width("W"));
    EXPECT_FLOAT_EQ(text_width("0"), text_width("8"));
    EXPECT_FLOAT_EQ(text_width(" "), text_width("-"));
    EXPECT_NEAR(text_width("Rutline"), 3.5f, 1.0f);
    font_reset(&font_text);
}

TEST_F(GeneratedFonts, PlatesOfOneToThreeDigitsFitTheirPlate) {
    font_build(&font_digits, "@numbers.png", "0123456789");
    font_build(&font_digits_condensed, "@numbers-condensed.png", "0123456789");
    ASSERT_NE(font_digits.pixels, nullptr);
    ASSERT_NE(font_digits_condensed.pixels, nullptr);
    for (const char* text : {"7", "42", "118"}) {
        Picture p(128, 128);
        text_draw_into_rgba(p.rgba.data(), 128, 128, 1, 1, 1, 1, text);
        int left = 128, right = -1, top = 128, bottom = -1;
        for (int y = 0; y < 128; y++)
            for (int x = 0; x < 128; x++)
                if (p.at(x, y)[3] > 128) {
                    left = std::min(left, x), right = std::max(right, x);
                    top = std::min(top, y), bottom = std::max(bottom, y);
                }
        ASSERT_GE(right, 0) << text;
        // Whole digits, clear of the plate's edges, centred.
        EXPECT_GT(left, 1) << text;
        EXPECT_LT(right, 126) << text;
        EXPECT_NEAR((left + right) / 2.0f, 63.5f, 4) << text;
        EXPECT_GT(bottom - top, 30) << text;
    }
}

}  // namespace
