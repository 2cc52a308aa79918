// Remote riders and the clock: other riders' states into their bikes and
// histories, each rider's ping and freshness, and the estimate of the
// server's tick that the main loop keeps the local race clock in step with.
#include "files/message.h"
#include "net/session.h"
#include "race/demo.h"
#include "race/race.h"
#include "race/race_hooks.h"

namespace {

NetSession& s = net_session;

// A first state has no previous one: its velocities come out as at rest.
constexpr uint32_t UNPACK_MAX_TICKS = 1u << 20;

// Stores the pair only when the slot's newest entry has another tick.
void history_push(int slot, int32_t tick, const uint8_t* frame) {
    const BikeStateHistory& h = race_session.history[slot];
    if (h.entries[h.newest].tick != tick) statehist_push(slot, tick, frame);
}

// An echo names a tick the client sent, so none lies ahead of the race tick;
// one that does leaves the ping as it was.
void take_echo(uint32_t echo) {
    if (echo == 0 || s.own_slot >= NET_NO_SLOT || int64_t(echo) > int64_t(race_session.tick)) return;
    s.ping[s.own_slot] = uint32_t(race_session.tick) - echo;
}

// `clock` is the newest server tick with this packet's: a state stamped
// further ahead would stand for the rider (heard, drawn, collided with,
// waited for) and shut out its real states until the next race.
void take_record(const NetStateRecord& r, uint32_t clock) {
    int slot = int(r.slot);
    Bike* bike = race_slot_bike(slot);
    if (r.slot >= NET_NO_SLOT || !bike || race_session.kinds[slot] != RIDER_REPLAYED) return;
    if (!(r.tick > s.last_tick[slot]) || r.tick > clock + NET_STATE_AHEAD_TICKS) return;
    if (s.own_start_position != NET_NO_SLOT) {
        uint32_t ticks = r.tick - s.last_tick[slot];
        bike_unpack_state(bike, r.frame, 5, int(ticks < UNPACK_MAX_TICKS ? ticks : UNPACK_MAX_TICKS));
    }
    s.ping[slot] = r.ping;
    s.last_tick[slot] = r.tick;
    history_push(slot, int32_t(r.tick), r.frame);
}

}  // namespace

void net_push_own_frame() {
    if (s.own_slot >= NET_NO_SLOT || s.own_start_position < 0 || s.own_start_position >= NET_NO_SLOT) return;
    Bike* bike = race_slot_bike(int(s.own_slot));
    if (!bike) return;
    uint8_t frame[BIKE_STATE_FRAME_SIZE];
    bike_pack_state(bike, frame);
    history_push(int(s.own_slot), race_session.tick, frame);
}

// 0 when the packet's last record is cut short: the rest of it, clock
// fields included, is not taken. The packet's server tick is within
// NET_MAX_SERVER_TICK.
int net_take_states(const NetPacket* p) {
    int short_last = 0;
    int n = net_state_records_fitting(p, &short_last);
    const uint32_t clock = p->words[1] > s.newest_server_tick ? p->words[1] : s.newest_server_tick;
    for (int i = 0; i < n; i++) {
        take_record(net_state_record(p, i), clock);
        take_echo(p->words[2]);
    }
    if (short_last) {
        msg_print("State packet too small");
        return 0;
    }
    return 1;
}

void net_take_clock(const NetPacket* p) {
    uint32_t server_tick = p->words[1];
    if (p->kind == NET_PKT_CLOCK) take_echo(p->words[2]);
    if (s.newest_server_tick == 0) race_session.tick = int32_t(server_tick);
    if (server_tick > s.newest_server_tick) {
        s.newest_server_tick = server_tick;
        s.server_tick_estimate = int(server_tick);
    }
}

void net_clear_race_riders() {
    for (int slot = 0; slot < NET_RIDER_SLOTS; slot++) {
        s.riders[slot] = NetRiderInfo{};
        s.lineup[slot] = 0;
        s.last_tick[slot] = 0;
        s.ping[slot] = 0;
        statehist_clear(slot);
    }
    s.rider_texts.used = 0;
    s.newest_server_tick = 0;
    s.server_tick_estimate = 0;
    s.gates_reported = 0;
    s.own_start_position = NET_NO_SLOT;
    s.highest_rider_slot = NET_NO_SLOT;
}

void net_fill_race_hooks(RaceHooks* hooks) {
    hooks->net_online = [](void*) { return net_socket_open(); };
    hooks->net_own_slot = [](void*) { return int(net_session.own_slot); };
    hooks->net_warmup = [](void*) { return net_warmup(); };
    hooks->net_state_tick = [](void*, int slot) {
        return slot >= 0 && slot < NET_RIDER_SLOTS ? int(net_session.last_tick[slot]) : 0;
    };
    hooks->net_race_start = [](void*, const int* lineup, NetRaceStart* out) {
        if (lineup != net_session.lineup) return 0;
        *out = NetRaceStart{net_session.track_name, net_session.race_start_tick};
        return 1;
    };
    hooks->net_rider_look = [](void*, int slot, RiderLook* out) {
        if (slot < 0 || slot >= NET_RIDER_SLOTS || net_session.lineup[slot] == 0) return 0;
        const NetRiderInfo& r = net_session.riders[slot];
        *out = RiderLook{r.number, r.model, r.riding_gear, r.helmet, r.bike_graphics, r.wheel_graphics};
        return 1;
    };
    hooks->net_start_position = [](void*) { return net_session.own_start_position; };
}
