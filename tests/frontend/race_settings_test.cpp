// The player's handling settings reach the locally ridden bike of a real race
// start: race control's hooks installed as start-up installs them, the
// generated data set's "rabbithill" chosen on the "Track" setting, and the
// settings changed between one start and the next.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "files/vfs.h"
#include "frontend/app.h"
#include "frontend/lists.h"
#include "frontend/main_loop.h"
#include "frontend/settings.h"
#include "frontend/startup.h"
#include "race/demo.h"
#include "race/race.h"
#include "race/race_hooks.h"
#include "sim/bike.h"
#include "sim/sim_world.h"
#include "sim/track.h"
#include "support/tmpdir.h"

namespace {

class RaceSettings : public SimWorld {
protected:
    TempDir home;
    MainLoop loop;
    const MenuSlider saved_angle = setting_roll_limit_angle, saved_strength = setting_steering_strength,
                     saved_dab = setting_max_dab_speed;
    const MenuChoice saved_wheelies = setting_stop_wheelies, saved_arcade = setting_arcade;

    void SetUp() override {
        SimWorld::SetUp();
        setenv("XDG_DATA_HOME", home.file("xdg").c_str(), 1);
        setenv("RL_HOME", RL_GAME_DIR_PATH, 1);
        vfs_reset();
        skin_lists_build();
        ASSERT_GT(track_list_build(0), 0);
        track_setting_choose("rabbithill");
        startup_set_up_race_control(&loop);
    }
    void TearDown() override {
        demo_close_all();
        race_free_riders();
        if (g_track.name) track_free();
        g_track.name = nullptr;
        race_hooks_install(nullptr);
        setting_roll_limit_angle = saved_angle;
        setting_steering_strength = saved_strength;
        setting_max_dab_speed = saved_dab;
        setting_stop_wheelies = saved_wheelies;
        setting_arcade = saved_arcade;
        vfs_reset();
        unsetenv("XDG_DATA_HOME");
        unsetenv("RL_HOME");
        SimWorld::TearDown();
    }
};

TEST_F(RaceSettings, TheLocalRidersBikeTakesTheHandlingSettingsAtEveryRaceStart) {
    struct Case {
        double angle_degrees, strength, dab_mph;
        int wheelies, arcade;
        int wheelie_bits;
    } cases[] = {
        {17, 120, 12, 2, 0, 2 << 1},  // "Front Only", arcade off
        {90, 40, 18, 1, 1, 3 << 1},   // the next start after a change: "Yes", arcade on
    };
    // A robot ahead of the player on the gates: the player's slot is the
    // viewed one all the same.
    int lineup[RACE_MAX_RIDERS] = {2, 1};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle_degrees);
        setting_roll_limit_angle.value = c.angle_degrees;
        setting_steering_strength.value = c.strength;
        setting_max_dab_speed.value = c.dab_mph;
        setting_stop_wheelies.index = c.wheelies;
        setting_arcade.index = c.arcade;
        ASSERT_EQ(race_start(lineup, 0, 0, 0, 1, 0), 1);
        const RaceSession& r = race_session;
        ASSERT_EQ(r.kinds[1], RIDER_LOCAL);
        ASSERT_EQ(app_context.viewed_slot, 1);
        const Bike* player = r.bikes[1];
        ASSERT_NE(player, nullptr);
        EXPECT_FLOAT_EQ(player->roll_limit_angle, float(c.angle_degrees * M_PI / 180));
        EXPECT_FLOAT_EQ(player->steering_strength, float(c.strength));
        EXPECT_FLOAT_EQ(player->max_dab_speed, float(c.dab_mph * 22 / 15));
        EXPECT_EQ(player->options & BIKE_FLAG_STOP_WHEELIES, c.wheelie_bits);
        EXPECT_EQ(player->options & BIKE_FLAG_ARCADE, c.arcade ? BIKE_FLAG_ARCADE : 0);
        // The robot keeps its own setup.
        ASSERT_EQ(r.kinds[0], RIDER_ROBOT);
        EXPECT_NE(r.bikes[0]->roll_limit_angle, player->roll_limit_angle);
    }
}

}  // namespace
