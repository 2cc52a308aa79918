// The session's step, its sends and the player's operations; what the
// server's packets change is in session_receive.cpp.
#include "net/session.h"

#include <cstdlib>
#include <cstring>

#include "files/message.h"
#include "net/session_internal.h"
#include "race/laps.h"
#include "race/race.h"

NetSession net_session;

namespace {

const NetHooks no_hooks = {};
// Never null, so callers test only the single entry they need. The table is kept by pointer, not
// copied, and must outlive its installation.
const NetHooks* hooks = &no_hooks;

// Screens on which the rider's looks are being edited: the changed text goes
// out once the player has left them.
enum { MENU_BIKE_SETUP = 7, MENU_LIST_PICKER = 2 };

NetHeader header() { return NetHeader{net_session.own_slot, net_session.key}; }

void send_word(int kind, uint32_t word, const char* success) {
    uint8_t out[16];
    net_send_bytes(out, net_pack_word(out, kind, header(), word), success);
}

void send_hello() {
    uint8_t out[16];
    net_send_bytes(out, net_pack_hello(out, net_session.password != nullptr), "Contacting server\n");
}

// Runs from net_tick while a target is set and no socket is open. Either failure clears the
// target, otherwise the next tick would try, and print, again.
int connect_now() {
    NetSession& s = net_session;
    if (!sock_resolve(&s.server_address, s.connect_target, NET_DEFAULT_PORT)) {
        msg_print("Can't resolve address\n");
        s.connect_target = nullptr;
        return 0;
    }
    s.socket = sock_open_udp();
    if (s.socket < 0) {
        msg_print("Can't create socket\n");
        s.connect_target = nullptr;
        return 0;
    }
    s.state = NET_STATE_HELLO;
    // Starting the resend timer here stops net_tick from sending a second hello later in the same
    // step.
    s.last_send = s.last_heard = net_now();
    send_hello();
    return s.socket >= 0;
}

// The own gates passed, reported whenever they change (0 gives index -1).
void report_gates() {
    NetSession& s = net_session;
    Bike* bike = race_slot_bike(int(s.own_slot));
    if (s.own_slot == NET_NO_SLOT || s.own_start_position == NET_NO_SLOT || !bike) return;
    int gates = lap_get_gates_passed(bike);
    // The count starts at 0 for each race, so nothing is reported before the first gate. Passing a
    // third gate sends index 2 with the time of gate 2.
    if (gates == s.gates_reported) return;
    s.gates_reported = gates;
    uint8_t payload[NET_GATES_PAYLOAD];
    net_pack_gates_payload(payload, s.race_id, gates - 1, lap_gate_time(bike, gates - 1));
    net_queue_reliable(NET_MSG_GATES, payload, NET_GATES_PAYLOAD);
}

// The flag stays set while an editing screen is open, so several edits end in one message carrying
// the final looks. The text goes without its terminator, at most 464 bytes, which fits the
// 466-byte payload uncut.
void send_changed_rider_info() {
    NetSession& s = net_session;
    int screen = hooks->menu_screen ? hooks->menu_screen(hooks->context) : -1;
    if (!s.rider_info_changed || screen == MENU_BIKE_SETUP || screen == MENU_LIST_PICKER) return;
    char text[NET_RIDER_MESSAGE_ROOM];
    net_format_own_rider(text, sizeof text);
    net_queue_reliable(NET_MSG_RIDER_INFO, text, int(strlen(text)));
    s.rider_info_changed = 0;
}

// Sends whatever the current state stands for. net_tick calls it every tick while racing and
// otherwise once the handshake resend time has passed, so a lost handshake packet is repeated
// until the state changes.
void send_state_packet() {
    NetSession& s = net_session;
    uint8_t out[32];
    switch (s.state) {
    case NET_STATE_HELLO: send_hello(); break;
    case NET_STATE_CLIENT_INFO: net_send_client_info(); break;
    case NET_STATE_TRACK_ACK: send_word(NET_PKT_TRACK_ACK, s.race_id, "Sending track acknowledgment\n"); break;
    case NET_STATE_RIDERS_ACK:
        if (net_send_bytes(out, net_pack_riders_ack(out, header(), s.race_id, s.highest_rider_slot), nullptr))
            msg_printf("Sending bike acknowledgment %d\n", int(s.highest_rider_slot));
        break;
    case NET_STATE_LOADED: send_word(NET_PKT_LOADED, s.race_id, nullptr); break;
    case NET_STATE_RACING:
        report_gates();
        net_send_state();
        send_changed_rider_info();
        break;
    case NET_STATE_RESTART_ACK: send_word(NET_PKT_RESTART, s.race_id, "Sending restart\n"); break;
    case NET_STATE_DISCONNECTING:
        net_send_bytes(out, net_pack_disconnect(out, header()), "Disconnecting\n");
        break;
    }
}

// A disconnect left unanswered ends after a few seconds, and a racing client
// whose server has gone quiet leaves it.
void check_time_outs() {
    // Silence counts only while racing. The reset closes the socket, which is why net_tick looks
    // at the socket again after this call.
    NetSession& s = net_session;
    double now = net_now();
    if (s.state == NET_STATE_DISCONNECTING) {
        if (now - s.disconnect_since > NET_DISCONNECT_TIMEOUT) {
            msg_print("Disconnected\n");
            net_reset_session();
        }
    } else if (s.state == NET_STATE_RACING && now - s.last_heard > NET_SILENCE_TIMEOUT) {
        msg_print("Server not responding\n");
        net_enter_disconnecting();
    }
}

}  // namespace

