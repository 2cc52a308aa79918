// What each server packet changes. A packet that does not fit the state, or
// names another race, is ignored without a message; texts from the server
// are shown with their control characters made visible, never used as a
// format. Every number the server sends is bounded where it is read.
#include <cstdio>
#include <cstring>

#include "files/message.h"
#include "files/util.h"
#include "net/session.h"
#include "net/session_internal.h"
#include "race/demo.h"
#include "race/laps.h"
#include "race/race.h"
#include "race/results.h"
#include "sim/track.h"

namespace {

// Drains the socket and turns each datagram that parses into changes of the one shared session,
// reached here as `s`. net_receive checks the sender, parses, and hands the packet to
// net_take_packet, which picks a handler by kind; the race handlers test state and race id before
// they write. A join runs from hello through client info, track, riders and loaded to racing, and
// a restart goes back to wait for new race info. Refusals after the welcome go through
// net_enter_disconnecting, while a disconnect packet resets the session at once.
NetSession& s = net_session;

// take_welcome stores only slots below NET_NO_SLOT, so that value can stand for "not welcomed
// yet".
int welcomed() { return s.own_slot != NET_NO_SLOT; }
int in_state(NetClientState a, NetClientState b) { return s.state == a || s.state == b; }
int this_race(const NetPacket* p) { return p->words[0] == s.race_id; }
char* text_of(const NetPacket* p) { return reinterpret_cast<char*>(const_cast<uint8_t*>(p->rest)); }

// Clears the last send time along with the change. take_restart and the step to racing set the
// state directly and so leave last_send alone.
void move_to(NetClientState state) {
    s.state = state;
    s.last_send = 0;
}

// A line of the server's own: the newline that may end it ends the line
// shown, any other is written out.
void show_server_text(const char* text) {
    char line[NET_RECEIVE_MAX + 1];
    snprintf(line, sizeof line, "%s", text);
    const size_t n = strlen(line);
    // Only one newline is cut: "Hi\n\n" keeps its first, which is then made visible.
    if (n > 0 && line[n - 1] == '\n') line[n - 1] = '\0';
    // Room for four output characters per input byte, plus the terminator.
    char shown[4 * NET_RECEIVE_MAX + 1];
    net_visible_text(line, shown, sizeof shown);
    msg_print(shown);
}

// The race's numbers must fit what the race and its demo can hold (the demo
// reader's own bounds), so that no lap or tick sum overflows; null when they
// do, else why the race is refused.
const char* race_numbers_refused(const NetPacket* p) {
    // Compared as unsigned, before the casts to int32_t in take_race_info: 0xFFFFFFFF counts as
    // 4294967295 and is refused, where a signed test would see -1 and let it pass.
    if (p->words[1] > uint32_t(DEMO_MAX_TIME_LIMIT)) return "a time limit over 24 hours";
    if (p->words[2] > uint32_t(DEMO_MAX_LAPS)) return "more than 100000 laps";
    if (p->words[3] > uint32_t(DEMO_MAX_DROP_TICK)) return "the gates drop more than an hour after the start";
    return nullptr;
}

void take_welcome(const NetPacket* p) {
    if (s.state != NET_STATE_HELLO || p->words[0] >= NET_NO_SLOT) return;
    // Slot and key are stored before the version test, so both are already set when a mismatch
    // leads to disconnecting.
    s.own_slot = p->words[0];
    s.key = p->words[1];
    if (p->words[2] != NET_PROTOCOL_VERSION) {
        msg_print("Server version does not match client version\n");
        net_enter_disconnecting();
        return;
    }
    move_to(NET_STATE_CLIENT_INFO);
}

void take_race_info(const NetPacket* p) {
    if (!welcomed() || !in_state(NET_STATE_CLIENT_INFO, NET_STATE_RESTART_ACK)) return;
    // An id of 0 means no race is known yet and accepts whichever is offered. After a restart the
    // id is already the new one, so late info about the old race is dropped.
    if (s.race_id != 0 && !this_race(p)) return;
    if (const char* why = race_numbers_refused(p)) {
        msg_printf("Race refused: %s\n", why);
        net_enter_disconnecting();
        return;
    }
    s.race_id = p->words[0];
    s.race_duration = int32_t(p->words[1]);
    s.laps = int32_t(p->words[2]);
    s.race_start_tick = int32_t(p->words[3]);
    // Kept until take_start has loaded the track and can compare it with g_track.hash.
    memcpy(s.server_track_hash, p->data + 17, 20);
    const char* folder = text_of(p);
    if (!net_track_installed(folder)) {
        char shown[151];
        net_visible_text(folder, shown, sizeof shown);
        msg_printf("Can't find track '%s'\n", shown);
        net_enter_disconnecting();
        return;
    }
    // The folder text lives no longer than the packet, so the session keeps an interned copy.
    s.track_name = util_str_intern(folder);
    move_to(NET_STATE_TRACK_ACK);
    net_clear_race_riders();
}

void take_rider_info(const NetPacket* p) {
    uint32_t slot = p->words[1];
    if (!welcomed() || !in_state(NET_STATE_TRACK_ACK, NET_STATE_RIDERS_ACK) || !this_race(p)) return;
    // Slots are taken in rising order only: after slot 3, a repeated 3 or a late 2 is ignored and
    // 5 is taken, after which 4 no longer can be.
    if (slot >= NET_NO_SLOT || (s.highest_rider_slot != NET_NO_SLOT && slot <= s.highest_rider_slot)) return;
    net_parse_rider_info(&s.riders[slot], text_of(p), &s.rider_texts);
    s.highest_rider_slot = slot;
    s.lineup[slot] = 5;
    move_to(NET_STATE_RIDERS_ACK);
}

void take_start(const NetPacket* p) {
    // The track state is accepted too, since a race may start without any rider info having come.
    if (!welcomed() || !in_state(NET_STATE_TRACK_ACK, NET_STATE_RIDERS_ACK) || !this_race(p)) return;
    // A position beyond 40 would pass every "not in warm-up" test and index
    // the starting gates.
    if (p->words[1] > NET_NO_SLOT) return;
    // Set after the rider packets, so it replaces the 5 that one naming our own slot would have
    // left.
    s.lineup[s.own_slot] = 1;
    net_parse_rider_info(&s.riders[s.own_slot], text_of(p), &s.rider_texts);
    s.own_start_position = int(p->words[1]);
    int started = race_start(s.lineup, 0, net_record_demo(), s.race_duration, s.laps, 0);
    // Must come before the checks below: each failure enters disconnecting, and a later move to
    // loaded would undo that.
    move_to(NET_STATE_LOADED);
    if (!started) {
        msg_printf("Can't find track '%.150s'\n", s.track_name);
        net_enter_disconnecting();
    } else if (memcmp(g_track.hash, s.server_track_hash, 20) != 0) {
        msg_printf("Client track modified - does not match server's track (%.100s)\n", s.track_name);
        net_enter_disconnecting();
    }
}

void show_race_format() {
    if (s.race_duration > 0) {
        // Ticks at 128 a second, rounded to the nearest minute: 38400 ticks are 300 seconds, shown
        // as 5; 11520 are 1.5 minutes, shown as 2.
        int minutes = int(double(s.race_duration) / 128.0 / 60.0 + 0.5);
        if (s.laps == 0)
            msg_printf("%d minutes\n", minutes);
        else
            msg_printf("%d minutes + %d laps\n", minutes, int(s.laps));
    } else {
        msg_printf("%d laps\n", int(s.laps));
    }
}

void take_clock_or_states(const NetPacket* p) {
    if (!welcomed() || !in_state(NET_STATE_LOADED, NET_STATE_RACING) || !this_race(p)) return;
    if (p->words[1] > NET_MAX_SERVER_TICK) {
        msg_print("Server clock out of range\n");
        net_enter_disconnecting();
        return;
    }
    // A refused state packet leaves the clock untouched and does not start the racing state.
    if (p->kind == NET_PKT_STATE && !net_take_states(p)) return;
    net_take_clock(p);
    // Only the first accepted clock or state packet finds the loaded state, so the format is
    // printed once per start.
    if (s.state == NET_STATE_LOADED) {
        show_race_format();
        s.state = NET_STATE_RACING;
    }
}

void take_restart(const NetPacket* p) {
    if (!welcomed() || !in_state(NET_STATE_LOADED, NET_STATE_RACING)) return;
    // Unsigned subtraction keeps the order across wrap-around: from 0xFFFFFFFF to 1 is a step of
    // 2. An older id, 4 after 5, gives 4294967295, a huge step rather than a small negative one.
    uint32_t step = p->words[0] - s.race_id;
    if (step == 0 || step > NET_RESTART_MAX_STEP) return;
    s.race_id = p->words[0];
    s.state = NET_STATE_RESTART_ACK;
}

void take_gates(const NetServerMessage* m) {
    uint32_t race_id = 0;
    int count = 0;
    if (!net_gates_header(m, &race_id, &count) || race_id != s.race_id) return;
    for (int i = 0; i < count; i++) {
        NetGateRecord r = net_gate_record(m, i);
        Bike* bike = race_slot_bike(int(r.slot));
        // A record that fails a test is skipped alone and the rest still count. Our own slot is
        // left out, so the server's list never overwrites the local rider's gates.
        if (r.slot >= NET_NO_SLOT || r.slot == s.own_slot || !bike) continue;
        if (r.gate_index < -1 || r.gate_index >= LAP_MAX_ENTRIES) continue;
        if (r.tick < -1 || r.tick > int32_t(NET_MAX_SERVER_TICK)) continue;
        if (r.gate_index >= 0) lap_record_gate(bike, r.gate_index, r.tick);
        // The index is zero-based and the count is one more: index 4 means 5 gates passed, and -1
        // records no time and sets the count to 0.
        lap_set_gates_passed(bike, r.gate_index + 1);
    }
    race_update_results();
}

// Other sub-kinds change nothing, yet take_reliable still acknowledges them.
void take_message(const NetServerMessage* m) {
    if (m->sub_kind == NET_MSG_TEXT)
        show_server_text(reinterpret_cast<const char*>(m->payload));
    else if (m->sub_kind == NET_MSG_GATES)
        take_gates(m);
}

// Taken once, in order; acknowledged when taken now or before, so that a
// server that lost one resends it rather than every later one being lost.
void take_reliable(const NetPacket* p) {
    NetServerMessage m = net_server_message(p);
    NetInbound order = net_inbound_classify(s.expected_server_sequence, m.sequence);
    // No acknowledgement here: with 7 expected, an early 9 is dropped unanswered, while a repeated
    // 6 is answered below but not acted on again.
    if (order == NET_INBOUND_AHEAD) return;
    if (order == NET_INBOUND_NEXT) {
        s.expected_server_sequence++;
        take_message(&m);
    }
    uint8_t out[16];
    net_send_bytes(out, net_pack_word(out, NET_PKT_ACK, NetHeader{s.own_slot, s.key}, m.sequence), nullptr);
}

}  // namespace

