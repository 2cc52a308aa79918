// The font sheets "@font.png", "@numbers.png" and "@numbers-condensed.png".
// A sheet is read by its separator colour (the top-left pixel): bands of
// cells, each band marked in column 0 at its top row and ended by the next
// mark (one more mark closes the last band); in a band's top row a separator
// pixel opens each cell and one more closes the last, as the reader never
// takes the cell that runs to the sheet's right edge. A glyph's advance is
// its cell's width over its band's height, so the cells are as wide as the
// font's advances at that height.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "datagen.h"
#include "lettering.h"
#include "picture.h"

namespace {

const Colour kSeparator = {1, 0, 1, 1};
const Colour kClear = {1, 1, 1, 0};
const Colour kInk = {1, 1, 1, 1};

struct Band {
    std::string chars;
    int top;
    std::vector<int> edges;  // each cell's left edge, then the last cell's right edge
};

// How a font sits in its cells: a band is `height` rows, a line `line` ems,
// the baseline `baseline` ems below the band's top; `narrow` scales the
// glyphs' width.
struct CellFit {
    int height;
    float line, baseline, narrow;
};

Picture paint_sheet(int size, const std::vector<Band>& bands, Typeface* face, const CellFit& fit) {
    Picture p(size, size, kClear);
    const float em = fit.height / fit.line;
    const TextSize ts{em * fit.narrow, em};
    for (const Band& band : bands)
        for (size_t i = 0; i < band.chars.size(); i++) {
            const std::string glyph(1, band.chars[i]);
            const int x0 = band.edges[i], x1 = band.edges[i + 1];
            const float pen = x0 + (x1 - x0 - text_advance(face, ts, glyph)) / 2;
            // Column 0 and the separator pixels are cleared by the reader.
            const Box cell{float(std::max(x0, 1)), float(band.top + 1), float(x1), float(band.top + fit.height)};
            draw_text(p, face, ts, glyph, pen, band.top + fit.baseline * em, kInk, cell);
        }
    for (const Band& band : bands) {
        p.at(0, band.top) = kSeparator;
        for (int x : band.edges) p.at(x, band.top) = kSeparator;
    }
    p.at(0, bands.back().top + fit.height) = kSeparator;
    return p;
}

// Fills bands left to right with cells of the given widths (each band ends
// before the last column, which holds the closing separator at most);
// empty when they don't fit the sheet's height.
std::vector<Band> pack_bands(const std::string& chars, const std::vector<int>& widths, int size, int height) {
    std::vector<Band> bands;
    for (size_t i = 0; i < chars.size(); i++) {
        if (bands.empty() || bands.back().edges.back() + widths[i] > size - 1) {
            int top = bands.empty() ? 0 : bands.back().top + height;
            if (top + height + 1 > size) return {};
            bands.push_back({"", top, {0}});
        }
        bands.back().chars += chars[i];
        bands.back().edges.push_back(bands.back().edges.back() + widths[i]);
    }
    return bands;
}

// Cell widths at a band height: the advances as the lettering gives them.
std::vector<int> cell_widths(Typeface* face, const std::string& chars, const CellFit& fit) {
    const float em = fit.height / fit.line;
    std::vector<int> widths;
    for (char c : chars)
        widths.push_back(std::max(1, int(std::lround(text_advance(face, {em * fit.narrow, em}, std::string(1, c))))));
    return widths;
}

int write_text_font(DataSet& set, Typeface* face) {
    std::string chars;
    for (int c = 33; c <= 126; c++) chars += char(c);
    const int size = 512;
    // A line is the characters' ink with a little room above and below.
    float above, below;
    text_ink(face, {1000, 1000}, chars, &above, &below);
    const float line = (above + below) / 1000 + 0.08f;
    // The tallest bands that fit.
    for (int height = size / 4; height >= 8; height--) {
        const CellFit fit{height, line, 0.04f + above / 1000, 1};
        const std::vector<Band> bands = pack_bands(chars, cell_widths(face, chars, fit), size, height);
        if (!bands.empty()) return picture_write_png(paint_sheet(size, bands, face, fit), 4, dataset_member(set, "font.png"));
    }
    fprintf(stderr, "datagen: the text font does not fit its sheet\n");
    return 0;
}

// The digits in two bands of five equal cells, as large as the sheet holds.
int write_digit_font(DataSet& set, Typeface* face, int size, float narrow, const char* name) {
    const std::string digits = "0123456789";
    const int height = (size - 1) / 2;
    const CellFit fit{height, typeface_ascender(face) + typeface_descender(face), typeface_ascender(face), narrow};
    const std::vector<Band> bands = pack_bands(digits, std::vector<int>(10, (size - 1) / 5), size, height);
    return picture_write_png(paint_sheet(size, bands, face, fit), 4, dataset_member(set, name));
}

}  // namespace

int datagen_fonts(DataSet& set) {
    Typeface* face = typeface_open("DejaVuSans-Bold.ttf");
    if (!face) return 0;
    // Plates of one or two digits use the normal digits (at most 9/8 of the
    // 128-texel plate); three digits the condensed ones.
    int ok = write_text_font(set, face) && write_digit_font(set, face, 256, 0.62f, "numbers.png") &&
             write_digit_font(set, face, 128, 0.55f, "numbers-condensed.png");
    typeface_close(face);
    return ok;
}