void net_hooks_install(const NetHooks* h) { hooks = h ? h : &no_hooks; }

double net_now() { return hooks->now ? hooks->now(hooks->context) : 0.0; }

int net_track_installed(const char* folder) {
    return hooks->track_installed ? hooks->track_installed(hooks->context, folder) : 0;
}

int net_record_demo() { return hooks->record_demo ? hooks->record_demo(hooks->context) : 0; }

void net_format_own_rider(char* buffer, int size) {
    NetRiderFields fields = {};
    if (hooks->own_rider) hooks->own_rider(hooks->context, &fields);
    net_format_rider_info(&fields, buffer, size);
}

int net_send_bytes(const uint8_t* bytes, int length, const char* success) {
    NetSession& s = net_session;
    if (s.socket < 0) return 0;
    if (sock_sendto(s.socket, bytes, length, &s.server_address) >= 0) {
        if (success) msg_print(success);
        return 1;
    }
    if (const char* name = sock_error_name()) msg_printf("sendto error (%.100s)", name);
    return 0;
}

// Zeroing last_send makes the handshake wait in net_tick count as over once the clock has reached
// one second, so the first disconnect packet need not wait for the timer. Later ones follow every
// second until the session is reset.
void net_enter_disconnecting() {
    NetSession& s = net_session;
    s.state = NET_STATE_DISCONNECTING;
    s.last_send = 0;
    s.disconnect_since = net_now();
}

// One step: connect if needed, record the own frame, take the server's packets, check time-outs,
// then send. Receiving comes before the time-out check so that packets already waiting count as a
// sign of life.
void net_tick() {
    NetSession& s = net_session;
    if (!s.connect_target) return;
    if (s.socket < 0 && !connect_now()) return;
    // Between packets the estimate runs on by one per step; a newer server tick replaces it. Zero
    // means no server tick has been taken yet, so it must not start counting.
    if (s.server_tick_estimate > 0 && s.server_tick_estimate < INT32_MAX) s.server_tick_estimate++;
    net_push_own_frame();
    net_receive();
    if (s.socket < 0) return;
    check_time_outs();
    if (s.socket < 0) return;
    double now = net_now();
    // Numbered messages wait for the welcome: before it the server knows
    // neither the slot nor the key they would carry.
    if (s.own_slot != NET_NO_SLOT)
        if (ReliableMessage* m = net_reliable_due(&s.queue, now, header())) net_send_bytes(m->bytes, m->length, nullptr);
    // Racing skips this wait because net_send_state has its own interval. In other states a send
    // at 12.0 s holds back the next until 13.0 s; the numbered message above is not held back by
    // it.
    if (s.state != NET_STATE_RACING && now < s.last_send + NET_HANDSHAKE_RESEND) return;
    s.last_send = now;
    send_state_packet();
}

void net_queue_reliable(int sub_kind, const void* payload, int length) {
    if (net_session.socket < 0) {
        msg_print("Not connected to server");
        return;
    }
    if (net_reliable_push(&net_session.queue, sub_kind, payload, length)) return;
    // Leaving out a message would leave the server waiting for its number
    // for ever: a server that acknowledges nothing is left instead.
    if (net_session.state == NET_STATE_DISCONNECTING) return;
    // The check for a session already disconnecting matters: entering that state again would
    // restart disconnect_since and put off its time-out.
    msg_print("Server not acknowledging messages\n");
    net_enter_disconnecting();
}

// The proof depends on the connection key, so the key must be set before this runs. The text is
// formatted anew on each send, so a resend carries the current looks, and the change flag can be
// cleared.
void net_send_client_info() {
    NetSession& s = net_session;
    char text[NET_CLIENT_INFO_ROOM];
    net_format_own_rider(text, sizeof text);
    uint32_t proof = s.password ? net_password_proof(s.password, s.key) : 0;
    uint8_t out[NET_CLIENT_INFO_FIXED + NET_CLIENT_INFO_ROOM];
    net_send_bytes(out, net_pack_client_info(out, NetHeader{s.own_slot, s.key}, proof, text), "Sending client info\n");
    s.rider_info_changed = 0;
}

