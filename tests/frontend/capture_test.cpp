// Screenshot numbers: the first of a run follows the largest number among
// the data files named "screenshot" and a number (whatever ends the name),
// later ones follow the counter alone, and the last int is never passed.
// The audio capture writes the path the player named where it is: a named
// pipe's reader gets the blocks, a link leads to its target, a device stays
// a device; a path that can't be written, or a write that fails, is said
// with its reason and the game goes on.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "files/message.h"
#include "files/vfs.h"
#include "frontend/capture.h"
#include "platform/audio.h"
#include "platform/input.h"
#include "support/tmpdir.h"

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

namespace {

constexpr int BLOCK = 1380;

// Every block of a readback device with no voice playing is silence (128).
class AudioCapture : public ::testing::Test {
protected:
    void SetUp() override {
        // Broken pipes end the program unless the capture sees to it.
        signal(SIGPIPE, SIG_DFL);
        vfs_reset();
        msg_clear_all();
        device = kobl_audio_open_readback(nullptr, 88320, 690);
        ASSERT_NE(device, nullptr);
    }
    void TearDown() override {
        capture_audio_close();
        kobl_audio_close(device);
        signal(SIGPIPE, SIG_DFL);
        vfs_reset();
    }
    void blocks(int n) {
        for (int i = 0; i < n; i++) capture_audio_block(device);
    }
    // The messages of the test, oldest first, that begin with `start`.
    std::vector<std::string> messages(const std::string& start) const {
        std::vector<std::string> found;
        for (int k = MSG_RING_LINES; k >= 1; k--) {
            const std::string line = msg_line_back(k);
            if (!line.empty() && line.rfind(start, 0) == 0) found.push_back(line);
        }
        return found;
    }
    static bool is_link(const std::string& path) {
        struct stat st;
        return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
    }
    KoblAudioDevice* device = nullptr;
    TempDir tmp;
};

const std::string kSilence(5 * BLOCK, char(128));

// The player's path, whatever it names, receives the blocks and stays what it was.
TEST_F(AudioCapture, ThePathIsWrittenWhereItIs) {
    struct Case {
        const char* what;
        std::function<void(const std::string& path, const std::string& elsewhere)> prepare;
        bool link;  // the path stays a link and `elsewhere` holds the bytes
    };
    const Case cases[] = {
        {"a new file", [](const std::string&, const std::string&) {}, false},
        {"a longer regular file", [](const std::string& p, const std::string&) { write_file(p, std::string(20000, 'x')); },
         false},
        {"a link to a file in another folder",
         [](const std::string& p, const std::string& e) {
             write_file(e, "the old recording");
             std::filesystem::create_symlink(e, p);
         },
         true},
    };
    for (const Case& c : cases) {
        const std::string path = tmp.file(std::string(c.what) + ".raw");
        const std::string elsewhere = tmp.file(std::string("other/") + c.what + ".raw");
        c.prepare(path, elsewhere);
        capture_audio_open(path.c_str());
        blocks(5);
        capture_audio_close();
        EXPECT_EQ(is_link(path), c.link) << c.what;
        EXPECT_TRUE(read_file(c.link ? elsewhere : path) == kSilence) << c.what;
    }
    EXPECT_EQ(messages("").size(), 0u) << msg_line_back(1);
}

// The test holds the pipe's reading end (opened without waiting for a
// writer); 5 blocks fit in the pipe, so no thread is needed.
TEST_F(AudioCapture, ANamedPipesReaderGetsEveryBlock) {
    const std::string fifo = tmp.file("pipe");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    capture_audio_open(fifo.c_str());
    blocks(5);
    capture_audio_close();
    std::string got;
    char buf[4096];
    ssize_t n;
    while ((n = read(reader, buf, sizeof buf)) > 0) got.append(buf, size_t(n));
    close(reader);
    EXPECT_TRUE(got == kSilence) << got.size() << " bytes";
    struct stat st;
    ASSERT_EQ(stat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the pipe was replaced";
    EXPECT_EQ(messages("").size(), 0u) << msg_line_back(1);
}

// A pipe that has no reader yet is waited for, as any program's output
// would be; a quit signal ends the wait, and the game goes on without the
// capture (in a child process: the quit request cannot be taken back).
TEST_F(AudioCapture, APipeWithoutAReaderIsWaitedForUntilOneComesOrTheGameQuits) {
    const std::string fifo = tmp.file("pipe");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string got;
    std::atomic<bool> done{false};
    std::thread reader([&] {
        usleep(150000);
        const int fd = open(fifo.c_str(), O_RDONLY);
        char buf[4096];
        ssize_t n;
        while (fd >= 0 && (n = read(fd, buf, sizeof buf)) > 0) got.append(buf, size_t(n));
        if (fd >= 0) close(fd);
        done = true;
    });
    capture_audio_open(fifo.c_str());
    blocks(5);
    capture_audio_close();
    // A reader left waiting for a writer that never came is set free.
    while (!done) {
        const int release = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (release >= 0) close(release);
        usleep(10000);
    }
    reader.join();
    EXPECT_TRUE(got == kSilence) << got.size() << " bytes";

    EXPECT_EXIT(
        {
            alarm(5);
            kobl_install_quit_signals();
            raise(SIGTERM);
            capture_audio_open(fifo.c_str());
            blocks(2);
            capture_audio_close();
            exit(std::string(msg_line_back(1)).rfind("Can't record the audio", 0) == 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// A pipe whose reader leaves and a full device: the write failure is said
// once, with its reason, and the game is still running.
TEST_F(AudioCapture, AFailedWriteIsSaidOnceAndPlayGoesOn) {
    const std::string fifo = tmp.file("pipe");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    capture_audio_open(fifo.c_str());
    blocks(2);
    close(reader);
    blocks(10);
    capture_audio_close();
    EXPECT_EQ(messages("Audio capture stopped").size(), 1u) << msg_line_back(1);
    EXPECT_EQ(std::string(msg_line_back(1)).rfind("Audio capture stopped: Broken pipe", 0), 0u) << msg_line_back(1);

    // /dev/full through a link of the test's own: the device takes no byte.
    msg_clear_all();
    const std::string full = tmp.file("full.raw");
    std::filesystem::create_symlink("/dev/full", full);
    capture_audio_open(full.c_str());
    blocks(10);
    capture_audio_close();
    EXPECT_EQ(messages("Audio capture stopped").size(), 1u) << msg_line_back(1);
    EXPECT_EQ(std::string(msg_line_back(1)).rfind("Audio capture stopped: No space left on device", 0), 0u)
        << msg_line_back(1);
    EXPECT_TRUE(is_link(full));
    struct stat st;
    ASSERT_EQ(stat("/dev/full", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
}

// A path that can't be written is said with its reason at the open; the
// blocks are then mixed and dropped, and nothing is made or changed.
TEST_F(AudioCapture, APathThatCantBeWrittenIsSaidAndNothingChanges) {
    write_file(tmp.file("plain"), "a file, not a folder");
    std::filesystem::create_directories(tmp.file("folder"));
    write_file(tmp.file("locked.raw"), "kept");
    chmod(tmp.file("locked.raw").c_str(), 0444);
    struct Case {
        std::string path, why;
    };
    std::vector<Case> cases = {{tmp.file("plain/x.raw"), "Not a directory"}, {tmp.file("folder"), "Is a directory"}};
    // Root writes a file whatever its permissions.
    if (geteuid() != 0) cases.push_back({tmp.file("locked.raw"), "Permission denied"});
    for (const Case& c : cases) {
        msg_clear_all();
        capture_audio_open(c.path.c_str());
        blocks(3);
        capture_audio_close();
        const std::string said = "Can't record the audio (" + c.why + "): \"" + c.path + "\"";
        EXPECT_EQ(std::string(msg_line_back(1)), said.substr(0, MSG_LINE_CHARS - 1)) << c.path;
        EXPECT_EQ(messages("").size(), 1u) << c.path;
    }
    EXPECT_EQ(read_file(tmp.file("plain")), "a file, not a folder");
    EXPECT_TRUE(std::filesystem::is_empty(tmp.file("folder")));
    EXPECT_EQ(read_file(tmp.file("locked.raw")), "kept");
}

}  // namespace
