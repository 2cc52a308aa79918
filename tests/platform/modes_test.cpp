/*
 * Checks how raw display modes become the list of usable ones, how a mode is picked from it for a
 * wanted size, and how window flags turn into a pixel format. The list ends with an entry of 0 x 0
 * x 0, and both the listing helper and the mode choice work on such lists. The tests pass their
 * own mode tables, so the results do not depend on the monitor.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "platform_support.h"

namespace {

// A listed mode without its refresh rate, with the comparison that the expected lists need.
struct Mode {
    int w, h, bits;
    bool operator==(const Mode& o) const { return w == o.w && h == o.h && bits == o.bits; }
};

// GoogleTest uses this to print modes when a comparison fails.
std::ostream& operator<<(std::ostream& out, const Mode& m) { return out << m.w << "x" << m.h << "x" << m.bits; }

// Copies the list into a vector and frees it, since the caller owns the array. A null list reads
// as empty.
std::vector<Mode> listed(const KoblRawMode* registry, const std::vector<KoblRawMode>& raw) {
    KoblVideoMode* modes = kobl_video_modes_from(registry, raw.data(), int(raw.size()));
    std::vector<Mode> out;
    if (!modes) return out;
    // Stops only when all three fields are zero, the end mark of the list.
    for (const KoblVideoMode* m = modes; m->width || m->height || m->bits_per_pixel; ++m)
        out.push_back({m->width, m->height, m->bits_per_pixel});
    free(modes);
    return out;
}

TEST(ModeList, RegistryFirstRefreshRatesCollapseBadDepthsIgnored) {
    LogCapture log;
    KoblRawMode registry = {1280, 1024, 32, 60};
    // The registry mode comes first, so the same size at 85 Hz adds nothing. Depths 15, 16, 24 and
    // 32 stay separate entries, while 4 bits is refused.
    std::vector<KoblRawMode> raw = {
        {1024, 768, 32, 60}, {1024, 768, 32, 75}, {800, 600, 4, 60},   {1280, 1024, 32, 85},
        {1024, 768, 16, 60}, {640, 480, 8, 60},   {640, 480, 15, 60},  {640, 480, 24, 60},
    };
    EXPECT_EQ(listed(&registry, raw), (std::vector<Mode>{{1280, 1024, 32},
                                                          {1024, 768, 32},
                                                          {1024, 768, 16},
                                                          {640, 480, 8},
                                                          {640, 480, 15},
                                                          {640, 480, 24}}));
    EXPECT_TRUE(log.has_line("Registry mode is 1280x1024x32@60hz\n"));
    EXPECT_TRUE(log.has_line("Found mode 1024x768x32@60hz\n"));
    EXPECT_TRUE(log.has_line("Found mode 800x600x4@60hz (ignored)\n"));
    // A mode that differs only in refresh rate is dropped without a log line, unlike a refused
    // depth.
    EXPECT_EQ(log.text().find("1024x768x32@75hz"), std::string::npos);
    EXPECT_EQ(log.text().find("1280x1024x32@85hz"), std::string::npos);
}

TEST(ModeList, UnusableRegistryModeIsNotEntryZero) {
    LogCapture log;
    KoblRawMode registry = {1024, 768, 4, 60};
    // The 4-bit registry mode is refused, so the first entry comes from the found modes.
    EXPECT_EQ(listed(&registry, {{1024, 768, 4, 60}, {800, 600, 16, 60}}), (std::vector<Mode>{{800, 600, 16}}));
    EXPECT_TRUE(log.has_line("Registry mode is 1024x768x4@60hz (ignored)\n"));
    EXPECT_TRUE(log.has_line("Found mode 1024x768x4@60hz (ignored)\n"));
    EXPECT_TRUE(listed(nullptr, {}).empty());
}

TEST(ModeList, SdlFormatDepths) {
    // This format stores a pixel in four bytes and counts as 32, while RGB24 packs it into three.
    EXPECT_EQ(kobl_sdl_format_depth(SDL_PIXELFORMAT_RGB888), 32);
    EXPECT_EQ(kobl_sdl_format_depth(SDL_PIXELFORMAT_ARGB8888), 32);
    EXPECT_EQ(kobl_sdl_format_depth(SDL_PIXELFORMAT_RGB24), 24);
    EXPECT_EQ(kobl_sdl_format_depth(SDL_PIXELFORMAT_RGB565), 16);
    EXPECT_EQ(kobl_sdl_format_depth(SDL_PIXELFORMAT_RGB555), 15);
    EXPECT_EQ(kobl_sdl_format_depth(SDL_PIXELFORMAT_INDEX8), 8);
}

TEST(ModeChoice, SmallestCoveringModeEarlierOnATie) {
    // Size is judged by width plus height. For 1100 x 600, 1024 x 768 is too narrow, and 1152 x
    // 640 with 1792 beats 1280 x 720 with 2000.
    const KoblVideoMode modes[] = {{800, 600, 32}, {1024, 768, 32}, {1280, 720, 32}, {1152, 640, 32}, {0, 0, 0}};
    struct Case {
        int w, h;
        int chosen_w, chosen_h;  // 0 x 0: no listed mode covers it
    } cases[] = {
        {1000, 700, 1024, 768},  // 1024+768 < 1280+720
        {800, 600, 800, 600},    {640, 480, 800, 600},   {1100, 600, 1152, 640},
        {1200, 700, 1280, 720},  {5000, 5000, 0, 0},     {1281, 1, 0, 0},
    };
    for (const Case& c : cases) {
        int w = 0, h = 0;
        int found = kobl_display_mode_choose(modes, c.w, c.h, &w, &h);
        EXPECT_EQ(found, c.chosen_w != 0) << c.w << "x" << c.h;
        // The size is compared only when a mode was found.
        if (found) {
            EXPECT_EQ(Mode({w, h, 0}), Mode({c.chosen_w, c.chosen_h, 0})) << c.w << "x" << c.h;
        }
    }
    // Both cover 900 x 800 and both add up to 1800, so the earlier entry wins despite its lower
    // depth.
    const KoblVideoMode tie[] = {{1000, 800, 16}, {900, 900, 32}, {0, 0, 0}};
    int w, h;
    ASSERT_TRUE(kobl_display_mode_choose(tie, 900, 800, &w, &h));
    EXPECT_EQ(w, 1000);
    EXPECT_EQ(h, 800);
}

// Without a display the desktop is taken as 640 x 480.
TEST(ModeChoice, DesktopSizeWithoutVideo) {
    int w = 0, h = 0;
    kobl_desktop_size(&w, &h);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
}

TEST(PixelFormat, ColourBitsFromTheOpenFlags) {
    // The depth shares one number with the window flags, as the first row shows. A depth of 0 asks
    // for no colour bits.
    struct Case {
        int flags, r, g, b;
    } cases[] = {
        {32 | KOBL_WINDOW_FULLSCREEN, 8, 8, 8},  // 32 asks for 24 bits of colour
        {24, 8, 8, 8},
        {16, 5, 6, 5},
        {15, 5, 5, 5},
        {8, 3, 3, 2},
        {0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        KoblPixelFormat f = kobl_pixel_format_for(c.flags, 8, 16, 1, 64);
        EXPECT_EQ(f.red_bits, c.r) << c.flags;
        EXPECT_EQ(f.green_bits, c.g) << c.flags;
        EXPECT_EQ(f.blue_bits, c.b) << c.flags;
        EXPECT_EQ(f.alpha_bits, 8);
        EXPECT_EQ(f.depth_bits, 16);
        EXPECT_EQ(f.stencil_bits, 1);
        // The 64 accumulation bits are split over four channels, 16 each.
        EXPECT_EQ(f.accum_bits_per_channel, 16);
    }
}

}  // namespace
