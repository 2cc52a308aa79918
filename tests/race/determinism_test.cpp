// A scripted race gives the same bytes every time: its demo file and its
// "results.txt", twice in one process and again in another process, with and
// without thrown dirt and erosion; and its frames (and, with dirt and
// erosion, the dug ground) hash to pinned digests, so that any change to what
// a replay sees is made on purpose.
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "support/digest.h"
#include "race_fixture.h"
#include "sim/bike_settings.h"
#include "sim/terrain.h"

namespace {

struct RaceBytes {
    std::string demo, results;
    std::vector<float> heights;
};

class RaceDeterminism : public RaceFixture {
public:
    // The player rides the start with scripted inputs from the drop on, the
    // robots ride the track's lines; then everyone is moved through the gates to the
    // finish.
    RaceBytes scripted_race(int roost, float erosion) {
        race_free_riders();
        drop_world();
        new_world();  // and the race's tick back at 0: the start draws from the same seed
        g_roost.frequency = roost;
        g_roost.erosion = erosion;
        int lineup[RACE_MAX_RIDERS] = {1, 2, 2};
        EXPECT_EQ(race_start(lineup, 0, 1, 0, 1, 0), 1);
        RaceSession& r = race_session;
        Bike* player = r.bikes[0];
        bike_set_auto_shift(player, 1);
        bike_set_auto_dab(player, 1);
        for (int t = 0; r.tick < r.gate_drop_tick + 4 * 128 && !HasFatalFailure(); t++) {
            const float s = float(r.tick - r.gate_drop_tick) / 128;
            const int riding = s > 0;
            bike_set_clutch(player, riding ? 1.0f : 0.0f);
            bike_set_throttle(player, riding ? 0.8f + 0.2f * std::sin(s) : 0.0f);
            bike_set_steer(player, riding ? 0.05f * std::sin(s * 1.3f) : 0.0f);
            bike_set_front_brake(player, riding ? 0.0f : 1.0f);
            bike_set_rear_brake(player, riding ? 0.0f : 1.0f);
            bike_set_sit(player, riding ? 0.0f : 1.0f);
            race_tick();
            most_dirt = std::max(most_dirt, g_roost.live_count);
        }
        for (int s = 0; s < 3; s++) drive(s, 20 + 2 * s, r.tick);
        race_until_final(40 * 30);
        EXPECT_EQ(r.results_final, 1);
        demo_close_all();
        RaceBytes out{read_file(home_file("demos/default.rldemo")), read_file(home_file("results.txt")),
                      std::vector<float>(g_terrain->heights, g_terrain->heights + g_terrain->grid_size * g_terrain->grid_size)};
        // The next race loads the track afresh: the ground dug here goes.
        track_free();
        race_session.track_loaded = 0;
        for (Driver& d : drivers) d = Driver{};
        return out;
    }
    int most_dirt = 0;  // particles in the air at once

    static std::string without_date(const std::string& results) {
        const size_t at = results.find("|Date=");
        return at == std::string::npos ? results : results.substr(0, at) + results.substr(results.find('\r', at));
    }
    // The same race in a process of its own: this program running only the
    // helper below, which leaves its files in `folder`.
    static RaceBytes race_in_another_process(const std::string& folder, const char* variant) {
        const pid_t pid = fork();
        if (pid == 0) {
            setenv("RL_RACE_OUT", folder.c_str(), 1);
            setenv("RL_RACE_VARIANT", variant, 1);
            execl("/proc/self/exe", "test_race", "--gtest_also_run_disabled_tests",
                  "--gtest_filter=RaceDeterminism.DISABLED_OneScriptedRaceIntoAFolder", (char*)nullptr);
            _exit(127);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        return RaceBytes{read_file(folder + "/default.rldemo"), read_file(folder + "/results.txt"), {}};
    }
};

// Run by the tests below in a process of their own.
TEST_F(RaceDeterminism, DISABLED_OneScriptedRaceIntoAFolder) {
    const char* folder = getenv("RL_RACE_OUT");
    ASSERT_NE(folder, nullptr);
    const int dirt = std::string(getenv("RL_RACE_VARIANT")) == "dirt";
    RaceBytes r = scripted_race(dirt ? 300 : 0, dirt ? 1.0f : 0.0f);
    write_file(std::string(folder) + "/default.rldemo", r.demo);
    write_file(std::string(folder) + "/results.txt", r.results);
}

TEST_F(RaceDeterminism, TheSameRaceTwiceAndInAnotherProcessGivesTheSameBytes) {
    const RaceBytes first = scripted_race(0, 0);
    const RaceBytes second = scripted_race(0, 0);
    ASSERT_GT(first.demo.size(), 10000u);
    EXPECT_TRUE(first.demo == second.demo) << "the demo files differ";
    EXPECT_FALSE(first.results.empty());
    EXPECT_EQ(first.results, second.results);
    const RaceBytes other = race_in_another_process(home.file("other"), "plain");
    EXPECT_TRUE(first.demo == other.demo) << "another process wrote another demo";
    EXPECT_EQ(without_date(first.results), without_date(other.results));
    // Any change to the replayed bytes changes this digest: pin it again on
    // purpose only.
    EXPECT_EQ(digest_hex(first.demo), "b5f5a3b4cadbcf62f0feaf55a563833da4e14edd");
}

TEST_F(RaceDeterminism, ThrownDirtAndErosionReplayTheSameToo) {
    const RaceBytes first = scripted_race(300, 1.0f);
    EXPECT_GT(most_dirt, 0) << "no dirt thrown";
    const RaceBytes second = scripted_race(300, 1.0f);
    EXPECT_TRUE(first.demo == second.demo) << "the demo files differ";
    EXPECT_EQ(first.results, second.results);
    EXPECT_TRUE(first.heights == second.heights) << "the ground was dug differently";
    const RaceBytes plain = scripted_race(0, 0);
    EXPECT_FALSE(first.heights == plain.heights) << "erosion left the ground as it was";
    const RaceBytes other = race_in_another_process(home.file("other"), "dirt");
    EXPECT_TRUE(first.demo == other.demo) << "another process wrote another demo";
    // The dirt's flights and the ground they dug and built up: pin again on
    // purpose only (the track's dirt, the particles' rules or erosion changed).
    EXPECT_EQ(digest_hex(first.demo), "509caa84566906224e660adbcb377ecb3f70476b");
    const std::string ground(reinterpret_cast<const char*>(first.heights.data()), first.heights.size() * sizeof(float));
    EXPECT_EQ(digest_hex(ground), "78f6514136aa8e8bf0002c782cf27bbed0dfe11d");
}

}  // namespace
