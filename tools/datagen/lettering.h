// Text drawn into the generator's pictures with FreeType from the DejaVu
// fonts: the font sheets, the banner, the title, the HUD's dials and boards.
// Glyphs are rendered unhinted at the exact size asked for, so the sheets
// keep the fonts' own proportions.
#pragma once
#include <string>

#include "picture.h"

struct Typeface;

// "DejaVuSans.ttf", "DejaVuSans-Bold.ttf", ... from the system's DejaVu
// folder; null (said on stderr) when FreeType can't open it.
Typeface* typeface_open(const char* file);
void typeface_close(Typeface* face);

// Sizes are the em square in pixels, across and up (unequal for narrowed
// or widened lettering).
struct TextSize {
    float em_x, em_y;
};
// The font's ascender and descender (below the baseline, positive) in ems.
float typeface_ascender(Typeface* face);
float typeface_descender(Typeface* face);
// How far the text's ink reaches above and below the baseline, in pixels.
void text_ink(Typeface* face, TextSize size, const std::string& text, float* above, float* below);
// The pen's advance over the text, in pixels.
float text_advance(Typeface* face, TextSize size, const std::string& text);
// Paints the text with the pen starting at (x, baseline); only pixels inside
// the clip box are touched.
void draw_text(Picture& p, Typeface* face, TextSize size, const std::string& text, float x, float baseline,
               const Colour& c, const Box& clip);
void draw_text(Picture& p, Typeface* face, TextSize size, const std::string& text, float x, float baseline,
               const Colour& c);
// Centred on x; an outline of the given width in pixels drawn first when > 0.
void draw_text_centred(Picture& p, Typeface* face, TextSize size, const std::string& text, float x, float baseline,
                       const Colour& c, float outline = 0, const Colour& outline_colour = {0, 0, 0, 1});
