// Points series and demos from the menus with real key presses: the sprint
// entered from its standings screen, its first event raced by the robots with
// "--warp" until the leader's last lap starts the next race, the standings
// file written and the screen showing the finishers (saved as a screenshot
// under the build tree's "frames" folder to be looked at); and a race
// recorded from New Race, then played back from Playback Race in a second run;
// a damaged demo chosen there is refused with its reason.
#include <signal.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "files/png_io.h"
#include "keys.h"
#include "program.h"

namespace {

using namespace e2e;

const char* const RACE_START = "Race start on \"rabbithill\": 1 riders";

// The main menu's row r, from row 0, opened.
void open_main_row(int r) {
    keys(repeat("Down", r) + " Return");
    settle();
}

// From the main menu to the sprint's standings: the list's rows are "Back",
// "Prev Page" (skipped on page 0), the season, the sprint.
void open_sprint_standings() {
    open_main_row(2);
    keys(" Down Down Return");
    settle();
}

// Ends the game with SIGTERM: its exit status.
int stop(pid_t pid) {
    double seconds = 0.0;
    return signal_and_wait(pid, SIGTERM, &seconds);
}

int count_of(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
    return n;
}

// Waits until the log holds the text more than `before` times.
bool wait_for_more(const std::string& log, const std::string& what, int before, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (count_of(read_file(log), what) > before) return true;
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

// The X screen as RGB rows from the top, through xwd (a ZPixmap of 32 bits
// a pixel, either byte order); false when it could not be read.
struct Screen {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
    int white_in(int y0, int y1) const {
        int n = 0;
        for (int y = y0; y < y1 && y < height; y++)
            for (int x = 0; x < width; x++) n += rgb[size_t(3 * (y * width + x))] > 200;
        return n;
    }
};

uint32_t card32(const std::string& b, size_t at) {
    return uint32_t((unsigned char)b[at]) << 24 | uint32_t((unsigned char)b[at + 1]) << 16 |
           uint32_t((unsigned char)b[at + 2]) << 8 | uint32_t((unsigned char)b[at + 3]);
}

bool grab_screen(const TempDir& dir, Screen* out) {
    const std::string path = dir.file("screen.xwd");
    if (std::system(("xwd -root -silent > " + path).c_str()) != 0) return false;
    const std::string b = read_file(path);
    if (b.size() < 100) return false;
    const uint32_t header = card32(b, 0), format = card32(b, 8), w = card32(b, 16), h = card32(b, 20);
    const uint32_t byte_order = card32(b, 28), bpp = card32(b, 44), line = card32(b, 48), colours = card32(b, 76);
    const size_t data = size_t(header) + size_t(colours) * 12;
    if (format != 2 || bpp != 32 || w > 8192 || h > 8192 || data + size_t(line) * h > b.size()) return false;
    out->width = int(w);
    out->height = int(h);
    out->rgb.resize(size_t(3) * w * h);
    for (uint32_t y = 0; y < h; y++)
        for (uint32_t x = 0; x < w; x++) {
            const size_t at = data + size_t(y) * line + 4 * size_t(x);
            uint32_t v = byte_order ? card32(b, at)
                                    : uint32_t((unsigned char)b[at]) | uint32_t((unsigned char)b[at + 1]) << 8 |
                                          uint32_t((unsigned char)b[at + 2]) << 16;
            unsigned char* px = &out->rgb[size_t(3) * (y * w + x)];
            px[0] = (v >> 16) & 255;
            px[1] = (v >> 8) & 255;
            px[2] = v & 255;
        }
    return true;
}

// A recording as its bytes show it: the whole frames after the header
// (-1 while the header is not whole) and whether the bytes end on a frame's
// end. Version 5 records are 39 bytes a rider.
struct DemoFrames {
    long frames = -1;
    bool whole = false;
};

DemoFrames frames_of(const std::string& demo) {
    int riders = 0;
    if (std::sscanf(demo.c_str(), "RL05 %d", &riders) != 1 || riders <= 0) return {};
    size_t at = 0;
    for (int line = 0; line < 2 + 2 * riders; line++) {  // counts, track, each rider's look and plate
        at = demo.find('\n', at);
        if (at == std::string::npos) return {};
        at++;
    }
    const size_t frame = size_t(39) * size_t(riders);
    return {long((demo.size() - at) / frame), (demo.size() - at) % frame == 0};
}

std::vector<int> numbers_of(const std::string& text) {
    std::istringstream in(text);
    std::vector<int> v;
    for (int n; in >> n;) v.push_back(n);
    return v;
}

TEST(SeriesE2e, TheSprintsFirstEventRacedByRobotsIsRecordedAndShown) {
    TempDir dir;
    Started r = start(dir, {"--nosound", "--warp"});
    ASSERT_GT(r.pid, 0);
    ASSERT_NO_FATAL_FAILURE(focus_when_drawn(r));
    open_sprint_standings();
    keys(" Down Return");  // "Enter Next Event"
    ASSERT_TRUE(wait_for_text(r.log, "Race start on \"rabbithill\": 6 riders", 30s)) << read_file(r.log);
    // The player stays on his gate; once the robots' leader has ridden the
    // one lap, "--warp" starts the next race, which records the event.
    const std::string standings = dir.file("home/Rutline/rabbithill_sprint.series_standings");
    bool written = false;
    for (int i = 0; i < 600 && !written; i++) {
        written = !read_file(standings).empty();
        std::this_thread::sleep_for(100ms);
    }
    ASSERT_TRUE(written) << read_file(r.log);
    const std::string text = read_file(standings);
    const std::vector<int> places = numbers_of(text);
    ASSERT_EQ(places.size(), 6u) << text;
    EXPECT_EQ(text.back(), '\n');
    EXPECT_EQ(places[5], 6) << text;  // the player did not finish: last
    std::vector<int> seen(7, 0);
    for (int p : places) seen[size_t(p)]++;
    for (int p = 1; p <= 6; p++) EXPECT_EQ(seen[size_t(p)], 1) << text;  // the robots 1st to 5th

    keys(" Escape");  // the main menu over the race
    settle();
    open_sprint_standings();
    // The 1024 x 768 window: units of 24 pixels, the table's lines of 16
    // from 226 down (its header), the player's "999" the 6th entry.
    Screen screen;
    ASSERT_TRUE(grab_screen(dir, &screen));
    EXPECT_EQ(img_write_png((std::string(RL_TEST_FRAMES_DIR) + "/SeriesE2e.standings.png").c_str(),
                            screen.rgb.data(), screen.width, screen.height, 3),
              1);
    for (int line = 1; line <= 6; line++)
        EXPECT_GT(screen.white_in(226 + 16 * line + 2, 226 + 16 * line + 14), 30) << "entry " << line;
    EXPECT_EQ(stop(r.pid), 0);
}

// The recording run goes at the race's own pace: a warped one-lap race ends
// within seconds and starts again, recording over the race so far. The test
// waits on the recording itself, which a loaded machine makes slower.
TEST(SeriesE2e, ARaceRecordedFromNewRaceIsPlayedBackFromPlaybackRace) {
    TempDir dir;
    const std::string recording = dir.file("home/Rutline/demos/default.rldemo");
    constexpr long TWO_SECONDS = 2 * 128;
    {
        Started r = start(dir, {"--nosound"});
        ASSERT_GT(r.pid, 0);
        ASSERT_NO_FATAL_FAILURE(focus_when_drawn(r));
        // New Race: "Record Demo" Yes, "Laps" 1, gate 18's robot alone.
        keys(" Return");
        settle();
        keys(repeat("Down", 3) + " Right" + repeat("Down", 3) + repeat("Left", 4) + repeat("Down", 19));
        keys(" Left Left Down Left Down Left Left Down Left Left Down Left Left");
        keys(repeat("Up", 28));
        settle();
        const int before = count_of(read_file(r.log), RACE_START);
        keys(" Return");
        ASSERT_TRUE(wait_for_more(r.log, RACE_START, before, 30s)) << read_file(r.log);
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (frames_of(read_file(recording)).frames < TWO_SECONDS && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(50ms);
        EXPECT_EQ(stop(r.pid), 0);
    }
    // The race stopped by the signal leaves its frames so far, each whole.
    const std::string demo = read_file(recording);
    const DemoFrames recorded = frames_of(demo);
    ASSERT_GE(recorded.frames, TWO_SECONDS) << demo.size() << " bytes";
    EXPECT_TRUE(recorded.whole) << demo.size() << " bytes";

    Started r = start(dir, {"--nosound"});
    ASSERT_GT(r.pid, 0);
    ASSERT_NO_FATAL_FAILURE(focus_when_drawn(r));
    open_main_row(1);  // Playback Race
    // "Playback Mode", "Prev Page", then the first demo: "default".
    const int before = count_of(read_file(r.log), RACE_START);
    keys(" Down Down Down Return");
    EXPECT_TRUE(wait_for_more(r.log, RACE_START, before, 30s)) << read_file(r.log);
    const std::string log = read_file(r.log);
    EXPECT_EQ(log.find("Can't record and play"), std::string::npos) << log;
    EXPECT_EQ(stop(r.pid), 0);
    // Playback never rewrites the file it plays.
    EXPECT_EQ(read_file(recording), demo);
}

TEST(SeriesE2e, ADamagedDemoChosenFromPlaybackRaceIsRefusedWithItsReason) {
    TempDir dir;
    write_file(dir.file("home/Rutline/demos/damaged.rldemo"), "RL05 99999 0 3 100\nrabbithill\n");
    Started r = start(dir, {"--nosound"});
    ASSERT_GT(r.pid, 0);
    ASSERT_NO_FATAL_FAILURE(focus_when_drawn(r));
    open_main_row(1);  // Playback Race; its only demo is the damaged one
    const int before = count_of(read_file(r.log), RACE_START);
    keys(" Down Down Down Return");
    // The menu is closed and the race goes on without the demo: one robot
    // on the chosen track, after the player was told why.
    EXPECT_TRUE(wait_for_more(r.log, RACE_START, before, 10s)) << read_file(r.log);
    expect_in_order(read_file(r.log),
                    {"Demo refused: \"demos/damaged.rldemo\" has too many riders (40 at most)\n", RACE_START});
    // The message shows among the HUD's lines (saved to be looked at).
    settle();
    Screen screen;
    ASSERT_TRUE(grab_screen(dir, &screen));
    EXPECT_EQ(img_write_png((std::string(RL_TEST_FRAMES_DIR) + "/SeriesE2e.damaged_demo.png").c_str(),
                            screen.rgb.data(), screen.width, screen.height, 3),
              1);
    EXPECT_EQ(stop(r.pid), 0);
}

}  // namespace
