// The robots' switches as a player meets them, in the start-up race of one
// robot on rabbithill ("--warp" makes its laps quick, "--debug" logs each
// line it picks): the learned lines the robot credits are saved into the home
// folder at the end unless "--nolearn" is given, and "--practice" makes the
// robot try the lines that have been ridden least instead of the proven ones.
#include <signal.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "program.h"

namespace {

using namespace e2e;

const std::string kShipped = std::string(RL_GAME_DIR_PATH) + "/rabbithill/lines_novice";

std::string home_lines(const TempDir& dir) { return dir.file("home/Rutline/rabbithill/lines_novice"); }

size_t count_of(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
    return n;
}

// Runs the start-up race until the robot has picked `picks` lines (its first
// segments ridden), then stops the program with a quit signal.
Ended ride_picks(const TempDir& dir, std::vector<std::string> extra_args, size_t picks) {
    std::vector<std::string> args = {"--nosound", "--warp", "--debug", "--track=rabbithill"};
    args.insert(args.end(), extra_args.begin(), extra_args.end());
    Ended e;
    Started r = start(dir, args);
    if (r.pid <= 0) return e;
    const auto deadline = std::chrono::steady_clock::now() + 40s;
    while (count_of(read_file(r.log), "auto pilot: picking") < picks && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(50ms);
    double seconds = 0;
    e.status = signal_and_wait(r.pid, SIGTERM, &seconds);
    e.log = read_file(r.log);
    e.err = read_file(r.err);
    return e;
}

// Runs plus failures credited over every line of a "ct03" file: the records
// are the lines of nine numbers.
long credited(const std::string& text) {
    std::istringstream in(text);
    std::string line;
    long sum = 0;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::vector<long> v;
        long x;
        while (fields >> x) v.push_back(x);
        if (v.size() == 9 && line.find('[') == std::string::npos) sum += v[3] + v[8];
    }
    return sum;
}

TEST(RobotLines, RidingLapsSavesTheCreditedLinesIntoTheHomeFolder) {
    TempDir dir;
    const std::string shipped = read_file(kShipped);
    ASSERT_FALSE(shipped.empty()) << kShipped;
    const Ended e = ride_picks(dir, {}, 5);
    ASSERT_EQ(e.status, 0) << e.output();
    ASSERT_GE(count_of(e.log, "auto pilot: picking"), 5u) << e.output();
    const std::string saved = read_file(home_lines(dir));
    ASSERT_FALSE(saved.empty()) << "no lines saved at " << home_lines(dir);
    EXPECT_EQ(saved.rfind("ct03 16\n", 0), 0u);
    EXPECT_GT(credited(saved), credited(shipped)) << "the robot's segments were not credited";
}

TEST(RobotLines, NolearnLeavesTheHomeFolderLinesAsTheyWere) {
    TempDir dir;
    // A home copy of the lines, a day's old: the race reads it.
    const std::string before = read_file(kShipped);
    write_file(home_lines(dir), before);
    const timespec old_time[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, home_lines(dir).c_str(), old_time, 0), 0);
    const Ended e = ride_picks(dir, {"--nolearn"}, 5);
    ASSERT_EQ(e.status, 0) << e.output();
    ASSERT_GE(count_of(e.log, "auto pilot: picking"), 5u) << e.output();
    EXPECT_TRUE(read_file(home_lines(dir)) == before) << "the lines file changed";
    struct stat st {};
    ASSERT_EQ(stat(home_lines(dir).c_str(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, 1000000000);
    // Nothing else was written beside it (no other skill's file, no
    // temporary file).
    std::vector<std::string> names;
    for (const auto& f : std::filesystem::directory_iterator(dir.file("home/Rutline/rabbithill")))
        names.push_back(f.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"lines_novice"});
}

// The lines of a segment that are proven below: the shipped files hold the
// two paces of one lane first, and those lead into each other's next
// segment all round the lap.
constexpr int kProvenLines = 2;

// The shipped lines with the first lines of every segment proven (ridden
// five times by robots at their own time, without a failure) and every other
// line untried.
std::string with_first_lines_proven(const std::string& shipped) {
    std::istringstream in(shipped);
    std::ostringstream out;
    std::string line;
    std::getline(in, line);
    out << line << "\n";
    const int segments = std::stoi(line.substr(5));
    for (int k = 0; k < segments; k++) {
        std::getline(in, line);
        out << line << "\n";
        const int records = std::stoi(line);
        for (int i = 0; i < records; i++) {
            int n, a, b, runs, min_a, min_b, sum_a, sum_b, failures;
            std::getline(in, line);
            std::istringstream(line) >> n >> a >> b >> runs >> min_a >> min_b >> sum_a >> sum_b >> failures;
            runs = i < kProvenLines ? 5 : 0;
            min_a = i < kProvenLines ? a : 1000000;
            min_b = i < kProvenLines ? b : 1000000;
            sum_a = runs * a;
            sum_b = runs * b;
            failures = 0;
            out << n << " " << a << " " << b << " " << runs << " " << min_a << " " << min_b << " " << sum_a << " "
                << sum_b << " " << failures << "\n";
            for (int p = 0; p < n; p++) {
                std::getline(in, line);
                out << line << "\n";
            }
        }
    }
    return out.str();
}

// The slots of the robot's picks after its first one (the first is taken by
// how near a line starts to the robot on its gate).
std::vector<int> later_picks(const std::string& log) {
    std::vector<int> slots;
    const std::string key = "auto pilot: picking ";
    for (size_t at = log.find(key); at != std::string::npos; at = log.find(key, at + 1))
        slots.push_back(std::stoi(log.substr(at + key.size())));
    if (!slots.empty()) slots.erase(slots.begin());
    return slots;
}

TEST(RobotLines, PracticeRobotsTryTheLeastRiddenLinesInsteadOfTheProvenOnes) {
    const std::string lines = with_first_lines_proven(read_file(kShipped));
    ASSERT_EQ(credited(lines), 5 * kProvenLines * 16);
    std::vector<int> picks[2];
    for (int practice = 0; practice < 2; practice++) {
        TempDir dir;
        write_file(home_lines(dir), lines);
        std::vector<std::string> args = {"--nolearn"};
        if (practice) args.push_back("--practice");
        const Ended e = ride_picks(dir, args, 7);
        ASSERT_EQ(e.status, 0) << e.output();
        picks[practice] = later_picks(e.log);
        ASSERT_GE(picks[practice].size(), 6u) << e.output();
    }
    // A racing robot keeps to the proven lines; a practising one leaves them
    // for lines no robot has tried.
    size_t proven = 0;
    for (int slot : picks[0]) proven += slot < kProvenLines;
    EXPECT_GE(proven, picks[0].size() - 1) << "racing picks: " << ::testing::PrintToString(picks[0]);
    for (int slot : picks[1]) EXPECT_GE(slot, kProvenLines) << "practice picks: " << ::testing::PrintToString(picks[1]);
}

}  // namespace
