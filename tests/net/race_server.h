// A small race server for the multiplayer tests, written from what the
// client sends and expects: single-threaded, stepped by the test (step() takes
// every waiting datagram and sends what is due), bound to 127.0.0.1. Every
// packet but a hello must come from the address and port its slot joined
// from and carry that slot's key, else it is counted as refused and dropped.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "net/sock.h"

struct RaceServerConfig {
    std::string password;  // empty: none asked
    int ask_password = 0;
    std::string track = "rabbithill";
    uint8_t track_hash[20] = {};
    uint32_t protocol_version = 4;
    int32_t duration = 0;  // ticks; 0 a lap race
    int32_t laps = 3;
    int32_t start_tick = 10 * 128;
    uint32_t first_race_id = 1;
    uint32_t first_tick = 1;  // the server clock at the first step
    int start_position = -1;  // -1: the slot's number; 40 for warm-up
    // Answers only hellos; every other packet is kept for the test, which
    // sends what it likes with send_raw.
    int manual = 0;
    // A new rider's information restarts a race already run, so that every
    // rider hears of every other.
    int restart_on_join = 0;
};

struct RaceServerClient {
    int used = 0;
    NetAddress address = {};
    uint32_t key = 0;
    std::string rider_text;
    int info_taken = 0;
    int loaded = 0;
    int disconnected = 0;
    uint32_t state_tick = 0;        // newest own state's tick
    uint32_t echo = 0;              // its race tick, echoed back
    std::vector<uint8_t> frame;     // newest own state
    uint32_t expected_sequence = 0; // next numbered message of the client
    uint32_t next_sequence = 0;     // next numbered message to the client
    std::vector<std::vector<uint8_t>> outbox;  // numbered messages not yet acknowledged
    double resend_time = 0;
    std::vector<std::string> chat;  // chat lines taken from the client
    std::vector<int32_t> gates;     // gate indexes the client reported
    std::vector<int> kinds;         // kinds of every packet taken from it
    std::vector<std::vector<uint8_t>> packets;  // every packet taken from it
    int disconnects = 0;            // disconnects the slot sent
};

class RaceServer {
public:
    explicit RaceServer(const RaceServerConfig& config);
    ~RaceServer();
    int port() const { return port_; }
    // Takes every waiting datagram, then sends states, clocks and resends.
    void step(double now);

    // Test aids.
    void set_silent(int silent) { silent_ = silent; }
    void send_raw(int slot, const std::vector<uint8_t>& bytes);
    void send_raw_from_other_port(int slot, const std::vector<uint8_t>& bytes);
    void send_message(int slot, int sub_kind, const std::vector<uint8_t>& payload);
    void restart();
    int refused() const { return refused_; }
    int disconnects() const { return disconnects_; }
    uint32_t race_id() const { return race_id_; }
    uint32_t server_tick() const { return tick_; }
    RaceServerClient& client(int slot) { return clients_[slot]; }
    int connected() const;

private:
    void take(const uint8_t* data, int length, const NetAddress& from);
    void take_hello(const NetAddress& from);
    int sender_ok(const uint8_t* data, int length, const NetAddress& from);
    void take_client_info(int slot, const uint8_t* data, int length);
    void take_track_ack(int slot, const uint8_t* data, int length, uint32_t highest);
    void take_state(int slot, const uint8_t* data, int length);
    void take_reliable(int slot, const uint8_t* data, int length);
    void send_race_info(int slot);
    void send_rider_or_start(int slot, uint32_t above);
    void send_states(int slot);
    void send_to(int slot, const std::vector<uint8_t>& bytes);
    uint32_t proof(uint32_t key) const;

    RaceServerConfig config_;
    int socket_ = -1, other_socket_ = -1;
    int port_ = 0;
    int silent_ = 0;
    int refused_ = 0;
    int disconnects_ = 0;
    uint32_t race_id_ = 0;
    uint32_t tick_ = 0;
    double now_ = 0, start_ = -1;
    double last_states_ = 0;
    uint32_t key_seed_ = 0x2545F491u;
    RaceServerClient clients_[40];
};
