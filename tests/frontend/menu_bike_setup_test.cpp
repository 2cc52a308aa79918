// Bike Setup, Suspension and Gearing and Advanced Stability Setup without
// OpenGL, on a real bike of the generated data set ridden by the local player:
// each stability row reaches the bike's value through its setter (the roll
// limit in radians), "Stop Wheelies" passes its mapped value, the "Stability"
// preset runs again only when the integer part changes, "*" opens the
// advanced screen from the "Stability" row alone, and a new "Bike" resets
// "Bike Graphics" and flags the rider's text for the server.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "files/vfs.h"
#include "frontend/app.h"
#include "frontend/config.h"
#include "frontend/controls.h"
#include "frontend/lists.h"
#include "frontend/menu.h"
#include "frontend/menu_state.h"
#include "frontend/settings.h"
#include "net/session.h"
#include "race/race.h"
#include "sim/bike.h"
#include "sim/bike_build.h"
#include "sim/sim_world.h"

namespace {

// Builds one bike in race slot 0, opens Bike Setup and drives it by feeding key codes to
// menu_input, as a player would. Results are read back from the bike's fields, the global
// settings, app_context and net_session. The settings outlive a test, so cases set the starting
// values they depend on, and several put them back at the end.
const int KEY_UP = 0x1148, KEY_DOWN = 0x1150, KEY_LEFT = 0x114B, KEY_RIGHT = 0x114D;

class BikeSetup : public SimWorld {
protected:
    void SetUp() override {
        SimWorld::SetUp();
        setenv("RL_HOME", RL_GAME_DIR_PATH, 1);
        vfs_reset();
        saved_codes = menu_key_codes;
        menu_key_codes.up = KEY_UP;
        menu_key_codes.down = KEY_DOWN;
        menu_key_codes.left = KEY_LEFT;
        menu_key_codes.right = KEY_RIGHT;
        app_context = AppContext{};
        bike = bike_create("crf250(2009)", 0, "7", nullptr, nullptr, nullptr, nullptr);
        // The slot holds the bike from here on, and TearDown releases it through
        // race_free_slot(0), so a test must not free it itself.
        race_session.bikes[0] = bike;
        race_session.kinds[0] = RIDER_LOCAL;
        menu_open_screen(MENU_SCREEN_BIKE_SETUP);
        menu_screen_changed = 0;
    }
    void TearDown() override {
        race_free_slot(0);
        menu_key_codes = saved_codes;
        menu_selected_row = 0;
        vfs_reset();
        SimWorld::TearDown();
    }
    void select(int row) {
        // Thirty steps up exceed the screen's 24 rows, so the count down starts from row 0
        // wherever the selection was. A failed ASSERT returns from this helper alone, and the
        // calling test runs on.
        for (int i = 0; i < 30; i++) menu_input(KEY_UP);
        for (int i = 0; i < row; i++) menu_input(KEY_DOWN);
        ASSERT_EQ(menu_selected_row, row);
    }
    MenuKeyCodes saved_codes;
    Bike* bike = nullptr;
};

TEST_F(BikeSetup, EveryStabilityRowReachesTheBike) {
    const MenuRows rows = menu_screen_rows(MENU_SCREEN_STABILITY);
    ASSERT_EQ(rows.count, 13);
    // Listed in row order from row 1, since row 0 has no case: row n uses cases[n - 1]. All values
    // differ, so two swapped setters would show. Row 3 takes 90 degrees and expects pi / 2.
    struct Case {
        double value;
        const float* field;
        float expected;
    } cases[] = {
        {33, &bike->leveling, 33},
        {61, &bike->roll_damping, 61},
        {90, &bike->roll_limit_angle, float(M_PI / 2)},
        {12, &bike->roll_limit_factor, 12},
        {44, &bike->steering_damping, 44},
        {76, &bike->steering_strength, 76},
        {405, &bike->max_steering_force, 405},
        {0.375, &bike->direct_steering, 0.375f},
        {41, &bike->slow_damping_speed, 41},
        {2.25, &bike->slow_damping_factor, 2.25f},
        {0.1875, &bike->landing_damping_falloff, 0.1875f},
        {2.75, &bike->landing_damping_factor, 2.75f},
    };
    for (int row = 1; row <= 12; row++) {
        rows.rows[row].slider->value = cases[row - 1].value;
        menu_apply_stability_row(row, bike);
        EXPECT_NEAR(*cases[row - 1].field, cases[row - 1].expected, 1e-5) << rows.rows[row].slider->label;
    }
    // Through the screen: a step of "Leveling" reaches the bike at once.
    menu_open_screen(MENU_SCREEN_STABILITY);
    // The loop left "Leveling" at 33. One step down from row 0 selects it, and one step right must
    // give 34 in both the setting and the bike.
    menu_screen_changed = 0;
    menu_input(KEY_DOWN);
    menu_input(KEY_RIGHT);
    EXPECT_NEAR(bike->leveling, float(setting_leveling.value), 1e-5);
    EXPECT_NEAR(bike->leveling, 34, 1e-5);
}

TEST_F(BikeSetup, StopWheeliesPassesItsMappedValue) {
    EXPECT_EQ(menu_stop_wheelies_value(0), 0);
    EXPECT_EQ(menu_stop_wheelies_value(1), 3);
    EXPECT_EQ(menu_stop_wheelies_value(2), 2);
    setting_stop_wheelies.index = 0;
    select(18);
    // The mapped value sits one bit up in the options, hence the shifts below: "Yes" maps to 3 and
    // reads as 6, "Front Only" maps to 2 and reads as 4.
    const int bits = BIKE_FLAG_STOP_WHEELIES;
    menu_input(KEY_RIGHT);  // "Yes"
    EXPECT_EQ(bike->options & bits, 3 << 1);
    menu_input(KEY_RIGHT);  // "Front Only"
    EXPECT_EQ(bike->options & bits, 2 << 1);
    setting_stop_wheelies.index = 0;
}

TEST_F(BikeSetup, TheStabilityPresetRunsOnlyWhenItsIntegerPartChanges) {
    // 50.4 and 50.9 share the integer part 50, so nothing is due, while the smaller move from 50.9
    // to 51.2 crosses into 51.
    EXPECT_FALSE(menu_stability_preset_due(50.4, 50.9));
    EXPECT_TRUE(menu_stability_preset_due(50.0, 51.0));
    EXPECT_TRUE(menu_stability_preset_due(50.9, 51.2));
    select(10);
    setting_stability.value = 50.0;
    setting_leveling.value = 99.0;  // edited by hand on the advanced screen
    menu_input(KEY_RIGHT);          // 51: the preset overwrites it
    const double preset = setting_leveling.value;
    EXPECT_NE(preset, 99.0);
    // Running the preset for 51 directly gives the reference: an unchanged value shows that the
    // key press applied this same preset.
    cfg_apply_stability_preset(51);
    EXPECT_EQ(setting_leveling.value, preset);
    EXPECT_NEAR(bike->leveling, float(preset), 1e-5);  // and the bike has it
    setting_stability.value = 100.0;
    cfg_apply_stability_preset(100);
}

TEST_F(BikeSetup, StarOpensTheAdvancedScreenFromTheStabilityRowOnly) {
    // The row that must ignore "*" comes first, because a "*" on row 10 leaves the screen that
    // select() counts rows on.
    select(11);
    menu_input('*');
    EXPECT_EQ(app_context.menu_screen, MENU_SCREEN_BIKE_SETUP);
    select(10);
    menu_input('*');
    EXPECT_EQ(app_context.menu_screen, MENU_SCREEN_STABILITY);
    EXPECT_EQ(menu_selected_row, 0);
}

TEST_F(BikeSetup, ANewBikeResetsItsGraphicsAndFlagsTheRidersText) {
    skin_lists_build();
    setting_bike.index = 0;
    // Starts away from 0 so that the 0 read later proves a reset.
    setting_bike_texture.index = 1;
    net_session.rider_info_changed = 0;
    select(3);
    menu_input(KEY_RIGHT);
    EXPECT_EQ(setting_bike.index, 1);
    EXPECT_EQ(setting_bike_texture.index, 0);
    EXPECT_EQ(net_session.rider_info_changed, 1);
    // Without a second entry the loop below would check nothing and still pass. Entry 0 is exempt
    // from the name check.
    ASSERT_GT(bike_skins.paths.count, 1);
    for (int i = 1; i < bike_skins.paths.count; i++)
        EXPECT_NE(std::string(bike_skins.paths[i]).find("kx250f-"), std::string::npos) << bike_skins.paths[i];
    setting_bike.index = 0;
    // The index was assigned directly, not through the menu, so the skin list is rebuilt by hand
    // to match it.
    bike_skin_list_rebuild();
}

TEST_F(BikeSetup, TheNameInsertsAndTheNumberOverwrites) {
    struct Case {
        int row;
        MenuTextField* field;
        const char* before;
        int caret;
        const char* typed;
        const char* after;
    } cases[] = {
        {4, &setting_name, "Joe", 0, "X", "XJoe"},
        {4, &setting_name, "Joe", 1, "ab", "Jaboe"},
        {5, &setting_number, "99", 0, "7", "79"},
        {5, &setting_number, "123", 1, "45", "145"},
        {5, &setting_number, "12", 2, "34", "123"},  // extends to three digits, no further
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        char saved[64];
        snprintf(saved, sizeof saved, "%s", c.field->text);
        snprintf(c.field->text, size_t(c.field->max_length) + 1, "%s", c.before);
        // Set before select(), whose Up and Down keys must leave the caret alone for the expected
        // texts to hold. It advances with each typed character: "Joe" at 1 with "ab" gives
        // "Jaboe".
        c.field->caret = c.caret;
        select(c.row);
        for (const char* k = c.typed; *k; k++) menu_input(*k);
        EXPECT_STREQ(c.field->text, c.after);
        snprintf(c.field->text, size_t(c.field->max_length) + 1, "%s", saved);
        c.field->caret = 0;
    }
}

}  // namespace
