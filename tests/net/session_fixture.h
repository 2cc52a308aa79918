// The client session against the tests' own race server on the loopback,
// with the real race control on the generated "rabbithill": the fixture owns
// the game clock, steps the server and the client once per tick, and runs
// the race tick as the main loop does once the server's clock is known.
#pragma once
#include <gtest/gtest.h>
#include <ode/ode.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "files/message.h"
#include "files/vfs.h"
#include "net/bytes.h"
#include "net/race_server.h"
#include "net/session.h"
#include "net/session_internal.h"
#include "race/race.h"
#include "race/race_hooks.h"
#include "sim/bike_state.h"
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

// A server that sends each packet only when the test says.
class ScriptedSession : public SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(join_anew());
    }
    // A new server and a new connection to it, welcomed in slot 0.
    void join_anew() {
        net_reset_session();
        RaceServerConfig c = honest_config();
        c.manual = 1;
        server.reset();
        server.reset(new RaceServer(c));
        connect(*server);
        ASSERT_TRUE(run_until(*server, 2, [] { return net_session.state == NET_STATE_CLIENT_INFO; }));
        ASSERT_EQ(net_session.own_slot, 0u);
    }
    void TearDown() override {
        server.reset();
        SessionTest::TearDown();
    }
    void send(const std::vector<uint8_t>& bytes, double then = 0.05) {
        server->send_raw(0, bytes);
        run(*server, then);
    }
    std::vector<uint8_t> race_info(uint32_t race_id, uint32_t duration = 0, uint32_t laps = 3,
                                   uint32_t start_tick = 1280, const std::string& track = "rabbithill") {
        RaceServerConfig c = honest_config();
        return concat(concat(packet(NET_PKT_RACE_INFO, {race_id, duration, laps, start_tick}),
                             std::vector<uint8_t>(c.track_hash, c.track_hash + 20)),
                      text_bytes(track));
    }
public:
    // A server packet of the kind and words; the words alone.
    static std::vector<uint8_t> packet(int kind, std::initializer_list<uint32_t> words) {
        std::vector<uint8_t> out = {uint8_t(kind)};
        for (uint32_t w : words)
            for (int i = 0; i < 4; i++) out.push_back(uint8_t(w >> (8 * i)));
        return out;
    }
    static std::vector<uint8_t> words(std::initializer_list<uint32_t> values) {
        std::vector<uint8_t> out = packet(0, values);
        out.erase(out.begin());
        return out;
    }
protected:
    // The client racing in race 1 in slot 0 at the start position, with
    // the given number of remote riders in slots 1, 2, ...
    void to_racing(int start_position = 0, int remote_riders = 0) {
        send(race_info(1));
        for (int i = 1; i <= remote_riders; i++)
            send(concat(packet(NET_PKT_RIDER_INFO, {1, uint32_t(i)}), text_bytes("yz250\n" + std::to_string(i) + "\nRemote")));
        send(concat(packet(NET_PKT_START, {1, uint32_t(start_position)}), text_bytes("cr250\n7\nTester")), 0.3);
        ASSERT_EQ(net_session.state, NET_STATE_LOADED);
        send(packet(NET_PKT_CLOCK, {1, 5000, 0}));
        ASSERT_EQ(net_session.state, NET_STATE_RACING);
    }
    // Racing from the start position with a remote rider in slot 1.
    void race_with_one_remote(int start_position, Bike** own, Bike** remote) {
        to_racing(start_position, 1);
        *own = race_slot_bike(0);
        *remote = race_slot_bike(1);
        ASSERT_NE(*own, nullptr);
        ASSERT_NE(*remote, nullptr);
    }
    std::vector<std::vector<uint8_t>> taken(int kind) {
        std::vector<std::vector<uint8_t>> out;
        for (const auto& p : server->client(0).packets)
            if (p[0] == kind) out.push_back(p);
        return out;
    }
    std::unique_ptr<RaceServer> server;
};

// A datagram straight into the session, with no race tick after it.
inline void take(const std::vector<uint8_t>& bytes) {
    std::vector<uint8_t> buffer = bytes;
    buffer.push_back(0);
    NetPacket p;
    ASSERT_TRUE(net_parse_server_packet(buffer.data(), int(bytes.size()), &p));
    net_take_packet(&p);
}

inline std::vector<uint8_t> packed(const Bike* bike) {
    uint8_t f[BIKE_STATE_FRAME_SIZE];
    bike_pack_state(bike, f);
    return std::vector<uint8_t>(f, f + BIKE_STATE_FRAME_SIZE);
}
