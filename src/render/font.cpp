// The font records: reading the glyph sheets, measuring text, and painting
// the digits into RGBA pictures for the number plates.
#include "render/font.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "files/image.h"
#include "files/png_io.h"
#include "files/util.h"
#include "render/render_state.h"
#include "render/texture.h"

// Once loaded, font_text keeps its texture but not its pixels. The digit fonts keep their pixels
// and get no texture, because numbers are painted from them on the CPU.
FontRecord font_text, font_digits, font_digits_condensed;

namespace {

const char kDigits[] = "0123456789";

// The sheet as font_parse_sheet walks it.
struct Sheet {
    const unsigned char* pixels;
    int width, height;
    unsigned char separator[4];

    bool separator_at(int x, int y) const {
        return memcmp(pixels + (size_t(y) * size_t(width) + size_t(x)) * 4, separator, 4) == 0;
    }
    // The first separator column >= x in row y, else the width.
    int column_from(int x, int y) const {
        while (x < width && !separator_at(x, y)) x++;
        return x;
    }
    // The first separator row >= y in column 0, else the height.
    int row_from(int y) const {
        while (y < height && !separator_at(0, y)) y++;
        return y;
    }
};

const unsigned char kClear[4] = {255, 255, 255, 0};  // transparent white

void clear_separators(unsigned char* pixels, int width, int height, const unsigned char separator[4]) {
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) {
            unsigned char* p = pixels + (size_t(y) * size_t(width) + size_t(x)) * 4;
            // A cell begins on its own separator column, so the marks have to become transparent
            // or they would show at the glyphs' edges. Column 0 is cleared whole.
            if (x == 0 || memcmp(p, separator, 4) == 0) memcpy(p, kClear, 4);
        }
}

void clear_border(unsigned char* level, int width, int height) {
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++)
            if (x == 0 || y == 0 || x == width - 1 || y == height - 1)
                memcpy(level + (size_t(y) * size_t(width) + size_t(x)) * 4, kClear, 4);
}

// A glyph's cell in the sheet's pixels.
struct PixelRect {
    int left, top, right, bottom;
};

PixelRect glyph_pixels(const FontRecord& f, unsigned char c) {
    const float* r = f.rects[c];
    // The rects hold fractions of the sheet; rounding rather than cutting off recovers the exact
    // pixel edges when a product lands just below a whole number.
    return {int(std::lround(r[0] * f.width)), int(std::lround(r[1] * f.height)), int(std::lround(r[2] * f.width)),
            int(std::lround(r[3] * f.height))};
}

void measure_digits(const FontRecord& f, const char* text, int* w, int* h) {
    *w = *h = 0;
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c; c++) {
        // A character without a cell has an all-zero rect after font_reset, so it adds no width
        // and paints nothing.
        PixelRect r = glyph_pixels(f, *c);
        *w += r.right - r.left;
        *h = std::max(*h, r.bottom - r.top);
    }
}

unsigned char blend_byte(float v) { return (unsigned char)std::lround(std::min(std::max(v, 0.0f), 255.0f)); }

// Paints one glyph's cell with its top-left corner at (x, y) of the picture.
void paint_glyph(const FontRecord& f, const PixelRect& g, unsigned char* rgba, int width, int height, int x, int y,
                 const float colour[4]) {
    for (int j = 0; j < g.bottom - g.top; j++) {
        const int py = y + j, sy = g.top + j;
        // Clipping is done per pixel, as text wider than the picture starts at a negative x.
        if (py < 0 || py >= height || sy < 0 || sy >= f.height) continue;
        for (int i = 0; i < g.right - g.left; i++) {
            const int px = x + i, sx = g.left + i;
            if (px < 0 || px >= width || sx < 0 || sx >= f.width) continue;
            const unsigned char* s = f.pixels + (size_t(sy) * size_t(f.width) + size_t(sx)) * 4;
            unsigned char* d = rgba + (size_t(py) * size_t(width) + size_t(px)) * 4;
            const float a = s[3] / 255.0f * colour[3];
            for (int k = 0; k < 3; k++) d[k] = blend_byte(255 * (d[k] / 255.0f * (1 - a) + s[k] / 255.0f * colour[k] * a));
            // Alpha is blended by the source alpha just as the colours are, so half coverage over
            // a clear picture leaves 0.5 x 0.5, or 64, rather than 128.
            d[3] = blend_byte(255 * (a * a + d[3] / 255.0f * (1 - a)));
        }
    }
}

}  // namespace

void font_reset(FontRecord* f) {
    free(f->pixels);
    f->pixels = nullptr;
    f->texture = 0;
    f->width = f->height = 0;
    memset(f->rects, 0, sizeof f->rects);
    // Characters that the sheet does not supply keep this advance, so text can still be measured
    // when loading fails.
    for (float& a : f->advances) a = FONT_NO_CELL_ADVANCE;
}

