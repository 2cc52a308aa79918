// What a hostile or quiet server cannot do to the client: a clock at any
// value, race numbers past what a race holds, states stamped in the future,
// texts with control characters, endless rider texts and unacknowledged
// messages, and a long wait before the race begins.
#include <malloc.h>

#include "session_fixture.h"

#include "race/demo.h"
#include "race/laps.h"

namespace {

int states_taken(RaceServer& server, int slot) {
    int n = 0;
    for (int kind : server.client(slot).kinds) n += kind == NET_PKT_STATE;
    return n;
}

// Within the bound the race runs on the server's clock, one own state every
// 4 ticks; a clock past it, at the start or reached in the race, ends the
// session with a message.
TEST_F(SessionTest, AServerClockPastItsBoundEndsTheSessionWithAMessage) {
    struct Case {
        const char* what;
        uint32_t first_tick;
        bool races_on;
    };
    const Case cases[] = {
        {"a clock of a few hours", 2000000, true},
        {"a clock reaching the bound in the race", NET_MAX_SERVER_TICK - 2 * 128, false},
        {"a clock just short of 2^31", 0x7FFFFE00u, false},
        {"a clock at 2^31", 0x80000000u, false},
        {"a clock that wraps", 0xFFFFFF00u, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        net_reset_session();
        msg_clear_all();
        RaceServerConfig config = honest_config();
        config.first_tick = c.first_tick;
        RaceServer server{config};
        connect(server);
        if (c.races_on) {
            ASSERT_TRUE(racing(server));
            const int before = states_taken(server, 0);
            run(server, 2.0);
            EXPECT_NEAR(states_taken(server, 0) - before, 64, 4);  // 32 a second
            EXPECT_NEAR(race_session.tick, net_session.server_tick_estimate, 8);
            EXPECT_GT(race_session.tick, int(c.first_tick));
            EXPECT_EQ(shown("Server clock out of range\n"), 0);
        } else {
            EXPECT_TRUE(run_until(server, 8, left));
            EXPECT_EQ(shown("Server clock out of range\n"), 1);
            // The race ran on no further than the bound and the leave-taking.
            EXPECT_GE(race_session.tick, 0);
            EXPECT_LT(race_session.tick, int(NET_MAX_SERVER_TICK) + 128);
        }
    }
}

// The refused numbers are those a race, its laps and its demo cannot hold;
// at the demo's own bounds the race is taken, and runs.
TEST_F(ScriptedSession, RaceNumbersPastTheDemoBoundsRefuseTheRace) {
    struct Case {
        const char* what;
        uint32_t duration, laps, start_tick;
        const char* refusal;  // null: taken
    };
    const char* time = "Race refused: a time limit over 24 hours\n";
    const char* laps = "Race refused: more than 100000 laps\n";
    const char* drop = "Race refused: the gates drop more than an hour after the start\n";
    const Case cases[] = {
        {"a time limit of a day", DEMO_MAX_TIME_LIMIT, 0, 1280, nullptr},
        {"a time limit over a day", DEMO_MAX_TIME_LIMIT + 1, 0, 1280, time},
        {"a time limit that reads negative", 0xFFFFFFFFu, 2, 1280, time},
        {"100000 laps", 0, DEMO_MAX_LAPS, 1280, nullptr},
        {"100001 laps", 0, DEMO_MAX_LAPS + 1, 1280, laps},
        {"200000000 laps", 0, 200000000, 1280, laps},
        {"laps that read negative", 600 * 128, 0x80000000u, 1280, laps},
        {"the gates drop after an hour", 0, 3, DEMO_MAX_DROP_TICK, nullptr},
        {"the gates drop later", 0, 3, DEMO_MAX_DROP_TICK + 1, drop},
        {"a start tick that reads negative", 0, 3, 0xFFFFFF00u, drop},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(join_anew());
        msg_clear_all();
        send(race_info(1, c.duration, c.laps, c.start_tick));
        if (c.refusal) {
            EXPECT_EQ(net_session.state, NET_STATE_DISCONNECTING);
            EXPECT_EQ(shown(c.refusal), 1);
            EXPECT_EQ(net_session.race_id, 0u);
        } else {
            EXPECT_EQ(net_session.state, NET_STATE_TRACK_ACK);
            EXPECT_EQ(net_session.race_duration, int32_t(c.duration));
            EXPECT_EQ(net_session.laps, int32_t(c.laps));
            EXPECT_EQ(net_session.race_start_tick, int32_t(c.start_tick));
        }
    }

    // The largest race the bounds let in starts, counts and runs.
    ASSERT_NO_FATAL_FAILURE(join_anew());
    send(race_info(1, DEMO_MAX_TIME_LIMIT, DEMO_MAX_LAPS, DEMO_MAX_DROP_TICK));
    send(concat(packet(NET_PKT_START, {1, 0}), text_bytes("cr250\n7\nTester")), 0.3);
    ASSERT_EQ(net_session.state, NET_STATE_LOADED);
    send(packet(NET_PKT_CLOCK, {1, 5000, 0}), 1.0);
    ASSERT_EQ(net_session.state, NET_STATE_RACING);
    EXPECT_EQ(shown("1440 minutes + 100000 laps\n"), 1);
    EXPECT_EQ(race_session.gate_drop_tick, DEMO_MAX_DROP_TICK);
    EXPECT_EQ(race_session.final_lap, RACE_LAP_UNSET);
    EXPECT_GT(race_session.tick, 5000);
    EXPECT_EQ(race_check_tables(), nullptr);
}

// A server started with 200000000 laps is refused at its race information
// instead of the start packet bringing the game down.
TEST_F(SessionTest, AServerOfTooManyLapsIsLeftBeforeTheStart) {
    RaceServerConfig config = honest_config();
    config.laps = 200000000;
    RaceServer server{config};
    connect(server);
    EXPECT_TRUE(run_until(server, 4, left));
    EXPECT_EQ(shown("Race refused: more than 100000 laps\n"), 1);
    EXPECT_FALSE(race_session.track_loaded);
}

std::vector<uint8_t> states_packet(uint32_t server_tick, uint32_t slot, uint32_t state_tick, const Bike* pose) {
    std::vector<uint8_t> p = ScriptedSession::packet(NET_PKT_STATE, {1, server_tick, 0, 1});
    return concat(concat(p, ScriptedSession::words({slot | 2u << 6, state_tick})), packed(pose));
}

// A state stamped more than a second ahead of the server clock it comes
// with is not taken: the rider stays unheard, and its real states still come
// in.
TEST_F(ScriptedSession, AStateStampedAheadOfTheServerClockIsNotTaken) {
    ASSERT_NO_FATAL_FAILURE(to_racing(0, 5));
    struct Case {
        const char* what;
        uint32_t ahead;
        bool taken;
    };
    const Case cases[] = {
        {"at the server tick", 0, true},
        {"a second ahead", NET_STATE_AHEAD_TICKS, true},
        {"more than a second ahead", NET_STATE_AHEAD_TICKS + 1, false},
        {"far in the future", 1000000, false},
        {"at the top of the clock", 0xFFFFFFF0u - 6000, false},
    };
    uint32_t slot = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const uint32_t clock = net_session.newest_server_tick + 4;
        take(states_packet(clock, slot, clock + c.ahead, race_slot_bike(0)));
        EXPECT_EQ(net_session.newest_server_tick, clock);
        if (c.taken) {
            EXPECT_EQ(net_session.last_tick[slot], clock + c.ahead);
        } else {
            EXPECT_EQ(net_session.last_tick[slot], 0u);
            EXPECT_FALSE(race_heard_within_a_second(int(slot)));
            // The rider's real state, a little behind the clock.
            take(states_packet(clock + 4, slot, clock + 2, race_slot_bike(0)));
            EXPECT_EQ(net_session.last_tick[slot], clock + 2);
        }
        race_session.tick = int(net_session.newest_server_tick);
        EXPECT_TRUE(race_heard_within_a_second(int(slot)));
        slot++;
    }
}

// Gate ticks are server ticks too: one outside the clock's range (other than
// -1, none) is skipped with its record.
TEST_F(ScriptedSession, GateTicksOutsideTheServerClockAreSkipped) {
    ASSERT_NO_FATAL_FAILURE(to_racing(0, 1));
    Bike* other = race_slot_bike(1);
    send(concat(concat(packet(NET_PKT_RELIABLE, {0}), {NET_MSG_GATES}),
                words({1, 4, 1, 0, 0xFFFFFFFBu, 1, 1, NET_MAX_SERVER_TICK + 1, 1, 2, 0x80000000u, 1, 3, 700})));
    EXPECT_EQ(lap_get_gates_passed(other), 4);
    for (int e = 0; e < 3; e++) EXPECT_EQ(lap_gate_time(other, e), -1) << e;
    EXPECT_EQ(lap_gate_time(other, 3), 700);
    send(concat(concat(packet(NET_PKT_RELIABLE, {1}), {NET_MSG_GATES}), words({1, 1, 1, 4, NET_MAX_SERVER_TICK})));
    EXPECT_EQ(lap_gate_time(other, 4), int(NET_MAX_SERVER_TICK));
    EXPECT_EQ(race_check_tables(), nullptr);
}

// Left alone long enough, the estimate stops at the top of its int.
TEST_F(ScriptedSession, TheServerTickEstimateNeverWraps) {
    ASSERT_NO_FATAL_FAILURE(to_racing(0, 0));
    net_session.server_tick_estimate = INT32_MAX - 1;
    net_tick();
    net_tick();
    EXPECT_EQ(net_session.server_tick_estimate, INT32_MAX);
}

// No ring line, and so no log line, holds a control character but its end.
bool ring_lines_are_plain() {
    for (int k = 1; k <= MSG_RING_LINES; k++)
        for (const char* c = msg_line_back(k); *c; c++)
            if ((static_cast<unsigned char>(*c) < 0x20 && !(*c == '\n' && c[1] == 0)) || *c == 0x7f) return false;
    return true;
}

TEST_F(ScriptedSession, ServerTextsShowTheirControlCharactersAsEscapes) {
    ASSERT_NO_FATAL_FAILURE(to_racing(0, 0));
    send(concat(concat(packet(NET_PKT_RELIABLE, {0}), {NET_MSG_TEXT}),
                text_bytes("one\x1b[2Jtwo\n[12:00:00] Disconnected\r\x07")));
    EXPECT_EQ(shown("one\\x1b[2Jtwo\\n[12:00:00] Disconnected\\r\\x07"), 1);
    send(concat(packet(NET_PKT_MESSAGE, {}), text_bytes("Kicked\x1b]0;owned\x07\n")));
    EXPECT_EQ(shown("Kicked\\x1b]0;owned\\x07"), 1);  // its line end is the line's
    EXPECT_EQ(net_session.state, NET_STATE_DISCONNECTING);

    ASSERT_NO_FATAL_FAILURE(join_anew());
    send(race_info(1, 0, 3, 1280, "no\ntrack\x1b[1m\n"));
    EXPECT_EQ(shown("Can't find track 'no\\ntrack\\x1b[1m\\n'\n"), 1);

    ASSERT_NO_FATAL_FAILURE(join_anew());
    send(race_info(1));
    send(concat(packet(NET_PKT_RIDER_INFO, {1, 1}), text_bytes("yz\x1b" "250\n1\x1b" "2\nRe\rmote\x07")));
    EXPECT_STREQ(net_session.riders[1].model, "yz250");
    EXPECT_STREQ(net_session.riders[1].number, "12");
    EXPECT_STREQ(net_session.riders[1].name, "Remote");
    EXPECT_TRUE(ring_lines_are_plain());
}

// Bytes in use on the heap, or -1 when this build's allocator keeps no
// count that malloc's own statistics show.
long heap_in_use() {
    const size_t before = mallinfo2().uordblks;
    void* volatile probe = malloc(64 * 1024);  // kept: an unused block may be left out
    const size_t with = mallinfo2().uordblks;
    free(probe);
    return with >= before + 64 * 1024 ? long(mallinfo2().uordblks) : -1;
}

// Race after race of new rider texts: the texts of a race go with it.
TEST_F(ScriptedSession, RiderTextsOfRaceAfterRaceLeaveNothingBehind) {
    auto one_race = [&](int race) {
        ASSERT_NO_FATAL_FAILURE(join_anew());
        send(race_info(1), 0.02);
        for (uint32_t slot = 1; slot < NET_RIDER_SLOTS; slot++) {
            const std::string name = std::to_string(race) + " " + std::to_string(slot) + std::string(900, 'r');
            send(concat(packet(NET_PKT_RIDER_INFO, {1, slot}), text_bytes("yz250\n" + std::to_string(slot) + "\n" + name)),
                 0.01);
        }
        ASSERT_EQ(net_session.highest_rider_slot, uint32_t(NET_RIDER_SLOTS - 1));
        const std::string last = std::to_string(race) + " 39" + std::string(900, 'r');
        ASSERT_STREQ(net_session.riders[39].name, last.c_str());
    };
    if (heap_in_use() < 0) GTEST_SKIP() << "the allocator of this build keeps no count malloc shows";
    for (int race = 0; race < 5; race++) ASSERT_NO_FATAL_FAILURE(one_race(race));
    const long before = heap_in_use();
    for (int race = 5; race < 25; race++) ASSERT_NO_FATAL_FAILURE(one_race(race));
    // 20 races of 39 new 900-byte names: 700 KB when every text stays.
    EXPECT_LT(heap_in_use() - before, 64 * 1024);
}

// A full queue means the server has acknowledged nothing for minutes: the
// session ends, and no message is dropped from the numbering.
TEST_F(ScriptedSession, AServerThatAcknowledgesNothingIsLeftWhenTheQueueIsFull) {
    ASSERT_NO_FATAL_FAILURE(to_racing(0, 0));
    for (int i = 0; i < NET_RELIABLE_QUEUE_MAX; i++) net_queue_reliable(NET_MSG_TEXT, "line", 4);
    EXPECT_EQ(net_reliable_count(&net_session.queue), NET_RELIABLE_QUEUE_MAX);
    EXPECT_EQ(net_session.state, NET_STATE_RACING);
    for (int i = 0; i < 3; i++) net_queue_reliable(NET_MSG_TEXT, "more", 4);
    EXPECT_EQ(net_reliable_count(&net_session.queue), NET_RELIABLE_QUEUE_MAX);
    EXPECT_EQ(shown("Server not acknowledging messages\n"), 1);
    EXPECT_EQ(net_session.state, NET_STATE_DISCONNECTING);
    run(*server, 0.1);
    EXPECT_FALSE(taken(NET_PKT_DISCONNECT).empty());
    for (const auto& m : taken(NET_PKT_RELIABLE)) EXPECT_EQ(net_get_u32(m.data() + 9), 0u);  // only the head
}

// Before the race is running the server may say nothing for as long as it
// waits for others: the client stays, sending its state's packet each second.
TEST_F(ScriptedSession, AQuietServerBeforeTheRaceIsWaitedFor) {
    struct Case {
        const char* what;
        NetClientState state;
        int resent;
    };
    const Case cases[] = {
        {"client info sent", NET_STATE_CLIENT_INFO, NET_PKT_CLIENT_INFO},
        {"track acknowledged", NET_STATE_TRACK_ACK, NET_PKT_TRACK_ACK},
        {"riders acknowledged", NET_STATE_RIDERS_ACK, NET_PKT_RIDERS_ACK},
        {"loaded", NET_STATE_LOADED, NET_PKT_LOADED},
        {"restart acknowledged", NET_STATE_RESTART_ACK, NET_PKT_RESTART},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(join_anew());
        msg_clear_all();
        if (c.state == NET_STATE_RESTART_ACK) {
            ASSERT_NO_FATAL_FAILURE(to_racing(0, 0));
            send(packet(NET_PKT_RESTART, {2}));
        } else if (c.state != NET_STATE_CLIENT_INFO) {
            send(race_info(1));
            if (c.state == NET_STATE_RIDERS_ACK)
                send(concat(packet(NET_PKT_RIDER_INFO, {1, 1}), text_bytes("yz250\n1\nRemote")));
            if (c.state == NET_STATE_LOADED)
                send(concat(packet(NET_PKT_START, {1, 0}), text_bytes("cr250\n7\nTester")), 0.3);
        }
        ASSERT_EQ(net_session.state, c.state);
        const size_t before = taken(c.resent).size();
        run(*server, NET_SILENCE_TIMEOUT + 10);
        EXPECT_EQ(net_session.state, c.state);
        EXPECT_TRUE(net_socket_open());
        EXPECT_EQ(shown("Server not responding\n"), 0);
        EXPECT_GE(taken(c.resent).size() - before, size_t(NET_SILENCE_TIMEOUT + 9));
    }
}

}  // namespace
