/*
 * Turns text into measurements and blended pixels through FreeType, one byte of the string at a
 * time. Measuring and drawing both load glyphs with render_glyph, which leaves its result in the
 * face's one glyph slot, so callers read the slot before loading the next glyph. text_advance adds
 * up the same unhinted advances that draw_text moves its pen by, so text centred by that measure
 * lands evenly about its x.
 */
#include "lettering.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

const char kFontFolder[] = "/usr/share/fonts/truetype/dejavu/";

// Created on first use and then shared; a failed start leaves null, so the next call tries again.
FT_Library library() {
    static FT_Library lib = nullptr;
    if (!lib && FT_Init_FreeType(&lib) != 0) lib = nullptr;
    return lib;
}

// Loads and renders one character at the size with the pen's fractional
// offset; 0 when the face has no such glyph.
bool render_glyph(FT_Face face, TextSize size, unsigned char c, float frac_x) {
    // Sizes go in as 1/64 points, and at 72 dpi a point is one pixel: an em of 62 pixels is passed
    // as 3968.
    if (FT_Set_Char_Size(face, FT_F26Dot6(std::lround(size.em_x * 64)), FT_F26Dot6(std::lround(size.em_y * 64)), 72,
                         72) != 0)
        return false;
    // The shift is in 1/64 pixel, so 0.25 becomes 16. The face keeps its transform between loads,
    // so it is set every time, even for a shift of 0.
    FT_Vector delta{FT_Pos(std::lround(frac_x * 64)), 0};
    FT_Set_Transform(face, nullptr, &delta);
    return FT_Load_Char(face, c, FT_LOAD_RENDER | FT_LOAD_NO_HINTING) == 0;
}

}  // namespace

struct Typeface {
    FT_Face face;
};

Typeface* typeface_open(const char* file) {
    std::string path = std::string(kFontFolder) + file;
    FT_Face face;
    if (!library() || FT_New_Face(library(), path.c_str(), 0, &face) != 0) {
        fprintf(stderr, "datagen: can't open the font '%s' (fonts-dejavu-core)\n", path.c_str());
        return nullptr;
    }
    return new Typeface{face};
}

void typeface_close(Typeface* face) {
    if (!face) return;
    FT_Done_Face(face->face);
    delete face;
}

float typeface_ascender(Typeface* face) { return float(face->face->ascender) / face->face->units_per_EM; }
// FreeType counts below the baseline as negative, hence the sign: -512 units in an em of 2048 give
// 0.25.
float typeface_descender(Typeface* face) { return -float(face->face->descender) / face->face->units_per_EM; }

float text_advance(Typeface* face, TextSize size, const std::string& text) {
    float x = 0;
    for (unsigned char c : text)
        if (render_glyph(face->face, size, c, 0)) x += face->face->glyph->linearHoriAdvance / 65536.0f;
    return x;
}

void text_ink(Typeface* face, TextSize size, const std::string& text, float* above, float* below) {
    *above = *below = 0;
    for (unsigned char c : text)
        if (render_glyph(face->face, size, c, 0)) {
            // bitmap_top counts rows from the baseline up to the bitmap's top, so 20 rows with a
            // top of 15 reach 5 below.
            const FT_GlyphSlot g = face->face->glyph;
            *above = std::max(*above, float(g->bitmap_top));
            *below = std::max(*below, float(int(g->bitmap.rows) - g->bitmap_top));
        }
}

void draw_text(Picture& p, Typeface* face, TextSize size, const std::string& text, float x, float baseline,
               const Colour& c, const Box& clip) {
    // One whole row for the entire text, so its glyphs share a baseline; only x keeps its
    // fraction.
    const int base = int(std::lround(baseline));
    for (unsigned char ch : text) {
        // A pen at 12.25 renders the glyph shifted by 0.25 and places it from column 12. floor
        // keeps the shift in 0..1 for a negative pen too: -0.25 gives column -1 and 0.75.
        const float whole = std::floor(x);
        if (!render_glyph(face->face, size, ch, x - whole)) continue;
        const FT_GlyphSlot g = face->face->glyph;
        const FT_Bitmap& b = g->bitmap;
        for (unsigned row = 0; row < b.rows; row++)
            for (unsigned col = 0; col < b.width; col++) {
                int px = int(whole) + g->bitmap_left + int(col), py = base - g->bitmap_top + int(row);
                if (px < clip.x0 || px >= clip.x1 || py < clip.y0 || py >= clip.y1) continue;
                p.blend(px, py, c, b.buffer[row * b.pitch + col] / 255.0f);
            }
        x += g->linearHoriAdvance / 65536.0f;
    }
}

void draw_text(Picture& p, Typeface* face, TextSize size, const std::string& text, float x, float baseline,
               const Colour& c) {
    draw_text(p, face, size, text, x, baseline, c, Box{0, 0, float(p.width), float(p.height)});
}

void draw_text_centred(Picture& p, Typeface* face, TextSize size, const std::string& text, float x, float baseline,
                       const Colour& c, float outline, const Colour& outline_colour) {
    const float left = x - text_advance(face, size, text) / 2;
    if (outline > 0) {
        // The outline: the lettering stamped round a circle of that radius.
        const int steps = 16;
        // Sixteen stamps, 22.5 degrees apart. They overlap, so a translucent outline colour builds
        // up; the lettering itself goes on last, over their inner part.
        for (int i = 0; i < steps; i++) {
            float a = 2 * float(M_PI) * i / steps;
            draw_text(p, face, size, text, left + outline * std::cos(a), baseline + outline * std::sin(a),
                      outline_colour);
        }
    }
    draw_text(p, face, size, text, left, baseline, c);
}
