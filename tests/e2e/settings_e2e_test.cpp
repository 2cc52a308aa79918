// The settings file of a real run: a "config" asking for a 320 x 240 window
// opens the window at that size, and the run's shut-down writes the file
// back with the same values, every key in its place.
#include <signal.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>

#include "program.h"
#include "support/config_text.h"

namespace {

using namespace e2e;

// The size of the top-level window titled "Rutline" on the test's display,
// as the X server has it ("" when there is none).
std::string rutline_window_size() {
    FILE* p = popen("xwininfo -root -tree", "r");
    if (!p) return "";
    std::string tree;
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, p)) > 0;) tree.append(buffer, n);
    pclose(p);
    std::smatch m;
    std::regex line("\"Rutline\":[^\n]*?\\)\\s+(\\d+x\\d+)\\+");
    return std::regex_search(tree, m, line) ? m[1].str() : "";
}

TEST(SettingsFile, AWindowedModeOpensItsSizeAndShutDownRewritesTheFileInOrder) {
    TempDir dir;
    // Out of order and partial, as a player might leave it.
    write_file(dir.file("home/Rutline/config"),
               "yres=240\nname=Test Rider\nvideo_mode=Windowed\nlaps=12\nxres=320\nskill=Expert\n");
    Started s = start(dir, {"--nosound"});
    ASSERT_GT(s.pid, 0);
    ASSERT_TRUE(wait_for_text(s.log, "GL_RENDERER: ", 30s)) << read_file(s.log);
    EXPECT_EQ(rutline_window_size(), "320x240");
    kill(s.pid, SIGTERM);
    EXPECT_EQ(wait_exit(s.pid, 20s), 0) << read_file(s.err);
    std::string saved = read_file(dir.file("home/Rutline/config"));
    EXPECT_EQ(saved, config_text::with({"xres=320", "yres=240", "skill=Expert", "laps=12.000000", "name=Test Rider",
                                        "video_mode=Windowed"}));
}

TEST(SettingsFile, AWindowThatCannotOpenIsReportedAndTheFileKept) {
    TempDir dir;
    const std::string config = "video_mode=Windowed\nxres=640\nyres=480\n";
    write_file(dir.file("home/Rutline/config"), config);
    // No display at all: the window cannot open.
    Ended r = run_to_exit(dir, {"--nosound"}, {"DISPLAY=", "WAYLAND_DISPLAY=", "SDL_VIDEODRIVER=x11"});
    EXPECT_EQ(r.status, 1) << r.output();
    EXPECT_NE(r.err.find("Can't"), std::string::npos) << r.output();
    EXPECT_EQ(read_file(dir.file("home/Rutline/config")), config);
}

}  // namespace
