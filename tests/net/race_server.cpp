/*
 * Plays the server's side of the race protocol over loopback UDP, moved on only by calls to step
 * with the caller's clock. Each step drains the socket into take, which checks the sender's slot,
 * key and address, records the packet and answers it. A client passes from hello through client
 * info, race info, the other riders one by one and the start to loaded, after which it gets states
 * regularly. Numbered messages wait in a client's outbox until acknowledged. A restart raises the
 * shared race id, which makes answers about the earlier race count for nothing.
 */
#include "net/race_server.h"

#include <arpa/inet.h>
#include <sys/socket.h>

#include <cstring>

#include "files/hash.h"
#include "net/protocol.h"

namespace {

// Lays the words out least significant byte first, whatever the machine's own order: 0x7800
// becomes 00 78 00 00.
std::vector<uint8_t> word_bytes(std::initializer_list<uint32_t> words) {
    std::vector<uint8_t> out;
    for (uint32_t w : words)
        for (int i = 0; i < 4; i++) out.push_back(uint8_t(w >> (8 * i)));
    return out;
}

std::vector<uint8_t> packet(int kind, std::initializer_list<uint32_t> words) {
    std::vector<uint8_t> out = {uint8_t(kind)};
    std::vector<uint8_t> w = word_bytes(words);
    out.insert(out.end(), w.begin(), w.end());
    return out;
}

void append(std::vector<uint8_t>* out, const void* bytes, size_t n) {
    const uint8_t* b = static_cast<const uint8_t*>(bytes);
    out->insert(out->end(), b, b + n);
}

// The port stays 0, so the system picks a free one and several servers can run side by side. Gives
// -1 when no socket could be opened or bound.
int bind_loopback() {
    int s = sock_open_udp();
    sockaddr_in at = {};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (s >= 0 && bind(s, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0) {
        sock_close(s);
        return -1;
    }
    return s;
}

}  // namespace

// The second socket exists to send from a port the client did not greet. The port chosen by the
// system is read back with getsockname and stays 0 if the first socket failed.
RaceServer::RaceServer(const RaceServerConfig& config) : config_(config), race_id_(config.first_race_id) {
    socket_ = bind_loopback();
    other_socket_ = bind_loopback();
    sockaddr_in at = {};
    socklen_t n = sizeof at;
    if (socket_ >= 0) getsockname(socket_, reinterpret_cast<sockaddr*>(&at), &n);
    port_ = ntohs(at.sin_port);
}

RaceServer::~RaceServer() {
    sock_close(socket_);
    sock_close(other_socket_);
}

int RaceServer::connected() const {
    int n = 0;
    for (const RaceServerClient& c : clients_) n += c.used;
    return n;
}

// The client's own proof worked out here from the hash alone, so that the
// tests do not check the client against itself.
uint32_t RaceServer::proof(uint32_t key) const {
    Rmd160Context context;
    rmd160_init(&context);
    rmd160_update(&context, config_.password.data(), config_.password.size());
    uint8_t k[4] = {uint8_t(key), uint8_t(key >> 8), uint8_t(key >> 16), uint8_t(key >> 24)};
    rmd160_update(&context, k, 4);
    rmd160_final(&context);
    const uint8_t* d = context.digest;
    // The digest's first byte becomes the top byte of the proof, so dc 6f 87 5c gives 0xDC6F875C.
    return uint32_t(d[3]) | uint32_t(d[2]) << 8 | uint32_t(d[1]) << 16 | uint32_t(d[0]) << 24;
}

void RaceServer::step(double now) {
    now_ = now;
    if (start_ < 0) start_ = now;
    // The clock runs at 128 ticks a second from the first step, so two seconds later it stands 256
    // above first_tick.
    tick_ = uint32_t((now - start_) * 128.0) + config_.first_tick;
    uint8_t buffer[2048];
    NetAddress from;
    int n;
    // A silent server still empties its socket, so packets that a step reads during the silence
    // are lost, not answered late.
    while ((n = sock_recvfrom(socket_, buffer, sizeof buffer, &from)) >= 0)
        if (!silent_) take(buffer, n, from);
    if (silent_) return;
    // States are due every 4 ticks, 32 times a second at most; a slower caller gets one round per
    // step.
    bool states_due = now >= last_states_ + 4.0 / 128.0;
    if (states_due) last_states_ = now;
    for (int slot = 0; slot < 40; slot++) {
        RaceServerClient& c = clients_[slot];
        if (!c.used) continue;
        if (states_due && c.loaded) send_states(slot);
        // Only the oldest message is under way at a time, repeated every half second. The next one
        // waits for its acknowledgement, which keeps the order.
        if (!c.outbox.empty() && now >= c.resend_time) {
            send_to(slot, c.outbox.front());
            c.resend_time = now + 0.5;
        }
    }
}

void RaceServer::send_to(int slot, const std::vector<uint8_t>& bytes) {
    sock_sendto(socket_, bytes.data(), int(bytes.size()), &clients_[slot].address);
}

void RaceServer::send_raw(int slot, const std::vector<uint8_t>& bytes) { send_to(slot, bytes); }

void RaceServer::send_raw_from_other_port(int slot, const std::vector<uint8_t>& bytes) {
    sock_sendto(other_socket_, bytes.data(), int(bytes.size()), &clients_[slot].address);
}

// Only queues the message under the client's next number; step does the sending.
void RaceServer::send_message(int slot, int sub_kind, const std::vector<uint8_t>& payload) {
    RaceServerClient& c = clients_[slot];
    std::vector<uint8_t> m = packet(NET_PKT_RELIABLE, {c.next_sequence++});
    m.push_back(uint8_t(sub_kind));
    m.insert(m.end(), payload.begin(), payload.end());
    c.outbox.push_back(m);
}

void RaceServer::restart() {
    race_id_++;
    for (int slot = 0; slot < 40; slot++) {
        RaceServerClient& c = clients_[slot];
        if (!c.used || !c.info_taken) continue;
        // Until the client reports loaded for the new race it gets no states, and with its frame
        // cleared the others are not sent its position from the old one.
        c.loaded = 0;
        c.state_tick = 0;
        c.frame.clear();
        send_to(slot, packet(NET_PKT_RESTART, {race_id_}));
    }
}

void RaceServer::take(const uint8_t* data, int length, const NetAddress& from) {
    if (length < 1) return;
    // A hello comes before any slot or key is given out, so it has to be handled ahead of the
    // sender check.
    if (data[0] == NET_PKT_HELLO) {
        if (length == 13) take_hello(from);
        return;
    }
    if (!sender_ok(data, length, from)) {
        refused_++;
        return;
    }
    int slot = int(net_get_u32(data + 1));
    RaceServerClient& c = clients_[slot];
    c.kinds.push_back(data[0]);
    c.packets.emplace_back(data, data + length);
    // In manual mode packets are recorded but not acted on, acknowledgements included, so a queued
    // message stays in the outbox and is repeated.
    if (config_.manual) return;
    uint32_t word = length >= 13 ? net_get_u32(data + 9) : 0;
    switch (data[0]) {
    case NET_PKT_CLIENT_INFO: take_client_info(slot, data, length); break;
    case NET_PKT_TRACK_ACK:
        if (length == 13 && word == race_id_) send_rider_or_start(slot, NET_NO_SLOT);
        break;
    case NET_PKT_RIDERS_ACK:
        if (length == 17 && word == race_id_) send_rider_or_start(slot, net_get_u32(data + 13));
        break;
    case NET_PKT_LOADED:
        if (length == 13 && word == race_id_) {
            c.loaded = 1;
            send_to(slot, packet(NET_PKT_CLOCK, {race_id_, tick_, 0}));
        }
        break;
    case NET_PKT_STATE: take_state(slot, data, length); break;
    case NET_PKT_RESTART_REQUEST:
        if (length == 13) restart();
        break;
    case NET_PKT_RESTART:
        if (length == 13 && word == race_id_) send_race_info(slot);
        break;
    case NET_PKT_DISCONNECT:
        send_to(slot, packet(NET_PKT_DISCONNECT, {}));
        disconnects_++;
        // The slot is freed and its recorded packets go with it. The reply is sent first because
        // it needs the address kept here.
        c = RaceServerClient();
        c.disconnected = 1;
        break;
    case NET_PKT_RELIABLE: take_reliable(slot, data, length); break;
    case NET_PKT_ACK:
        // The sequence number follows the kind byte of the queued packet. A repeated
        // acknowledgement of an earlier message does not match and so cannot remove the next one.
        if (length == 13 && !c.outbox.empty() && net_get_u32(c.outbox.front().data() + 1) == word) {
            c.outbox.erase(c.outbox.begin());
            c.resend_time = 0;
        }
        break;
    default: break;
    }
}

void RaceServer::take_hello(const NetAddress& from) {
    int free_slot = -1;
    for (int slot = 0; slot < 40; slot++) {
        RaceServerClient& c = clients_[slot];
        if (c.used && sock_same_address(&c.address, &from)) {
            // A repeated hello, as after a lost welcome, gets the same slot and key again and
            // takes no second slot.
            sock_sendto(socket_, packet(NET_PKT_WELCOME, {uint32_t(slot), c.key, config_.protocol_version}).data(),
                        13, &from);
            return;
        }
        // The search goes on after a free slot is found, since a later slot may already belong to
        // this address.
        if (!c.used && free_slot < 0) free_slot = slot;
    }
    if (free_slot < 0) {
        uint8_t full = NET_PKT_SERVER_FULL;
        sock_sendto(socket_, &full, 1, &from);
        return;
    }
    RaceServerClient& c = clients_[free_slot];
    c = RaceServerClient();
    c.used = 1;
    c.address = from;
    key_seed_ = key_seed_ * 1103515245u + 12345u;
    // The lowest bit is set so that a key is never 0.
    c.key = key_seed_ | 1u;
    std::vector<uint8_t> welcome = packet(NET_PKT_WELCOME, {uint32_t(free_slot), c.key, config_.protocol_version});
    send_to(free_slot, welcome);
}

int RaceServer::sender_ok(const uint8_t* data, int length, const NetAddress& from) {
    if (length < 9) return 0;
    uint32_t slot = net_get_u32(data + 1);
    // The range is checked before the slot is used as an index, as it comes straight from the
    // datagram.
    if (slot >= 40 || !clients_[slot].used) return 0;
    const RaceServerClient& c = clients_[slot];
    return sock_same_address(&c.address, &from) && net_get_u32(data + 5) == c.key;
}

void RaceServer::take_client_info(int slot, const uint8_t* data, int length) {
    RaceServerClient& c = clients_[slot];
    if (length < NET_CLIENT_INFO_FIXED) return;
    if (config_.ask_password && net_get_u32(data + 9) != proof(c.key)) {
        std::vector<uint8_t> m = {NET_PKT_MESSAGE};
        append(&m, "Wrong password", 14);
        send_to(slot, m);
        return;
    }
    c.rider_text.assign(reinterpret_cast<const char*>(data) + NET_CLIENT_INFO_FIXED, size_t(length - NET_CLIENT_INFO_FIXED));
    int first_time = !c.info_taken;
    c.info_taken = 1;
    bool others_racing = false;
    for (const RaceServerClient& o : clients_) others_racing = others_racing || (o.used && o.loaded);
    // info_taken is already set, so the newcomer is told of the restart too, and the race info
    // sent next carries the new id.
    if (config_.restart_on_join && first_time && others_racing) restart();  // all start again together
    send_race_info(slot);
}

void RaceServer::send_race_info(int slot) {
    std::vector<uint8_t> m = packet(NET_PKT_RACE_INFO, {race_id_, uint32_t(config_.duration), uint32_t(config_.laps),
                                                        uint32_t(config_.start_tick)});
    append(&m, config_.track_hash, 20);
    append(&m, config_.track.data(), config_.track.size());
    send_to(slot, m);
}

// Rider information goes out in rising slot order, one per acknowledgement;
// after the last one the start.
void RaceServer::send_rider_or_start(int slot, uint32_t above) {
    for (int other = 0; other < 40; other++) {
        const RaceServerClient& o = clients_[other];
        if (other == slot || !o.used || !o.info_taken) continue;
        if (above != NET_NO_SLOT && uint32_t(other) <= above) continue;
        std::vector<uint8_t> m = packet(NET_PKT_RIDER_INFO, {race_id_, uint32_t(other)});
        append(&m, o.rider_text.data(), o.rider_text.size());
        send_to(slot, m);
        return;
    }
    int position = config_.start_position >= 0 ? config_.start_position : slot;
    std::vector<uint8_t> m = packet(NET_PKT_START, {race_id_, uint32_t(position)});
    const std::string& text = clients_[slot].rider_text;
    append(&m, text.data(), text.size());
    send_to(slot, m);
}

void RaceServer::take_state(int slot, const uint8_t* data, int length) {
    RaceServerClient& c = clients_[slot];
    if (length != NET_STATE_SIZE || net_get_u32(data + 9) != race_id_) return;
    uint32_t tick = net_get_u32(data + 17);
    // Goes back to this client as the third word of its next states.
    c.echo = tick;
    // The server keeps its own clock; states are stamped with its tick.
    c.state_tick = tick_;
    c.frame.assign(data + 21, data + NET_STATE_SIZE);
}

void RaceServer::send_states(int slot) {
    RaceServerClient& c = clients_[slot];
    std::vector<uint8_t> records;
    uint32_t count = 0;
    for (int other = 0; other < 40; other++) {
        const RaceServerClient& o = clients_[other];
        if (other == slot || !o.used || o.frame.empty()) continue;
        // The slot fills the low six bits and a fixed ping of 3 stands above them: slot 2 gives 3
        // << 6 | 2 = 194.
        std::vector<uint8_t> head = word_bytes({uint32_t(other) | 3u << 6, o.state_tick});
        records.insert(records.end(), head.begin(), head.end());
        records.insert(records.end(), o.frame.begin(), o.frame.end());
        count++;
    }
    std::vector<uint8_t> m = packet(NET_PKT_STATE, {race_id_, tick_, c.echo, count});
    m.insert(m.end(), records.begin(), records.end());
    send_to(slot, m);
}

void RaceServer::take_reliable(int slot, const uint8_t* data, int length) {
    RaceServerClient& c = clients_[slot];
    if (length < NET_RELIABLE_HEAD) return;
    uint32_t sequence = net_get_u32(data + 9);
    // The signed difference keeps the comparison right when the numbers wrap. With 5 expected, 7
    // is dropped unacknowledged and has to be sent again, while 4 is acknowledged once more but
    // not acted on.
    if (int32_t(sequence - c.expected_sequence) > 0) return;
    std::vector<uint8_t> ack = packet(NET_PKT_ACK, {sequence});
    send_to(slot, ack);
    if (sequence != c.expected_sequence) return;
    c.expected_sequence++;
    const uint8_t* payload = data + NET_RELIABLE_HEAD;
    int n = length - NET_RELIABLE_HEAD;
    if (data[13] == NET_MSG_TEXT) {
        std::string line(reinterpret_cast<const char*>(payload), size_t(n));
        c.chat.push_back(line);
        // The sender gets its own line back as well.
        for (int other = 0; other < 40; other++)
            if (clients_[other].used && clients_[other].info_taken)
                send_message(other, NET_MSG_TEXT, std::vector<uint8_t>(line.begin(), line.end()));
    } else if (data[13] == NET_MSG_GATES && n == NET_GATES_PAYLOAD) {
        int32_t gate = int32_t(net_get_u32(payload + 4));
        c.gates.push_back(gate);
        // One record under the server's own race id: count 1, then slot, gate and tick. It goes to
        // the other loaded clients only.
        std::vector<uint8_t> record = word_bytes({race_id_, 1, uint32_t(slot), uint32_t(gate), net_get_u32(payload + 8)});
        for (int other = 0; other < 40; other++)
            if (other != slot && clients_[other].used && clients_[other].loaded) send_message(other, NET_MSG_GATES, record);
    } else if (data[13] == NET_MSG_RIDER_INFO) {
        c.rider_text.assign(reinterpret_cast<const char*>(payload), size_t(n));
    }
}