void font_parse_sheet(FontRecord* f, unsigned char* pixels, int width, int height, const char* chars) {
    if (width <= 0 || height <= 0) return;
    Sheet s{pixels, width, height, {}};
    // The top-left pixel defines the separator colour. It is copied because clear_separators
    // overwrites that very pixel first.
    memcpy(s.separator, pixels, 4);
    // Marks down column 0 divide the sheet into bands, and marks along a band's top row divide it
    // into cells. With marks at 0, 10 and 25, the first character spans 0 to 10 and the second 10
    // to 25.
    int y0 = 0, y1 = s.row_from(1);
    int x0 = 0, x1 = s.column_from(1, y0);
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(chars); *c; c++) {
        // The cell that runs to the right edge is never taken: the band ends.
        if (x1 >= width) {
            // After the last band the scan goes back to the top, as a row at the height would lie
            // outside the pixels.
            y0 = y1 == height ? 0 : y1;
            x0 = 0;
            x1 = s.column_from(1, y0);
            y1 = s.row_from(y0 + 1);
        }
        float* r = f->rects[*c];
        r[0] = float(x0) / width;
        r[1] = float(y0) / height;
        r[2] = float(x1) / width;
        r[3] = float(y1) / height;
        // Advances are in units of the band's height: a cell 10 wide and 20 high advances 0.5. y1
        // is always at least y0 + 1, so the division is never by zero.
        f->advances[*c] = float(x1 - x0) / float(y1 - y0);
        x0 = x1;
        x1 = s.column_from(x0 + 1, y0);
    }
    f->advances[(unsigned char)' '] = f->advances[(unsigned char)'-'];
    // This has to come last, since the scan above finds the cells by these marks.
    clear_separators(pixels, width, height, s.separator);
}

void font_build(FontRecord* f, const char* name, const char* chars) {
    font_reset(f);
    unsigned char* pixels;
    int width, height;
    if (!img_read_rgba_file(name, &pixels, &width, &height)) return;
    font_parse_sheet(f, pixels, width, height, chars);
    // Built after the parse, so that the smaller levels average cleared pixels and not the
    // separator colour.
    img_build_mips_rgba(pixels, width, height);
    f->pixels = pixels;
    f->width = width;
    f->height = height;
}

void font_load_all() {
    char printable[127 - 33 + 1];
    for (int c = 33; c <= 126; c++) printable[c - 33] = char(c);
    printable[126 - 33 + 1] = 0;
    font_build(&font_text, "@font.png", printable);
    if (font_text.pixels) {
        font_text.texture = tex_create_flags(font_text.pixels, font_text.width, font_text.height, 4);
        free(font_text.pixels);
        font_text.pixels = nullptr;
    }
    font_build(&font_digits, "@numbers.png", kDigits);
    font_build(&font_digits_condensed, "@numbers-condensed.png", kDigits);
}

float text_width(const char* text) {
    const float* adv = font_text.advances;
    // Tab stops are 8 spaces apart. With a space of 0.5 they fall on multiples of 4, so a tab at
    // 4.5 moves to 8, and one exactly on a stop moves a full step. A line break starts again at 0,
    // so the result is the width of the last line.
    const float tab = 8 * adv[(unsigned char)' '];
    float x = 0;
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c; c++) {
        if (*c == '\t')
            x = tab * std::floor(x / tab) + tab;
        else if (*c == '\n' || *c == '\r')
            x = 0;
        else
            x += adv[*c];
    }
    return x;
}

void text_draw_into_rgba(unsigned char* rgba, int width, int height, float r, float g, float b, float a,
                         const char* text) {
    const FontRecord* f = &font_digits;
    if (!f->pixels) return;
    int w, h;
    measure_digits(*f, text, &w, &h);
    // Text may exceed the picture by an eighth before the condensed digits are used: at a width of
    // 64, 72 pixels still keep the normal font, centred from x = -4 and clipped at both sides,
    // while 73 switch.
    if (long(w) * 8 > 9L * width && font_digits_condensed.pixels) {
        f = &font_digits_condensed;
        measure_digits(*f, text, &w, &h);
    }
    const float colour[4] = {r, g, b, a};
    int x = width / 2 - w / 2;
    const int y = height / 2 - h / 2;
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c; c++) {
        PixelRect glyph = glyph_pixels(*f, *c);
        paint_glyph(*f, glyph, rgba, width, height, x, y, colour);
        x += glyph.right - glyph.left;
    }
}

unsigned tex_create_text(const char* text, int width, int height) {
    // width and height carry a repeat flag beside the size, so the two are split here and the
    // flags handed on separately to tex_create.
    const int w = width & TEX_SIZE_MASK, h = height & TEX_SIZE_MASK;
    if (!img_size_ok(w, h)) return 0;
    const size_t bytes = tex_chain_bytes(w, h, 4);
    auto* chain = static_cast<unsigned char*>(util_xmalloc(bytes));
    // Clear texels are white rather than black so that filtering does not darken the edges of the
    // digits.
    for (size_t i = 0; i < bytes; i += 4) memcpy(chain + i, kClear, 4);
    text_draw_into_rgba(chain, w, h, 1, 1, 1, 1, text);
    img_build_mips_rgba(chain, w, h);
    // A clear one-texel border on every level, so a clamped plate never bleeds.
    unsigned char* level = chain;
    for (int i = 0;; i++) {
        // The shorter side stays at 1 while the longer one goes on halving: 64 x 32 runs through
        // seven levels down to 1 x 1.
        const int lw = std::max(w >> i, 1), lh = std::max(h >> i, 1);
        clear_border(level, lw, lh);
        level += size_t(lw) * size_t(lh) * 4;
        if (lw == 1 && lh == 1) break;
    }
    // The averaged levels would thin the digits below the scene's alpha test
    // until a plate a few bike lengths away shows none; raising the alphas
    // inside the border keeps it clear.
    tex_keep_alpha_coverage(chain, w, h, ALPHA_TEST_REF);
    const unsigned id = tex_create(chain, w, h, 4, width & TEX_REPEAT_FLAG, height & TEX_REPEAT_FLAG);
    free(chain);
    return id;
}
