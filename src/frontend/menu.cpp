/*
 * Turns key codes, clicks and pointer movement into changes to the rows of the open menu screen.
 * menu_row_input passes a press to the handler for the row's kind and returns 1 when the caller
 * has a button or a picker list to act on; the other kinds change in place. Pointer tests compare
 * app_context's position with the rectangles and bar ends stored in the rows, so they follow the
 * last plan made by menu_layout. menu_navigate and menu_hover share menu_selected_row, and
 * menu_watch_axes hands a capture over through menu_capture_binding and menu_watched_axes.
 */
#include "frontend/menu.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "files/util.h"
#include "frontend/controls.h"
#include "frontend/menu_state.h"
#include "frontend/settings.h"
#include "platform/input.h"
#include "platform/log.h"

namespace {

constexpr int CHAR_SPACE = 32, CHAR_BACKSPACE = 8, CHAR_DELETE = 127;
// The pointer may miss the bar's ends by this much, in pixels.
constexpr int SLIDER_POINTER_SLACK = 15;
// A watched axis further off centre than this when the capture starts is
// left out (of 32768).
constexpr int AXIS_CENTRED = 16384;

int is(int bound, int key) { return controls_code_matches(bound, key); }

int pointer_inside(const MenuRow& row) {
    return menu_rect_hit(row.rect, app_context.pointer_x, app_context.pointer_y);
}

int is_enter(int key) { return is(menu_key_codes.enter, key) || is(menu_key_codes.keypad_enter, key); }
int is_click(int key) { return is(menu_key_codes.cursor_left, key); }

void choice_step(MenuChoice* c, int step) {
    if (c->count <= 0) return;
    // The second modulo is for steps back, as C++ gives a negative remainder: with 3 options,
    // index 0 and step -1, -1 % 3 is -1 and (-1 + 3) % 3 is 2, the last option.
    c->index = ((c->index + step) % c->count + c->count) % c->count;
}

// The choice-row keys: forward on activation or "right", back on "left".
void choice_input(MenuRow* row, int key) {
    if (is_enter(key) || key == CHAR_SPACE || is(menu_key_codes.right, key) || (is_click(key) && pointer_inside(*row)))
        choice_step(row->choice, 1);
    else if (is(menu_key_codes.left, key))
        choice_step(row->choice, -1);
}

// A picker opens its list on activation (any left button press while it is
// selected) and steps like a choice on "right" / "left".
int picker_input(MenuRow* row, int key) {
    if (is_enter(key) || key == CHAR_SPACE || is_click(key)) return 1;
    if (is(menu_key_codes.right, key)) choice_step(row->choice, 1);
    if (is(menu_key_codes.left, key)) choice_step(row->choice, -1);
    return 0;
}

int printable_ascii(int key) { return key >= 32 && key <= 126; }

void text_enter(MenuTextField* f, int key) {
    const int len = int(strlen(f->text));
    if (f->caret >= f->max_length || f->caret > len) return;
    if (f->insert) {
        // With max_length 5, the text abcde and the caret at 1, keep is 4: b, c and d move up one
        // place, the terminator goes to index 5 and e is lost. The buffer therefore needs
        // max_length + 1 bytes.
        int keep = len < f->max_length ? len : f->max_length - 1;  // the last character falls off a full field
        memmove(f->text + f->caret + 1, f->text + f->caret, size_t(keep - f->caret));
        f->text[keep + 1] = '\0';
    } else if (f->caret == len) {
        // Appending is about to overwrite the terminator, so a new one goes in behind it first;
        // overwriting inside the text leaves the end alone.
        f->text[len + 1] = '\0';
    }
    f->text[f->caret++] = char(key);
}

}  // namespace

int menu_rect_hit(const MenuRect& r, int x, int y) { return r.x0 < x && x < r.x1 && r.y0 < y && y < r.y1; }

int menu_navigate(int count, int key) {
    int step = is(menu_key_codes.down, key) ? 1 : is(menu_key_codes.up, key) ? -1 : 0;
    if (!step) return 0;
    int row = menu_selected_row + step;
    if (row > count - 1) row = count - 1;
    // This clamp comes second so that a count of 0 ends on row 0 and not on -1. A press at either
    // end still returns 1, as the key was a navigation key.
    if (row < 0) row = 0;
    menu_selected_row = row;
    return 1;
}

int menu_activates(const MenuRow& row, int key) {
    return is_enter(key) || key == CHAR_SPACE || (is_click(key) && pointer_inside(row));
}

int menu_row_input(MenuRow* row, int key) {
    switch (row->kind) {
    case MENU_ROW_BUTTON: return row->label && menu_activates(*row, key);
    case MENU_ROW_CHOICE: choice_input(row, key); return 0;
    case MENU_ROW_PICKER: return picker_input(row, key);
    case MENU_ROW_SLIDER: menu_input_slider(row, key); return 0;
    case MENU_ROW_TEXT: menu_input_text_field(row->field, key); return 0;
    case MENU_ROW_BINDING:
        if (is_enter(key) || (is_click(key) && pointer_inside(*row))) menu_watch_axes(row->binding);
        return 0;
    }
    return 0;
}

