// Customize Controls without OpenGL: its 20 binding rows in the settings'
// order, Enter (not space) starting the capture of the selected binding, and
// the row that goes back.
#include <gtest/gtest.h>

#include "frontend/app.h"
#include "frontend/controls.h"
#include "frontend/menu.h"
#include "frontend/menu_state.h"
#include "frontend/settings.h"
#include "platform/input.h"

namespace {

const int KEY_UP = 0x1148, KEY_DOWN = 0x1150, KEY_ENTER = 0x101C, CHAR_SPACE = ' ';

// The key codes, selected row and running capture are globals that outlive a test, so the fixture
// saves or resets them around each one.
class ControlsScreen : public ::testing::Test {
protected:
    void SetUp() override {
        saved_codes = menu_key_codes;
        menu_key_codes.up = KEY_UP;
        menu_key_codes.down = KEY_DOWN;
        menu_key_codes.enter = KEY_ENTER;
        menu_key_codes.cursor_left = KOBL_CODE_MOUSE_LEFT;
        app_context = AppContext{};
        menu_open_screen(MENU_SCREEN_CONTROLS);
        menu_screen_changed = 0;
    }
    void TearDown() override {
        // Drops a capture still running when a test ends, for instance after a failed expectation.
        menu_capture_end(nullptr, 0);
        menu_key_codes = saved_codes;
        menu_selected_row = 0;
    }
    MenuKeyCodes saved_codes;
};

TEST_F(ControlsScreen, TwentyBindingsInTheSettingsOrder) {
    const MenuRows rows = menu_screen_rows(MENU_SCREEN_CONTROLS);
    // The back row plus 20 bindings; fatal on mismatch because the loop below indexes up to row
    // 20.
    ASSERT_EQ(rows.count, 21);
    EXPECT_STREQ(rows.rows[0].label, "Back to Main Menu");
    const char* const labels[20] = {"Throttle", "Front Brake", "Rear Brake", "Left", "Right", "Clutch", "Upshift",
                                    "Downshift", "Sit/Dab", "Back up", "Lean Forward", "Lean Backward", "Pause",
                                    "Step", "Rewind", "Skip", "Previous Bike", "Next Bike", "Chat", "Screenshot"};
    for (int i = 0; i < 20; i++) {
        // The kind is asserted before the row's binding pointer is dereferenced.
        ASSERT_EQ(rows.rows[1 + i].kind, MENU_ROW_BINDING) << i;
        EXPECT_STREQ(rows.rows[1 + i].binding->label, labels[i]);
    }
    // Row 19 is labels[18], "Chat"; the capture test below relies on this position.
    EXPECT_EQ(rows.rows[19].binding, &setting_console_key);
}

TEST_F(ControlsScreen, EnterStartsTheCaptureAndSpaceDoesNot) {
    for (int i = 0; i < 19; i++) menu_input(KEY_DOWN);
    ASSERT_EQ(menu_selected_row, 19);  // "Chat"
    menu_input(CHAR_SPACE);
    EXPECT_EQ(menu_capture_binding, nullptr);
    menu_input(KEY_ENTER);
    EXPECT_EQ(menu_capture_binding, &setting_console_key);
    EXPECT_EQ(app_context.menu_screen, MENU_SCREEN_CONTROLS);
    // Without this the binding would stay set and the last null check would fail.
    menu_capture_end(nullptr, 0);
    // More presses than rows: the selection must stop at 20, where wrapping round 21 rows would
    // give (19 + 25) % 21 = 2.
    for (int i = 0; i < 25; i++) menu_input(KEY_DOWN);
    EXPECT_EQ(menu_selected_row, 20);
    // Likewise stops at row 0, the back row that Enter then activates.
    for (int i = 0; i < 25; i++) menu_input(KEY_UP);
    menu_input(KEY_ENTER);
    EXPECT_EQ(app_context.menu_screen, MENU_SCREEN_MAIN);
    EXPECT_EQ(menu_capture_binding, nullptr);
}

}  // namespace
