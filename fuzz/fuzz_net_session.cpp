// A race server's datagrams to a client in a race. The harness is the server,
// on the loopback: it welcomes the client, sends the race information, two
// riders' texts and the start for a small track of its own, and a first
// clock; the input's first bytes are that race's numbers, the rest the
// datagrams that follow, each given by a two-byte length. After every datagram
// the client takes a network step and, once it follows the server's clock, a
// race tick, as the main loop does. The session and the race must stay within
// their tables and bounds, and nothing the server sent may reach the messages
// with a control character.
//
// Input: duration, laps, start tick, first clock (4 bytes each, little-endian),
// the own start position (one byte, 0..40), then [length lo, length hi, bytes]...
// A race information among the datagrams whose track hash is 20 zero bytes
// gets the small track's, so that a restart can reach the next race.
#include <arpa/inet.h>
#include <ode/ode.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "files/message.h"
#include "files/vfs.h"
#include "fuzz_support.h"
#include "net/session.h"
#include "race/race.h"
#include "race/race_hooks.h"
#include "sim/physics.h"
#include "sim/sim_hooks.h"
#include "sim/track.h"

namespace {

constexpr uint32_t kKey = 77;
constexpr int kHeader = 17;
constexpr int kMaxDatagrams = 64;  // steps an input may take

struct Harness {
    int server = -1;
    NetAddress client = {};
    std::string target;
    uint8_t hash[20] = {};
    double clock = 100.0;
};
Harness h;

void put(const std::string& path, const std::string& bytes) {
    fuzz_write_file(path, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// A 9 x 9 ground with two starting gates and a lap of two checkpoints.
void write_track() {
    fuzz_track_folder("t");
    std::string hf = "2 2 0 8\n:";
    for (int i = 0; i < 81; i++) hf += std::string{char(i * 37), char(i * 11)};
    put("data/t/terrain.hf", hf);
    put("data/t/shadingx2.ppm", "P6\n9 9\n255\n" + std::string(243, 'd'));
    put("data/t/tileinfo", "texture @grass.png\naddtile\n");
    put("data/t/tilemap", std::string(16, '\0'));
    put("data/t/timing_gates",
        "startinggate:\n[8 0 8] 0\n[12 0 8] 0\ncheckpoints:\n3 [4 0 4] [1 0 0]\n3 [12 0 12] [0 0 1]\n"
        "firstlap:\n0 1\nnormallap:\n0 100001\n");
}

void install_hooks() {
    static RaceHooks race_hooks{};
    net_fill_race_hooks(&race_hooks);
    race_hooks.chosen_track = [](void*) { return net_session.track_name; };
    race_hooks_install(&race_hooks);
    static NetHooks hooks{};
    hooks.now = [](void*) { return h.clock; };
    hooks.track_installed = [](void*, const char* folder) { return int(strcmp(folder, "t") == 0); };
    hooks.own_rider = [](void*, NetRiderFields* f) { *f = NetRiderFields{"cr250", "", "", "", "", "7", "Fuzz"}; };
    net_hooks_install(&hooks);
    msg_hooks.game_clock = [] { return h.clock; };
}

void open_server() {
    h.server = sock_open_udp();
    sockaddr_in at = {};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof at;
    if (h.server < 0 || bind(h.server, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 ||
        getsockname(h.server, reinterpret_cast<sockaddr*>(&at), &n) != 0)
        __builtin_trap();
    h.target = "127.0.0.1:" + std::to_string(ntohs(at.sin_port));
}

void set_up_once() {
    static bool done = false;
    if (done) return;
    done = true;
    write_track();
    dInitODE2(0);
    physics_world_create();
    race_install_sim_hooks();
    install_hooks();
    open_server();
    vfs_reset();
    g_track.name = "t";
    if (!track_load()) __builtin_trap();
    memcpy(h.hash, g_track.hash, sizeof h.hash);
    track_free();
}

// What the client sent is read and dropped; its address is the first hello's.
void drain_server() {
    uint8_t buffer[2048];
    NetAddress from;
    int n;
    while ((n = sock_recvfrom(h.server, buffer, sizeof buffer, &from)) >= 0)
        if (n >= 1 && buffer[0] == NET_PKT_HELLO) h.client = from;
}

void send_bytes(const std::vector<uint8_t>& bytes) {
    sock_sendto(h.server, bytes.data(), int(bytes.size()), &h.client);
}

std::vector<uint8_t> packet(int kind, std::initializer_list<uint32_t> words, const std::string& text = "") {
    std::vector<uint8_t> out = {uint8_t(kind)};
    for (uint32_t w : words)
        for (int i = 0; i < 4; i++) out.push_back(uint8_t(w >> (8 * i)));
    out.insert(out.end(), text.begin(), text.end());
    return out;
}

int plain(const char* line) {
    for (const char* c = line; *c; c++)
        if ((static_cast<unsigned char>(*c) < 0x20 && !(*c == '\n' && c[1] == 0)) || *c == 0x7f) return 0;
    return 1;
}

void check_bounds() {
    const NetSession& s = net_session;
    if (s.highest_rider_slot > NET_NO_SLOT || s.own_slot > NET_NO_SLOT) __builtin_trap();
    if (s.own_start_position < 0 || s.own_start_position > NET_NO_SLOT) __builtin_trap();
    if (net_reliable_count(&s.queue) > NET_RELIABLE_QUEUE_MAX) __builtin_trap();
    if (s.rider_texts.used < 0 || s.rider_texts.used > NET_TEXT_STORE_BYTES) __builtin_trap();
    if (s.newest_server_tick > NET_MAX_SERVER_TICK || s.server_tick_estimate < 0) __builtin_trap();
    for (int slot = 0; slot < NET_RIDER_SLOTS; slot++) {
        if (strnlen(s.riders[slot].number, sizeof s.riders[slot].number) >= sizeof s.riders[slot].number)
            __builtin_trap();
        if (s.last_tick[slot] > NET_MAX_SERVER_TICK + NET_STATE_AHEAD_TICKS) __builtin_trap();
    }
    if (race_session.tick < 0 || race_session.laps < 0 || race_session.time_limit < 0) __builtin_trap();
    if (race_session.track_loaded && race_check_tables()) __builtin_trap();
    for (int k = 1; k <= MSG_RING_LINES; k++)
        if (!plain(msg_line_back(k))) __builtin_trap();
}

// One fixed tick of the game: the network step, then the race tick once the
// server's clock is known; what the client sent is taken off.
void step() {
    h.clock += 1.0 / 128.0;
    net_tick();
    if (net_session.server_tick_estimate > 0) race_tick();
    drain_server();
    check_bounds();
}

uint32_t word_at(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// Into the race the header describes: welcome, race information, two riders,
// start, first clock.
void join(const uint8_t* header) {
    net_reset_session();
    msg_clear_all();
    drain_server();
    net_set_connect_target(h.target.c_str());
    step();  // the hello
    send_bytes(packet(NET_PKT_WELCOME, {0, kKey, NET_PROTOCOL_VERSION}));
    step();
    std::vector<uint8_t> info = packet(NET_PKT_RACE_INFO, {1, word_at(header), word_at(header + 4), word_at(header + 8)});
    info.insert(info.end(), h.hash, h.hash + 20);
    info.push_back('t');
    send_bytes(info);
    step();
    for (uint32_t slot = 1; slot <= 2; slot++) {
        send_bytes(packet(NET_PKT_RIDER_INFO, {1, slot}, "yz250|@a.png\n" + std::to_string(slot) + "\nRider"));
        step();
    }
    send_bytes(packet(NET_PKT_START, {1, uint32_t(header[16] % (NET_NO_SLOT + 1))}, "cr250\n7\nFuzz"));
    step();
    send_bytes(packet(NET_PKT_CLOCK, {1, word_at(header + 12), 0}));
    step();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    set_up_once();
    if (size < size_t(kHeader)) return 0;
    join(data);
    size_t at = kHeader;
    for (int sent = 0; sent < kMaxDatagrams && at + 2 <= size; sent++) {
        size_t n = size_t(data[at]) | size_t(data[at + 1]) << 8;
        at += 2;
        if (n > size - at) n = size - at;
        if (n > NET_RECEIVE_MAX) n = NET_RECEIVE_MAX;
        std::vector<uint8_t> datagram(data + at, data + at + n);
        at += n;
        if (n >= 37 && datagram[0] == NET_PKT_RACE_INFO &&
            std::all_of(datagram.begin() + 17, datagram.begin() + 37, [](uint8_t b) { return b == 0; }))
            std::copy(h.hash, h.hash + 20, datagram.begin() + 17);
        send_bytes(datagram);
        step();
    }
    return 0;
}
