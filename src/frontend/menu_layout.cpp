/*
 * Plans the open menu screen as a list of draw commands and, in the same pass, records where each
 * drawn row lies in window pixels. menu_layout empties the list and picks the screen's layout
 * function, which opens a panel and places labels and rows on it through the draw helpers. A Plan
 * carries the list and the pixel mapping of the latest panel, so a panel has to be opened before
 * any row is placed on it. The rectangles and bar ends written into the rows are what the pointer
 * code in menu.cpp tests. Commands are drawn in list order without a depth test, so whatever is
 * added later covers what came before.
 */
#include "frontend/menu_layout.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "files/message.h"
#include "frontend/menu_multiplayer.h"
#include "frontend/menu_series.h"
#include "frontend/menu_state.h"
#include "frontend/settings.h"
#include "render/font.h"
#include "render/gl_caps.h"
#include "race/series.h"
#include "render/view.h"
#include "sim/bike.h"
#include "sim/bike_settings.h"

const MenuColour MENU_LABEL_TEXT = {0.9f, 0.9f, 0.9f, 1.0f}, MENU_LABEL_BOX = {0.0f, 0.0f, 0.0f, 0.25f},
                 MENU_ITEM_TEXT_SELECTED = {0.0f, 0.0f, 0.0f, 1.0f},
                 MENU_ITEM_BOX_SELECTED = {0.9f, 0.9f, 0.9f, 0.8f}, MENU_ITEM_TEXT = {0.9f, 0.9f, 0.9f, 0.8f},
                 MENU_ITEM_BOX = {0.5f, 0.5f, 0.5f, 0.25f};