void net_send_state() {
    NetSession& s = net_session;
    Bike* bike = race_slot_bike(int(s.own_slot));
    if (s.own_slot == NET_NO_SLOT || s.own_start_position == NET_NO_SLOT || !bike) return;
    // Ticks 0, 4 and 8 send a state, tick 9 does not. This relies on being called every race tick.
    if (race_session.tick % NET_STATE_INTERVAL != 0) return;
    uint8_t frame[BIKE_STATE_FRAME_SIZE];
    bike_pack_state(bike, frame);
    uint8_t out[NET_STATE_SIZE];
    net_send_bytes(out,
                   net_pack_state(out, header(), s.race_id, s.newest_server_tick, uint32_t(race_session.tick), frame),
                   nullptr);
}

// Sends a single disconnect and resets without waiting for an answer, unlike net_menu_disconnect,
// which leaves the resending and the time-out to net_tick.
void net_disconnect() {
    NetSession& s = net_session;
    if (s.socket >= 0) {
        uint8_t out[NET_HEADER_SIZE];
        net_send_bytes(out, net_pack_disconnect(out, header()), "Disconnecting\n");
    }
    net_reset_session();
}

// Works with or without an open socket. Clearing the queue restarts outgoing numbers at 0, in step
// with the expected server number below, and the null target keeps net_tick idle. The password
// stays, as do lineup and rider records, which net_clear_race_riders empties.
void net_reset_session() {
    NetSession& s = net_session;
    if (s.socket >= 0) sock_close(s.socket);
    sock_lag_flush();
    net_reliable_clear(&s.queue);
    s.socket = -1;
    s.connect_target = nullptr;
    s.state = NET_STATE_HELLO;
    s.own_slot = NET_NO_SLOT;
    s.key = 0;
    s.race_id = 0;
    s.race_duration = s.laps = s.race_start_tick = 0;
    s.own_start_position = NET_NO_SLOT;
    s.expected_server_sequence = 0;
    s.last_send = s.last_heard = s.disconnect_since = 0;
    s.gates_reported = 0;
    s.newest_server_tick = 0;
    s.server_tick_estimate = 0;
    s.rider_info_changed = 0;
}

void net_set_connect_target(const char* target) {
    NetSession& s = net_session;
    if (!target) {
        s.connect_target = nullptr;
        return;
    }
    strncpy(s.connect_text, target, sizeof s.connect_text - 1);
    // strncpy writes no terminator when the text fills the room, so a longer target is cut to 127
    // characters here.
    s.connect_text[sizeof s.connect_text - 1] = '\0';
    s.connect_target = s.connect_text;
}

void net_set_password(const char* password) {
    if (!password) password = getenv("RL_PASSWORD");
    // Only the pointer is kept, and net_send_client_info reads it later, so the caller's text must
    // stay valid until then.
    net_session.password = password;
}

void net_menu_connect(const char* server_text) {
    NetSession& s = net_session;
    if (s.socket >= 0 || !server_text) return;
    // An empty text still tries, and the attempt reports the failure.
    if (*server_text && strcmp(server_text, s.server_history[0]) != 0) {
        // Moves the first 15 entries down one, dropping the oldest; the ranges overlap, hence
        // memmove. Only a repeat of the newest entry is skipped, so connecting to A, B and A lists
        // A twice.
        memmove(s.server_history[1], s.server_history[0], sizeof s.server_history[0] * (NET_SERVER_HISTORY - 1));
        strncpy(s.server_history[0], server_text, NET_SERVER_TEXT - 1);
        s.server_history[0][NET_SERVER_TEXT - 1] = '\0';
        s.history_cursor = -1;
    }
    net_set_connect_target(server_text);
}

void net_menu_disconnect() {
    NetSession& s = net_session;
    if (s.socket < 0) return;
    // Still in the hello state, the client has no slot or key to put in a disconnect packet, so it
    // resets at once.
    if (s.state == NET_STATE_HELLO) {
        msg_print("Disconnected\n");
        net_reset_session();
        return;
    }
    s.state = NET_STATE_DISCONNECTING;
    s.disconnect_since = net_now();
}

// Sent once per request and not repeated by a timer, since the state stays at racing.
void net_request_restart() {
    NetSession& s = net_session;
    if (s.socket < 0 || s.state != NET_STATE_RACING) return;
    send_word(NET_PKT_RESTART_REQUEST, 1, "Requesting restart\n");
}

int net_socket_open() { return net_session.socket >= 0; }

// The start position is also 40 after a reset, so a client still in its handshake counts as
// warming up too.
int net_warmup() { return net_socket_open() && net_session.own_start_position == NET_NO_SLOT; }
