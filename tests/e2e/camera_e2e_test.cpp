// The camera keys as a player uses them: a race of the player alone from the
// menus, recorded with "--record-video", and Tab pressed in the window. From
// the seat the horizon lies near the middle of the picture; the chase camera
// looks down on the bike from behind and above, so the sky ends far higher.
// A main menu that is open takes the Tab itself; its panel is drawn after the
// recorded picture, so the video does not show it.
#include <signal.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "files/png_io.h"
#include "keys.h"
#include "program.h"
#include "video.h"

namespace {

using namespace e2e;

constexpr int W = VIDEO_W, H = VIDEO_H;

// The newest whole picture of the growing video file (its RGB bytes), or ""
// before the first one.
std::string latest_picture(const std::string& path) {
    const long whole = file_size(path) / long(VIDEO_PICTURE);
    if (whole == 0) return "";
    std::ifstream in(path, std::ios::binary);
    in.seekg(std::streamoff((whole - 1) * long(VIDEO_PICTURE)));
    std::string picture(VIDEO_PICTURE, '\0');
    in.read(&picture[0], std::streamsize(picture.size()));
    if (!in || picture.compare(0, VIDEO_HEADER.size(), VIDEO_HEADER) != 0) return "";
    return picture.substr(VIDEO_HEADER.size());
}

const unsigned char* bytes(const std::string& picture) {
    return reinterpret_cast<const unsigned char*>(picture.data());
}

// The lowest row more than half of whose pixels are sky blue, or -1.
int sky_line(const std::string& picture) {
    int line = -1;
    for (int y = 0; y < H; y++) {
        int sky = 0;
        for (int x = 0; x < W; x++) {
            const unsigned char* p = bytes(picture) + (size_t(y) * W + x) * 3;
            sky += p[2] > p[0] + 25 && p[2] > p[1] + 10;
        }
        if (2 * sky > W) line = y;
    }
    return line;
}

// The newest picture once the video holds still (at most 10 s): the rider
// has settled on the bike and the view has taken what the keys asked for.
std::string still_picture(const std::string& video) {
    std::string before = latest_picture(video);
    for (int i = 0; i < 40; i++) {
        std::this_thread::sleep_for(250ms);
        const std::string now = latest_picture(video);
        if (!before.empty() && !now.empty() && pixels_changed(bytes(before), bytes(now)) < W * H / 200) return now;
        before = now;
    }
    return before;
}

enum View { SEAT, CHASE };

struct Step {
    const char* keys;
    View view;
    const char* what;
};

}  // namespace

TEST(Camera, TabTakesThePlayersOwnBikeFromTheSeatToTheChaseCameraAndBack) {
    TempDir dir;
    // The default line-up with its robots' gates left empty: the player alone.
    write_file(dir.file("home/Rutline/config"),
               VIDEO_CONFIG + "slot17=Empty\nslot18=Empty\nslot20=Empty\nslot21=Empty\nslot22=Empty\n");
    const std::string video = dir.file("video.ppm");
    Started s = start(dir, {"--nosound", "--record-video", "--lock-fps", "30"}, {}, video);
    ASSERT_GT(s.pid, 0);
    ASSERT_NO_FATAL_FAILURE(focus_when_drawn(s));
    keys(" Return");  // "New Race"
    settle();
    keys(" Down Return");  // "Start"
    ASSERT_TRUE(wait_for_text(s.log, "Race start on \"rabbithill\": 1 riders", 30s)) << read_file(s.log);

    // Long before the gates drop (14.8 s) the bike stands on its gate: one
    // view changes only as the rider settles and the messages fade.
    const Step steps[] = {
        {"", SEAT, "the race starts in the seat"},
        {" Escape", SEAT, "the main menu opens over the race"},
        {" Tab", SEAT, "the open menu takes the Tab"},
        {" Escape", SEAT, "the menu closes"},
        {" Tab", CHASE, "from the seat to the chase camera"},
        {" Tab", SEAT, "on to the free-fly camera, which a player's own bike leaves for the seat"},
        {" Tab", CHASE, "the chase camera again"},
    };
    std::string last[2];
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        if (*step.keys) keys(step.keys);
        settle();
        const std::string picture = still_picture(video);
        ASSERT_FALSE(picture.empty()) << read_file(s.log);
        const int line = sky_line(picture);
        if (step.view == SEAT) {
            EXPECT_GT(line, H * 2 / 5);
        } else {
            EXPECT_LT(line, H * 3 / 10);
        }
        // Much as this view looked last time, far from how the other one did.
        std::string& same = last[step.view];
        const std::string& other = last[1 - step.view];
        if (!same.empty()) {
            EXPECT_LT(pixels_changed(bytes(same), bytes(picture)), W * H / 50);
        }
        if (!other.empty()) {
            EXPECT_GT(pixels_changed(bytes(other), bytes(picture)), W * H / 3);
        }
        same = picture;
    }
    kill(s.pid, SIGTERM);
    EXPECT_EQ(wait_exit(s.pid, 20s), 0) << read_file(s.err);

    const std::string frames_dir = RL_TEST_FRAMES_DIR;
    std::filesystem::create_directories(frames_dir);
    const char* const names[2] = {"seat", "chase"};
    for (int v : {SEAT, CHASE}) {
        if (last[v].empty()) continue;
        const std::string name = frames_dir + "/Camera." + names[v] + ".png";
        EXPECT_EQ(img_write_png(name.c_str(), bytes(last[v]), W, H, 3), 1);
    }
}
