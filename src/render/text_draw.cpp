// Text drawn with the text font: one batch of quads, one unit high, in the
// current transform.
#include <GL/gl.h>

#include <cmath>

#include "render/font.h"
#include "render/texture.h"

void text_draw(float r, float g, float b, float a, const char* text) {
    const FontRecord& f = font_text;
    if (!f.texture) return;
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    tex_bind(f.texture);
    glColor4f(r, g, b, a);
    const float space = f.advances[(unsigned char)' '], tab = 8 * space;
    float x = 0, y = 0;
    glBegin(GL_QUADS);
    // Unsigned, so that codes from 128 up index the tables and not the memory before them.
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c; c++) {
        switch (*c) {
        // Moves to the next multiple of the tab width, past x even when x is on one: with a tab of
        // 4, x = 5 and x = 4 both go to 8.
        case '\t': x = tab * std::floor(x / tab) + tab; break;
        case '\n': y -= 1, x = 0; break;
        case '\r': x = 0; break;
        case ' ': x += space; break;
        default: {
            const float* rect = f.rects[*c];
            const float adv = f.advances[*c];
            // The rectangle holds left, top, right and bottom, and the glyph is stretched to its
            // advance.
            glTexCoord2f(rect[0], rect[1]);
            glVertex2f(x, y + 1);
            glTexCoord2f(rect[0], rect[3]);
            glVertex2f(x, y);
            glTexCoord2f(rect[2], rect[3]);
            glVertex2f(x + adv, y);
            glTexCoord2f(rect[2], rect[1]);
            glVertex2f(x + adv, y + 1);
            x += adv;
        }
        }
    }
    glEnd();
}

void text_draw_white(const char* text) { text_draw(1, 1, 1, 1, text); }

// The black copy goes first, a sixteenth right and down at half the alpha, so that the text covers
// it; the pop brings the text back to its own place.
void text_draw_shadowed_color(float r, float g, float b, float a, const char* text) {
    glPushMatrix();
    glTranslatef(1.0f / 16, -1.0f / 16, 0);
    text_draw(0, 0, 0, a / 2, text);
    glPopMatrix();
    text_draw(r, g, b, a, text);
}

void text_draw_shadowed(const char* text) { text_draw_shadowed_color(1, 1, 1, 1, text); }
