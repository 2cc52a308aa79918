// The settings screens through their own keys, judged by the settings file
// they leave: each row of Bike Setup, Suspension and Gearing, Advanced
// Stability Setup and Graphics/Sound Setup edits the one setting its label
// names; each "Back to" button leads to the screen one level up; and a key
// rebound on Customize Controls rides the bike after the settings were saved
// and a fresh start read them back and bound them.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "files/data_folders.h"
#include "frontend/app.h"
#include "frontend/config.h"
#include "frontend/controls.h"
#include "frontend/lists.h"
#include "frontend/main_loop.h"
#include "frontend/menu.h"
#include "frontend/menu_state.h"
#include "frontend/settings.h"
#include "platform/input.h"
#include "platform/window_internal.h"

namespace {

// The label a player reads on a row.
const char* row_label(const MenuRow& r) {
    switch (r.kind) {
    case MENU_ROW_CHOICE:
    case MENU_ROW_PICKER: return r.choice->label;
    case MENU_ROW_SLIDER: return r.slider->label;
    case MENU_ROW_TEXT: return r.field->label;
    case MENU_ROW_BINDING: return r.binding->label;
    default: return r.label;
    }
}

// A home and data folder of their own, the menu keys as start-up resolves
// them for a window without devices, and every setting, picker list and
// binding as it was before the test.
class SettingsScreens : public DataFolders {
protected:
    void SetUp() override {
        DataFolders::SetUp();
        video_mode_choices_build(nullptr);
        skin_lists_build();
        ASSERT_TRUE(cfg_write_to(tmp.file("before").c_str()));
        saved_app = app_context;
        saved_codes = menu_key_codes;
        app_context = AppContext{};
        app_context.window = &window;
        for (int i = 0; i <= RIDING_BINDING_ROWS; i++) rows[i] = riding_binding_table[i];
        for (MenuKeyBinding* b : bindings()) saved_bindings.push_back(*b);
        for (MenuChoice* c : pickers()) saved_pickers.push_back(*c);
        controls_bind_all(&window, &pointer, rows);
        menu_screen_changed = 0;
    }
    void TearDown() override {
        if (menu_capture_binding) menu_capture_end(nullptr, 0);
        controls_release_all(&pointer, rows);
        for (size_t i = 0; i < saved_pickers.size(); i++) *pickers()[i] = saved_pickers[i];
        bike_skin_list_rebuild();
        EXPECT_TRUE(cfg_read_from(tmp.file("before").c_str()));
        for (size_t i = 0; i < saved_bindings.size(); i++) *bindings()[i] = saved_bindings[i];
        menu_key_codes = saved_codes;
        app_context = saved_app;
        menu_selected_row = 0;
        menu_screen_changed = 0;
        DataFolders::TearDown();
    }
    static std::vector<MenuKeyBinding*> bindings() {
        std::vector<MenuKeyBinding*> all;
        for (const RidingBinding* r = riding_binding_table; r->setting; r++) all.push_back(r->setting);
        for (MenuKeyBinding* c : command_settings) all.push_back(c);
        return all;
    }
    static std::vector<MenuChoice*> pickers() {
        return {&setting_rider_texture, &setting_head_texture, &setting_bike_texture, &setting_wheel_texture};
    }
    // Every "key=value" line of the settings file as saved now.
    std::map<std::string, std::string> saved_settings() {
        const std::string path = tmp.file("now");
        EXPECT_TRUE(cfg_write_to(path.c_str()));
        std::map<std::string, std::string> out;
        std::ifstream in(path);
        for (std::string line; std::getline(in, line);) {
            const size_t eq = line.find('=');
            if (eq != std::string::npos) out[line.substr(0, eq)] = line.substr(eq + 1);
        }
        return out;
    }
    int code(const char* name) {
        int c = 0;
        EXPECT_TRUE(kobl_input_code_from_name(&window, &c, name)) << name;
        return c;
    }
    void open(int screen) {
        menu_open_screen(screen);
        menu_screen_changed = 0;
    }