void net_take_packet(const NetPacket* p) {
    switch (p->kind) {
    case NET_PKT_SERVER_FULL: msg_print("Server is full\n"); break;
    case NET_PKT_WELCOME: take_welcome(p); break;
    case NET_PKT_RACE_INFO: take_race_info(p); break;
    case NET_PKT_RIDER_INFO: take_rider_info(p); break;
    case NET_PKT_START: take_start(p); break;
    case NET_PKT_CLOCK:
    case NET_PKT_STATE: take_clock_or_states(p); break;
    case NET_PKT_RESTART: take_restart(p); break;
    case NET_PKT_DISCONNECT:
        msg_print("Disconnected\n");
        net_reset_session();
        break;
    case NET_PKT_MESSAGE:
        show_server_text(text_of(p));
        net_enter_disconnecting();
        break;
    case NET_PKT_RELIABLE:
        if (welcomed()) take_reliable(p);
        break;
    case NET_PKT_ACK:
        // The other direction: the server confirms a message from the client's own queue.
        if (welcomed()) net_reliable_ack(&s.queue, p->words[0]);
        break;
    default: break;
    }
}

void net_receive() {
    uint8_t buffer[NET_RECEIVE_MAX + 1];
    for (;;) {
        // Tested on every round because the packet just handled may have ended the session.
        if (s.socket < 0) return;
        NetAddress from;
        int n = s.fake_lag > 0 || s.fake_loss > 0
                    ? sock_recv_delayed(s.socket, buffer, NET_RECEIVE_MAX, &from, net_now(), s.fake_lag, s.fake_loss)
                    : sock_recvfrom(s.socket, buffer, NET_RECEIVE_MAX, &from);
        // Either nothing is waiting, with a null name, or the receive failed; both end the loop
        // until the next call.
        if (n < 0) {
            if (const char* name = sock_error_name()) msg_print(name);
            return;
        }
        if (!sock_same_address(&from, &s.server_address)) continue;
        // The buffer's extra byte holds this terminator even for a full-length datagram, so packet
        // text can be read as a string.
        buffer[n] = 0;
        NetPacket p;
        if (!net_parse_server_packet(buffer, n, &p)) continue;
        // Counts packets from the server that parse, even when the handler then ignores them;
        // strangers and malformed data do not refresh it.
        s.last_heard = net_now();
        net_take_packet(&p);
    }
}
