// The client session joining the tests' own race server: the handshake with
// and without the password, the refusals, the race, chat, gates, restart and
// leaving, and what a hostile or silent server cannot do.
#include "session_fixture.h"

#include <cmath>

#include "net/bytes.h"
#include "net/session_internal.h"
#include "race/laps.h"
#include "sim/bike.h"
#include "sim/terrain.h"

namespace {

// Joining runs through global state: connect() starts the session, racing() carries it to the
// race, and the counts from shown() prove that each step was announced exactly once rather than
// retried.
TEST_F(SessionTest, JoinsAndRacesWithoutAPassword) {
    RaceServer server{honest_config()};
    connect(server);
    ASSERT_TRUE(racing(server));
    EXPECT_EQ(shown("Contacting server\n"), 1);
    EXPECT_EQ(shown("Sending client info\n"), 1);
    EXPECT_EQ(shown("3 laps\n"), 1);
    EXPECT_EQ(net_session.own_slot, 0u);
    EXPECT_EQ(net_session.own_start_position, 0);
    EXPECT_EQ(net_session.track_name, std::string("rabbithill"));
    // The text has three lines: the bike with its fields split by '|', then the number, then the
    // name. The server must hold it byte for byte.
    EXPECT_EQ(server.client(0).rider_text, "cr250|@rider_red.png|||\n7\nTester");
    // Offset 9 skips the kind byte and the two header words, slot and key, each four bytes.
    EXPECT_EQ(net_get_u32(server.client(0).packets.at(0).data() + 9), 0u);  // no proof without a password
    ASSERT_NE(race_slot_bike(0), nullptr);
    EXPECT_EQ(race_session.kinds[0], RIDER_LOCAL);

    run(server, 1.0);
    EXPECT_FALSE(server.client(0).frame.empty());  // the own state reaches the server
    EXPECT_GT(net_session.server_tick_estimate, 0);
    // The race tick only has to stay within 8 ticks of the estimate; the two counters are not
    // required to be equal.
    EXPECT_NEAR(race_session.tick, net_session.server_tick_estimate, 8);
}

// Two servers with the same password take turns: the first is given the right one, the second one
// that is a letter short.
TEST_F(SessionTest, ThePasswordProofLetsInOnlyTheRightPassword) {
    RaceServerConfig config = honest_config();
    config.ask_password = 1;
    config.password = "open sesame";
    {
        RaceServer server{config};
        // The variable is set before the null password is given and before the connect, so that
        // the value is there whenever it is read.
        setenv("RL_PASSWORD", "open sesame", 1);  // taken from the environment
        net_set_password(nullptr);
        connect(server);
        ASSERT_TRUE(racing(server));
        EXPECT_EQ(shown("Wrong password"), 0);
        // The client session is global, so it is reset here to keep the first login from carrying
        // over into the second half.
        net_reset_session();
    }
    RaceServer server{config};
    // The wrong password is a prefix of the right one, so a comparison that stopped at the shorter
    // length would let it in.
    net_set_password("open sesam");
    connect(server);
    EXPECT_FALSE(racing(server, 4));
    EXPECT_EQ(shown("Wrong password"), 1);
    EXPECT_TRUE(run_until(server, 3, left));
    EXPECT_EQ(shown("Disconnected\n"), 1);
    // Searches the last 50 message lines. "sesam" is part of both the right and the wrong
    // password, so either one leaking into a message would be found.
    for (int k = 1; k <= 50; k++) EXPECT_EQ(strstr(msg_line_back(k), "sesam"), nullptr);
}

TEST_F(SessionTest, RefusesAnotherProtocolVersion) {
    RaceServerConfig config = honest_config();
    // Only the version differs from the honest configuration, so the refusal can have no other
    // cause.
    config.protocol_version = 3;
    RaceServer server{config};
    connect(server);
    EXPECT_TRUE(run_until(server, 4, left));
    EXPECT_EQ(shown("Server version does not match client version\n"), 1);
    EXPECT_EQ(server.connected(), 0);  // the disconnect reached it
}

TEST_F(SessionTest, LeavesWhenTheTrackIsNotInstalledOrDiffers) {
    RaceServerConfig config = honest_config();
    // The installed track's name with a step up the directory tree in front. It must count as not
    // found, and nothing may be loaded.
    config.track = "../rabbithill";
    {
        RaceServer server{config};
        connect(server);
        EXPECT_TRUE(run_until(server, 4, left));
        EXPECT_EQ(shown("Can't find track '../rabbithill'\n"), 1);
        EXPECT_FALSE(race_session.track_loaded);
    }
    // Starts over from the honest configuration so that the bad name does not hide the effect of
    // the bad hash.
    config = honest_config();
    // Flipping a single bit of one hash byte must be enough. The name is still right, so the
    // client finds and loads the track before the comparison fails.
    config.track_hash[5] ^= 1;
    RaceServer server{config};
    connect(server);
    EXPECT_TRUE(run_until(server, 4, left));
    EXPECT_EQ(shown("Client track modified - does not match server's track (rabbithill)\n"), 1);
    EXPECT_TRUE(race_session.track_loaded);  // the race stays loaded
}

// Five packets are sent and only the first is taken. The others break one rule each: a lower slot,
// a repeated slot, another race id and a slot past the last one.
TEST_F(ScriptedSession, TakesRiderInformationOnlyInRisingSlots) {
    send(race_info(1));
    ASSERT_EQ(net_session.state, NET_STATE_TRACK_ACK);
    // The words after the kind are the race id and the slot; the text holds bike, number and name,
    // one per line.
    send(concat(packet(NET_PKT_RIDER_INFO, {1, 3}), text_bytes("yz250\n33\nThree")));
    send(concat(packet(NET_PKT_RIDER_INFO, {1, 2}), text_bytes("yz250\n22\nTwo")));
    send(concat(packet(NET_PKT_RIDER_INFO, {1, 3}), text_bytes("kx250\n34\nAgain")));
    send(concat(packet(NET_PKT_RIDER_INFO, {2, 5}), text_bytes("kx250\n5\nOther race")));
    send(concat(packet(NET_PKT_RIDER_INFO, {1, 40}), text_bytes("kx250\n40\nNo slot")));
    EXPECT_EQ(net_session.state, NET_STATE_RIDERS_ACK);
    EXPECT_EQ(net_session.highest_rider_slot, 3u);
    EXPECT_STREQ(net_session.riders[3].name, "Three");
    // Slot 2 came after slot 3, so it stays empty although its packet was well formed.
    EXPECT_EQ(net_session.riders[2].name, nullptr);
    EXPECT_EQ(net_session.lineup[3], 5);
    EXPECT_EQ(net_session.lineup[2], 0);
    // The refused repeat for slot 3 must not announce a second acknowledgment.
    EXPECT_EQ(shown("Sending bike acknowledgment 3\n"), 1);
}

TEST_F(ScriptedSession, TakesNothingOutOfTurnAndNothingFromAnotherPort) {
    // Before the race information nothing of a race is taken.
    send(concat(packet(NET_PKT_START, {0, 0}), text_bytes("cr250")));
    // The race id 0 matches nothing yet, and the 5000 must not become a server tick. The state
    // stays where the handshake left it.
    send(packet(NET_PKT_CLOCK, {0, 5000, 0}));
    EXPECT_EQ(net_session.state, NET_STATE_CLIENT_INFO);
    EXPECT_FALSE(race_session.track_loaded);
    // Both packets from the other port are well formed; only the sender's port is wrong. Were the
    // disconnect taken, the socket would not stay open.
    server->send_raw_from_other_port(0, concat(packet(NET_PKT_MESSAGE, {}), text_bytes("Kicked")));
    server->send_raw_from_other_port(0, packet(NET_PKT_DISCONNECT, {}));
    run(*server, 0.1);
    EXPECT_EQ(shown("Kicked"), 0);
    EXPECT_TRUE(net_socket_open());
    EXPECT_EQ(net_session.state, NET_STATE_CLIENT_INFO);

    send(race_info(1));
    send(race_info(2));  // another race once one is known
    EXPECT_EQ(net_session.race_id, 1u);
    // A start position past 40 is refused; 40 is the warm-up.
    send(concat(packet(NET_PKT_START, {1, 41}), text_bytes("cr250")));
    // Position 41 leaves the state untouched, so the same packet with 40 can still be accepted
    // next.
    EXPECT_EQ(net_session.state, NET_STATE_TRACK_ACK);
    send(concat(packet(NET_PKT_START, {1, 40}), text_bytes("cr250\n7\nTester")), 0.3);
    EXPECT_EQ(net_session.state, NET_STATE_LOADED);
    EXPECT_TRUE(net_warmup());
}

TEST_F(ScriptedSession, TheOwnRiderStartsAtItsGateAndRemoteOnesWaitAtTheEdge) {
    Bike *own = nullptr, *remote = nullptr;
    // The helper uses fatal assertions, which return only from the helper itself. This wrapper
    // stops the test too, so the null bikes are never used.
    ASSERT_NO_FATAL_FAILURE(race_with_one_remote(2, &own, &remote));
    // Position 2 is the third gate, so the track needs at least three for the check to mean
    // anything.
    ASSERT_GT(g_track.start_gate_count, 2);
    // Compares distances in the horizontal plane only: components 0 and 2 are x and z, and the
    // height is left out. On a tie the lower gate index stays.
    auto nearest_gate = [](const dReal* p) {
        int best = 0;
        for (int g = 1; g < g_track.start_gate_count; g++) {
            const StartGate& a = g_track.start_gates[g];
            const StartGate& b = g_track.start_gates[best];
            if (std::hypot(p[0] - a.x, p[2] - a.z) < std::hypot(p[0] - b.x, p[2] - b.z)) best = g;
        }
        return best;
    };
    EXPECT_EQ(nearest_gate(dBodyGetPosition(own->bodies[BIKE_BODY_FRAME])), 2);
    const dReal* q = dBodyGetPosition(remote->bodies[BIKE_BODY_FRAME]);
    // The waiting place is near x = 5, z = 5; up to 6 units of horizontal distance are allowed.
    EXPECT_LT(std::hypot(q[0] - 5.0, q[2] - 5.0), 6.0);
    // Both look as the server has them.
    EXPECT_STREQ(net_session.riders[1].name, "Remote");
    EXPECT_STREQ(net_session.riders[0].number, "7");
}

TEST_F(ScriptedSession, RemoteStatesAndTheClockFollowTheirRules) {
    Bike *own = nullptr, *remote = nullptr;
    ASSERT_NO_FATAL_FAILURE(race_with_one_remote(0, &own, &remote));
    std::vector<uint8_t> frame = packed(own);
    // Builds a states packet: race id, server tick, echoed client tick and record count, then for
    // each record two words and the same bike frame. The first word holds the slot in its low six
    // bits and the ping above them, the second the tick of the state.
    auto states = [&](uint32_t server_tick, uint32_t echo, std::vector<std::pair<uint32_t, uint32_t>> records) {
        std::vector<uint8_t> p = packet(NET_PKT_STATE, {1, server_tick, echo, uint32_t(records.size())});
        for (auto& r : records) p = concat(concat(p, words({r.first, r.second})), frame);
        return p;
    };
    const uint32_t newest = net_session.newest_server_tick;
    // The record is older than the packet that carries it: its tick is newest + 5, the packet's is
    // newest + 10. The two are tracked separately, in last_tick and newest_server_tick.
    const uint32_t at = newest + 5;
    std::vector<uint8_t> before = packed(remote);
    // 1 | 5 << 6 is 321, which reads back as slot 1 with ping 5.
    take(states(newest + 10, 0, {{1u | 5u << 6, at}}));
    EXPECT_NE(packed(remote), before);  // in the race: posed at once
    EXPECT_EQ(net_session.last_tick[1], at);
    EXPECT_EQ(net_session.ping[1], 5u);
    const BikeStateHistory& h = race_session.history[1];
    EXPECT_EQ(h.entries[h.newest].tick, int(at));

    // The same tick again, the own slot, an empty slot and slots past 39 are
    // not taken.
    const int newest_index = h.newest;
    // The first two refused records carry ping 9, so the ping still being 5 shows that the repeat
    // for slot 1 changed nothing. The packet itself is valid, so its server tick still counts.
    take(states(newest + 20, 0, {{1u | 9u << 6, at}, {0u | 9u << 6, at + 4}, {7, at + 4}, {45, at + 4}}));
    EXPECT_EQ(net_session.ping[1], 5u);
    EXPECT_EQ(h.newest, newest_index);
    EXPECT_EQ(net_session.last_tick[0], 0u);
    EXPECT_EQ(net_session.last_tick[7], 0u);
    EXPECT_EQ(net_session.newest_server_tick, newest + 20);

    // An older clock moves neither the estimate nor the newest tick; its
    // echo still gives the own ping.
    const int tick = race_session.tick;
    // The echo is the client's own tick as the server last saw it. With an echo of tick - 12, the
    // own ping comes out as tick - (tick - 12) = 12 ticks.
    take(packet(NET_PKT_CLOCK, {1, newest + 15, uint32_t(tick - 12)}));
    EXPECT_EQ(net_session.newest_server_tick, newest + 20);
    EXPECT_EQ(net_session.server_tick_estimate, int(newest + 20));
    EXPECT_EQ(net_session.ping[0], 12u);
    // States of another race are not taken.
    take(packet(NET_PKT_STATE, {2, newest + 90, 0, 0}));
    EXPECT_EQ(net_session.newest_server_tick, newest + 20);
}

// Start position 40 puts the session into the warm-up, where a remote state is stored but the bike
// is not posed from it.
TEST_F(ScriptedSession, InTheWarmUpStatesOnlyFillTheHistoryAndTheFirstClockSetsTheRaceTick) {
    send(race_info(1));
    send(concat(packet(NET_PKT_RIDER_INFO, {1, 1}), text_bytes("yz250\n1\nRemote")));
    send(concat(packet(NET_PKT_START, {1, 40}), text_bytes("cr250\n7\nTester")), 0.3);
    Bike* remote = race_slot_bike(1);
    ASSERT_NE(remote, nullptr);
    // The first clock must set the tick even backwards, here from 9000 to 5000.
    race_session.tick = 9000;  // ahead of the server
    take(packet(NET_PKT_CLOCK, {1, 5000, 0}));
    EXPECT_EQ(race_session.tick, 5000);
    EXPECT_EQ(net_session.state, NET_STATE_RACING);

    std::vector<uint8_t> before = packed(remote);
    // One record: the first word 1 is slot 1 with ping 0, the second is its tick.
    std::vector<uint8_t> p = concat(packet(NET_PKT_STATE, {1, 5004, 0, 1}), words({1, 5004}));
    // The frame comes from the other bike, so a pose taken from it would show in the remote one.
    p = concat(p, packed(race_slot_bike(0)));
    take(p);
    EXPECT_EQ(packed(remote), before);
    const BikeStateHistory& h = race_session.history[1];
    EXPECT_EQ(h.entries[h.newest].tick, 5004);
    EXPECT_EQ(net_session.last_tick[1], 5004u);
}

// The count promises two records but the datagram ends inside the second. The whole packet must
// then be dropped, its server tick included.
TEST_F(ScriptedSession, AStatesPacketWithAShortLastRecordMovesNoClock) {
    to_racing();
    uint32_t newest = net_session.newest_server_tick;
    std::vector<uint8_t> p = concat(packet(NET_PKT_STATE, {1, newest + 100, 0, 2}),
                                    concat(packet(NET_PKT_RESTART_REQUEST, {}), std::vector<uint8_t>(46 + 45, 0)));
    // 17 bytes are the kind and four words. After them come one full record of 47 bytes and one
    // that is a byte short.
    p.resize(17 + 47 + 46);
    send(p);
    EXPECT_EQ(shown("State packet too small"), 1);
    EXPECT_EQ(net_session.newest_server_tick, newest);
    // The same tick without records is accepted, so it was the short record and not the tick that
    // got the first packet refused.
    send(packet(NET_PKT_STATE, {1, newest + 100, 0, 0}));
    EXPECT_EQ(net_session.newest_server_tick, newest + 100);
}

// Reliable messages are numbered from 0 in each direction. The sender repeats one until it is
// acknowledged, and the receiver shows it once and in order.
TEST_F(ScriptedSession, ChatGoesBothWaysAndARepeatIsShownOnce) {
    to_racing();
    const char line[] = "hello there";
    net_queue_reliable(NET_MSG_TEXT, line, int(strlen(line)));
    run(*server, 0.05);
    auto sent = taken(NET_PKT_RELIABLE);
    ASSERT_EQ(sent.size(), 1u);
    // Kind, slot 0, the client's key and sequence 0, then the message kind and the text without a
    // terminating zero.
    EXPECT_EQ(sent[0], concat(concat(packet(NET_PKT_RELIABLE, {0, server->client(0).key, 0}), {NET_MSG_TEXT}),
                              text_bytes(line)));
    run(*server, 0.5);
    // taken() counts everything received so far, so 2 means one repeat, and the same 2 after the
    // acknowledgment means that no further copy followed within a second.
    EXPECT_EQ(taken(NET_PKT_RELIABLE).size(), 2u);  // resent: no ack yet
    send(packet(NET_PKT_ACK, {0}), 1.0);
    EXPECT_EQ(taken(NET_PKT_RELIABLE).size(), 2u);

    // The conversion signs must come out as plain text. Used as a format string, they would read
    // and write through arguments that do not exist.
    auto chat = concat(concat(packet(NET_PKT_RELIABLE, {0}), {NET_MSG_TEXT}), text_bytes("%s%n from the server"));
    send(chat);
    send(chat);
    EXPECT_EQ(shown("%s%n from the server"), 1);
    auto acks = taken(NET_PKT_ACK);
    ASSERT_EQ(acks.size(), 2u);  // each copy acknowledged
    // The second acknowledgment names sequence 0 as well. Without it, a server whose first
    // acknowledgment got lost would keep repeating the message.
    EXPECT_EQ(net_get_u32(acks[1].data() + 9), 0u);
    // One that skips a number is neither shown nor acknowledged, so the
    // server sends the missing one again.
    send(concat(concat(packet(NET_PKT_RELIABLE, {2}), {NET_MSG_TEXT}), text_bytes("two")));
    EXPECT_EQ(shown("two"), 0);
    EXPECT_EQ(taken(NET_PKT_ACK).size(), 2u);
    send(concat(concat(packet(NET_PKT_RELIABLE, {1}), {NET_MSG_TEXT}), text_bytes("one")));
    // Message 2 is taken now, although the same bytes were refused before, because message 1 has
    // arrived in between.
    send(concat(concat(packet(NET_PKT_RELIABLE, {2}), {NET_MSG_TEXT}), text_bytes("two")));
    EXPECT_EQ(shown("one"), 1);
    EXPECT_EQ(shown("two"), 1);
}

// A report names the race, the index of the last gate passed and its time. Messages from the
// server carry a race id, a count and records of slot, index and time.
TEST_F(ScriptedSession, GateReportsGoOutAndComeInBounded) {
    Bike *own = nullptr, *other = nullptr;
    ASSERT_NO_FATAL_FAILURE(race_with_one_remote(0, &own, &other));
    lap_record_gate(own, 0, 700);
    lap_record_gate(own, 1, 900);
    // Two gates passed means that the last index is 1, so the report below reads race 1, index 1,
    // time 900.
    lap_set_gates_passed(own, 2);
    run(*server, 0.1);
    send(packet(NET_PKT_ACK, {0}), 0.1);
    // With no gate passed there is no last index, so index and time both go out as -1, which is
    // 0xFFFFFFFF as an unsigned word.
    lap_set_gates_passed(own, 0);
    run(*server, 0.1);
    auto reports = taken(NET_PKT_RELIABLE);
    ASSERT_GE(reports.size(), 2u);
    // The first 13 bytes are the kind, slot, key and sequence; the message itself starts after
    // them.
    EXPECT_EQ(std::vector<uint8_t>(reports.front().begin() + 13, reports.front().end()),
              concat({NET_MSG_GATES}, words({1, 1, 900})));
    EXPECT_EQ(std::vector<uint8_t>(reports.back().begin() + 13, reports.back().end()),
              concat({NET_MSG_GATES}, words({1, 0xFFFFFFFFu, 0xFFFFFFFFu})));

    // Other riders' gates. A message too short for its count is consumed
    // without effect; records for the own slot, an empty slot, an index
    // below -1 or beyond any lap list are skipped; the count is cut to the
    // records the datagram holds.
    send(concat(concat(packet(NET_PKT_RELIABLE, {0}), {NET_MSG_GATES}), {1, 0, 0}));
    // The count says 9 but five records follow: own slot 0, empty slot 7, slot 1 with index 4,
    // slot 1 with index -5 (0xFFFFFFFB) and slot 1 with a huge index. Only the third one is taken.
    send(concat(concat(packet(NET_PKT_RELIABLE, {1}), {NET_MSG_GATES}),
                words({1, 9, 0, 5, 800, 7, 3, 10, 1, 4, 600, 1, 0xFFFFFFFBu, 0, 1, 0x7FFFFFFF, 20})));
    EXPECT_EQ(lap_get_gates_passed(own), 0);
    // Index 4 is the fifth gate, so the number passed is the index plus one.
    EXPECT_EQ(lap_get_gates_passed(other), 5);
    EXPECT_EQ(lap_gate_time(other, 4), 600);
    // Both messages used up their numbers, the short one included; otherwise the server would have
    // to repeat it without end.
    EXPECT_EQ(net_session.expected_server_sequence, 2u);
    // Index -1 sets the rider back to no gates.
    send(concat(concat(packet(NET_PKT_RELIABLE, {2}), {NET_MSG_GATES}), words({1, 1, 1, 0xFFFFFFFFu, 0xFFFFFFFFu})));
    EXPECT_EQ(lap_get_gates_passed(other), 0);
}

// From race 1 a restart to the same race or 5000 races ahead is ignored, while one to race 2 is
// followed through the handshake again.
TEST_F(ScriptedSession, RestartsOnlyToAPlausibleNextRace) {
    to_racing();
    net_request_restart();
    run(*server, 0.05);
    EXPECT_EQ(taken(NET_PKT_RESTART_REQUEST).size(), 1u);
    EXPECT_EQ(shown("Requesting restart\n"), 1);
    send(packet(NET_PKT_RESTART, {1}));
    send(packet(NET_PKT_RESTART, {1 + 5000}));
    EXPECT_EQ(net_session.state, NET_STATE_RACING);
    send(packet(NET_PKT_RESTART, {2}));
    EXPECT_EQ(net_session.state, NET_STATE_RESTART_ACK);
    run(*server, 1.1);
    EXPECT_GE(taken(NET_PKT_RESTART).size(), 1u);
    // Information about the old race can still be on its way and must not end the wait for the new
    // one.
    send(race_info(1));
    EXPECT_EQ(net_session.state, NET_STATE_RESTART_ACK);
    send(race_info(2));
    EXPECT_EQ(net_session.state, NET_STATE_TRACK_ACK);
    send(concat(packet(NET_PKT_START, {2, 0}), text_bytes("cr250\n7\nTester")), 0.3);
    send(packet(NET_PKT_CLOCK, {2, 9000, 0}));
    EXPECT_EQ(net_session.state, NET_STATE_RACING);
    EXPECT_GE(race_session.tick, 9000);  // the new race's clock
    // A few ticks may pass while the packet is delivered, hence a range instead of exactly 9000.
    EXPECT_LE(race_session.tick, 9010);
}

TEST_F(SessionTest, ASilentServerIsLeftAfterAWhile) {
    RaceServer server{honest_config()};
    server.set_silent(1);
    connect(server);
    run(server, 3.5);
    // Within 3.5 seconds the attempts fall at 0, 1, 2 and 3 seconds, which makes four.
    EXPECT_EQ(shown("Contacting server\n"), 4);  // at connect, then once a second
    // No server has answered yet, so leaving closes the socket at once without waiting for a
    // reply.
    net_menu_disconnect();
    EXPECT_EQ(shown("Disconnected\n"), 1);
    EXPECT_FALSE(net_socket_open());

    server.set_silent(0);
    connect(server);
    ASSERT_TRUE(racing(server));
    server.set_silent(1);
    // Silence in the middle of a race first leads to the disconnecting state. As the server does
    // not answer that either, a second timeout closes the socket.
    run(server, NET_SILENCE_TIMEOUT + 1);
    EXPECT_EQ(shown("Server not responding\n"), 1);
    EXPECT_EQ(net_session.state, NET_STATE_DISCONNECTING);
    run(server, NET_DISCONNECT_TIMEOUT + 0.5);
    EXPECT_FALSE(net_socket_open());
    // shown() still counts the line from the first half, so the total is 2.
    EXPECT_EQ(shown("Disconnected\n"), 2);
}

// An answering server ends the session within the 2 seconds allowed, and its own client count
// drops to 0.
TEST_F(SessionTest, DisconnectsThroughTheServer) {
    RaceServer server{honest_config()};
    connect(server);
    ASSERT_TRUE(racing(server));
    net_menu_disconnect();
    EXPECT_TRUE(run_until(server, 2, left));
    EXPECT_EQ(shown("Disconnecting\n"), 1);
    EXPECT_EQ(shown("Disconnected\n"), 1);
    EXPECT_EQ(server.connected(), 0);
    EXPECT_EQ(net_session.server_tick_estimate, 0);
}

}  // namespace

