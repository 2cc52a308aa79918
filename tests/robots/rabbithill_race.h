// Robots racing on the generated "rabbithill" with its shipped lines: the
// race hooks a race needs to start there (a fixed calendar, so results and
// demo names do not depend on the day), and learning off so the shipped
// lines stay as they are from test to test.
#pragma once
#include <cstdint>

#include "../sim/ride.h"
#include "race/demo.h"
#include "race/lines.h"
#include "race/race.h"
#include "race/race_hooks.h"

class RabbitHillRace : public Ride {
public:
    void SetUp() override {
        Ride::SetUp();
        static RaceHooks hooks{};
        hooks.chosen_track = [](void*) -> const char* { return "rabbithill"; };
        hooks.calendar_time = [](void*) -> int64_t { return 1700000000; };
        race_hooks_install(&hooks);
        race_install_sim_hooks();
        race_session.no_learn = 1;
    }
    void TearDown() override {
        demo_close_all();
        race_free_riders();
        lines_store_empty();
        race_hooks_install(nullptr);
        Ride::TearDown();
    }
};