    KoblWindow window;
    PointerAxes pointer{};
    RidingBinding rows[RIDING_BINDING_ROWS + 1];
    AppContext saved_app;
    MenuKeyCodes saved_codes;
    std::vector<MenuKeyBinding> saved_bindings;
    std::vector<MenuChoice> saved_pickers;
};

const char* const kStabilityKeys[12] = {"leveling",           "roll_damping",        "roll_limit_angle",
                                        "roll_limit_factor",  "steering_damping",    "steering_strength",
                                        "max_steering_force", "direct_steering",     "slow_damping_speed",
                                        "slow_damping_factor", "land_damping_falloff", "land_damping_factor"};

struct RowCase {
    int screen, row;
    const char* label;
    const char* key;  // the "config" key the row edits
};

const RowCase kRows[] = {
    {MENU_SCREEN_BIKE_SETUP, 3, "Bike", "bike"},
    {MENU_SCREEN_BIKE_SETUP, 4, "Name", "name"},
    {MENU_SCREEN_BIKE_SETUP, 5, "Number", "number"},
    {MENU_SCREEN_BIKE_SETUP, 6, "Riding Gear", "rider_texture"},
    {MENU_SCREEN_BIKE_SETUP, 7, "Helmet", "head_texture"},
    {MENU_SCREEN_BIKE_SETUP, 8, "Bike Graphics", "bike_texture"},
    {MENU_SCREEN_BIKE_SETUP, 9, "Wheel Graphics", "wheel_texture"},
    {MENU_SCREEN_BIKE_SETUP, 10, "Stability", "stability"},
    {MENU_SCREEN_BIKE_SETUP, 11, "Auto Clutch RPMs", "auto_clutch_rpms"},
    {MENU_SCREEN_BIKE_SETUP, 12, "Braking Torque (Front)", "brake_torque"},
    {MENU_SCREEN_BIKE_SETUP, 13, "Braking Torque (Rear)", "rear_brake_torque"},
    {MENU_SCREEN_BIKE_SETUP, 14, "Max Dab Speed (MPH)", "max_dab_speed"},
    {MENU_SCREEN_BIKE_SETUP, 15, "Arcade Physics", "arcade"},
    {MENU_SCREEN_BIKE_SETUP, 16, "Front Brake", "front_brake"},
    {MENU_SCREEN_BIKE_SETUP, 17, "Rear Brake", "rear_brake"},
    {MENU_SCREEN_BIKE_SETUP, 18, "Stop Wheelies", "stop_wheelies"},
    {MENU_SCREEN_BIKE_SETUP, 19, "Automatic Shifting", "auto_shift"},
    {MENU_SCREEN_BIKE_SETUP, 20, "Dab When Stopped", "auto_dab"},
    {MENU_SCREEN_BIKE_SETUP, 21, "Sticky Sit/Dab", "sticky_dab"},
    {MENU_SCREEN_BIKE_SETUP, 22, "Reversed Steering", "reverse_steering"},
    {MENU_SCREEN_BIKE_SETUP, 23, "Lean Indicator", "lean_indicator"},
    {MENU_SCREEN_SUSPENSION, 1, "Fork Compression Damping", "fork_compression_adjustment"},
    {MENU_SCREEN_SUSPENSION, 2, "Fork Rebound Damping", "fork_rebound_adjustment"},
    {MENU_SCREEN_SUSPENSION, 3, "Fork Spring Rate", "fork_spring_rate_adjustment"},
    {MENU_SCREEN_SUSPENSION, 4, "Fork Preload", "fork_preload_adjustment"},
    {MENU_SCREEN_SUSPENSION, 5, "Fork Oil Level", "fork_oil_level_adjustment"},
    {MENU_SCREEN_SUSPENSION, 6, "Shock Compression Damping", "shock_compression_adjustment"},
    {MENU_SCREEN_SUSPENSION, 7, "Shock Rebound Damping", "shock_rebound_adjustment"},
    {MENU_SCREEN_SUSPENSION, 8, "Shock Spring Rate", "shock_spring_rate_adjustment"},
    {MENU_SCREEN_SUSPENSION, 9, "Shock Preload", "shock_preload_adjustment"},
    {MENU_SCREEN_SUSPENSION, 10, "Countershaft Sprocket", "front_sprocket_adjustment"},
    {MENU_SCREEN_SUSPENSION, 11, "Rear Sprocket", "rear_sprocket_adjustment"},
    {MENU_SCREEN_SUSPENSION, 12, "Rider Vertical Spring", "rider_yspring"},
    {MENU_SCREEN_SUSPENSION, 13, "Rider Vertical Damping", "rider_ydamping"},
    {MENU_SCREEN_SUSPENSION, 14, "Rider Forward Spring", "rider_zspring"},
    {MENU_SCREEN_SUSPENSION, 15, "Rider Forward Damping", "rider_zdamping"},
    {MENU_SCREEN_SUSPENSION, 16, "Rider Mass Distribution", "rider_mass_distribution"},
    {MENU_SCREEN_STABILITY, 1, "Leveling", "leveling"},
    {MENU_SCREEN_STABILITY, 2, "Roll Damping", "roll_damping"},
    {MENU_SCREEN_STABILITY, 3, "Roll Limit Angle", "roll_limit_angle"},
    {MENU_SCREEN_STABILITY, 4, "Roll Limit Factor", "roll_limit_factor"},
    {MENU_SCREEN_STABILITY, 5, "Steering Damping", "steering_damping"},
    {MENU_SCREEN_STABILITY, 6, "Steering Strength", "steering_strength"},
    {MENU_SCREEN_STABILITY, 7, "Max Steering Force", "max_steering_force"},
    {MENU_SCREEN_STABILITY, 8, "Direct Steering", "direct_steering"},
    {MENU_SCREEN_STABILITY, 9, "Slow Damping Speed", "slow_damping_speed"},
    {MENU_SCREEN_STABILITY, 10, "Slow Damping Factor", "slow_damping_factor"},
    {MENU_SCREEN_STABILITY, 11, "Landing Damping Falloff", "land_damping_falloff"},
    {MENU_SCREEN_STABILITY, 12, "Landing Damping Factor", "land_damping_factor"},
    {MENU_SCREEN_GRAPHICS, 1, "Video Mode", "video_mode"},
    {MENU_SCREEN_GRAPHICS, 3, "Ground Geometric Detail", "ground_detail"},
    {MENU_SCREEN_GRAPHICS, 4, "Ground Texture Levels", "ground_texture_detail"},
    {MENU_SCREEN_GRAPHICS, 5, "Ground Texture Resolution", "ground_texture_dim"},
    {MENU_SCREEN_GRAPHICS, 6, "Enable Ground Mipmaps", "ground_mipmaps"},
    {MENU_SCREEN_GRAPHICS, 7, "Use Framebuffer Objects", "use_fbo"},
    {MENU_SCREEN_GRAPHICS, 8, "Use Shader Programs", "use_shader"},
    {MENU_SCREEN_GRAPHICS, 9, "Model Geometric Detail", "model_detail"},
    {MENU_SCREEN_GRAPHICS, 10, "Model Texture Detail", "model_texture_detail"},
    {MENU_SCREEN_GRAPHICS, 11, "Roost Density", "roost_density"},
    {MENU_SCREEN_GRAPHICS, 12, "Enable Lens Flares", "lens_flare"},
    {MENU_SCREEN_GRAPHICS, 13, "Hide 1st Person Rider", "hide_rider"},
    {MENU_SCREEN_GRAPHICS, 14, "Rigid 3rd person camera", "rigid_camera"},
    {MENU_SCREEN_GRAPHICS, 15, "Field Of View", "fov"},
    {MENU_SCREEN_GRAPHICS, 16, "1st Person Height", "first_person_height"},
    {MENU_SCREEN_GRAPHICS, 17, "1st Person Angle", "first_person_angle"},
    {MENU_SCREEN_GRAPHICS, 18, "Volume", "volume"},
};

// Walked down to with "down", a row takes "right" (a slider first put at its
// minimum, a picker given a second option) or, as a text field, a digit: what
// changes in the saved settings is its own key alone ("Stability" also
// presets the twelve advanced settings).
TEST_F(SettingsScreens, EachRowEditsTheSettingItsLabelNames) {
    static const char* const two_options[2] = {"default", "fixture-second"};
    for (const RowCase& c : kRows) {
        SCOPED_TRACE(testing::Message() << "screen " << c.screen << " row " << c.row << " " << c.label);
        // A new "Bike" lists its graphics afresh: each picker gets its second option again.
        for (MenuChoice* p : pickers())
            if (p->count < 2) p->options = two_options, p->count = 2, p->index = 0;
        open(c.screen);
        for (int i = 0; i < c.row; i++) menu_input(menu_key_codes.down);
        ASSERT_EQ(menu_selected_row, c.row);
        MenuRow& row = menu_screen_rows(c.screen).rows[c.row];
        ASSERT_NE(row_label(row), nullptr);
        EXPECT_STREQ(row_label(row), c.label);
        if (row.kind == MENU_ROW_SLIDER) row.slider->value = row.slider->minimum;
        if (row.kind == MENU_ROW_TEXT) row.field->caret = 0;
        const std::map<std::string, std::string> before = saved_settings();
        ASSERT_EQ(before.count(c.key), 1u) << "no such setting";
        menu_input(row.kind == MENU_ROW_TEXT ? '7' : menu_key_codes.right);
        const std::map<std::string, std::string> after = saved_settings();
        std::set<std::string> allowed = {c.key};
        if (strcmp(c.key, "stability") == 0) allowed.insert(std::begin(kStabilityKeys), std::end(kStabilityKeys));
        EXPECT_NE(before.at(c.key), after.at(c.key)) << "the row's own setting";
        for (const auto& [key, value] : after) {
            if (allowed.count(key)) continue;
            EXPECT_EQ(before.at(key), value) << "changed too: " << key;
        }
        EXPECT_EQ(app_context.menu_screen, c.screen);
    }
}

// Each screen's "Back to" button is its first row and the only one of its
// kind; "enter" on it opens the screen it names, with row 0 selected.
TEST_F(SettingsScreens, BackButtonsLeadOneLevelUp) {
    struct Case {
        int screen;
        const char* label;
        int target;
    } cases[] = {
        {MENU_SCREEN_BIKE_SETUP, "Back to Main Menu", MENU_SCREEN_MAIN},
        {MENU_SCREEN_SUSPENSION, "Back to Bike Setup Menu", MENU_SCREEN_BIKE_SETUP},
        {MENU_SCREEN_STABILITY, "Back to Bike Setup Menu", MENU_SCREEN_BIKE_SETUP},
        {MENU_SCREEN_GRAPHICS, "Back to Main Menu", MENU_SCREEN_MAIN},
        {MENU_SCREEN_CONTROLS, "Back to Main Menu", MENU_SCREEN_MAIN},
        {MENU_SCREEN_NEW_RACE, "Back to Main Menu", MENU_SCREEN_MAIN},
        {MENU_SCREEN_TIME_TRIAL, "Back to Main Menu", MENU_SCREEN_MAIN},
        {MENU_SCREEN_PLAYBACK, "Back to Main Menu", MENU_SCREEN_MAIN},
        {MENU_SCREEN_SERIES, "Back to Main Menu", MENU_SCREEN_MAIN},
        {MENU_SCREEN_MULTIPLAYER, "Back to Main Menu", MENU_SCREEN_MAIN},
        {MENU_SCREEN_STANDINGS, "Back to Points Series List", MENU_SCREEN_SERIES},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        SCOPED_TRACE(c.screen);
        open(c.screen);
        const MenuRows rows = menu_screen_rows(c.screen);
        ASSERT_GT(rows.count, 0);
        EXPECT_EQ(rows.rows[0].kind, MENU_ROW_BUTTON);
        EXPECT_STREQ(rows.rows[0].label, c.label);
        for (int i = 1; i < rows.count; i++) {
            const char* l = row_label(rows.rows[i]);
            EXPECT_FALSE(l && strncmp(l, "Back to", 7) == 0) << "row " << i << " " << l;
        }
        menu_input(menu_key_codes.down);
        menu_input(menu_key_codes.up);
        menu_input(menu_key_codes.enter);
        EXPECT_EQ(app_context.menu_screen, c.target);
        EXPECT_EQ(menu_selected_row, 0);
    }
}

// "Throttle" rebound to Q on Customize Controls: the capture takes the press
// the main loop hands it, and Q rides at once; the settings are saved as the
// game ends; a fresh
// start with every binding back at its default reads them and binds the
// controls; then Q opens the throttle and the old key does nothing.
TEST_F(SettingsScreens, AReboundKeyRidesAfterARestart) {
    const int q = code("Q");
    const char* old_name = setting_throttle_key.key_name;
    ASSERT_NE(old_name, nullptr);
    const int old_code = code(old_name);
    ASSERT_NE(old_code, q);
    open(MENU_SCREEN_CONTROLS);
    menu_input(menu_key_codes.down);
    ASSERT_EQ(menu_screen_rows(MENU_SCREEN_CONTROLS).rows[1].binding, &setting_throttle_key);
    menu_input(menu_key_codes.enter);
    ASSERT_EQ(menu_capture_binding, &setting_throttle_key);
    MainLoop loop;
    for (int i = 0; i <= RIDING_BINDING_ROWS; i++) loop.rows[i] = riding_binding_table[i];
    loop.noted_menu = app_context.menu_screen;
    main_loop_route_event(&loop, q, 1);
    EXPECT_EQ(menu_capture_binding, nullptr);
    float controls[RIDING_CONTROLS];
    // In this run already.
    controls_key_event(rows, q, 1);
    controls_sum(rows, controls);
    EXPECT_EQ(controls[CONTROL_THROTTLE], 1.0f);
    controls_key_event(rows, q, 0);
    cfg_write();

    // The next run: the defaults, then the settings file, then the binding.
    for (size_t i = 0; i < saved_bindings.size(); i++) *bindings()[i] = saved_bindings[i];
    setting_throttle_key.key_code = 0;
    cfg_read();
    controls_bind_all(&window, &pointer, rows);
    EXPECT_STREQ(setting_throttle_key.key_name, "Q");
    controls_key_event(rows, q, 1);
    controls_sum(rows, controls);
    EXPECT_EQ(controls[CONTROL_THROTTLE], 1.0f);
    controls_key_event(rows, q, 0);
    controls_key_event(rows, old_code, 1);
    controls_sum(rows, controls);
    EXPECT_EQ(controls[CONTROL_THROTTLE], 0.0f);
}

}  // namespace