namespace {

constexpr float B = MENU_BORDER;
// A box is 1 unit high and its border adds B above and below, so this pitch leaves a gap of B
// between the borders of neighbouring rows.
constexpr float PITCH = 1.0f + 3.0f * B;  // rows one below the other
constexpr float BUTTON_WIDTH = 15.0f;
constexpr float PANEL_UNITS = 32.0f;  // the height of the panel most screens share
const MenuColour VEIL = {0.2f, 0.2f, 0.2f, 0.5f};
const MenuColour BAR_FILL_SELECTED = {0.0f, 0.0f, 0.0f, 1.0f}, BAR_FILL = {0.9f, 0.9f, 0.9f, 0.8f};
const MenuColour CARET = {0.5f, 0.5f, 0.5f, 1.0f};
const MenuColour LIST_BOX_ODD = {0.3f, 0.3f, 0.3f, 0.25f}, LIST_BOX_EVEN = {0.2f, 0.2f, 0.2f, 0.25f};
const MenuColour BUILD_STRING = {0.75f, 0.75f, 0.75f, 1.0f}, WHITE = {1.0f, 1.0f, 1.0f, 1.0f};
const MenuColour START_BOX = {0.0f, 1.0f, 0.0f, 0.3f}, START_BOX_SELECTED = {0.0f, 1.0f, 0.0f, 0.8f};
const MenuColour START_TEXT_SELECTED = {0.9f, 0.9f, 0.9f, 1.0f};
const MenuColour STANDINGS_BAND = {0.0f, 0.0f, 0.0f, 0.5f}, STANDINGS_ODD_ROW = {1.0f, 1.0f, 1.0f, 0.25f};
const MenuColour DETECTED_BOX = {0.0f, 1.0f, 0.0f, 0.5f}, NOT_DETECTED_BOX = {1.0f, 0.0f, 0.0f, 0.5f};
const MenuColour BLACK = {0.0f, 0.0f, 0.0f, 1.0f};
const MenuColour MODEL_VALUE = {0.5f, 0.5f, 0.5f, 0.8f};
const MenuColour PLAYER_NUMBER = {0.75f, 0.75f, 1.0f, 1.0f};
const MenuColour CONSOLE_VEIL = {0.0f, 0.0f, 0.0f, 0.75f}, CONSOLE_TEXT = {0.75f, 0.75f, 0.75f, 1.0f};

const char* const BUILD_TEXT = "2010-06-20 snapshot";
const char* const NOTICE[2] = {"Although this software depicts real objects and places, it is not",
                               "endorsed by or affiliated with any of the subjects depicted."};
const char* const QUIT_LINES[4] = {"Rutline", "Thanks for riding. Your settings are saved as the game ends.",
                                   "Come back and race again soon.", "Press any key to exit or ESC to keep playing"};

// The plan being built and the pixel mapping of its current panel.
struct Plan {
    MenuDrawList* list;
    // Set by panel() and used by pixel_x and pixel_y. A window frame or veil command does not
    // change them, so rows must not be placed in a window frame.
    float origin[2], scale[2];
};

MenuCommand* add(Plan* p, int kind, const MenuColour& colour, float a, float b, float c, float d) {
    MenuDrawList* l = p->list;
    // menu_layout resets only the count, so commands from earlier frames are reused and the
    // storage grows only when a plan is longer than any before it.
    if (size_t(l->count) == l->commands.size()) {
        // Out of memory: the rest of the plan is left out.
        try {
            l->commands.emplace_back();
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
    }
    MenuCommand* cmd = &l->commands[size_t(l->count++)];
    *cmd = MenuCommand{kind, colour, a, b, c, d, {}};
    // The pointer holds only until the next add, which may move the storage. It can be null when
    // memory runs out, so callers test it before they write the text.
    return cmd;
}

void add_text(Plan* p, int kind, const MenuColour& colour, float x, float y, const char* text) {
    if (MenuCommand* cmd = add(p, kind, colour, x, y, 0, 0)) snprintf(cmd->text, sizeof cmd->text, "%s", text);
}

void panel(Plan* p, float units, float shift_x, float shift_y) {
    add(p, MENU_CMD_PANEL, WHITE, units, shift_x, shift_y, 0);
    // Takes the same arguments as the command above: the command places the drawing, this mapping
    // places the rectangles, and the pointer would miss the drawn rows if the two differed.
    view_overlay_mapping(units, shift_x, shift_y, p->origin, p->scale);
}

int pixel_x(const Plan* p, float x) { return int(p->scale[0] * (x + p->origin[0])); }
int pixel_y(const Plan* p, float y) { return int(p->scale[1] * (y + p->origin[1])); }

// The rectangle of the band with its pen at (x, y), from u0 to u1 across.
MenuRect band(const Plan* p, float x, float y, float u0, float u1) {
    // Panel units run up while window pixels run down, so the band's top edge, y + 1, supplies y0
    // and its pen line supplies y1. menu_rect_hit needs y0 < y1.
    return MenuRect{pixel_x(p, x + u0), pixel_y(p, y + 1.0f), pixel_x(p, x + u1), pixel_y(p, y)};
}

void draw_label(Plan* p, float x, float y, const char* text, const MenuColour& tc, const MenuColour& bc, float width,
                float alignment) {
    // The box widens to hold a text longer than the requested width. Alignment shares out the
    // spare room: a text 3 wide in a box 5 wide starts at 0 for alignment 0, at 1 for 0.5 and at 2
    // for 1.
    const float tw = text_width(text), w = std::max(width, tw);
    add(p, MENU_CMD_BOX, bc, x, y, x + w, y + 1.0f);
    add_text(p, MENU_CMD_TEXT, tc, x + (w - tw) * alignment, y, text);
}

const MenuColour& item_text(int selected) { return selected ? MENU_ITEM_TEXT_SELECTED : MENU_ITEM_TEXT; }
const MenuColour& item_box(int selected) { return selected ? MENU_ITEM_BOX_SELECTED : MENU_ITEM_BOX; }

int selected(int row) { return menu_selected_row == row; }

void draw_button(Plan* p, MenuRow* row, int index, float x, float y, float width) {
    draw_label(p, x, y, row->label, item_text(selected(index)), item_box(selected(index)), width, 0.0f);
    // The rectangle uses the mapping of the panel open at this moment, so the button has to be
    // drawn before the layout opens another panel.
    row->rect = band(p, x, y, 0.0f, width);
}

void draw_start_button(Plan* p, MenuRow* row, int index, float x, float y) {
    const int s = selected(index);
    draw_label(p, x, y, row->label, s ? START_TEXT_SELECTED : MENU_ITEM_TEXT, s ? START_BOX_SELECTED : START_BOX,
               BUTTON_WIDTH, 0.0f);
    row->rect = band(p, x, y, 0.0f, BUTTON_WIDTH);
}

const char* option_label(const MenuChoice& c) {
    // An index out of range or a choice without options shows an empty value box instead of
    // reading past the table.
    return c.index >= 0 && c.index < c.count && c.options ? c.options[c.index] : "";
}

// Row width w, label split c: the label left, the value box right of w c.
void draw_choice_row(Plan* p, MenuRow* row, int index, float x, float y, float w, float c) {
    const MenuChoice& ch = *row->choice;
    const int s = selected(index);
    draw_label(p, x, y, ch.label, MENU_LABEL_TEXT, MENU_LABEL_BOX, w * c - B, 0.0f);
    // With w = 20 and c = 0.5 the label box ends at 10 - B and the value box runs from 10 + B to
    // 20. The 2B between them is taken up by the two borders.
    draw_label(p, x + w * c + B, y, option_label(ch), item_text(s), item_box(s), w * (1.0f - c) - B, 0.0f);
    row->rect = band(p, x, y, 0.0f, w);
}

void draw_slider(Plan* p, MenuRow* row, int index, float x, float y, float w, float c, float a) {
    const MenuSlider& sl = *row->slider;
    const int s = selected(index);
    char text[64];
    // Measures the widest value the column must hold, and at least "1000.00", so that sliders with
    // maxima up to 1000 get value columns of the same width and line up below each other.
    snprintf(text, sizeof text, "%.2f", std::max(sl.maximum, 1000.0));
    const float vw = text_width(text);
    draw_label(p, x, y, sl.label, MENU_LABEL_TEXT, MENU_LABEL_BOX, w * c - vw - 3.0f * B, a);
    snprintf(text, sizeof text, "%.2f", sl.value);
    draw_label(p, x + w * c - vw - B, y, text, MENU_LABEL_TEXT, MENU_LABEL_BOX, vw, 1.0f);
    const float bar0 = x + w * c + B, bar1 = x + w;
    add(p, MENU_CMD_BOX, item_box(s), bar0, y, bar1, y + 1.0f);
    const double range = sl.maximum - sl.minimum;
    float f = range > 0 ? float((sl.value - sl.minimum) / range) : 0.0f;
    // Written as a negated test so that a NaN becomes 0 as well. An empty range has already given
    // 0, and a value outside the range fills the bar not at all or completely.
    if (!(f > 0.0f)) f = 0.0f;
    if (f > 1.0f) f = 1.0f;
    add(p, MENU_CMD_RECT, s ? BAR_FILL_SELECTED : BAR_FILL, bar0, y, bar0 + f * (bar1 - bar0), y + 1.0f);
    row->rect = band(p, x, y, 0.0f, w);
    // menu_input_slider turns a pointer position into a value between these two pixels, while the
    // rectangle above covers the whole row, label included.
    row->bar_x0 = pixel_x(p, bar0);
    row->bar_x1 = pixel_x(p, bar1);
}

// The width of `count` characters of the text from `first`.
float span_width(const char* text, int first, int count) {
    char part[MENU_TEXT_CHARS * 2];
    snprintf(part, sizeof part, "%.*s", count, text + first);
    return text_width(part);
}

// The part of a field's text that fits its box, `width` wide: all of it when
// it fits; otherwise, while the row is selected, the part around the caret,
// whose block stays in sight at the box's right end when the caret is far
// in; else the text's start.
void visible_span(const MenuTextField& f, int selected, float width, int* first, int* count) {
    const int len = int(strlen(f.text));
    *first = 0;
    if (selected && f.caret > 0 && f.caret <= len) {
        // The block is as wide as the character under the caret, or a space at the text's end.
        // With characters 1 wide, a box 10 wide, 15 characters and the caret at 12, first rises to
        // 3, as 9 before the caret plus the block make 10; count then shrinks from 12 to 10 and
        // the caret sits in the last place.
        const float block = span_width(f.caret < len ? f.text : " ", f.caret < len ? f.caret : 0, 1);
        while (*first < f.caret && span_width(f.text, *first, f.caret - *first) + block > width) ++*first;
    }
    *count = len - *first;
    while (*count > 0 && span_width(f.text, *first, *count) > width) --*count;
}

// A block behind the character at the caret (a space's width at the end),
// with the drawn part of the text starting at `first`.
void draw_caret(Plan* p, const MenuTextField& f, int first, float x, float y) {
    const int len = int(strlen(f.text));
    if (f.caret < first || f.caret > len) return;
    const char at[2] = {f.caret < len ? f.text[f.caret] : ' ', '\0'};
    // The offset is measured from the first drawn character, not from the start of the text, so
    // the block stays under its character when the text is scrolled.
    const float x0 = x + span_width(f.text, first, f.caret - first);
    add(p, MENU_CMD_RECT, CARET, x0, y, x0 + text_width(at), y + 1.0f);
}

// The text and its caret stay inside the field's box, however long the text.
void draw_text_field(Plan* p, MenuRow* row, int s, float x, float y, float w, float c, float a) {
    const MenuTextField& f = *row->field;
    draw_label(p, x, y, f.label, MENU_LABEL_TEXT, MENU_LABEL_BOX, w * c - B, a);
    row->rect = band(p, x, y, 0.0f, w);
    const float fx = x + w * c + B, fw = w * (1.0f - c) - B;
    add(p, MENU_CMD_BOX, item_box(s), fx, y, fx + fw, y + 1.0f);
    int first, count;
    visible_span(f, s, fw, &first, &count);
    // The caret goes into the list before the text, so that the character is drawn over its block
    // and stays readable.
    if (s) draw_caret(p, f, first, fx, y);
    if (MenuCommand* cmd = add(p, MENU_CMD_TEXT, item_text(s), fx, y, 0, 0))
        snprintf(cmd->text, sizeof cmd->text, "%.*s", count, f.text + first);
}

void draw_key_binding(Plan* p, MenuRow* row, int index, float x, float y, float w, float c, float a) {
    const int s = selected(index);
    char text[MENU_TEXT_CHARS];
    // The binding is passed by reference to the setting itself, because menu_binding_text
    // recognises a running capture by its address.
    menu_binding_text(*row->binding, text, sizeof text);
    draw_label(p, x, y, row->binding->label, MENU_LABEL_TEXT, MENU_LABEL_BOX, w * c - B, a);
    draw_label(p, x + w * c + B, y, text, item_text(s), item_box(s), w * (1.0f - c) - B, a);
    row->rect = band(p, x, y, 0.0f, w);
}

// Any row but a button: row width w, label split c, label alignment a.
void draw_row(Plan* p, MenuRow* row, int index, float x, float y, float w, float c, float a) {
    switch (row->kind) {
    case MENU_ROW_CHOICE:
    case MENU_ROW_PICKER: draw_choice_row(p, row, index, x, y, w, c); break;
    case MENU_ROW_SLIDER: draw_slider(p, row, index, x, y, w, c, a); break;
    case MENU_ROW_TEXT: draw_text_field(p, row, selected(index), x, y, w, c, a); break;
    case MENU_ROW_BINDING: draw_key_binding(p, row, index, x, y, w, c, a); break;
    default: draw_button(p, row, index, x, y, w); break;
    }
}

void draw_background(Plan* p) {
    add(p, MENU_CMD_VEIL, VEIL, 0, 0, 0, 0);
    // Corner 1 puts the origin at the window's bottom right, so a text that starts at minus its
    // own width ends exactly at the right edge. The veil comes first to dim the game without
    // dimming this line.
    add(p, MENU_CMD_WINDOW_FRAME, WHITE, 32.0f, 1.0f, 0, 0);
    add_text(p, MENU_CMD_TEXT_SHADOWED, BUILD_STRING, -text_width(BUILD_TEXT), 0.0f, BUILD_TEXT);
}

// The panel most screens share: 32 units, the origin 1 + b down, the title.
void title_panel(Plan* p, const char* title) {
    draw_background(p);
    panel(p, PANEL_UNITS, 0.0f, -(1.0f + B));
    draw_label(p, 0.0f, 0.0f, title, MENU_LABEL_TEXT, MENU_LABEL_BOX, BUTTON_WIDTH, 0.0f);
}

void layout_main(Plan* p) {
    const MenuRows rows = menu_screen_rows(MENU_SCREEN_MAIN);
    draw_background(p);
    panel(p, 32.0f, 0.0f, -4.5f);
    for (int i = 0; i < rows.count; i++) draw_button(p, &rows.rows[i], i, 0.0f, -PITCH * i, BUTTON_WIDTH);
    // The notice is opaque until the game clock reaches 9 and gone from 10 on; at 9.25 alpha is
    // 0.75.
    const float alpha = std::min(1.0f, std::max(0.0f, float(10.0 - app_context.game_clock)));
    if (!(alpha > 0.0f)) return;
    // Leaves the button panel for a frame of 40 lines from the window's top left. Only texts
    // follow, so no rectangle is computed with the wrong mapping.
    add(p, MENU_CMD_WINDOW_FRAME, WHITE, 40.0f, 0.0f, 0, 0);
    for (int i = 0; i < 2; i++)
        add_text(p, MENU_CMD_TEXT_SHADOWED, MenuColour{1, 1, 1, alpha}, (53.333f - text_width(NOTICE[i])) / 2,
                 -38.0f - i, NOTICE[i]);
}

void layout_console(Plan* p) {
    add(p, MENU_CMD_VEIL, CONSOLE_VEIL, 0, 0, 0, 0);
    panel(p, 53.0f, 0.67f, -1.0f);
    // Starts at write_index and wraps around the ring: with 4 lines and write_index 3 the order
    // from top to bottom is 3, 0, 1, 2.
    for (int i = 0; i < MSG_RING_LINES; i++)
        add_text(p, MENU_CMD_TEXT_SHADOWED, CONSOLE_TEXT, 0.0f, -float(i),
                 msg_ring.lines[(msg_ring.write_index + i) % MSG_RING_LINES]);
    const MenuRows rows = menu_screen_rows(MENU_SCREEN_CONSOLE);
    // Always drawn as selected, so the caret shows whatever menu_selected_row holds. The x of
    // -0.67 takes back the panel's shift, and the label's share of the width, 70.667 * 0.009481,
    // is again 0.67, so the typed text starts just B to the right of the messages above.
    draw_text_field(p, &rows.rows[0], 1, -0.67f, -(MSG_RING_LINES - 1) - PITCH, 70.667f, 0.009481f, 1.0f);
}

void layout_quit(Plan* p) {
    draw_background(p);
    panel(p, 25.0f, 16.667f, -10.0f);
    // Distances below the first line; the larger steps set the title and the key hint apart. Each
    // line is centred on the panel's origin, which the panel shifts right by 16.667.
    const float downs[4] = {0.0f, 1.5f, 2.5f, 4.0f};
    for (int i = 0; i < 4; i++)
        add_text(p, MENU_CMD_TEXT_SHADOWED, WHITE, -text_width(QUIT_LINES[i]) / 2, -downs[i], QUIT_LINES[i]);
}

// "Back to Main Menu" and "Start" below the title.
void back_and_start(Plan* p, MenuRow* rows) {
    draw_button(p, &rows[0], 0, 0.0f, -2.0f, BUTTON_WIDTH);
    draw_start_button(p, &rows[1], 1, 0.0f, -2.0f - PITCH);
}

void layout_new_race(Plan* p) {
    MenuRow* rows = menu_screen_rows(MENU_SCREEN_NEW_RACE).rows;
    title_panel(p, "New Race");
    back_and_start(p, rows);
    const float w = 42.667f - BUTTON_WIDTH - 4.0f * B, c = 0.375f, x = 15.5f;
    for (int i = 2; i <= 6; i++) draw_row(p, &rows[i], i, x, -2.0f - PITCH * (i - 2), w, c, 0.0f);
    // The gates get smaller units on a panel of their own, so rows 2 to 6 have to be placed before
    // this line. The shift counts up from the foot: the last of 20 rows has its pen at 20 * PITCH
    // - 41 - 19 * PITCH, which is 1 + PITCH above it.
    panel(p, 42.0f, 4.667f, 20.0f * PITCH - 42.0f + 1.0f);
    for (int g = 0; g < GATE_SETTINGS; g++) {
        // Gates 0 to 19 fill the left column from the top and later ones the right: gate 25 goes
        // to x = 28, five rows down.
        const float gx = g < 20 ? 0.0f : 28.0f, gy = -PITCH * (g % 20);
        draw_row(p, &rows[7 + g], 7 + g, gx, gy, 18.667f, 0.33f, 0.0f);
    }
}

void layout_time_trial(Plan* p) {
    MenuRow* rows = menu_screen_rows(MENU_SCREEN_TIME_TRIAL).rows;
    title_panel(p, "Time Trial");
    back_and_start(p, rows);
    const float x = 0.33f, y = -2.0f - PITCH - 2.375f, w = 41.997f, c = 0.4f;
    for (int i = 2; i <= 4; i++) draw_row(p, &rows[i], i, x, y - PITCH * (i - 2), w, c, 0.0f);
}

// The 20 rows of a list page from row `first` on, below "Prev Page" at y;
// alternating colours or the item colours. Returns the y of "Next Page".
float draw_list_rows(Plan* p, MenuRow* rows, int first, float x, float y, float w, int alternate) {
    const float step = 1.0f + 2.0f * B;
    // y comes in as the pen of "Prev Page"; this first step is a full PITCH. The rows after it are
    // only 1 + 2B apart, so their borders touch.
    y -= step + B;
    for (int i = 0; i < LIST_PICKER_PAGE; i++, y -= step) {
        MenuRow& row = rows[first + i];
        // An unlabelled row loses its rectangle but keeps its space, as continue still runs the
        // loop's y step. "Next Page" therefore stays in the same place on a page that is not full.
        if (!row.label) {
            row.rect = MENU_RECT_NONE;
            continue;
        }
        const int s = selected(first + i);
        const MenuColour& box = alternate && !s ? (i % 2 == 0 ? LIST_BOX_ODD : LIST_BOX_EVEN) : item_box(s);
        draw_label(p, x, y, row.label, item_text(s), box, w, 0.0f);
        row.rect = band(p, x, y, 0.0f, w);
    }
    // y is one step below the last row; "Next Page" goes b further.
    return y - B;
}

void layout_list_picker(Plan* p) {
    ListPicker& lp = list_picker;
    title_panel(p, lp.title ? lp.title : "");
    const float x = 0.33f, w = 41.997f;
    draw_button(p, &lp.rows[0], 0, 0.0f, -2.0f, BUTTON_WIDTH);
    draw_button(p, &lp.rows[1], 1, x, -4.0f, w);
    // Rows 2 to 21 are the options, and the last row of the table takes the height that comes
    // back. Both page buttons are drawn on every page here, so their labels must be set.
    const float next = draw_list_rows(p, lp.rows, 2, x, -4.0f, w, 1);
    draw_button(p, &lp.rows[LIST_PICKER_ROWS - 1], LIST_PICKER_ROWS - 1, x, next, w);
}

// A panel whose units are `scale` of this one's, its origin at (x, y) of the
// 32-unit panel most screens use.
void sub_panel(Plan* p, float scale, float x, float y) {
    // A smaller scale needs more units for the same height, and positions grow by the same factor:
    // scale 0.5 gives 64 units, and x = 4 becomes a shift of 8.
    panel(p, PANEL_UNITS / scale, x / scale, (y - (1.0f + B)) / scale);
}

// The panel of a table of `lines` lines (of its own units) whose top is at
// `top` (a y of the 32-unit panel, up from its origin), x from the panel's
// left: the table's units are `scale` of the panel's, or less when the table
// would otherwise run into the build string's line at the panel's foot; its
// top stays where it is. The first line's pen is at the new panel's origin.
void table_panel(Plan* p, float x, float top, float lines, float scale) {
    // The height left below `top`, less the title offset and one line at the foot. For top = -6 it
    // is 24 - B, so a table of 41 lines gets a scale a little under 0.59, while one of 20 lines
    // keeps a scale of 1.
    const float room = top + PANEL_UNITS - (1.0f + B) - 1.0f;
    const float s = std::min(scale, room / lines);
    // The pen is at the bottom of a line and the first line is s high, so going down by s keeps
    // the table's top edge at `top` for any scale.
    sub_panel(p, s, x, top - s);
}

// Right of a choice row at (row_x, y), 31.67 wide, clear of its value box.
void capability_box(Plan* p, float row_x, float y, int detected) {
    // The width is chosen so that the box ends at row_x + 41.997, the right edge of the full-width
    // slider rows on the same screen.
    const float x = row_x + 31.67f + 3.0f * B, w = 10.997f - 3.0f * B - 0.67f;
    if (detected)
        draw_label(p, x, y, "Detected", MENU_LABEL_TEXT, DETECTED_BOX, w, 0.5f);
    else
        draw_label(p, x, y, "Not Detected", BLACK, NOT_DETECTED_BOX, w, 0.5f);
}

void layout_graphics(Plan* p) {
    MenuRow* rows = menu_screen_rows(MENU_SCREEN_GRAPHICS).rows;
    title_panel(p, "Graphics/Sound Setup");
    draw_button(p, &rows[0], 0, 0.0f, -2.0f, BUTTON_WIDTH);
    draw_choice_row(p, &rows[1], 1, 21.993f, -2.0f + 0.875f, 2.0f * 10.167f, 0.5f);
    draw_button(p, &rows[2], 2, 21.993f, -2.0f + 0.875f - PITCH, 20.333f);
    float y = -2.0f - 0.5f - PITCH;
    for (int i = 3; i < GRAPHICS_ROWS; i++, y -= PITCH) {
        // Choice rows are narrower, to leave room for the capability boxes. Their split of 20.998
        // / 31.67 puts the value box at the same x as the slider bars, which start at half of
        // 41.997.
        if (rows[i].kind == MENU_ROW_SLIDER)
            draw_slider(p, &rows[i], i, 0.33f, y, 41.997f, 0.5f, 0.0f);
        else
            draw_choice_row(p, &rows[i], i, 0.33f, y, 31.67f, 20.998f / 31.67f);
        if (i == 7) capability_box(p, 0.33f, y, app_context.fbo_detected);
        if (i == 8) capability_box(p, 0.33f, y, app_context.shaders_detected);
    }
    const char* notice = "Some settings will not take effect until next restart";
    add_text(p, MENU_CMD_TEXT_SHADOWED, WHITE, 21.0f - text_width(notice) / 2, y, notice);
    // The driver lines are centred on 28 in these units, and 28 * 0.75 = 21 is the centre used for
    // the notice above. y is still in the old panel's units, as sub_panel expects.
    sub_panel(p, 0.75f, 0.0f, y - 1.0f);
    const char* lines[4] = {"Driver info:", gl_caps.vendor, gl_caps.renderer, gl_caps.version};
    for (int i = 0; i < 4; i++)
        add_text(p, MENU_CMD_TEXT_SHADOWED, WHITE, 28.0f - text_width(lines[i]) / 2, -float(i), lines[i]);
}

// The 20 bindings below "Back to Main Menu", "<<PRESS A KEY>>" on the one
// being captured.
void layout_controls(Plan* p) {
    MenuRow* rows = menu_screen_rows(MENU_SCREEN_CONTROLS).rows;
    title_panel(p, "Customize Controls");
    draw_button(p, &rows[0], 0, 0.0f, -2.0f, BUTTON_WIDTH);
    for (int i = 1; i < CONTROLS_ROWS; i++)
        draw_key_binding(p, &rows[i], i, 0.0f, -2.0f - 0.5f - PITCH * i, 41.997f, 0.25f, 0.0f);
}

void layout_playback(Plan* p) {
    MenuRow* rows = menu_screen_rows(MENU_SCREEN_PLAYBACK).rows;
    title_panel(p, "Playback Race");
    const float x = 0.33f, w = 41.997f;
    draw_button(p, &rows[0], 0, 0.0f, -2.0f, BUTTON_WIDTH);
    draw_choice_row(p, &rows[1], 1, 21.993f, -2.0f, 2.0f * 10.167f, 0.5f);
    draw_button(p, &rows[2], 2, x, -4.0f, w);
    // The list starts at row 3 here, one later than in the list picker, because the choice in row
    // 1 pushes the page button to row 2.
    const float next = draw_list_rows(p, rows, 3, x, -4.0f, w, 1);
    draw_button(p, &rows[PLAYBACK_ROWS - 1], PLAYBACK_ROWS - 1, x, next, w);
}

// A button drawn only when it leads somewhere.
void draw_page_button(Plan* p, MenuRow* row, int index, float x, float y, float w, int shown) {
    // A hidden button must lose its rectangle, since the row would otherwise keep the one from the
    // last page that showed it and still catch the pointer.
    if (shown)
        draw_button(p, row, index, x, y, w);
    else
        row->rect = MENU_RECT_NONE;
}

void layout_series_list(Plan* p) {
    MenuRow* rows = menu_screen_rows(MENU_SCREEN_SERIES).rows;
    title_panel(p, "Points Series");
    const float x = 0.33f, w = 41.997f;
    draw_button(p, &rows[0], 0, 0.0f, -2.0f, BUTTON_WIDTH);
    draw_page_button(p, &rows[1], 1, x, -4.0f, w, series_list_page > 0);
    // The list is laid out whether or not page buttons are shown, and its returned height is used
    // for "Next Page" only when a later page exists.
    const float next = draw_list_rows(p, rows, 2, x, -4.0f, w, 0);
    draw_page_button(p, &rows[SERIES_LIST_ROWS - 1], SERIES_LIST_ROWS - 1, x, next, w,
                     series_list_page < series_list_last_page());
}

void centred(Plan* p, const MenuColour& colour, float x0, float x1, float y, const char* text) {
    // A text wider than its span gets a negative offset and sticks out equally on both sides;
    // nothing here cuts it off.
    add_text(p, MENU_CMD_TEXT_SHADOWED, colour, x0 + (x1 - x0 - text_width(text)) / 2, y, text);
}

// One block of eight rounds at y (table units); returns the y below it.
float standings_table_block(Plan* p, const SeriesRecord& s, int block, int rounds, float y) {
    add(p, MENU_CMD_RECT, STANDINGS_BAND, 0.0f, y, 57.0f, y + 1.0f);
    centred(p, WHITE, 0.0f, 3.0f, y, "No.");
    centred(p, WHITE, 3.0f, 6.0f, y, "Total");
    // The last block may be short: with 10 rounds, block 1 starts at round index 8 and has min(8,
    // 2) = 2 columns, headed "Rd 9" and "Rd 10". With no rounds the count is 0 and only the number
    // and total columns appear.
    const int first = block * STANDINGS_BLOCK_ROUNDS, count = std::min(int(STANDINGS_BLOCK_ROUNDS), rounds - first);
    char text[64];
    for (int j = 0; j < count; j++) {
        snprintf(text, sizeof text, "Rd %d", first + j + 1);
        centred(p, WHITE, 6.0f + 6 * j, 12.0f + 6 * j, y, text);
    }
    StandingsEntry entries[SERIES_SLOTS];
    const int n = standings_block(s, block, entries);
    for (int i = 0; i < n; i++) {
        y -= 1.0f;
        if (i % 2 == 1) add(p, MENU_CMD_RECT, STANDINGS_ODD_ROW, 0.0f, y, 57.0f, y + 1.0f);
        const int slot = entries[i].slot;
        // Slots below robot_count are robots with numbers stored in the series. The slot after
        // them is the player, whose number is read from the current setting and drawn in its own
        // colour.
        if (slot < s.robot_count) {
            snprintf(text, sizeof text, "%d", s.robot_numbers[slot]);
            centred(p, WHITE, 0.0f, 3.0f, y, text);
        } else {
            centred(p, PLAYER_NUMBER, 0.0f, 3.0f, y, setting_number.text);
        }
        snprintf(text, sizeof text, "%d", entries[i].total);
        centred(p, WHITE, 3.0f, 6.0f, y, text);
        for (int j = 0; j < count; j++) {
            standings_round_cell(s, first + j, slot, text, sizeof text);
            centred(p, WHITE, 6.0f + 6 * j, 12.0f + 6 * j, y, text);
        }
    }
    return y - 1.0f;
}

void layout_standings(Plan* p) {
    const SeriesState& st = series_state;
    // Without a valid series the plan stays empty: not even the veil or the title is added.
    if (st.shown < 0 || st.shown >= st.count) return;
    const SeriesRecord& s = st.series[st.shown];
    title_panel(p, s.name);
    MenuRow* rows = standings_rows;
    for (int i = 0; i < STANDINGS_ROWS; i++) {
        if (i == 1)
            draw_start_button(p, &rows[i], i, 0.0f, -2.0f - PITCH * i);
        else
            draw_button(p, &rows[i], i, 0.0f, -2.0f - PITCH * i, BUTTON_WIDTH);
    }
    const float x = 2.333f, y = -2.0f - PITCH * (STANDINGS_ROWS - 1) - 2.0f;
    add(p, MENU_CMD_RECT, STANDINGS_BAND, x, y, x + 38.0f, y + 1.0f);
    // The draw list keeps the first 127 characters of a heading.
    const std::string heading = s.completed_events < s.event_count
                                    ? "Next Event: " + std::string(s.events[s.completed_events].name)
                                    : std::string(s.name) + " Final Standings";
    centred(p, WHITE, x, x + 38.0f, y, heading.c_str());
    // The table at two thirds of the size, one line lower: blocks of a header
    // and N + 1 entries half a line apart. A long field (up to 40 entries)
    // or a long season draws it smaller.
    int first[SERIES_MAX_EVENTS], last[SERIES_MAX_EVENTS];
    const int rounds = series_rounds(s, first, last, SERIES_MAX_EVENTS);
    // Rounds up to whole blocks: 9 rounds give (9 + 7) / 8 = 2. The minimum of 1 keeps a table
    // with names and totals before the first round.
    const int blocks = std::max(1, (rounds + STANDINGS_BLOCK_ROUNDS - 1) / STANDINGS_BLOCK_ROUNDS);
    // Each block has a header, the robots and the player. With 19 robots and 2 blocks that is 2 *
    // 21 + 0.5 = 42.5 lines.
    const float scale = 2.0f / 3.0f, lines = float(blocks * (s.robot_count + 2)) + 0.5f * float(blocks - 1);
    table_panel(p, x, y - 1.0f + scale, lines, scale);
    float ty = 0.0f;
    // The block returns the pen one line below its last entry; the extra 0.5 is the gap that the
    // line count above allows for between blocks.
    for (int block = 0; block < blocks; block++) ty = standings_table_block(p, s, block, rounds, ty) - 0.5f;
}

// The rider table's columns: the header's span and where each one's text is
// centred (the name starts at its left edge).
struct TableColumn {
    const char* header;
    float x0, x1;
};
const TableColumn TABLE_COLUMNS[5] = {{"Slot", 0.5f, 4.0f}, {"Ping", 4.0f, 8.0f}, {"No.", 8.0f, 12.0f},
                                      {"Bike", 12.0f, 20.0f}, {"Name", 20.0f, 39.5f}};
const MenuColour TABLE_HEADER = {0.0f, 0.0f, 0.0f, 0.25f}, TABLE_BAND = {1.0f, 1.0f, 1.0f, 0.25f};

void table_cell(Plan* p, int column, float y, const char* text) {
    const TableColumn& c = TABLE_COLUMNS[column];
    // Names start at the column's left edge, so that long ones run to the right and not back over
    // the bike column.
    const float left = column == 4 ? c.x0 : (c.x0 + c.x1 - text_width(text)) / 2;
    add_text(p, MENU_CMD_TEXT_SHADOWED, WHITE, left, y, text);
}

// The header's top at `top`, at x from the panel's left. A race holds up to
// 40 riders, too many lines for the screen at full size; a table that long is
// drawn smaller.
void draw_rider_table(Plan* p, float x, float top) {
    MultiplayerRider riders[NET_RIDER_SLOTS];
    const int n = menu_multiplayer_riders(riders);
    // With no riders the table is left out, header included, and the current panel stays open.
    if (n == 0) return;
    table_panel(p, x, top, float(n + 1), 1.0f);
    add(p, MENU_CMD_RECT, TABLE_HEADER, 0.5f, 0.0f, 39.5f, 1.0f);
    for (int c = 0; c < 5; c++) table_cell(p, c, 0.0f, TABLE_COLUMNS[c].header);
    for (int i = 0; i < n; i++) {
        const float ry = -1.0f - float(i);
        if (i % 2 == 1) add(p, MENU_CMD_RECT, TABLE_BAND, 0.5f, ry, 39.5f, ry + 1.0f);
        char slot[16], ping[16];
        snprintf(slot, sizeof slot, "%d", riders[i].slot);
        snprintf(ping, sizeof ping, "%d", riders[i].ping_ms);
        // The order has to match TABLE_COLUMNS. slot and ping live only for this pass of the loop,
        // which is enough because add_text copies the characters into the command.
        const char* cells[5] = {slot, ping, riders[i].number, riders[i].bike, riders[i].name};
        for (int c = 0; c < 5; c++) table_cell(p, c, ry, cells[c]);
    }
}

void layout_multiplayer(Plan* p) {
    MenuRow* rows = menu_screen_rows(MENU_SCREEN_MULTIPLAYER).rows;
    title_panel(p, "Multiplayer");
    for (int i = MP_ROW_BACK; i <= MP_ROW_RESTART; i++) draw_button(p, &rows[i], i, 0.0f, -2.0f - PITCH * i, BUTTON_WIDTH);
    const float server_y = -2.0f - PITCH * MP_ROW_RESTART - 2.875f;
    draw_text_field(p, &rows[MP_ROW_SERVER], selected(MP_ROW_SERVER), 5.333f, server_y, 32.0f, 0.1875f, 0.0f);
    // Comes last because the table opens a panel with its own scale, while the buttons and the
    // server field need the mapping of the title panel.
    draw_rider_table(p, 1.333f, server_y - 1.0f);
}

void layout_bike_setup(Plan* p) {
    MenuRow* rows = menu_screen_rows(MENU_SCREEN_BIKE_SETUP).rows;
    title_panel(p, "Bike Setup");
    for (int i = 0; i < 3; i++) draw_button(p, &rows[i], i, 0.0f, -2.0f - PITCH * i, BUTTON_WIDTH);
    const float rx = 21.993f, rw = 20.333f;
    float y = -2.0f - 1.875f;
    // 6.71 of 20.333 is a split of 0.33, the same as in the two text fields below, so the three
    // value boxes line up.
    draw_choice_row(p, &rows[3], 3, rx, y, rw, 6.71f / rw);
    draw_text_field(p, &rows[4], selected(4), rx, y - PITCH, rw, 0.33f, 0.0f);
    draw_text_field(p, &rows[5], selected(5), rx, y - 2 * PITCH, rw, 0.33f, 0.0f);
    y -= 2 * PITCH + 1.875f;
    for (int i = 6; i < 10; i++, y -= PITCH) draw_choice_row(p, &rows[i], i, 0.33f, y, 41.997f, 13.859f / 41.997f);
    // The loop has left y one PITCH below its last row. Adding PITCH goes back to that row, and
    // 1.875 is then the distance to the next group.
    y += PITCH - 1.875f;
    for (int i = 10; i < 15; i++, y -= PITCH) draw_slider(p, &rows[i], i, 0.33f, y, 41.997f, 0.5f, 0.0f);
    y += PITCH - 1.875f;
    for (int i = 15; i < BIKE_SETUP_ROWS; i++) {
        // Five riding aids go in the left column and the other four in the right: row 20 has k = 5
        // and starts again at the top, at x = 21.993, the same as the rows at the upper right.
        const int k = i - 15, second = k >= 5;
        draw_choice_row(p, &rows[i], i, 0.33f + (second ? 21.663f : 0.0f), y - PITCH * (second ? k - 5 : k), rw,
                        13.623f / rw);
    }
}

// The chosen model's value behind a suspension row, or "" for none.
void suspension_value(const BikeModelInfo* model, int row, double v, char* out, size_t size) {
    // The slider's value is a percentage, and the model functions take it as a fraction: 50
    // becomes 0.5. The two gearing rows below use v itself.
    const float t = float(v / 100.0);
    out[0] = '\0';
    switch (row) {
    case 3: snprintf(out, size, "%.3f kg/mm", double(bikemodel_fork_spring_rate(model, t))); break;
    case 4: snprintf(out, size, "%.2f mm", double(bikemodel_fork_preload_mm(model, t))); break;
    case 5: snprintf(out, size, "%.2f mm", double(bikemodel_fork_air_mm(model, t))); break;
    case 8: snprintf(out, size, "%.2f kg/mm", double(bikemodel_shock_spring_rate(model, t))); break;
    case 9: snprintf(out, size, "%.2f mm", double(bikemodel_shock_preload_mm(model, t))); break;
    // The slider holds a difference from the model's own sprocket: 13 teeth and a value of -1 show
    // as "12.00 teeth".
    case 10: snprintf(out, size, "%.2f teeth", double(bikemodel_front_teeth(model)) + v); break;
    case 11: snprintf(out, size, "%.2f teeth", double(bikemodel_rear_teeth(model)) + v); break;
    }
}

void layout_suspension(Plan* p) {
    MenuRow* rows = menu_screen_rows(MENU_SCREEN_SUSPENSION).rows;
    title_panel(p, "Suspension and Gearing");
    draw_button(p, &rows[0], 0, 0.0f, -2.0f, BUTTON_WIDTH);
    // May be null for a model that is not found; the sliders are then drawn without the model's
    // values.
    const BikeModelInfo* model = bikemodel_lookup(option_label(setting_bike));
    float y = -2.0f - 2.875f;
    for (int i = 1; i < SUSPENSION_ROWS; i++, y -= PITCH) {
        if (i == 6 || i == 10 || i == 12 || i == 14 || i == 16) y -= 0.5f;  // the blocks
        draw_slider(p, &rows[i], i, 0.33f, y, 41.997f, 0.5f, 0.0f);
        char text[64];
        if (model) suspension_value(model, i, rows[i].slider->value, text, sizeof text);
        // text is filled in only when there is a model, so the model test has to come first. The
        // value is added after the slider and so appears on top of its bar, centred in the right
        // half of the row.
        if (model && text[0])
            add_text(p, MENU_CMD_TEXT, MODEL_VALUE, 0.33f + 20.998f + (20.998f - text_width(text)) / 2, y, text);
    }
}

void layout_stability(Plan* p) {
    MenuRow* rows = menu_screen_rows(MENU_SCREEN_STABILITY).rows;
    title_panel(p, "Advanced Stability Setup");
    draw_button(p, &rows[0], 0, 0.0f, -2.0f, BUTTON_WIDTH);
    for (int i = 1; i < STABILITY_ROWS; i++)
        draw_slider(p, &rows[i], i, 0.33f, -2.0f - 2.875f - PITCH * (i - 1), 41.997f, 0.5f, 0.0f);
}

}  // namespace

void menu_binding_text(const MenuKeyBinding& b, char* out, size_t size) {
    // Compares addresses, so b must be the setting itself and not a copy. The capture prompt hides
    // the old binding, a key is shown before an axis, and an axis takes its direction from the
    // sign of axis_max: below zero is negative.
    if (menu_capture_binding == &b)
        snprintf(out, size, "<<PRESS A KEY>>");
    else if (b.key_name)
        snprintf(out, size, "%s", b.key_name);
    else if (b.axis_name)
        snprintf(out, size, "%s %s", b.axis_name, b.axis_max < 0 ? "(Negative)" : "(Positive)");
    else
        snprintf(out, size, "None");
}

void menu_layout(MenuDrawList* list) {
    // Only the count is cleared; the commands and their storage stay for add() to reuse.
    list->count = 0;
    Plan plan{list, {0, 0}, {0, 0}};
    switch (app_context.menu_screen) {
    case MENU_SCREEN_MAIN: layout_main(&plan); break;
    case MENU_SCREEN_NEW_RACE: layout_new_race(&plan); break;
    case MENU_SCREEN_LIST_PICKER: layout_list_picker(&plan); break;
    case MENU_SCREEN_TIME_TRIAL: layout_time_trial(&plan); break;
    case MENU_SCREEN_CONSOLE: layout_console(&plan); break;
    case MENU_SCREEN_QUIT: layout_quit(&plan); break;
    case MENU_SCREEN_MULTIPLAYER: layout_multiplayer(&plan); break;
    case MENU_SCREEN_PLAYBACK: layout_playback(&plan); break;
    case MENU_SCREEN_SERIES: layout_series_list(&plan); break;
    case MENU_SCREEN_STANDINGS: layout_standings(&plan); break;
    case MENU_SCREEN_CONTROLS: layout_controls(&plan); break;
    case MENU_SCREEN_GRAPHICS: layout_graphics(&plan); break;
    case MENU_SCREEN_BIKE_SETUP: layout_bike_setup(&plan); break;
    case MENU_SCREEN_SUSPENSION: layout_suspension(&plan); break;
    case MENU_SCREEN_STABILITY: layout_stability(&plan); break;
    // An unknown screen id gives an empty plan, and the rows keep the rectangles they had.
    default: break;
    }
}
