/*
 * Checks the log file, the option string, the clock and the message box. The log tests share a
 * fixture that replaces the clock with a fixed time, so whole files can be compared with exact
 * text. The log and the options keep state between calls, so a test that sets KOBL_LOGFILE or
 * KOBL_OPTIONS calls the matching reset before it uses them.
 */
#include "platform/log.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "support/tmpdir.h"

namespace {

// Microseconds that fake_clock returns. The clock function takes no arguments, so a test sets the
// time through this variable.
int64_t g_fake_us = 0;
int64_t fake_clock() { return g_fake_us; }

class LogTest : public ::testing::Test {
protected:
    // KOBL_LOGFILE wins over the name a test passes, so a value left in the environment would send
    // the lines to another file. It is cleared before the reset.
    void SetUp() override {
        unsetenv("KOBL_LOGFILE");
        kobl_log_reset();
        g_fake_us = 3725500000LL;  // 1 h 2 min 5.5 s after system start
        kobl_clock_set_source(fake_clock);
    }
    void TearDown() override {
        kobl_log_reset();
        // nullptr takes the fake clock away. The Clock test measures elapsed time, and a clock
        // that stands still would give it 0.
        kobl_clock_set_source(nullptr);
        unsetenv("KOBL_LOGFILE");
    }
    TempDir dir;
};

TEST_F(LogTest, FirstCallNamesTheFileAndWritesItsHeader) {
    std::string path = dir.file("100% sure/lastlog.txt");  // a '%' in the path is just a character
    // The log does not create missing folders, so the parent has to exist before the file is
    // named.
    std::filesystem::create_directories(dir.path() / "100% sure");
    kobl_log_name_file(path.c_str());
    kobl_log("hello %d\n", 7);
    EXPECT_EQ(read_file(path),
              "[1:02:05.50] Logfile \"" + path + "\" opened\n"
              "[1:02:05.50] KOBL 0.31\n"
              "[1:02:05.50] hello 7\n");
}

TEST_F(LogTest, EnvironmentChoosesFileAndMode) {
    // Only ">>" keeps the old content; ">" and a bare path both start the file afresh.
    struct Case {
        std::string prefix;
        bool appends;
    } cases[] = {{">>", true}, {">", false}, {"", false}};
    for (const auto& c : cases) {
        std::string path = dir.file("env.txt");
        write_file(path, "old\n");
        std::string home_log = dir.file("home.txt");
        setenv("KOBL_LOGFILE", (c.prefix + path).c_str(), 1);
        // The choice of file is made once and kept, so each round needs a reset before its new
        // setting can take effect.
        kobl_log_reset();
        kobl_log_name_file(home_log.c_str());
        std::string expected = std::string(c.appends ? "old\n" : "") + "[1:02:05.50] Logfile \"" + path +
                               "\" opened\n[1:02:05.50] KOBL 0.31\n";
        EXPECT_EQ(read_file(path), expected) << "prefix '" << c.prefix << "'";
        // The name passed by the program must not even be created when the environment names a
        // file.
        EXPECT_FALSE(std::filesystem::exists(home_log));
    }
}

// A failed open also counts as the decision: later names are ignored until the next reset, and
// logging does nothing.
TEST_F(LogTest, UnopenableFileSwitchesTheLogOffForTheRun) {
    std::string path = dir.file("missing-folder/log.txt");
    kobl_log_name_file(path.c_str());
    kobl_log("lost\n");
    EXPECT_FALSE(std::filesystem::exists(path));
    kobl_log_name_file(dir.file("other.txt").c_str());  // decided already
    EXPECT_FALSE(std::filesystem::exists(dir.file("other.txt")));
}

TEST_F(LogTest, PrefixFieldsFromTheClock) {
    // Hundredths are cut, not rounded: 59999999 us is 59.999999 s and prints as 59.99. The last
    // row is 30 days, 720 hours, beyond the range of a signed 32-bit count of milliseconds.
    struct Case {
        int64_t us;
        const char* prefix;
    } cases[] = {
        {0, "[0:00:00.00] "},
        {59999999, "[0:00:59.99] "},
        {3725500000LL, "[1:02:05.50] "},
        {int64_t(100) * 3600 * 1000000 + 10000, "[100:00:00.01] "},  // hours are not wrapped
        {int64_t(30) * 24 * 3600 * 1000000, "[720:00:00.00] "},      // past 24.8 days
    };
    std::string path = dir.file("log.txt");
    kobl_log_name_file(path.c_str());
    // Naming the file has already written the header, so the comparison starts from what is there
    // and adds one line per case.
    std::string expected = read_file(path);
    for (const auto& c : cases) {
        g_fake_us = c.us;
        kobl_log("x\n");
        expected += std::string(c.prefix) + "x\n";
    }
    EXPECT_EQ(read_file(path), expected);
}

TEST_F(LogTest, LinesFromSeveralThreadsNeverInterleave) {
    std::string path = dir.file("log.txt");
    kobl_log_name_file(path.c_str());
    const int threads = 8, lines = 500;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; t++)
        workers.emplace_back([t] {
            // Each thread writes 200 copies of its own letter, so a line mixed from two threads
            // shows a foreign letter. The fake time is not changed while the threads run.
            std::string body(200, char('a' + t));
            for (int i = 0; i < lines; i++) kobl_log("%d %s\n", t, body.c_str());
        });
    for (auto& w : workers) w.join();
    std::istringstream in(read_file(path));
    std::string line;
    int count = 0;
    while (std::getline(in, line)) {
        if (line.find("opened") != std::string::npos || line.find("KOBL 0.31") != std::string::npos) continue;
        ASSERT_EQ(line.compare(0, 13, "[1:02:05.50] "), 0) << line;
        // The prefix "[1:02:05.50] " takes 13 characters, so the thread digit is at 13, a space at
        // 14 and the body starts at 15. This works while thread numbers have one digit.
        int t = line[13] - '0';
        EXPECT_EQ(line.substr(15), std::string(200, char('a' + t))) << line;
        count++;
    }
    // 8 threads with 500 lines each must leave 4000 lines, so a lost line is noticed too.
    EXPECT_EQ(count, threads * lines);
}

