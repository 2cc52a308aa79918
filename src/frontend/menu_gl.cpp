// The one place the menus issue OpenGL: a planned draw list, in the overlay
// plane of the current projection, blended, without the depth test.
#include <GL/gl.h>

#include "frontend/hud.h"
#include "frontend/menu_layout.h"
#include "render/font.h"
#include "render/view.h"

namespace {

// y0 below y1; the HUD's rectangles go from their top corner, which keeps
// the quad facing the eye.
void fill(const MenuColour& c, float x0, float y0, float x1, float y1) {
    hud_draw_rect(c.r, c.g, c.b, c.a, x0, y1, x1, y0);
}

// The four border strips, then the whole box: the border shows twice.
void box(const MenuColour& c, float x0, float y0, float x1, float y1) {
    const float b = MENU_BORDER;
    fill(c, x0 - b, y1, x1 + b, y1 + b);
    fill(c, x0 - b, y0 - b, x1 + b, y0);
    fill(c, x0 - b, y0, x0, y1);
    fill(c, x1, y0, x1 + b, y1);
    fill(c, x0 - b, y0 - b, x1 + b, y1 + b);
}

// The window's own frame: one unit 1/lines of its height, the origin at its
// top-left corner (corner 0) or bottom-right corner (1).
void window_frame(float lines, float corner) {
    const float hw = view_half_w, hh = view_half_h, unit = 2.0f * hh / lines;
    glLoadIdentity();
    if (corner > 0.5f)
        glTranslatef(hw, -hh, -1.0f);
    else
        glTranslatef(-hw, hh, -1.0f);
    glScalef(unit, unit, unit);
}

void text_at(const MenuCommand& c) {
    glPushMatrix();
    glTranslatef(c.a, c.b, 0.0f);
    if (c.kind == MENU_CMD_TEXT_SHADOWED)
        text_draw_shadowed_color(c.colour.r, c.colour.g, c.colour.b, c.colour.a, c.text);
    else
        text_draw(c.colour.r, c.colour.g, c.colour.b, c.colour.a, c.text);
    glPopMatrix();
}

// Returns the matrices it pushed.
int issue(const MenuCommand& c) {
    float origin[2], scale[2];
    switch (c.kind) {
    case MENU_CMD_PANEL:
        glLoadIdentity();
        view_overlay_begin(c.a, c.b, c.c, origin, scale);
        return 1;
    case MENU_CMD_WINDOW_FRAME: window_frame(c.a, c.b); break;
    case MENU_CMD_VEIL:
        glPushMatrix();
        window_frame(1.0f, 0.0f);
        fill(c.colour, 0.0f, -1.0f, 2.0f * view_half_w / (2.0f * view_half_h), 0.0f);
        glPopMatrix();
        break;
    case MENU_CMD_BOX: box(c.colour, c.a, c.b, c.c, c.d); break;
    case MENU_CMD_RECT: fill(c.colour, c.a, c.b, c.c, c.d); break;
    case MENU_CMD_TEXT:
    case MENU_CMD_TEXT_SHADOWED: text_at(c); break;
    }
    return 0;
}

}  // namespace

void menu_draw_list(const MenuDrawList* list) {
    const GLboolean depth = glIsEnabled(GL_DEPTH_TEST);
    glDisable(GL_DEPTH_TEST);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    int pushed = 0;
    for (int i = 0; i < list->count; i++) pushed += issue(list->commands[i]);
    while (pushed-- >= 0) glPopMatrix();
    glDisable(GL_TEXTURE_2D);
    if (depth) glEnable(GL_DEPTH_TEST);
}

void menu_draw() {
    static MenuDrawList list;
    menu_layout(&list);
    menu_draw_list(&list);
}
