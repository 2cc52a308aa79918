// What a menu frame draws, planned without OpenGL: the open screen becomes a
// list of commands (panel transforms, veils, bordered boxes, filled
// rectangles, texts) in overlay units, and the rows' rectangles are refreshed
// from the same geometry. menu_gl.cpp issues the list.
#pragma once
#include <cstddef>
#include <vector>

#include "frontend/menu.h"

// Border of every box, overlay units.
constexpr float MENU_BORDER = 0.125f;

struct MenuColour {
    float r, g, b, a;
};

enum MenuCommandKind {
    MENU_CMD_PANEL,         // the 4:3 panel: a = units tall, b, c = shift right, up
    MENU_CMD_WINDOW_FRAME,  // a unit of 1/a of the window height; b = 0: origin top-left, 1: bottom-right
    MENU_CMD_VEIL,          // the colour over the whole window
    MENU_CMD_BOX,           // a box with the border around (a, b)..(c, d), drawn twice over the border
    MENU_CMD_RECT,          // a filled rectangle (a, b)..(c, d)
    MENU_CMD_TEXT,          // text with its pen at (a, b)
    MENU_CMD_TEXT_SHADOWED,
};

enum { MENU_TEXT_CHARS = 128 };

struct MenuCommand {
    int kind;
    MenuColour colour;
    float a, b, c, d;
    char text[MENU_TEXT_CHARS];
};

// The commands planned, the first `count` of the storage; the storage grows
// to the longest plan and is kept from frame to frame.
struct MenuDrawList {
    std::vector<MenuCommand> commands;
    int count = 0;
};

// Plans the open screen for the window size of the last projection
// (view_window_w, view_window_h), refreshing its rows' rectangles.
void menu_layout(MenuDrawList* list);
// Issues a planned list in the current projection.
void menu_draw_list(const MenuDrawList* list);

// What a key-binding row shows: "<<PRESS A KEY>>" while it is being
// captured, else the key's name, the axis with its direction, or "None".
void menu_binding_text(const MenuKeyBinding& binding, char* out, size_t size);

// The colours of a row.
extern const MenuColour MENU_LABEL_TEXT, MENU_LABEL_BOX, MENU_ITEM_TEXT_SELECTED, MENU_ITEM_BOX_SELECTED,
    MENU_ITEM_TEXT, MENU_ITEM_BOX;