TEST(Options, BooleanAndIntegerValues) {
    // An integer is read up to its first unusable character, so "441oo" gives 441, while "fast"
    // and an empty value give the default. A key must match in full: "xsound-rate" does not set
    // "sound-rate".
    struct Case {
        const char* options;
        const char* name;
        bool is_bool;
        int default_value;
        int expected;
    } cases[] = {
        {"[threaded:yes]", "threaded", true, 0, 1},
        {"[threaded:on]", "threaded", true, 0, 1},
        {"[threaded:On]", "threaded", true, 0, 0},  // values are case-sensitive
        {"[threaded:no]", "threaded", true, 1, 0},
        {"[threaded:off]", "threaded", true, 1, 0},
        {"[threaded:yess]", "threaded", true, 1, 1},
        {"[Threaded:on]", "threaded", true, 0, 0},  // keys are case-sensitive
        {"[threaded:off][threaded:on]", "threaded", true, 1, 0},  // first occurrence wins
        {"", "dsnd", true, 1, 1},
        {"[sound-rate:44100]", "sound-rate", false, 22050, 44100},
        {"[sound-rate:fast]", "sound-rate", false, 22050, 22050},
        {"[sound-rate:441oo]", "sound-rate", false, 22050, 441},
        {"[sound-rate: -12]", "sound-rate", false, 22050, -12},
        {"[sound-rate:]", "sound-rate", false, 22050, 22050},
        {"[sound-channels:8][sound-rate:11025]", "sound-rate", false, 22050, 11025},
        {"[xsound-rate:5]", "sound-rate", false, 7, 7},
    };
    for (const auto& c : cases) {
        setenv("KOBL_OPTIONS", c.options, 1);
        // Makes the options take up the string set just above instead of the one from the previous
        // case.
        kobl_options_reset();
        int got = c.is_bool ? kobl_option_bool(c.name, c.default_value) : kobl_option_int(c.name, c.default_value);
        EXPECT_EQ(got, c.expected) << c.options << " " << c.name;
    }
    unsetenv("KOBL_OPTIONS");
    kobl_options_reset();
}

TEST(Options, BadValueIsLoggedByName) {
    TempDir dir;
    unsetenv("KOBL_LOGFILE");
    kobl_log_reset();
    std::string path = dir.file("log.txt");
    kobl_log_name_file(path.c_str());
    setenv("KOBL_OPTIONS", "[sound-rate:fast][threaded:On]", 1);
    kobl_options_reset();
    EXPECT_EQ(kobl_option_int("sound-rate", 22050), 22050);
    EXPECT_EQ(kobl_option_bool("threaded", 0), 0);
    std::string log = read_file(path);
    // The real clock is running here, so the search starts at the "]" that closes the time instead
    // of comparing the whole file.
    EXPECT_NE(log.find("] unrecognized setting for sound-rate\n"), std::string::npos);
    EXPECT_NE(log.find("] unrecognized setting for threaded\n"), std::string::npos);
    unsetenv("KOBL_OPTIONS");
    kobl_options_reset();
    kobl_log_reset();
}

TEST(Clock, TimePairsAndSleepNeverEndsEarly) {
    int s, us;
    EXPECT_EQ(kobl_time_now(&s, &us), 1);
    EXPECT_GE(us, 0);
    EXPECT_LT(us, 1000000);
    struct Case {
        // 500 us is less than a millisecond and 62500 us is 62.5 ms, so a sleep that cut its time
        // to whole milliseconds would end early and fail.
        int s, us;
    } cases[] = {{0, 62500}, {0, 500}, {0, 0}, {0, 2000}};
    for (const auto& c : cases) {
        int64_t start = kobl_clock_us();
        kobl_sleep(c.s, c.us);
        // Only the lower limit is checked, because the system may wake a thread later than asked.
        EXPECT_GE(kobl_clock_us() - start, int64_t(c.s) * 1000000 + c.us);
    }
}

TEST(MessageBox, TextGoesToStandardErrorCutAt1023) {
    // With neither variable set there is no X11 or Wayland display to show a dialog on.
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    std::string long_text(2000, 'q');
    ::testing::internal::CaptureStderr();
    kobl_message_box("Problem starting Rutline", "Can't find game data\n");
    kobl_message_box("Error", "%s", long_text.c_str());
    std::string err = ::testing::internal::GetCapturedStderr();
    // Title and text are joined by ": " and the output ends in a single newline, whether the text
    // brought its own or not.
    EXPECT_EQ(err, "Problem starting Rutline: Can't find game data\nError: " + std::string(1023, 'q') + "\n");
}

}  // namespace