namespace {

// A second rider of the race, driven packet by packet through the server.
struct SecondRider {
    int socket = sock_open_udp();
    NetAddress server = {};
    // Holds no slot and key 0 until the server's reply to the hello supplies both.
    NetHeader h = {NET_NO_SLOT, 0};
    // Owns its socket, so a copy of the struct would close the same one twice.
    ~SecondRider() { sock_close(socket); }
    void send(const uint8_t* bytes, int n) { sock_sendto(socket, bytes, n, &server); }
    // The newest record for the slot among the states waiting; whether one came.
    bool newest_state_of(uint32_t slot, std::vector<uint8_t>* frame) {
        uint8_t in[1100];
        NetAddress from;
        bool found = false;
        int n;
        // Empties the socket. Later datagrams overwrite the frame, so the last one to arrive with
        // a record for the slot wins.
        while ((n = sock_recvfrom(socket, in, 1024, &from)) > 0) {
            NetPacket p;
            if (!net_parse_server_packet(in, n, &p) || p.kind != NET_PKT_STATE) continue;
            int short_last = 0;
            // Goes by the records that fit into the datagram, not by the count the packet claims.
            for (int i = 0; i < net_state_records_fitting(&p, &short_last); i++) {
                NetStateRecord r = net_state_record(&p, i);
                if (r.slot != slot) continue;
                frame->assign(r.frame, r.frame + BIKE_STATE_FRAME_SIZE);
                found = true;
            }
        }
        return found;
    }
};

// The first three bytes are x, low byte first, as a 24-bit fraction of the terrain's extent. Bytes
// 0, 0, 0x80 give 0x800000 / 2^24 = 0.5, the middle.
double frame_x(const std::vector<uint8_t>& f) {
    return double(f[0] | f[1] << 8 | f[2] << 16) / double(1 << 24) * g_terrain->extent;
}

// Adds the distance in the same 24-bit units and leaves the other bytes alone. With an extent of
// 1024, 30 feet would be 30 / 1024 * 2^24 = 491520. The distance must not be negative, and a sum
// beyond 24 bits wraps to the near edge.
void shift_x(std::vector<uint8_t>* f, double feet) {
    uint32_t v = uint32_t((*f)[0] | (*f)[1] << 8 | (*f)[2] << 16);
    v += uint32_t(feet / g_terrain->extent * double(1 << 24));
    for (int i = 0; i < 3; i++) (*f)[size_t(i)] = uint8_t(v >> (8 * i));
}

// The second rider, B, joins first by hand and takes slot 0, so the client under test, A, gets
// slot 1. Then each direction is checked in turn.
TEST_F(SessionTest, TwoRidersSeeEachOthersBikesWhereTheOtherSentThem) {
    RaceServer server{honest_config()};
    SecondRider b;
    ASSERT_TRUE(sock_resolve(&b.server, ("127.0.0.1:" + std::to_string(server.port())).c_str(), 1));
    uint8_t out[1100], in[1100];
    NetAddress from;
    b.send(out, net_pack_hello(out, 0));
    // The server reads its socket only when stepped, so the reply cannot be there before this
    // call.
    server.step(clock);
    ASSERT_EQ(sock_recvfrom(b.socket, in, 1024, &from), 13);
    // The slot and the key follow the kind byte; every later packet from B has to carry them.
    b.h = NetHeader{net_get_u32(in + 1), net_get_u32(in + 5)};
    ASSERT_EQ(b.h.slot, 0u);
    b.send(out, net_pack_client_info(out, b.h, 0, "yz250\n22\nSecond"));
    b.send(out, net_pack_word(out, NET_PKT_TRACK_ACK, b.h, 1));
    // Both confirmations are sent without waiting for the server's packets in between; one step
    // then handles them in the order sent.
    b.send(out, net_pack_word(out, NET_PKT_LOADED, b.h, 1));
    server.step(clock);

    connect(server);
    ASSERT_TRUE(racing(server));
    ASSERT_EQ(net_session.own_slot, 1u);
    EXPECT_EQ(net_session.lineup[0], 5);
    EXPECT_STREQ(net_session.riders[0].name, "Second");
    Bike* remote = race_slot_bike(0);
    Bike* own = race_slot_bike(1);
    ASSERT_NE(remote, nullptr);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(race_session.kinds[0], RIDER_REPLAYED);
    run(server, 0.5);

    // B sees A where A sent itself.
    std::vector<uint8_t> seen;
    ASSERT_TRUE(b.newest_state_of(1, &seen));
    // The server passes the frame on unchanged, so the bytes must match exactly.
    EXPECT_EQ(seen, server.client(1).frame);
    uint8_t mine[BIKE_STATE_FRAME_SIZE];
    bike_pack_state(own, mine);
    // The bike may have moved since its last state went out, so its present position is compared
    // with a foot of tolerance.
    EXPECT_NEAR(frame_x(seen), frame_x(std::vector<uint8_t>(mine, mine + BIKE_STATE_FRAME_SIZE)), 1.0);

    // A sees B move where B sent it: states 15 ft apart. (The first one
    // takes B from where it waited, so its speed is not yet B's own.)
    std::vector<uint8_t> frame(mine, mine + BIKE_STATE_FRAME_SIZE);
    shift_x(&frame, 30.0);
    b.send(out, net_pack_state(out, b.h, 1, server.server_tick(), uint32_t(race_session.tick), frame.data()));
    run(server, 0.1);
    for (int step = 0; step < 2; step++) {
        shift_x(&frame, 15.0);
        b.send(out, net_pack_state(out, b.h, 1, server.server_tick(), uint32_t(race_session.tick), frame.data()));
        run(server, 0.1);
        const BikeStateHistory& h = race_session.history[0];
        // The history keeps the frame as received; only the bike on screen is moved on beyond it.
        EXPECT_EQ(std::vector<uint8_t>(h.entries[h.newest].frame, h.entries[h.newest].frame + BIKE_STATE_FRAME_SIZE),
                  frame);
        EXPECT_EQ(uint32_t(h.entries[h.newest].tick), net_session.last_tick[0]);
        // Posed there, then moved on at the speed between its states.
        uint8_t posed[BIKE_STATE_FRAME_SIZE];
        bike_pack_state(remote, posed);
        double x = frame_x(std::vector<uint8_t>(posed, posed + BIKE_STATE_FRAME_SIZE));
        // 15 feet in 0.1 seconds is 150 feet per second, so the 20 feet allowed ahead are about
        // 0.13 seconds of travel.
        EXPECT_GT(x, frame_x(frame) - 1.0) << step;
        EXPECT_LT(x, frame_x(frame) + 20.0) << step;
    }
    EXPECT_EQ(net_session.ping[0], 3u);  // as the server reports it
}

}  // namespace
