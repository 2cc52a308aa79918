// Screenshot numbers: the first of a run follows the largest number among
// the data files named "screenshot" and a number (whatever ends the name),
// later ones follow the counter alone, and the last int is never passed.
#include <gtest/gtest.h>

#include <climits>

#include "frontend/capture.h"

TEST(ScreenshotNumber, TheFirstFollowsTheDataFilesAndTheRestTheCounter) {
    struct Case {
        const char* what;
        const char* names[6];
        int first;
    };
    const Case cases[] = {
        {"no screenshots", {"zzzz.arq", "track.png", nullptr}, 1},
        {"number 7 among the files", {"screenshot007.png", "screenshot003.png", "font.png", nullptr}, 8},
        {"any ending counts", {"screenshot12.ppm", "screenshot007.png", nullptr}, 13},
        {"a name without a number", {"screenshot.png", "screenshotx5.png", "myscreenshot40.png", nullptr}, 1},
    };
    for (const Case& c : cases) {
        int counter = 0;
        EXPECT_EQ(screenshot_next_number(&counter, c.names), c.first) << c.what;
        // Files added meanwhile are not seen: the counter goes on.
        const char* later[] = {"screenshot500.png", nullptr};
        EXPECT_EQ(screenshot_next_number(&counter, later), c.first + 1) << c.what;
        EXPECT_EQ(screenshot_next_number(&counter, later), c.first + 2) << c.what;
    }
    int counter = 0;
    EXPECT_EQ(screenshot_next_number(&counter, nullptr), 1) << "no name list";
}

TEST(ScreenshotNumber, NumbersNearTheLargestIntStopInsteadOfWrapping) {
    const char* huge[] = {"screenshot99999999999999999999.png", nullptr};
    int counter = 0;
    EXPECT_EQ(screenshot_next_number(&counter, huge), -1);
    const char* near_end[] = {"screenshot2147483645.png", nullptr};
    counter = 0;
    EXPECT_EQ(screenshot_next_number(&counter, near_end), INT_MAX - 1);
    EXPECT_EQ(counter, INT_MAX);
    EXPECT_EQ(screenshot_next_number(&counter, near_end), -1) << "the counter at the last int";
    EXPECT_EQ(counter, INT_MAX);
}
