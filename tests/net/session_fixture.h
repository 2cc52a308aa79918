// The client session against the tests' own race server on the loopback,
// with the real race control on the generated "rabbithill": the fixture owns
// the game clock, steps the server and the client once per tick, and runs
// the race tick as the main loop does once the server's clock is known.
#pragma once
#include <gtest/gtest.h>
#include <ode/ode.h>

#include <cstring>
#include <string>

#include "files/message.h"
#include "files/vfs.h"
#include "net/race_server.h"
#include "net/session.h"
#include "race/race.h"
#include "race/race_hooks.h"
#include "sim/physics.h"
#include "sim/sim_hooks.h"
#include "sim/track.h"
#include "support/tmpdir.h"

class SessionTest : public ::testing::Test {
protected:
    static double clock;

    void SetUp() override {
        static bool ode_ready = dInitODE2(0) != 0;
        ASSERT_TRUE(ode_ready);
        setenv("XDG_DATA_HOME", home.file("xdg").c_str(), 1);
        setenv("RL_HOME", RL_GAME_DIR_PATH, 1);
        unsetenv("RL_PASSWORD");
        vfs_reset();
        race_session = RaceSession{};
        physics_world_create();
        race_install_sim_hooks();
        static RaceHooks race_hooks{};
        net_fill_race_hooks(&race_hooks);
        race_hooks.chosen_track = [](void*) { return net_session.track_name; };
        race_hooks_install(&race_hooks);
        static NetHooks hooks{};
        hooks.now = [](void*) { return clock; };
        hooks.track_installed = [](void*, const char* folder) { return track_name_is_installed(folder); };
        hooks.own_rider = [](void*, NetRiderFields* f) {
            *f = NetRiderFields{"cr250", "@rider_red.png", "", "", "", "7", "Tester"};
        };
        net_hooks_install(&hooks);
        msg_hooks.game_clock = [] { return clock; };
        msg_clear_all();
        clock = 100.0;
        net_reset_session();
        net_session = NetSession();
        net_set_password(nullptr);
    }

    void TearDown() override {
        net_reset_session();
        net_hooks_install(nullptr);
        race_free_riders();
        if (race_session.track_loaded) track_free();
        race_session = RaceSession{};
        race_hooks_install(nullptr);
        dJointGroupDestroy(contact_group);
        dWorldDestroy(physics_world);
        contact_group = nullptr;
        physics_world = nullptr;
        msg_hooks.game_clock = nullptr;
    }

    // The hash of the installed "rabbithill", as an honest server has it.
    static void rabbithill_hash(uint8_t out[20]) {
        static uint8_t hash[20];
        static bool known = false;
        if (!known) {
            g_track.name = "rabbithill";
            EXPECT_TRUE(track_load());
            memcpy(hash, g_track.hash, 20);
            track_free();
            known = true;
        }
        memcpy(out, hash, 20);
    }

    RaceServerConfig honest_config() {
        RaceServerConfig c;
        rabbithill_hash(c.track_hash);
        return c;
    }

    void connect(RaceServer& server) {
        net_set_connect_target(("127.0.0.1:" + std::to_string(server.port())).c_str());
    }

    // One fixed tick of the game: server, client, and the race once the
    // server's clock is known.
    void tick(RaceServer& server) {
        clock += 1.0 / 128.0;
        server.step(clock);
        net_tick();
        if (net_session.server_tick_estimate > 0) race_tick();
    }
    void run(RaceServer& server, double seconds) {
        for (int i = 0; i < int(seconds * 128); i++) tick(server);
    }
    // Ticks until the condition holds, at most the given seconds; whether it
    // held.
    template <class F>
    bool run_until(RaceServer& server, double seconds, F done) {
        for (int i = 0; i < int(seconds * 128); i++) {
            if (done()) return true;
            tick(server);
        }
        return done();
    }
    // The connection has ended (or never began).
    static bool left() { return net_session.connect_target == nullptr && !net_socket_open(); }
    bool racing(RaceServer& server, double seconds = 8) {
        return run_until(server, seconds, [] { return net_session.state == NET_STATE_RACING; });
    }

    // How many of the newest lines of the message ring are the text.
    static int shown(const std::string& text, int within = 50) {
        int n = 0;
        for (int k = 1; k <= within; k++) n += text == msg_line_back(k);
        return n;
    }

    TempDir home;
};

inline double SessionTest::clock = 0;
