// The real program recording its own run: "--record-video" writes whole P6
// pictures of the window to standard output and nothing else, "--record-audio"
// one readback block per race tick to its file. The run warps (100 ticks a
// frame) through the gate drop of rabbithill in a small window; a few frames
// are saved as PNG under the build tree's "frames" folder. The screenshot key
// numbers its pictures after the largest number among the home folder's
// files; a reader of the video that goes away stops the stream with one
// message, not the game.
#include <signal.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "files/png_io.h"
#include "keys.h"
#include "program.h"
#include "video.h"

namespace {

using namespace e2e;

constexpr int W = VIDEO_W, H = VIDEO_H, BLOCK = 1380, WARP_TICKS = 100;
const std::string& HEADER = VIDEO_HEADER;
const size_t PICTURE = VIDEO_PICTURE;

struct Rgb {
    double r, g, b;
};

// The mean colour of rows y0 <= y < y1 (top first) of a picture's pixels.
Rgb rows_mean(const unsigned char* px, int y0, int y1) {
    Rgb m{0, 0, 0};
    for (int y = y0; y < y1; y++)
        for (int x = 0; x < W; x++) {
            const unsigned char* p = px + (size_t(y) * W + x) * 3;
            m.r += p[0], m.g += p[1], m.b += p[2];
        }
    const double n = double(W) * (y1 - y0);
    return {m.r / n, m.g / n, m.b / n};
}

}  // namespace

TEST(Capture, VideoAndAudioOfAWarpedRaceStayWholeAndInStep) {
    TempDir dir;
    write_file(dir.file("home/Rutline/config"), VIDEO_CONFIG);
    const std::string video = dir.file("video.ppm"), audio = dir.file("audio.raw");
    Started s = start(dir, {"--track=rabbithill", "--record-video", "--record-audio=" + audio, "--warp"},
                      {"ALSOFT_DRIVERS=none"}, video);
    ASSERT_GT(s.pid, 0);
    // 40 pictures are 31 s of race time: well past the gate drop (13 to 15 s).
    for (int i = 0; i < 600 && file_size(video) < long(40 * PICTURE); i++) usleep(50000);
    kill(s.pid, SIGTERM);
    ASSERT_EQ(wait_exit(s.pid, 20s), 0) << read_file(s.err) << read_file(s.log);
    const std::string log = read_file(s.log);

    const std::string stream = read_file(video);
    ASSERT_GE(stream.size(), 40 * PICTURE) << log;
    ASSERT_EQ(stream.size() % PICTURE, 0u) << "whole pictures only";
    const size_t frames = stream.size() / PICTURE;
    std::vector<const unsigned char*> pictures;
    for (size_t f = 0; f < frames; f++) {
        ASSERT_EQ(stream.compare(f * PICTURE, HEADER.size(), HEADER), 0) << "picture " << f;
        pictures.push_back(reinterpret_cast<const unsigned char*>(stream.data()) + f * PICTURE + HEADER.size());
    }
    // Sky above, ground below, in every picture from the first race frame on.
    for (size_t f = 2; f < frames; f += 7) {
        const Rgb top = rows_mean(pictures[f], 0, 6), bottom = rows_mean(pictures[f], H - 6, H);
        EXPECT_GT(top.b, top.r + 10) << "picture " << f;
        EXPECT_GT(bottom.r + bottom.g, 1.6 * bottom.b) << "picture " << f;
    }
    // The gates fall at the drop (picture 19 at 100 ticks a picture): the
    // last picture is not the one before the drop.
    EXPECT_GT(pixels_changed(pictures[12], pictures[frames - 1]), W * H / 50);
    const std::string frames_dir = RL_TEST_FRAMES_DIR;
    std::filesystem::create_directories(frames_dir);
    for (size_t f : {size_t(2), size_t(12), frames - 1}) {
        const std::string name = frames_dir + "/Capture.frame" + std::to_string(f) + ".png";
        EXPECT_EQ(img_write_png(name.c_str(), pictures[f], W, H, 3), 1);
    }

    // One block a tick: the warp runs 100 ticks for every picture.
    const std::string sound = read_file(audio);
    ASSERT_EQ(sound.size() % BLOCK, 0u);
    const size_t blocks = sound.size() / BLOCK;
    EXPECT_GE(blocks, (frames - 1) * WARP_TICKS) << frames << " pictures";
    EXPECT_LE(blocks, (frames + 2) * WARP_TICKS) << frames << " pictures";
    // Silence is 128; once the bike runs the engine is heard.
    int loud = 0;
    for (size_t i = sound.size() / 2; i < sound.size(); i++) loud += std::abs(int((unsigned char)sound[i]) - 128) > 4;
    EXPECT_GT(loud, 1000);
    EXPECT_EQ(log.find("capture stopped"), std::string::npos) << log;
}

TEST(Capture, TheScreenshotKeySavesNumberedPicturesAfterTheLargestNumberFound) {
    TempDir dir;
    write_file(dir.file("home/Rutline/config"), VIDEO_CONFIG);
    write_file(dir.file("home/Rutline/screenshot007.png"), "not a picture");
    Started s = start(dir, {"--track=rabbithill", "--nosound"});
    ASSERT_GT(s.pid, 0);
    ASSERT_TRUE(wait_for_text(s.log, "Race start", 30s)) << read_file(s.log);
    ASSERT_TRUE(focus_window(s.pid));
    keys(" Escape");
    settle();
    keys(" s");
    settle();
    keys(" s");
    EXPECT_TRUE(wait_for_text(s.log, "Saved \"screenshot009.png\"", 10s)) << read_file(s.log);
    kill(s.pid, SIGTERM);
    EXPECT_EQ(wait_exit(s.pid, 20s), 0) << read_file(s.err);
    expect_in_order(read_file(s.log), {"Saved \"screenshot008.png\"", "Saved \"screenshot009.png\""});
    for (const char* name : {"screenshot008.png", "screenshot009.png"}) {
        const std::string png = read_file(dir.file(std::string("home/Rutline/") + name));
        ASSERT_GT(png.size(), 1000u) << name;
        EXPECT_EQ(png.compare(1, 3, "PNG"), 0) << name;
        // 320 x 240 in the header.
        EXPECT_EQ((unsigned char)png[18] * 256 + (unsigned char)png[19], W) << name;
        EXPECT_EQ((unsigned char)png[22] * 256 + (unsigned char)png[23], H) << name;
    }
}

TEST(Capture, AReaderThatGoesAwayStopsTheVideoWithAMessageAndThePlayGoesOn) {
    TempDir dir;
    write_file(dir.file("home/Rutline/config"), VIDEO_CONFIG);
    // Standard output a pipe whose reading end is closed at once.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    close(fds[0]);
    Started s = start(dir, {"--track=rabbithill", "--record-video", "--nosound"}, {}, "/dev/fd/" + std::to_string(fds[1]));
    close(fds[1]);
    ASSERT_GT(s.pid, 0);
    EXPECT_TRUE(wait_for_text(s.log, "Video capture stopped", 30s)) << read_file(s.log);
    usleep(300000);
    kill(s.pid, SIGTERM);
    EXPECT_EQ(wait_exit(s.pid, 20s), 0) << read_file(s.err);
    const std::string log = read_file(s.log);
    size_t first = log.find("Video capture stopped");
    EXPECT_EQ(log.find("Video capture stopped", first + 1), std::string::npos) << "said once";
    EXPECT_NE(log.find("Window shutdown complete"), std::string::npos) << log;
}
