// Whole robot races on the generated "rabbithill".
#include <filesystem>

#include "../sim/ride.h"
#include "design_lines.h"
#include "race/laps.h"
#include "race/lines.h"
#include "race/race_hooks.h"
#include "race/robot.h"

namespace {

class RobotRace : public Ride {
public:
    void SetUp() override {
        Ride::SetUp();
        static RaceHooks hooks{};
        hooks.chosen_track = [](void*) -> const char* { return "rabbithill"; };
        race_hooks_install(&hooks);
        race_install_sim_hooks();
    }
    void TearDown() override {
        race_free_riders();
        race_session.track_loaded = 0;
        Ride::TearDown();
    }
};

// A lone robot on lines laid along the designed centre line at 30 ft/s
// launches after the drop and rides the lap to the finish.
TEST_F(RobotRace, ARobotRidesALap) {
    std::filesystem::create_directories(data_file("rabbithill"));
    write_design_lines(data_file("rabbithill/lines_novice"), 30);
    int lineup[RACE_MAX_RIDERS] = {2};
    ASSERT_EQ(race_start(lineup, 0, 0, 0, 1, 0), 1);
    Bike* b = race_session.bikes[0];
    ASSERT_NE(b, nullptr);
    for (int t = 0; t < 128 * 250 && !b->finished; t++) race_tick();
    EXPECT_TRUE(b->finished);
}

}  // namespace
