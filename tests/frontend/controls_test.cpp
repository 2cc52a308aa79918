/*
 * Checks how key and axis input becomes riding controls. The fixture sends key events into its own
 * copy of the binding table and reads the summed controls back, so a key stays held from one step
 * to the next until it is released. The remaining tests call the functions for axis, clutch, sit
 * and shift values directly, with the previous value or toggle state passed in.
 */
#include "frontend/controls.h"

#include <gtest/gtest.h>

#include "frontend/settings.h"

namespace {

constexpr float DT = 1.0f / 128.0f;

class RidingControls : public testing::Test {
protected:
    void SetUp() override {
        // The bound is inclusive to copy the end row too, whose null setting stops the loops over
        // the rows. The copied rows still point at the shared settings, which is why those are
        // saved and put back.
        for (int i = 0; i <= RIDING_BINDING_ROWS; i++) rows[i] = riding_binding_table[i];
        int code = 0x1010;
        for (RidingBinding* row = rows; row->setting; row++) {
            saved[row - rows] = *row->setting;
            // A different code for each row keeps one press from moving several bindings.
            row->setting->key_code = code++;
        }
    }
    void TearDown() override {
        for (RidingBinding* row = rows; row->setting; row++) *row->setting = saved[row - rows];
    }
    void press(MenuKeyBinding& key, int pressed = 1) { controls_key_event(rows, key.key_code, pressed); }
    float control(int c) {
        float values[RIDING_CONTROLS];
        controls_sum(rows, values);
        return values[c];
    }
    RidingBinding rows[RIDING_BINDING_ROWS + 1];
    MenuKeyBinding saved[RIDING_BINDING_ROWS];
};

TEST_F(RidingControls, PairsOfKeysGiveSignedControls) {
    press(setting_left_key);
    EXPECT_EQ(control(CONTROL_STEER), 1.0f);
    // Held keys add up: left gives 1 and right gives -1, so both together give 0, and letting go
    // of left leaves -1.
    press(setting_right_key);
    EXPECT_EQ(control(CONTROL_STEER), 0.0f);
    press(setting_left_key, 0);
    EXPECT_EQ(control(CONTROL_STEER), -1.0f);

    press(setting_downshift_key);
    EXPECT_EQ(control(CONTROL_SHIFT), -1.0f);
    press(setting_upshift_key);
    EXPECT_EQ(control(CONTROL_SHIFT), 0.0f);

    press(setting_lean_forward_key);
    EXPECT_EQ(control(CONTROL_LEAN), -1.0f);
    // Without this release the two lean keys would cancel to 0.
    press(setting_lean_forward_key, 0);
    press(setting_lean_backward_key);
    EXPECT_EQ(control(CONTROL_LEAN), 1.0f);

    press(setting_throttle_key);
    press(setting_clutch_key);
    press(setting_dab_key);
    EXPECT_EQ(control(CONTROL_THROTTLE), 1.0f);
    EXPECT_EQ(control(CONTROL_CLUTCH), 1.0f);
    EXPECT_EQ(control(CONTROL_SIT), 1.0f);
    EXPECT_EQ(control(CONTROL_FRONT_BRAKE), 0.0f);
}

TEST_F(RidingControls, UnboundControlsNeverChange) {
    // Code 0 stands for no key, so an event with code 0 must not match this row.
    setting_throttle_key.key_code = 0;
    controls_key_event(rows, 0, 1);  // a character event with code 0
    EXPECT_EQ(control(CONTROL_THROTTLE), 0.0f);
}

TEST(AxisFraction, ScalesTheSettingsRangeIntoZeroToOne) {
    struct Case {
        int value;
        float lo, hi, expected;
    };
    // The value is taken over 32768, so 16384 is 0.5, and (0.5 - 0.0625) / 0.875 gives 0.5. In a
    // negative range both differences are negative and the signs cancel. An empty range acts as a
    // threshold: exactly 0.5 gives 0, and 20000, about 0.61, gives 1.
    const Case cases[] = {
        {16384, 0.0f, 1.0f, 0.5f},
        {32767, 0.0625f, 0.9375f, 1.0f},
        {0, 0.0625f, 0.9375f, 0.0f},
        {16384, 0.0625f, 0.9375f, (0.5f - 0.0625f) / 0.875f},
        {-16384, -0.0625f, -0.9375f, (0.5f - 0.0625f) / 0.875f},  // an axis bound in its negative half
        {16384, -0.0625f, -0.9375f, 0.0f},
        {16384, 0.5f, 0.5f, 0.0f},   // an empty range
        {20000, 0.5f, 0.5f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << " " << c.lo << ".." << c.hi);
        EXPECT_FLOAT_EQ(controls_axis_fraction(c.value, c.lo, c.hi), c.expected);
    }
}

TEST(BikeControls, ClutchDisengagesAtOnceAndReengagesAtFourPerSecond) {
    EXPECT_FLOAT_EQ(controls_clutch_setting(1.0f, 1.0f, DT), 0.0f);
    EXPECT_FLOAT_EQ(controls_clutch_setting(0.875f, 0.6f, DT), 0.0f);
    // The lever is fully pulled at 0.875, so 0.4375 leaves 1 - 0.4375 / 0.875 = 0.5.
    EXPECT_FLOAT_EQ(controls_clutch_setting(0.4375f, 1.0f, DT), 0.5f);  // half pulled
    float clutch = controls_clutch_setting(0.0f, 0.0f, DT);
    EXPECT_FLOAT_EQ(clutch, 4 * DT);
    // Starts at 2 because the call above was the first tick; each adds 4 / 128 = 0.03125.
    for (int tick = 2; tick <= 32; tick++) clutch = controls_clutch_setting(0.0f, clutch, DT);
    EXPECT_FLOAT_EQ(clutch, 1.0f);  // 32 ticks = 1/4 s
}

TEST(BikeControls, StickySitTogglesOnEachPress) {
    StickySit sticky{};
    EXPECT_EQ(controls_sit_value(&sticky, 0.7f, 0), 0.7f);
    // Only a rise past the threshold toggles: the first 1 turns sitting on, holding and releasing
    // keep it, and the next 1 turns it off. 0.4 is too weak to count, 0.6 turns it on again.
    const float presses[] = {1, 1, 0, 0, 1, 0, 0.4f, 0.6f};
    const float sent[] = {1, 1, 1, 1, 0, 0, 0, 1};
    for (int i = 0; i < 8; i++) EXPECT_EQ(controls_sit_value(&sticky, presses[i], 1), sent[i]) << i;
}

TEST(BikeControls, ShiftRequests) {
    EXPECT_EQ(controls_shift_request(1.0f), 1);
    // Exactly half is not yet a shift; the value must go beyond it either way.
    EXPECT_EQ(controls_shift_request(0.5f), 0);
    EXPECT_EQ(controls_shift_request(-0.51f), -1);
    EXPECT_EQ(controls_shift_request(0.0f), 0);
}

}  // namespace
