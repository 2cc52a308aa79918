// The menus without OpenGL: rectangles from the planned geometry and the
// pointer against their edges, keyboard navigation and the list picker's
// skipping of empty rows, choices, sliders by keys and by the pointer (a bar
// of no width too), text editing with the caret and the characters a field
// takes, the start of a binding capture, the press dropped after a screen
// change, the console line, the quit screen and what "Start" hands on.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "files/message.h"
#include "frontend/app.h"
#include "frontend/controls.h"
#include "frontend/lists.h"
#include "frontend/menu.h"
#include "frontend/menu_layout.h"
#include "frontend/menu_multiplayer.h"
#include "frontend/menu_series.h"
#include "frontend/menu_state.h"
#include "frontend/settings.h"
#include "platform/input.h"
#include "race/series.h"
#include "render/font.h"
#include "render/view.h"

namespace {

// These codes start at 0x1001, above the character codes, so one int argument can carry either a
// key or a typed character such as ' ' or 'x'.
const int KEY_UP = 0x1148, KEY_DOWN = 0x1150, KEY_LEFT = 0x114B, KEY_RIGHT = 0x114D, KEY_ENTER = 0x101C,
          KEY_KP_ENTER = 0x111C, KEY_ESC = 0x1001;
const int CLICK = KOBL_CODE_MOUSE_LEFT;

class Menus : public ::testing::Test {
protected:
    void SetUp() override {
        saved_codes = menu_key_codes;
        saved_app = app_context;
        menu_key_codes = MenuKeyCodes{KEY_UP, KEY_DOWN, KEY_LEFT, KEY_RIGHT, KEY_ENTER, KEY_KP_ENTER,
                                      KEY_ESC, CLICK, KOBL_CODE_MOUSE_RIGHT, 0x1149, 0x1151};
        app_context = AppContext{};
        menu_screen_changed = 0;
        menu_capture_binding = nullptr;
        font_reset(&font_text);  // every character FONT_NO_CELL_ADVANCE wide
        view_window_w = 640;
        view_window_h = 480;
        gates_saved.assign(setting_gates, setting_gates + GATE_SETTINGS);
    }
    void TearDown() override {
        menu_key_codes = saved_codes;
        app_context = saved_app;
        menu_screen_changed = 0;
        menu_selected_row = 0;
        for (int i = 0; i < GATE_SETTINGS; i++) setting_gates[i] = gates_saved[i];
    }
    void open(int screen) {
        menu_open_screen(screen);
        layout();
    }
    void layout() { menu_layout(&list); }
    void press(int key) { menu_input(key); }
    void point(int x, int y) {
        app_context.pointer_x = x;
        app_context.pointer_y = y;
    }
    MenuRow& row(int i) { return menu_screen_rows(app_context.menu_screen).rows[i]; }
    // The pointer moved to the middle of row i, which it selects.
    MenuRect hover_row(int i) {
        const MenuRect r = row(i).rect;
        EXPECT_GT(r.x1, r.x0) << "row " << i << " has no place";
        point((r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2);
        menu_hover();
        EXPECT_EQ(menu_selected_row, i);
        return r;
    }

    MenuKeyCodes saved_codes;
    AppContext saved_app;
    std::vector<MenuChoice> gates_saved;
    MenuDrawList list;
};

// The rectangle spans x 10 to 30 and y 20 to 40. The points 11,21 and 29,39 are the outermost that
// hit; a coordinate equal to an edge misses, so two rectangles that share an edge never both claim
// a point.
TEST(MenuRect, APointHitsOnlyStrictlyInside) {
    const MenuRect r{10, 20, 30, 40};
    struct Case {
        int x, y, hit;
    } cases[] = {{11, 21, 1}, {29, 39, 1}, {20, 30, 1}, {10, 30, 0}, {30, 30, 0}, {20, 20, 0}, {20, 40, 0},
                 {9, 30, 0},  {31, 30, 0}, {-1, -1, 0}};
    for (const Case& c : cases) EXPECT_EQ(menu_rect_hit(r, c.x, c.y), c.hit) << c.x << "," << c.y;
    // Rows that are not shown have to stay out of the pointer's reach, even for positions just
    // outside the window such as -1,-1.
    for (int x = -2; x <= 2; x++) EXPECT_FALSE(menu_rect_hit(MENU_RECT_NONE, x, -1));
}

// 640 x 480: the panel is 32 units of 15 pixels; the first button's band lies
// 3.5 to 4.5 units below the top, each next one 1.375 units lower.
TEST_F(Menus, MainMenuButtonsLieWhereTheGeometryPutsThem) {
    open(MENU_SCREEN_MAIN);
    const MenuRows rows = menu_screen_rows(MENU_SCREEN_MAIN);
    ASSERT_EQ(rows.count, 9);
    for (int i = 0; i < 9; i++) {
        const MenuRect& r = rows.rows[i].rect;
        EXPECT_EQ(r.x0, 0);
        EXPECT_EQ(r.x1, 225);
        // Pixel positions are cut to whole numbers, not rounded: row 0 runs from 52.5 to 67.5 and
        // so from 52 to 67, row 1 from 73.125 to 88.125 and so from 73 to 88.
        EXPECT_EQ(r.y0, int(15 * (3.5 + 1.375 * i))) << i;
        EXPECT_EQ(r.y1, int(15 * (4.5 + 1.375 * i))) << i;
    }
    EXPECT_STREQ(rows.rows[8].label, "Quit");

    // A wider window centres the 4:3 area: everything moves right by 80.
    view_window_w = 800;
    // The shift is (800 - 640) / 2. The rows were fetched before this second layout and still show
    // the new rectangles, so they refer to the screen's own rows and are no snapshot.
    layout();
    EXPECT_EQ(rows.rows[0].rect.x0, 80);
    EXPECT_EQ(rows.rows[0].rect.x1, 305);
}

// Hovering acts on movement, so that a pointer left lying on a row does not undo a selection made
// by keys. A pointer that moves to a place outside the rows leaves the selection as it was.
TEST_F(Menus, HoverSelectsTheRowUnderAMovedPointerOnly) {
    open(MENU_SCREEN_MAIN);
    const MenuRect r3 = row(3).rect;
    point(100, (r3.y0 + r3.y1) / 2);
    menu_hover();
    EXPECT_EQ(menu_selected_row, 3);
    menu_selected_row = 5;  // chosen by keys; the pointer has not moved since
    menu_hover();
    EXPECT_EQ(menu_selected_row, 5);
    point(100, r3.y1);  // on the bottom edge: the gap between two rows
    menu_hover();
    EXPECT_EQ(menu_selected_row, 5);
    point(r3.x1, (r3.y0 + r3.y1) / 2);  // on the right edge
    menu_hover();
    EXPECT_EQ(menu_selected_row, 5);
    point(r3.x1 - 1, r3.y0 + 1);
    menu_capture_binding = &setting_throttle_key;  // a capture holds the selection
    menu_hover();
    EXPECT_EQ(menu_selected_row, 5);
    // The pointer has not moved since the hover during the capture, yet the next call selects row
    // 3. A hover that is held back must therefore not record the position as seen, or the row
    // would stay unselected until another movement.
    menu_capture_binding = nullptr;
    menu_hover();
    EXPECT_EQ(menu_selected_row, 3);
}

TEST_F(Menus, MainMenuNavigationStopsAtBothEndsAndButtonsOpenTheirScreens) {
    open(MENU_SCREEN_MAIN);
    // Twelve presses are more than the nine rows need. If the selection wrapped, it would end on
    // row 3 here and not on row 8.
    for (int i = 0; i < 12; i++) press(KEY_DOWN);
    EXPECT_EQ(menu_selected_row, 8);
    for (int i = 0; i < 12; i++) press(KEY_UP);
    EXPECT_EQ(menu_selected_row, 0);

    // Enter, keypad Enter and space all activate a button. The last case shows that "right", which
    // changes choices and sliders, does nothing on one.
    struct Case {
        int row, key, screen;
    } cases[] = {{0, KEY_ENTER, MENU_SCREEN_NEW_RACE},       {1, ' ', MENU_SCREEN_PLAYBACK},
                 {2, KEY_KP_ENTER, MENU_SCREEN_SERIES},      {3, KEY_ENTER, MENU_SCREEN_TIME_TRIAL},
                 {4, KEY_ENTER, MENU_SCREEN_MULTIPLAYER},    {5, KEY_ENTER, MENU_SCREEN_BIKE_SETUP},
                 {6, KEY_ENTER, MENU_SCREEN_GRAPHICS},       {7, KEY_ENTER, MENU_SCREEN_CONTROLS},
                 {8, KEY_ENTER, MENU_SCREEN_QUIT},           {0, KEY_RIGHT, MENU_SCREEN_MAIN}};
    for (const Case& c : cases) {
        open(MENU_SCREEN_MAIN);
        // Set after opening, since opening a screen puts the selection back to row 0.
        menu_selected_row = c.row;
        // The previous case's press changed the screen and may have left this flag set, in which
        // case the next press would be dropped.
        menu_screen_changed = 0;
        press(c.key);
        EXPECT_EQ(app_context.menu_screen, c.screen) << c.row;
        if (c.screen != MENU_SCREEN_MAIN) {
            EXPECT_EQ(menu_selected_row, 0);
        }
    }
    EXPECT_EQ(app_context.quit, 0);
}

// A click is handed to the selected row, which then checks its own rectangle. Row 3 is selected
// throughout, so it is the pointer's position alone that decides between the two clicks.
TEST_F(Menus, AClickActivatesOnlyInsideTheButton) {
    open(MENU_SCREEN_MAIN);
    menu_selected_row = 3;
    const MenuRect r = row(3).rect;
    point(r.x1 + 5, r.y0 + 2);
    press(CLICK);
    EXPECT_EQ(app_context.menu_screen, MENU_SCREEN_MAIN);
    point(r.x1 - 5, r.y0 + 2);
    press(CLICK);
    EXPECT_EQ(app_context.menu_screen, MENU_SCREEN_TIME_TRIAL);
}

// The key that chose Quit cannot end the program too; the next frame's can.
TEST_F(Menus, PressesAreDroppedAfterAScreenChangeAndQuitBlocksAtOnce) {
    open(MENU_SCREEN_MAIN);
    menu_selected_row = 8;
    press(KEY_ENTER);
    EXPECT_EQ(app_context.menu_screen, MENU_SCREEN_QUIT);
    EXPECT_EQ(menu_screen_changed, 1);
    press('x');
    EXPECT_EQ(app_context.quit, 0);
    // Clearing the flag by hand stands for the start of the next frame.
    menu_screen_changed = 0;
    press(CLICK);
    EXPECT_EQ(app_context.quit, 1);

    app_context.quit = 0;
    open(MENU_SCREEN_MAIN);
    // With the flag set by hand, neither navigation nor activation may get through, even though
    // the screen itself has not changed in between.
    menu_screen_changed = 1;
    press(KEY_DOWN);
    press(KEY_ENTER);
    EXPECT_EQ(menu_selected_row, 0);
    EXPECT_EQ(app_context.menu_screen, MENU_SCREEN_MAIN);
}

// The screen has 7 rows of its own, 0 to 6, followed by the 40 gates, so "Gate n" is row n + 6.
// Choices wrap around, while the selection stops at the last row.
TEST_F(Menus, ChoicesWrapBothWaysAndNavigationStaysOnTheScreensRows) {
    open(MENU_SCREEN_NEW_RACE);
    ASSERT_EQ(menu_screen_rows(MENU_SCREEN_NEW_RACE).count, 47);
    for (int i = 0; i < 4; i++) press(KEY_DOWN);
    ASSERT_EQ(menu_selected_row, 4);  // "Robot Skill"
    setting_skill.index = 0;
    // The skill has three options: "left" from 0 wraps to 2 and "right" from 2 wraps to 0. Space
    // and Enter each step forward like "right", which takes it from 0 to 2.
    press(KEY_LEFT);
    EXPECT_EQ(setting_skill.index, 2);
    press(KEY_RIGHT);
    EXPECT_EQ(setting_skill.index, 0);
    press(' ');
    press(KEY_ENTER);
    EXPECT_EQ(setting_skill.index, 2);
    setting_skill.index = 0;
    for (int i = 0; i < 60; i++) press(KEY_DOWN);
    EXPECT_EQ(menu_selected_row, 46);  // "Gate 40"
    const int before = setting_gates[39].index;
    press(KEY_LEFT);
    // Adding 4 modulo 5 is one step back among the five kinds of rider without going negative: 3
    // becomes 2 and 0 becomes 4.
    EXPECT_EQ(setting_gates[39].index, (before + 4) % 5);
}

TEST_F(Menus, GateRowsFormTwoColumnsOfTwenty) {
    open(MENU_SCREEN_NEW_RACE);
    // Rows 7, 8 and 27 are gates 1, 2 and 21. Gate 21 is level with gate 1 because the second
    // column starts after twenty rows.
    const MenuRect g1 = row(7).rect, g2 = row(8).rect, g21 = row(27).rect;
    EXPECT_EQ(g21.y0, g1.y0);
    EXPECT_GT(g21.x0, g1.x1);
    EXPECT_GT(g2.y0, g1.y1);
    // 42 units of 480 / 42 pixels; the rows 18.667 units wide, 28 apart.
    EXPECT_NEAR(g1.x1 - g1.x0, 18.667 * 480 / 42, 1.0);
    EXPECT_NEAR(g21.x0 - g1.x0, 28.0 * 480 / 42, 1.0);
}

// Feeds menu_input_slider() a row built by hand, so no layout is involved. The bar runs from x 200
// to 300 for values 0 to 50, which makes two pixels per unit; the row itself is wider, from 0 to
// 400.
class SliderInput : public Menus {
protected:
    void SetUp() override {
        Menus::SetUp();
        r = MenuRow{MENU_ROW_SLIDER, nullptr, nullptr, &s, nullptr, nullptr, {0, 100, 400, 120}, 200, 300};
    }
    MenuSlider s{"Laps", 5, 1, 0, 50};
    MenuRow r;
};

// Keys move the value by the slider's step of 1 and stop at the ends of the range, unlike choices,
// which wrap.
TEST_F(SliderInput, KeysStepWithinTheRange) {
    menu_input_slider(&r, KEY_RIGHT);
    EXPECT_EQ(s.value, 6);
    s.value = 50;
    menu_input_slider(&r, KEY_RIGHT);
    EXPECT_EQ(s.value, 50);
    s.value = 0;
    menu_input_slider(&r, KEY_LEFT);
    EXPECT_EQ(s.value, 0);
    menu_input_slider(&r, 'a');
    EXPECT_EQ(s.value, 0);
}

// The value is the pointer's share of the bar times the range, rounded: 203 gives 3 / 100 * 50 =
// 1.5 and so 2. Up to 15 pixels beyond either end still count, which makes the exact minimum and
// maximum easy to reach.
TEST_F(SliderInput, ThePointerSetsTheValueAlongTheBar) {
    struct Case {
        int x, y, key;
        double want;
    } cases[] = {
        {250, 110, CLICK, 25},          // the middle
        {185, 110, CLICK, 0},           // 15 pixels left of the bar: the minimum
        {315, 110, MENU_KEY_DRAG, 50},  // 15 right of it: the maximum
        {203, 110, MENU_KEY_DRAG, 2},   // 1.5 rounds to 2
        {184, 110, CLICK, 7},           // past the slack: unchanged
        {250, 120, CLICK, 7},           // outside the row: unchanged
        {250, 110, KEY_ENTER, 7},
    };
    for (const Case& c : cases) {
        // Starting from 7, a value that none of the accepted positions gives, tells an ignored
        // press from one that set the minimum.
        s.value = 7;
        point(c.x, c.y);
        menu_input_slider(&r, c.key);
        EXPECT_EQ(s.value, c.want) << c.x << "," << c.y;
    }
}

// A tiny window can give the bar no width at all.
TEST_F(SliderInput, ABarOfNoWidthIgnoresThePointer) {
    // The pointer's share of the bar would be a division by zero here. All three positions lie
    // within the 15 pixels of slack, so the slack does not reject them; the width has to be
    // checked by itself. Keys need no bar and go on working.
    r.bar_x0 = r.bar_x1 = 200;
    for (int x : {195, 200, 205}) {
        s.value = 7;
        point(x, 110);
        menu_input_slider(&r, CLICK);
        EXPECT_EQ(s.value, 7) << x;
    }
    menu_input_slider(&r, KEY_RIGHT);
    EXPECT_EQ(s.value, 8);
}

// Keeping room for a fixed number of characters lets bars line up across sliders with different
// maxima and stops them from moving as the value grows.
TEST_F(Menus, ASliderBelow1000StillReservesTheWidthOf1000) {
    open(MENU_SCREEN_NEW_RACE);
    const MenuRow& laps = row(6);  // maximum 50
    // "1000.00" is 7 characters; the bar begins at w c + b of the row.
    const float s = 480.0f / 32, w = 42.667f - 15 - 0.5f;
    // The row starts at 15.5 units and is 27.167 wide, with s = 15 pixels to the unit. The right
    // end, 42.667 units, is the window's edge at 640.
    EXPECT_NEAR(laps.bar_x0, (15.5f + w * 0.375f + MENU_BORDER) * s, 1.0);
    EXPECT_NEAR(laps.bar_x1, (15.5f + w) * s, 1.0);
    EXPECT_EQ(laps.rect.x1, int((15.5f + w) * s));
}

// One editing run: the text, caret, mode and maximum length at the start, the keys sent in order,
// and the text and caret expected at the end. An insert of 1 pushes the rest of the text along, 0
// overwrites it.
struct EditCase {
    const char* before;
    int caret, insert, max;
    std::vector<int> keys;
    const char* after;
    int caret_after;
};

// Does not use the fixture, so it sets the key codes itself and restores them at the end; the
// field needs them to tell the caret keys from characters.
TEST(TextField, EditingWithTheCaret) {
    const MenuKeyCodes saved = menu_key_codes;
    menu_key_codes =
        MenuKeyCodes{KEY_UP, KEY_DOWN, KEY_LEFT, KEY_RIGHT, KEY_ENTER, KEY_KP_ENTER, KEY_ESC, CLICK, 0, 0, 0};
    const EditCase cases[] = {
        {"abc", 1, 1, 10, {'X'}, "aXbc", 2},
        {"abc", 3, 1, 10, {'d', 'e'}, "abcde", 5},
        {"abc", 1, 1, 3, {'X'}, "aXb", 2},        // a full field cuts its end
        {"abc", 3, 1, 3, {'X'}, "abc", 3},        // the caret at the maximum: nothing
        {"123", 0, 0, 3, {'4', '5'}, "453", 2},   // overwrite
        {"12", 2, 0, 3, {'9', '8'}, "129", 3},    // overwrite extends at the end
        {"abc", 0, 1, 10, {8}, "abc", 0},         // backspace at 0
        {"abc", 2, 1, 10, {8}, "ac", 1},
        {"abc", 1, 1, 10, {127}, "ac", 1},        // delete at the caret
        {"abc", 3, 1, 10, {127}, "abc", 3},
        {"abc", 0, 1, 10, {KEY_LEFT}, "abc", 0},
        {"abc", 3, 1, 10, {KEY_RIGHT}, "abc", 3},
        {"abc", 3, 1, 10, {KEY_LEFT, KEY_LEFT, 'Z'}, "aZbc", 2},
        {"ab", 2, 1, 10, {9, 10, 13, 200, 255, 300, 0x1030, 31}, "ab", 2},  // tab, controls, non-ASCII, keys
        {"ab", 2, 1, 10, {' ', '~', '!'}, "ab ~!", 5},
    };
    for (const EditCase& c : cases) {
        // The field edits this buffer in place. It is far larger than the greatest maximum of 10,
        // which leaves room for the terminating zero.
        char text[64];
        snprintf(text, sizeof text, "%s", c.before);
        MenuTextField f{"Name", c.max, text, c.caret, c.insert};
        for (int k : c.keys) menu_input_text_field(&f, k);
        EXPECT_STREQ(text, c.after) << c.before << " caret " << c.caret;
        EXPECT_EQ(f.caret, c.caret_after) << c.before;
    }
    menu_key_codes = saved;
}

// A text longer than its field shows the part that fits the box; while the
// row is selected that part holds the caret's block, over the character at
// the caret.
TEST_F(Menus, ALongTextStaysInItsBoxWithTheCaretInSight) {
    struct Case {
        int screen, row;
        MenuTextField* field;
        int length, caret, selected;
    } cases[] = {
        {MENU_SCREEN_BIKE_SETUP, 4, &setting_name, 63, 63, 1},
        {MENU_SCREEN_BIKE_SETUP, 4, &setting_name, 63, 40, 1},
        {MENU_SCREEN_BIKE_SETUP, 4, &setting_name, 63, 0, 1},
        {MENU_SCREEN_BIKE_SETUP, 4, &setting_name, 63, 63, 0},
        {MENU_SCREEN_MULTIPLAYER, MP_ROW_SERVER, &setting_server_name, 127, 127, 1},
        {MENU_SCREEN_MULTIPLAYER, MP_ROW_SERVER, &setting_server_name, 127, 70, 1},
        {MENU_SCREEN_CONSOLE, 0, &menu_console_line, 119, 119, 1},
        {MENU_SCREEN_CONSOLE, 0, &menu_console_line, 119, 5, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.field->label << " caret " << c.caret << " selected " << c.selected);
        const std::string saved = c.field->text;
        // Letters of a fixed sequence: no part as long as the box holds shows twice.
        std::string text;
        unsigned seed = 12345;
        for (int i = 0; i < c.length; i++) {
            seed = seed * 1103515245u + 12345u;
            text += char('a' + (seed >> 16) % 26);
        }
        snprintf(c.field->text, size_t(c.field->max_length) + 1, "%s", text.c_str());
        ASSERT_EQ(int(strlen(c.field->text)), c.length);
        c.field->caret = c.caret;
        menu_open_screen(c.screen);
        menu_selected_row = c.selected ? c.row : (c.row == 0 ? 1 : 0);
        layout();
        // The field's box, then (when selected) the caret block, then the text.
        int box = -1;
        for (int i = 0; i + 1 < list.count; i++) {
            const MenuCommand& t = list.commands[i + 1];
            if (list.commands[i].kind == MENU_CMD_BOX && t.kind == MENU_CMD_TEXT && t.text[0] &&
                text.find(t.text) != std::string::npos)
                box = i;
            if (list.commands[i].kind == MENU_CMD_BOX && t.kind == MENU_CMD_RECT && t.colour.r == 0.5f) box = i;
        }
        ASSERT_GE(box, 0);
        const MenuCommand& b = list.commands[size_t(box)];
        const MenuCommand* caret = c.selected ? &list.commands[size_t(box) + 1] : nullptr;
        const MenuCommand& drawn = list.commands[size_t(box) + (c.selected ? 2 : 1)];
        ASSERT_EQ(drawn.kind, MENU_CMD_TEXT);
        const size_t first = text.find(drawn.text);
        ASSERT_NE(first, std::string::npos) << drawn.text;
        ASSERT_EQ(first, text.rfind(drawn.text)) << drawn.text;
        EXPECT_GE(drawn.a, b.a);
        EXPECT_LE(drawn.a + text_width(drawn.text), b.c + 1e-4f) << drawn.text;
        // Most of the box is used.
        EXPECT_GT(drawn.a + text_width(drawn.text), b.c - 2 * FONT_NO_CELL_ADVANCE);
        if (!c.selected) {
            EXPECT_EQ(first, 0u);
        } else {
            ASSERT_EQ(caret->kind, MENU_CMD_RECT);
            EXPECT_GE(caret->a, b.a);
            EXPECT_LE(caret->c, b.c + 1e-4f);
            // Over the character at the caret (or just past the text's end).
            const int under = int(std::lround((caret->a - drawn.a) / FONT_NO_CELL_ADVANCE)) + int(first);
            EXPECT_EQ(under, c.caret);
            if (c.caret < c.length) {
                EXPECT_LT(size_t(c.caret), first + strlen(drawn.text));
            }
        }
        snprintf(c.field->text, size_t(c.field->max_length) + 1, "%s", saved.c_str());
        c.field->caret = 0;
    }
}

TEST_F(Menus, ABindingRowStartsACaptureOnEnterOrAClickInsideNotOnSpace) {
    MenuKeyBinding b{"Throttle", "a", 0x101E, nullptr, nullptr, 0, 0};
    MenuRow r{MENU_ROW_BINDING, nullptr, nullptr, nullptr, nullptr, &b, {0, 0, 100, 20}, 0, 0};
    menu_row_input(&r, ' ');
    EXPECT_EQ(menu_capture_binding, nullptr);
    point(150, 10);
    menu_row_input(&r, CLICK);
    EXPECT_EQ(menu_capture_binding, nullptr);
    point(50, 10);
    menu_row_input(&r, CLICK);
    EXPECT_EQ(menu_capture_binding, &b);
    EXPECT_EQ(menu_watched_axes.count, 0);  // no window: no axes to watch
    // Ended here so that the check after Enter sees a new capture and not the one the click began.
    // With no key and no axis given, the binding keeps what it had.
    menu_capture_end(nullptr, 0);
    menu_row_input(&r, KEY_ENTER);
    EXPECT_EQ(menu_capture_binding, &b);
    // The capture points at b, a local of this test, so it must not last beyond it.
    menu_capture_end(nullptr, 0);
    EXPECT_STREQ(b.key_name, "a");  // starting a capture changes nothing yet
}

// A binding holds a key name or an axis name, and the sign of an axis comes from its two limits:
// 0.0625 to 0.9375 reads as positive, the same values negated as negative.
TEST_F(Menus, ABindingRowShowsTheKeyTheAxisWithItsSignOrNone) {
    MenuKeyBinding key{"Throttle", "x", 0x102D, nullptr, nullptr, 0, 0};
    MenuKeyBinding pos{"Throttle", nullptr, 0, "Joystick Y", nullptr, 0.0625f, 0.9375f};
    MenuKeyBinding neg{"Throttle", nullptr, 0, "Joystick Y", nullptr, -0.0625f, -0.9375f};
    MenuKeyBinding none{"Throttle", nullptr, 0, nullptr, nullptr, 0, 0};
    char text[128];
    menu_binding_text(key, text, sizeof text);
    EXPECT_STREQ(text, "x");
    menu_binding_text(pos, text, sizeof text);
    EXPECT_STREQ(text, "Joystick Y (Positive)");
    menu_binding_text(neg, text, sizeof text);
    EXPECT_STREQ(text, "Joystick Y (Negative)");
    menu_binding_text(none, text, sizeof text);
    EXPECT_STREQ(text, "None");
    // While this binding is being captured, the prompt replaces its name. The pointer is reset
    // below because key is a local.
    menu_capture_binding = &key;
    menu_binding_text(key, text, sizeof text);
    EXPECT_STREQ(text, "<<PRESS A KEY>>");
    menu_capture_binding = nullptr;
}

// Gives the "Track" setting 23 made-up names, enough for one full page of 20 and a second page of
// 3. In the picker, row 0 cancels, row 1 is "Prev Page", rows 2 to 21 hold the names and row 22 is
// "Next Page".
class Picker : public Menus {
protected:
    void SetUp() override {
        Menus::SetUp();
        saved_track = setting_track;
        for (int i = 0; i < 23; i++) names.push_back("Track " + std::to_string(i + 1));
        // A second loop is needed: the pointers are taken once names has stopped growing, since
        // growth moves the strings and can leave earlier c_str() results dangling.
        for (auto& n : names) options.push_back(n.c_str());
        setting_track.options = options.data();
        setting_track.count = 23;
        setting_track.index = 0;
    }
    void TearDown() override {
        // The options array belongs to this fixture and is destroyed with it, so the setting must
        // not keep pointing there.
        setting_track = saved_track;
        Menus::TearDown();
    }
    MenuChoice saved_track;
    std::vector<std::string> names;
    std::vector<const char*> options;
};

TEST_F(Picker, PagesSkipEmptyRowsAndAChoiceReturnsToTheOpeningScreen) {
    open(MENU_SCREEN_NEW_RACE);
    menu_selected_row = 2;  // "Track"
    press(KEY_ENTER);
    ASSERT_EQ(app_context.menu_screen, MENU_SCREEN_LIST_PICKER);
    EXPECT_STREQ(list_picker.title, "Choose Track");
    EXPECT_EQ(menu_selected_row, 0);
    layout();
    EXPECT_STREQ(row(21).label, "Track 20");

    menu_selected_row = 22;  // "Next Page"
    press(KEY_ENTER);
    EXPECT_EQ(list_picker.page, 1);
    press(KEY_ENTER);  // on the last page it stays there
    EXPECT_EQ(list_picker.page, 1);
    layout();
    EXPECT_STREQ(row(2).label, "Track 21");
    EXPECT_STREQ(row(4).label, "Track 23");
    EXPECT_EQ(row(5).label, nullptr);
    const MenuRect empty = row(5).rect;
    EXPECT_EQ(empty.x0, -1);
    EXPECT_EQ(empty.y1, -1);

    // The selection is still on row 22 from "Next Page". Rows 5 to 21 have no label on this page,
    // so "up" goes straight to row 4, and "down" takes the same way back.
    press(KEY_UP);
    EXPECT_EQ(menu_selected_row, 4);  // over the empty rows
    press(KEY_DOWN);
    EXPECT_EQ(menu_selected_row, 22);
    menu_selected_row = 4;
    press(KEY_UP);
    EXPECT_EQ(menu_selected_row, 3);

    // Hovering where an empty row would be selects nothing.
    const MenuRect r4 = row(4).rect;
    point((r4.x0 + r4.x1) / 2, r4.y1 + (r4.y1 - r4.y0) / 2 + 1);
    menu_hover();
    EXPECT_EQ(menu_selected_row, 3);

    press(KEY_ENTER);  // "Track 22"
    EXPECT_EQ(app_context.menu_screen, MENU_SCREEN_NEW_RACE);
    EXPECT_EQ(menu_selected_row, 0);
    // Row 3 on page 1 is entry 20 * 1 + (3 - 2) = 21, counted from 0, which is "Track 22".
    EXPECT_EQ(setting_track.index, 21);
}

TEST_F(Picker, CancelKeepsTheChoiceAndPrevPageStopsAtTheFirst) {
    open(MENU_SCREEN_TIME_TRIAL);
    menu_selected_row = 2;
    press(KEY_RIGHT);  // "right" steps through the tracks
    EXPECT_EQ(setting_track.index, 1);
    press(' ');
    ASSERT_EQ(app_context.menu_screen, MENU_SCREEN_LIST_PICKER);
    menu_selected_row = 1;
    press(KEY_ENTER);
    EXPECT_EQ(list_picker.page, 0);
    menu_selected_row = 0;
    press(KEY_ENTER);
    EXPECT_EQ(app_context.menu_screen, MENU_SCREEN_TIME_TRIAL);
    // The index is still the 1 that "right" set before the picker opened; cancelling gives up the
    // picking, not earlier changes.
    EXPECT_EQ(setting_track.index, 1);

    // An empty list shows only its buttons; "down" from "Prev Page" lands on "Next Page".
    setting_track.count = 0;
    list_picker_open(&setting_track, "Choose Track");
    menu_selected_row = 1;
    press(KEY_DOWN);
    EXPECT_EQ(menu_selected_row, 22);
    // An empty list counts as one page, not none, so page 0 always exists.
    EXPECT_EQ(list_picker_pages(setting_track), 1);
}

TEST_F(Menus, TheConsoleLineStaysWhenRefusedAndClearsWhenTaken) {
    open(MENU_SCREEN_CONSOLE);
    msg_clear_all();
    for (int k : {'/', 'n', 'o', 'p', 'e'}) press(k);
    press(KEY_ENTER);  // an unknown command stays for editing
    EXPECT_STREQ(menu_console_line.text, "/nope");
    EXPECT_EQ(menu_console_line.caret, 5);
    press(KEY_UP);
    EXPECT_EQ(menu_console_line.caret, 5);
    // Four backspaces remove "nope" and leave the slash, so the line sent next is "/renderstats".
    for (int i = 0; i < 4; i++) press(8);
    for (const char* c = "renderstats"; *c; c++) press(*c);
    press(KEY_KP_ENTER);
    EXPECT_STREQ(menu_console_line.text, "");
    EXPECT_EQ(menu_console_line.caret, 0);
    EXPECT_EQ(app_context.menu_screen, MENU_SCREEN_CONSOLE);
}

// The console always draws 50 lines and fills them from the bottom, so two messages take the last
// two and those above are empty. The messages are printed before opening because the layout reads
// them then.
TEST_F(Menus, TheConsoleListsTheRingOldestFirstWithTheNewestLast) {
    msg_clear_all();
    msg_print("first");
    msg_print("second");
    open(MENU_SCREEN_CONSOLE);
    std::vector<std::string> lines;
    for (int i = 0; i < list.count; i++)
        if (list.commands[i].kind == MENU_CMD_TEXT_SHADOWED) lines.push_back(list.commands[i].text);
    ASSERT_EQ(lines.size(), 50u);
    EXPECT_EQ(lines[47], "");
    EXPECT_EQ(lines[48], "first");
    EXPECT_EQ(lines[49], "second");
}

// The opacity is 10 - t between 9 and 10 seconds, hence 0.5 at 9.5. From 10 on there is no draw
// command at all, which the -1 tells apart from one drawn with opacity 0.
TEST_F(Menus, TheNoticeFadesBetweenNineAndTenSeconds) {
    struct Case {
        double t;
        float alpha;  // -1: not drawn
    } cases[] = {{0, 1}, {9, 1}, {9.5, 0.5f}, {10, -1}, {30, -1}};
    for (const Case& c : cases) {
        app_context.game_clock = c.t;
        open(MENU_SCREEN_MAIN);
        float alpha = -1;
        for (int i = 0; i < list.count; i++)
            if (strstr(list.commands[i].text, "endorsed by")) alpha = list.commands[i].colour.a;
        EXPECT_FLOAT_EQ(alpha, c.alpha) << c.t;
    }
}

TEST_F(Menus, LaterScreensShowTheirTitleAndGoBack) {
    for (int screen : {MENU_SCREEN_PLAYBACK, MENU_SCREEN_SERIES, MENU_SCREEN_BIKE_SETUP, MENU_SCREEN_CONTROLS,
                       MENU_SCREEN_GRAPHICS, MENU_SCREEN_MULTIPLAYER}) {
        open(screen);
        bool back = false;
        for (int i = 0; i < list.count; i++) back |= strcmp(list.commands[i].text, "Back to Main Menu") == 0;
        EXPECT_TRUE(back) << screen;
        menu_screen_changed = 0;
        // Opening selects row 0, so Enter works on the first row, which is the way back on these
        // screens.
        press(KEY_ENTER);
        EXPECT_EQ(app_context.menu_screen, MENU_SCREEN_MAIN) << screen;
    }
    open(42);  // no such screen: nothing drawn, nothing done
    // The list still held the previous screen's commands, so the layout must empty it even for a
    // screen it does not know.
    EXPECT_EQ(list.count, 0);
    press(KEY_ENTER);
    EXPECT_EQ(app_context.menu_screen, 42);
}

// "Detected" and "Not Detected" stand right of the two rows' value boxes,
// their borders clear of the value boxes' borders.
TEST_F(Menus, TheCapabilityBoxesStandRightOfTheirRows) {
    struct Case {
        int fbo, shaders;
        const char* fbo_text;
        const char* shader_text;
    } cases[] = {{1, 0, "Detected", "Not Detected"}, {0, 1, "Not Detected", "Detected"}};
    for (const Case& c : cases) {
        app_context.fbo_detected = c.fbo;
        app_context.shaders_detected = c.shaders;
        open(MENU_SCREEN_GRAPHICS);
        const float unit = 480.0f / 32;  // pixels; the 4:3 area fills the window
        for (int r : {7, 8}) {
            SCOPED_TRACE(r);
            const MenuRect rect = row(r).rect;
            const char* text = r == 7 ? c.fbo_text : c.shader_text;
            // The box drawn right before its text (each text shows once).
            int found = -1;
            for (int i = 1; i < list.count; i++)
                if (list.commands[i].kind == MENU_CMD_TEXT && strcmp(list.commands[i].text, text) == 0) found = i - 1;
            ASSERT_GE(found, 0) << text;
            const MenuCommand& box = list.commands[found];
            EXPECT_NEAR(box.a, 0.33f + 31.67f + 3 * MENU_BORDER, 1e-4);
            EXPECT_GT((box.a - MENU_BORDER) * unit, float(rect.x1) + MENU_BORDER * unit);
            EXPECT_NEAR(box.c - box.a, 10.997f - 3 * MENU_BORDER - 0.67f, 1e-4);
        }
    }
}

TEST_F(Menus, NewRaceRequestTakesTheGatesAndTheSettings) {
    // The fixture restores the gates but not these two, so they are put back at the end. The
    // checks in between do not stop the test, so that point is reached.
    const MenuSlider minutes = setting_minutes, laps = setting_laps;
    for (int i = 0; i < GATE_SETTINGS; i++) setting_gates[i].index = i % 5;
    setting_minutes.value = 3;
    setting_laps.value = 7.9;
    RaceRequest r = menu_new_race_request();
    for (int i = 0; i < GATE_SETTINGS; i++) EXPECT_EQ(r.lineup[i], i % 5);
    // Time runs in steps of 1/128 second: 3 * 60 * 128 = 23040. Laps are cut, not rounded, so 7.9
    // gives 7, and 0 minutes gives a limit of 0.
    EXPECT_EQ(r.time_limit, 23040);
    EXPECT_EQ(r.laps, 7);
    setting_minutes.value = 0;
    EXPECT_EQ(menu_new_race_request().time_limit, 0);
    setting_minutes = minutes;
    setting_laps = laps;
}

// "--rotate-lineup": the kind at "Gate 1" moves to "Gate 2", that of
// "Gate 40" to "Gate 1"; a negative or large n stays inside the lineup.
TEST_F(Menus, RotatingTheLineupMovesEveryKindAndWritesTheGatesBack) {
    // The shift is n modulo 40 brought into 0 to 39: -41 leaves -1 and becomes 39, 81 becomes 1.
    struct Case {
        int n, shift;
    } cases[] = {{1, 1}, {0, 0}, {39, 39}, {40, 0}, {-1, 39}, {-41, 39}, {-80, 0}, {81, 1}};
    for (const Case& c : cases) {
        int lineup[RIDER_SLOTS];
        // Distinct values show where each entry went; real kinds repeat and could hide a wrong
        // move.
        for (int i = 0; i < RIDER_SLOTS; i++) lineup[i] = 1000 + i;
        menu_rotate_lineup(lineup, c.n);
        for (int i = 0; i < RIDER_SLOTS; i++) {
            EXPECT_EQ(lineup[(i + c.shift) % RIDER_SLOTS], 1000 + i) << c.n;
            EXPECT_EQ(setting_gates[i].index, lineup[i]);
        }
    }
}

// The pointer finds a list's rows where they were drawn, though every input
// refills the rows for the page: hovering selects one, a click opens it.
TEST_F(Menus, TheListsRowsAnswerThePointer) {
    std::vector<SeriesRecord> records(2);
    records[0].name = "Sprint";
    records[1].name = "Season";
    series_state = SeriesState{records.data(), 2, 0, -1, -1};
    series_list_page = 0;
    open(MENU_SCREEN_SERIES);
    hover_row(3);
    press(CLICK);
    EXPECT_EQ(app_context.menu_screen, MENU_SCREEN_STANDINGS);
    EXPECT_EQ(series_state.shown, 1);
    series_state = SeriesState{nullptr, 0, 0, -1, -1};

    // The demo list the same way; a row past the last demo has no place.
    const DemoList saved = demo_list;
    demo_list = DemoList{};
    grow_array_init(&demo_list.files);
    grow_array_init(&demo_list.names);
    grow_array_push(&demo_list.files, static_cast<const char*>("demos/a.rldemo"));
    grow_array_push(&demo_list.names, static_cast<const char*>("a"));
    demo_list.page_count = 1;
    open(MENU_SCREEN_PLAYBACK);
    const MenuRect first = hover_row(3);
    press(KEY_RIGHT);  // any input refills the page
    EXPECT_EQ(row(3).rect.x0, first.x0);
    EXPECT_EQ(row(3).rect.y1, first.y1);
    EXPECT_EQ(row(4).rect.x0, MENU_RECT_NONE.x0);
    grow_array_free(&demo_list.files);
    grow_array_free(&demo_list.names);
    demo_list = saved;
}

}  // namespace
