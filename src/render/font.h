// Fonts and text: every text on screen is drawn from one glyph sheet,
// "@font.png", as textured quads one unit high in the current transform;
// the digit sheets "@numbers.png" and "@numbers-condensed.png" stay in memory
// as pixels and paint rider numbers into RGBA pictures (the number plates).
// A sheet's top-left pixel is its separator colour: a separator pixel in
// column 0 starts a band of cells, one in a band's top row starts a cell.
// Every byte of a text indexes the fonts' 256-entry tables as an unsigned
// char. Main thread only.
#pragma once

struct FontRecord {
    unsigned texture;       // the sheet's GL texture (text font only)
    unsigned char* pixels;  // RGBA with its mip chain, or null
    int width, height;
    float rects[256][4];  // texture-space cell (left, top, right, bottom); zero when none
    float advances[256];  // cell width / cell height
};

extern FontRecord font_text, font_digits, font_digits_condensed;

constexpr float FONT_NO_CELL_ADVANCE = 0.6666667f;

// Empties a record (its pixels freed): no texture, no cells, every advance
// FONT_NO_CELL_ADVANCE.
void font_reset(FontRecord* font);
// Finds the cells of `chars`, in order, in the RGBA level 0 of a sheet and
// clears its separator pixels and its column 0 to transparent white. The
// pixels stay the caller's; the record's pixel fields are not touched.
void font_parse_sheet(FontRecord* font, unsigned char* pixels, int width, int height, const char* chars);
// Reads a sheet (PNG, else the own delta-coded picture) into a record and
// keeps its pixels with their mip chain; a sheet that can't be read leaves
// the record empty.
void font_build(FontRecord* font, const char* name, const char* chars);
// The three fonts at start-up: the text font uploaded (its pixels freed),
// the digits kept as pixels.
void font_load_all();

// The width of the text's last line in line heights.
float text_width(const char* text);
// Draws with the text font (nothing when it has no texture): the pen starts
// at (0, 0), each line one unit high above its pen, lines going down.
void text_draw(float r, float g, float b, float a, const char* text);
void text_draw_white(const char* text);
// A black shadow at half the alpha, shifted by (1/16, -1/16), then the text.
void text_draw_shadowed_color(float r, float g, float b, float a, const char* text);
void text_draw_shadowed(const char* text);

// Paints the text centred into an RGBA picture (rows top first) with the
// digits, condensed when the normal ones are wider than 9/8 of it.
void text_draw_into_rgba(unsigned char* rgba, int width, int height, float r, float g, float b, float a,
                         const char* text);
// A number-plate texture: the text in opaque white on transparent white, a
// clear one-texel border on every level. Width and height may carry the
// repeat flag (bit 16).
unsigned tex_create_text(const char* text, int width, int height);
