// The font sheets "@font.png", "@numbers.png" and "@numbers-condensed.png".
// A sheet is read by its separator colour (the top-left pixel): bands of
// cells, each band marked in column 0 at its top row, each cell by a
// separator pixel in its band's top row at its left edge; a band's last cell
// and the last band run to the sheet's edges. A glyph's advance is its cell's
// width over its cell's height, so every band is given the height at which
// its characters' advances fill the sheet's width exactly, and the last band
// the rows that are left.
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
    int top, height;
    std::vector<int> edges;  // cell left edges, then the sheet's width
};

// Cell edges that share the width out in proportion to the advances.
std::vector<int> cell_edges(const std::vector<float>& advances, int width) {
    float total = 0;
    for (float a : advances) total += a;
    std::vector<int> edges{0};
    float sum = 0;
    for (float a : advances) {
        sum += a;
        edges.push_back(int(std::lround(width * sum / total)));
    }
    return edges;
}

// How a font sits in its cells: a cell is `line` ems tall with the baseline
// `baseline` ems below its top.
struct CellFit {
    float line, baseline;
};

// Marks the bands and cells and paints each character in its cell, the
// glyph centred on its cell's width.
Picture paint_sheet(int size, const std::vector<Band>& bands, Typeface* face, CellFit fit, float narrow) {
    Picture p(size, size, kClear);
    for (const Band& band : bands) {
        const float em = band.height / fit.line;
        const TextSize ts{em * narrow, em};
        for (size_t i = 0; i < band.chars.size(); i++) {
            const std::string glyph(1, band.chars[i]);
            const int x0 = band.edges[i], x1 = band.edges[i + 1];
            const float pen = x0 + (x1 - x0 - text_advance(face, ts, glyph)) / 2;
            // Column 0 and the separator pixels are cleared by the reader.
            const Box cell{float(std::max(x0, 1)), float(band.top + 1), float(x1), float(band.top + band.height)};
            draw_text(p, face, ts, glyph, pen, band.top + fit.baseline * em, kInk, cell);
        }
    }
    for (const Band& band : bands) {
        p.at(0, band.top) = kSeparator;
        for (size_t i = 0; i + 1 < band.edges.size(); i++) p.at(band.edges[i], band.top) = kSeparator;
    }
    return p;
}

// Advances of the characters in line heights.
std::vector<float> line_advances(Typeface* face, const std::string& chars, float line) {
    std::vector<float> out;
    for (char c : chars) out.push_back(text_advance(face, {1000, 1000}, std::string(1, c)) / 1000 / line);
    return out;
}

// Splits the characters, in order, into bands that fill the sheet. A band
// of characters whose advances add up to A (line heights) fills the width
// at size / A rows; a band may be up to 5% lower than that, its cells then
// a little wider than the glyphs (looser spacing). The bands' rows must add
// up to the sheet's height. Of the splits whose bands are at most `tallest`
// rows, the one whose lowest band is tallest; empty when there is none.
std::vector<Band> plan_bands(const std::string& chars, const std::vector<float>& adv, int size, int tallest) {
    const int n = int(chars.size());
    // lowest[i][y]: the lowest band of the best split of the first i
    // characters into bands y rows tall in all (-1: none); from: where the
    // split's last band starts (character, row).
    std::vector<std::vector<int>> lowest(n + 1, std::vector<int>(size + 1, -1)), from_i = lowest, from_y = lowest;
    lowest[0][0] = size;
    for (int i = 0; i < n; i++)
        for (int y = 0; y < size; y++) {
            if (lowest[i][y] < 0) continue;
            float total = 0;
            for (int j = i + 1; j <= n; j++) {
                total += adv[j - 1];
                const int h1 = std::min(tallest, int(std::floor(size / total)));
                const int h0 = int(std::ceil(size / total / 1.05f));
                if (h1 < 16) break;
                for (int h = h0; h <= h1 && y + h <= size; h++) {
                    const int v = std::min(lowest[i][y], h);
                    if (v > lowest[j][y + h]) {
                        lowest[j][y + h] = v;
                        from_i[j][y + h] = i;
                        from_y[j][y + h] = y;
                    }
                }
            }
        }
    std::vector<Band> bands;
    if (lowest[n][size] < 0) return bands;
    for (int j = n, y = size; j > 0;) {
        const int i = from_i[j][y], top = from_y[j][y];
        bands.insert(bands.begin(), {chars.substr(i, j - i), top, y - top,
                                     cell_edges(std::vector<float>(adv.begin() + i, adv.begin() + j), size)});
        j = i;
        y = top;
    }
    return bands;
}

int write_text_font(DataSet& set, Typeface* face) {
    std::string chars;
    for (int c = 33; c <= 126; c++) chars += char(c);
    const int size = 512;
    // The line is the characters' ink with a little room round it, made
    // taller where that lets n bands of equal height fill the sheet: n bands
    // hold n x n line heights of advances (a little less, as a band's cells
    // may be up to 5% wider than its glyphs).
    float above, below, total = 0;
    text_ink(face, {1000, 1000}, chars, &above, &below);
    for (float a : line_advances(face, chars, 1)) total += a;
    const float shortest = (above + below) / 1000 + 0.08f;
    const int n = int(std::floor(std::sqrt(total / shortest / 0.975f)));
    const float line = total / (0.975f * n * n);
    const CellFit fit{line, (line - (above + below) / 1000) / 2 + above / 1000};
    const std::vector<float> adv = line_advances(face, chars, line);
    // The split whose bands differ least in height, so that all characters
    // are drawn at about the same detail.
    std::vector<Band> bands;
    int spread = size;
    for (int tallest = 16; tallest <= 128; tallest++) {
        std::vector<Band> b = plan_bands(chars, adv, size, tallest);
        if (b.empty()) continue;
        int lowest = size;
        for (const Band& band : b) lowest = std::min(lowest, band.height);
        if (tallest - lowest < spread) {
            spread = tallest - lowest;
            bands = b;
        }
    }
    if (bands.empty()) {
        fprintf(stderr, "datagen: the text font does not fit its sheet\n");
        return 0;
    }
    return picture_write_png(paint_sheet(size, bands, face, fit, 1), 4, dataset_member(set, "font.png"));
}

// The digits in two bands of five equal cells.
int write_digit_font(DataSet& set, Typeface* face, int size, float narrow, const char* name) {
    std::vector<Band> bands;
    const std::vector<float> five(5, 1.0f);
    for (int b = 0; b < 2; b++)
        bands.push_back({b == 0 ? "01234" : "56789", b * size / 2, size / 2, cell_edges(five, size)});
    const CellFit fit{typeface_ascender(face) + typeface_descender(face), typeface_ascender(face)};
    return picture_write_png(paint_sheet(size, bands, face, fit, narrow), 4, dataset_member(set, name));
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
