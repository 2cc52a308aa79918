/*
 * Checks what start-up works out before a window exists: the list of video modes, the bounds of
 * the window size and the detail options derived from the settings. The functions read and write
 * global settings, so tests that change a slider put it back, and the check of the defaults relies
 * on that.
 */
#include "frontend/startup.h"

#include <gtest/gtest.h>

#include <string>

#include "frontend/app.h"
#include "frontend/settings.h"
#include "platform/window.h"

namespace {

TEST(VideoModeChoices, ListTheModesOfTheDesktopDepth) {
    // The 16-bit mode is left out of the choices, and the entry of zeros ends the list. Two fixed
    // choices come first with width 0, so the first real mode is at index 2.
    const KoblVideoMode modes[] = {
        {1920, 1080, 32}, {640, 480, 16}, {1024, 768, 32}, {800, 600, 32}, {0, 0, 0},
    };
    video_mode_choices_build(modes);
    ASSERT_EQ(setting_video_mode.count, 5);
    const char* labels[] = {"Default Fullscreen", "Windowed", "1920x1080", "1024x768", "800x600"};
    const int widths[] = {0, 0, 1920, 1024, 800};
    for (int i = 0; i < 5; i++) {
        EXPECT_EQ(std::string(setting_video_mode.options[i]), labels[i]);
        EXPECT_EQ(video_mode_sizes[i].width, widths[i]);
    }
    EXPECT_EQ(video_mode_sizes[3].height, 768);

    video_mode_choices_build(nullptr);  // no mode list at all
    EXPECT_EQ(setting_video_mode.count, 2);
}

// Width and height are bounded separately, each to 64 to 16384.
TEST(WindowSize, ClampedToWhatAWindowCanHave) {
    struct Case {
        int x, y, want_x, want_y;
    } cases[] = {
        {800, 600, 800, 600}, {0, -5, 64, 64}, {100000, 2147483647, 16384, 16384}, {64, 16384, 64, 16384},
    };
    for (const Case& c : cases) {
        RunOptions ro;
        ro.xres = c.x;
        ro.yres = c.y;
        startup_bound_window_size(&ro);
        EXPECT_EQ(ro.xres, c.want_x) << c.x;
        EXPECT_EQ(ro.yres, c.want_y) << c.y;
    }
}

TEST(DerivedDetail, FromTheDefaultSettings) {
    RunOptions ro;
    startup_derive_detail(&ro);
    EXPECT_FLOAT_EQ(ro.ground_detail, 0.125f / 50);
    EXPECT_EQ(ro.ground_texture_min_level, 1);
    EXPECT_EQ(ro.ground_texture_size, 128);
    EXPECT_FLOAT_EQ(ro.lod_scale, 1.0f);
    EXPECT_FLOAT_EQ(ro.lod_bias, 0.0f);
    EXPECT_EQ(ro.model_texture_skip, 1);
    EXPECT_EQ(ro.roost_frequency, 250);
}

TEST(DerivedDetail, LowModelDetailCubesTheScale) {
    MenuSlider saved = setting_model_detail;
    setting_model_detail.value = 10;
    RunOptions ro;
    startup_derive_detail(&ro);
    // At a detail of 10 the factor is 1.8, and its cube makes the scale 5.832.
    EXPECT_FLOAT_EQ(ro.lod_scale, 1.8f * 1.8f * 1.8f);
    EXPECT_FLOAT_EQ(ro.lod_bias, 50.0f);
    setting_model_detail = saved;
}

// The detail is 0.125 divided by the setting, so 0 has to count as 1 to avoid an infinite result.
TEST(DerivedDetail, GroundDetailZeroGivesTheLowestFiniteDetail) {
    MenuSlider saved = setting_ground_detail;
    setting_ground_detail.value = 0;
    RunOptions ro;
    startup_derive_detail(&ro);
    EXPECT_FLOAT_EQ(ro.ground_detail, 0.125f);
    setting_ground_detail = saved;
}

}  // namespace
