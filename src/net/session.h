// The client session: one record, NetSession, that follows a race server
// through the handshake, the race information, the rider list, the start and
// the race, and leaves again. net_tick runs it once per fixed tick, before
// race_tick. Each client state is named after the packet the client sends
// (and sends again) while in it; the server's packets move it on. Times are
// the game clock in seconds (the hooks' now).
#pragma once
#include <cstdint>

#include "net/protocol.h"
#include "net/reliable.h"
#include "net/sock.h"

enum NetClientState {
    NET_STATE_HELLO = 0,
    NET_STATE_CLIENT_INFO = 3,
    NET_STATE_TRACK_ACK = 5,
    NET_STATE_RIDERS_ACK = 7,
    NET_STATE_LOADED = 9,
    NET_STATE_RACING = 11,
    NET_STATE_RESTART_ACK = 14,
    NET_STATE_DISCONNECTING = 15,
};

constexpr double NET_HANDSHAKE_RESEND = 1.0;
// A disconnect the server never answers ends by itself after this long.
constexpr double NET_DISCONNECT_TIMEOUT = 5.0;
// A racing client that hears nothing from its server for this long leaves.
// Only a race in progress has the server speaking regularly: before the
// start it may wait as long as it likes for other riders.
constexpr double NET_SILENCE_TIMEOUT = 30.0;
// A restart names the next race; one whose id leaps further is refused, so
// that no id can block every later restart.
constexpr uint32_t NET_RESTART_MAX_STEP = 1024;
// The server clock the client follows (about 97 days of race): the race tick
// and every tick from the server stay below it, so that a sum or difference
// of two ticks is an int. A clock past it ends the session.
constexpr uint32_t NET_MAX_SERVER_TICK = 1u << 30;
// A remote rider's state may be stamped at most this far ahead of the server
// clock it comes with; one further ahead is not taken.
constexpr uint32_t NET_STATE_AHEAD_TICKS = 128;

enum { NET_SERVER_HISTORY = 16, NET_SERVER_TEXT = 128 };

struct NetSession {
    int socket = -1;
    NetAddress server_address = {};
    const char* connect_target = nullptr;  // points into connect_text
    char connect_text[NET_SERVER_TEXT] = {};
    const char* password = nullptr;  // null: none given; never logged
    NetClientState state = NET_STATE_HELLO;
    uint32_t own_slot = NET_NO_SLOT;
    uint32_t key = 0;
    uint32_t race_id = 0;
    int32_t race_duration = 0;
    int32_t laps = 0;
    int32_t race_start_tick = 0;
    const char* track_name = nullptr;  // interned
    uint8_t server_track_hash[20] = {};
    int own_start_position = NET_NO_SLOT;
    uint32_t highest_rider_slot = NET_NO_SLOT;
    uint32_t expected_server_sequence = 0;
    double last_send = 0;
    double last_heard = 0;     // when the server was last heard from
    double disconnect_since = 0;  // when the disconnecting state began
    int gates_reported = 0;
    uint32_t newest_server_tick = 0;
    int server_tick_estimate = 0;
    int rider_info_changed = 0;
    NetReliableQueue queue = {};
    int lineup[NET_RIDER_SLOTS] = {};
    NetRiderInfo riders[NET_RIDER_SLOTS] = {};
    NetTextStore rider_texts = {};  // the riders' names for this race
    uint32_t last_tick[NET_RIDER_SLOTS] = {};
    uint32_t ping[NET_RIDER_SLOTS] = {};
    char server_history[NET_SERVER_HISTORY][NET_SERVER_TEXT] = {};
    int history_cursor = -1;
    // The test aid of "--fake-lag" (seconds) and "--fake-loss" (percent).
    double fake_lag = 0;
    int fake_loss = 0;
};

extern NetSession net_session;

// What the session needs of the front end. Fallbacks: clock 0, no track
// installed, an empty rider text, no demo recorded, no menu open.
struct NetHooks {
    void* context;
    double (*now)(void* context);
    int (*track_installed)(void* context, const char* folder);
    void (*own_rider)(void* context, NetRiderFields* out);
    int (*record_demo)(void* context);
    int (*menu_screen)(void* context);  // the open MenuScreen, -1 none
};
void net_hooks_install(const NetHooks* hooks);

// The network step; nothing without a connect target.
void net_tick();
// Drains the socket and takes every datagram from the server.
void net_receive();
// A numbered message to the server; "Not connected to server" and nothing
// queued while no socket is open.
void net_queue_reliable(int sub_kind, const void* payload, int length);
// Sends one disconnect when connected, closes, resets.
void net_disconnect();
// Back to not connected: the socket closed, the lag queue emptied, the queue
// freed, every race value cleared (the server history stays).
void net_reset_session();
// The connection to start at the next net_tick (a copy of the text is kept).
void net_set_connect_target(const char* target);
// The password: the given one, else the environment's "RL_PASSWORD", else
// none.
void net_set_password(const char* password);

// The Multiplayer menu's operations.
void net_menu_connect(const char* server_text);
void net_menu_disconnect();
void net_request_restart();

int net_socket_open();
// Online with the own rider outside the race (start position 40).
int net_warmup();

// The own state to the server (every 4th race tick while racing).
void net_send_state();
void net_send_client_info();

// Remote riders and the clock (net/remote.cpp): the own frame into the own
// history, received state records (0 when the last one was cut short, and
// then the packet's clock is not taken), the clock fields of kinds 10 and 11.
void net_push_own_frame();
int net_take_states(const NetPacket* p);
void net_take_clock(const NetPacket* p);
// Clears the per-race values a race information packet starts afresh.
void net_clear_race_riders();

struct RaceHooks;
// Fills race control's network entries (online, own slot, warm-up, a slot's
// newest state tick, a rider's look as the server has it, the own start
// position) from this session.
void net_fill_race_hooks(RaceHooks* hooks);