void menu_input_slider(MenuRow* row, int key) {
    MenuSlider* s = row->slider;
    double v;
    if (is(menu_key_codes.left, key)) {
        v = s->value - s->step;
    } else if (is(menu_key_codes.right, key)) {
        v = s->value + s->step;
    } else if (is_click(key) || key == MENU_KEY_DRAG) {
        const int x = app_context.pointer_x, x0 = row->bar_x0, x1 = row->bar_x1;
        if (!pointer_inside(*row) || x < x0 - SLIDER_POINTER_SLACK || x > x1 + SLIDER_POINTER_SLACK) return;
        // A bar drawn with no width (a tiny window) cannot be pointed along.
        if (x1 <= x0) return;
        const double f = double(x - x0) / (x1 - x0);
        // Rounds to the nearest whole step from the minimum. For a range of 0 to 100 in steps of 5
        // and a bar from 100 to 300, x = 171 gives f = 0.355, then floor(7.1 + 0.5) = 7 steps, so
        // 35. In the slack beyond the bar's ends f leaves 0..1 and the clamps below bring the
        // value back.
        v = s->minimum + s->step * std::floor(f * (s->maximum - s->minimum) / s->step + 0.5);
    } else {
        return;
    }
    float stored = float(v);
    if (stored < float(s->minimum)) stored = float(s->minimum);
    if (stored > float(s->maximum)) stored = float(s->maximum);
    s->value = stored;
}

void menu_input_text_field(MenuTextField* f, int key) {
    const int len = int(strlen(f->text));
    if (is(menu_key_codes.left, key)) {
        if (f->caret > 0) f->caret--;
    } else if (is(menu_key_codes.right, key)) {
        if (f->caret < len) f->caret++;
    } else if (key == CHAR_BACKSPACE) {
        if (f->caret <= 0 || f->caret > len) return;
        f->caret--;
        // The caret has already moved back, so len - caret bytes is the rest of the text plus its
        // terminator.
        memmove(f->text + f->caret, f->text + f->caret + 1, size_t(len - f->caret));
    } else if (key == CHAR_DELETE) {
        if (f->caret < len) memmove(f->text + f->caret, f->text + f->caret + 1, size_t(len - f->caret));
    } else if (printable_ascii(key)) {
        // Settings and server messages carry plain text: no tabs, no bytes
        // whose meaning depends on the locale.
        text_enter(f, key);
    }
}

void menu_watch_axes(MenuKeyBinding* binding) {
    const int debug = run_options.debug_level;
    menu_capture_binding = binding;
    KoblWindow* window = app_context.window;
    const char* const* names = window ? kobl_window_axis_names(window) : nullptr;
    int count = 0;
    while (names && names[count]) count++;
    menu_watched_axes = MenuWatchedAxes{names, nullptr, count};
    if (debug) kobl_log("Watching pots\n");
    if (count == 0) return;
    // Entry i belongs to names[i]. calloc makes the entries null, and they stay null for axes that
    // are off centre or fail to open, so a reader of the handles must expect gaps.
    auto** handles = static_cast<KoblAxisHandle**>(calloc(size_t(count), sizeof(KoblAxisHandle*)));
    if (!handles) util_out_of_memory();
    menu_watched_axes.handles = handles;
    for (int i = 0; i < count; i++) {
        KoblAxisHandle* h = kobl_axis_open(window, names[i]);
        if (h && std::abs(kobl_axis_read(h)) > AXIS_CENTRED) {
            kobl_axis_close(h);
            if (debug) kobl_log("\t%s Ignored (not centered)\n", names[i]);
            continue;
        }
        handles[i] = h;
        if (debug) kobl_log("\t%s %s\n", names[i], h ? "Ok" : "Failed");
    }
}

void menu_relabel_row(MenuRow* row, const char* label) {
    const MenuRect drawn = row->rect;
    *row = MenuRow{MENU_ROW_BUTTON, label, nullptr, nullptr, nullptr, nullptr, label ? drawn : MENU_RECT_NONE, 0, 0};
}

void menu_open_screen(int screen) {
    app_context.menu_screen = screen;
    menu_selected_row = 0;
}

void menu_hover() {
    static int last_x = -1, last_y = -1;
    // Returns before the position is noted, so a pointer moved during a capture still counts as
    // moved once the capture ends.
    if (menu_capture_binding) return;
    const int x = app_context.pointer_x, y = app_context.pointer_y;
    // A resting pointer must not take the selection back from the up and down keys, so only a
    // changed position selects a row.
    if (x == last_x && y == last_y) return;
    last_x = x;
    last_y = y;
    const MenuRows rows = menu_screen_rows(app_context.menu_screen);
    for (int i = 0; i < rows.count; i++)
        if (menu_rect_hit(rows.rows[i].rect, x, y)) {
            menu_selected_row = i;
            return;
        }
}
