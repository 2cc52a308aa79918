/*
 * Prints messages into the global ring and checks what is stored, how many lines stay visible and
 * what reaches the log file. The fixture empties the ring, sends the log to a temporary folder and
 * replaces the game clock with a variable, so that expiry can be tested without waiting.
 */
#include "files/message.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/log.h"
#include "support/tmpdir.h"

namespace {

double g_clock = 0;
double fake_game_clock() { return g_clock; }

class MessageTest : public ::testing::Test {
protected:
    void SetUp() override {
        unsetenv("KOBL_LOGFILE");
        kobl_log_reset();
        kobl_log_name_file(dir.file("log.txt").c_str());
        msg_ring = MessageRing{};
        msg_clear_all();
        g_clock = 100.0;
        msg_hooks.game_clock = fake_game_clock;
    }
    // Runs before dir is destroyed, so the log is reset while its folder still exists, and later
    // tests don't get the fake clock.
    void TearDown() override {
        msg_hooks.game_clock = nullptr;
        kobl_log_reset();
    }
    std::string log() { return read_file(dir.file("log.txt")); }
    TempDir dir;
};

TEST_F(MessageTest, RingWrapsAndTheHudSeesTheFiveNewest) {
    for (int i = 1; i <= 51; i++) msg_print(("line " + std::to_string(i)).c_str());
    // The index names the next slot to write: 51 lines in 50 slots give 51 mod 50 = 1, which is
    // also the oldest line.
    EXPECT_EQ(msg_ring.write_index, 1);
    EXPECT_EQ(msg_ring.visible_count, 5);
    EXPECT_STREQ(msg_ring.lines[0], "line 51");  // the 51st overwrote the oldest
    for (int k = 5; k >= 1; k--) EXPECT_EQ(std::string(msg_line_back(k)), "line " + std::to_string(52 - k));
    // The console's order, oldest to newest, starts at the write index.
    EXPECT_STREQ(msg_ring.lines[(msg_ring.write_index + 0) % 50], "line 2");
    EXPECT_STREQ(msg_ring.lines[(msg_ring.write_index + 49) % 50], "line 51");
}

TEST_F(MessageTest, ExpiryRetiresOneLineAfterTwoThenEveryFiveSeconds) {
    for (int i = 0; i < 6; i++) msg_print("burst");
    EXPECT_EQ(msg_ring.visible_count, 5);
    EXPECT_DOUBLE_EQ(msg_ring.hide_time, 102.0);
    struct Step {
        double clock;
        int visible;
    } steps[] = {{101.0, 5}, {102.0, 5}, {102.01, 4}, {106.0, 4}, {107.02, 3}, {112.03, 2},
                 {117.04, 1}, {122.05, 0}, {200.0, 0}};
    // The limit itself doesn't retire a line: 102.0 keeps five, 102.01 leaves four. The later
    // drops come 5.01 seconds apart, and at 200.0 the count stays at 0.
    for (const auto& s : steps) {
        msg_expire(s.clock);
        EXPECT_EQ(msg_ring.visible_count, s.visible) << "at " << s.clock;
    }
}

TEST_F(MessageTest, LogGetsWholeTextRingGetsFirst127) {
    std::string long_text(200, 'm');
    msg_print(long_text.c_str());
    msg_print("ends in newline\n");
    msg_print("");
    EXPECT_EQ(std::string(msg_line_back(3)), std::string(127, 'm'));
    EXPECT_STREQ(msg_line_back(2), "ends in newline\n");
    EXPECT_STREQ(msg_line_back(1), "");
    EXPECT_EQ(msg_ring.visible_count, 3);  // the empty line counts as visible
    std::string text = log();
    EXPECT_NE(text.find("] " + long_text + "\n"), std::string::npos);
    // The bracket that opens the next entry follows the newline directly.
    EXPECT_NE(text.find("] ends in newline\n["), std::string::npos);  // no second newline
    EXPECT_EQ(text.substr(text.size() - 3), "] \n");  // the empty message: prefix and newline
}

}  // namespace
