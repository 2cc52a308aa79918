// A physics world of the tests' own, made the way start-up makes the game's:
// gravity 32 ft/s^2 down and one contact joint group; an empty race session,
// whose tick counter the simulation reads through its hook.
#pragma once
#include <gtest/gtest.h>
#include <ode/ode.h>

#include "race/race.h"
#include "sim/physics.h"
#include "sim/sim_hooks.h"

inline int& sim_test_tick = race_session.tick;

class SimWorld : public ::testing::Test {
protected:
    void SetUp() override {
        static bool ode_ready = dInitODE2(0) != 0;
        ASSERT_TRUE(ode_ready);
        race_session = RaceSession{};
        new_world();
        sim_race_hooks = SimRaceHooks{};
        sim_race_hooks.tick = [] { return sim_test_tick; };
    }
    void TearDown() override {
        drop_world();
        race_session = RaceSession{};
        sim_race_hooks = SimRaceHooks{};
        sim_render_hooks = SimRenderHooks{};
    }
    // A fresh world at tick 0.
    static void new_world() {
        physics_world_create();
        sim_test_tick = 0;
    }
    static void drop_world() {
        dJointGroupDestroy(contact_group);
        dWorldDestroy(physics_world);
        contact_group = nullptr;
        physics_world = nullptr;
    }
};
