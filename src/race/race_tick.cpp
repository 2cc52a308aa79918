#include <cmath>
#include <cstdio>

#include "files/datastream.h"
#include "files/util.h"
#include "platform/log.h"
#include "race/demo.h"
#include "race/laps.h"
#include "race/race.h"
#include "race/race_hooks.h"
#include "race/results.h"
#include "race/robot.h"
#include "sim/bike.h"
#include "sim/bike_build.h"
#include "sim/bike_collide.h"
#include "sim/bike_dynamics.h"
#include "sim/bike_state.h"
#include "sim/physics.h"
#include "sim/roost.h"
#include "sim/track.h"
#include "sim/track_objects.h"

RaceSession race_session;

namespace {

constexpr int WARMUP_DELAY_TICKS = 127;    // warm-up shows the others this late
constexpr int EXTRAPOLATE_MAX_TICKS = 64;  // a silent remote bike moves on this far at most
// The starting gates are worked this long after the drop, counted from the
// drop's own tick rather than from the whole second it falls in.
constexpr int GATE_WORK_TICKS = 10 * TICKS_PER_SECOND;
constexpr float GATE_FALL_PER_TICK = 8.0f / 128.0f;
constexpr double GATE_TILT = 0.5890486225480862;  // 3 pi / 16, a raised gate's tilt

void pose_remote_riders() {
    RaceSession& r = race_session;
    for (int slot = 0; slot < RACE_MAX_RIDERS; slot++) {
        Bike* bike = r.bikes[slot];
        if (!bike || r.kinds[slot] != RIDER_REPLAYED) continue;
        if (race_warmup()) {
            uint8_t frame[BIKE_STATE_FRAME_SIZE];
            statehist_sample(slot, frame, r.tick - WARMUP_DELAY_TICKS);
            bike_unpack_state(bike, frame, 5, 1);
        } else if (int d = r.tick - race_state_tick(slot); d > 0) {
            bike_extrapolate(bike, d < EXTRAPOLATE_MAX_TICKS ? d : EXTRAPOLATE_MAX_TICKS);
        }
    }
}

void collide_pairs_fastest_first(Bike** list, int n) {
    util_heap_sort(list, n, sizeof(Bike*), collide_cmp_bike_speed);
    for (int i = 0; i < n; i++)
        for (int j = i + 1; j < n; j++) collide_bike_bike(list[i], list[j]);
}

void contacts_offline() {
    RaceSession& r = race_session;
    Bike* list[RACE_MAX_RIDERS];
    int n = 0;
    for (int slot = 0; slot < RACE_MAX_RIDERS; slot++) {
        Bike* bike = r.bikes[slot];
        if (!bike) continue;
        if (r.kinds[slot] == RIDER_REPLAYED) {
            collide_none();
            continue;
        }
        list[n++] = bike;
        collide_bike_world(bike);
    }
    collide_pairs_fastest_first(list, n);
}

// Online only the own bike is simulated: it meets the ground and the remote
// bikes heard from within the last second.
void contacts_online() {
    RaceSession& r = race_session;
    const int own = race_own_slot();
    Bike* list[RACE_MAX_RIDERS];
    int n = 0;
    for (int slot = 0; slot < RACE_MAX_RIDERS; slot++) {
        if (!r.bikes[slot] || r.kinds[slot] != RIDER_REPLAYED) continue;
        if (slot != own && !race_heard_within_a_second(slot)) continue;
        list[n++] = r.bikes[slot];
        collide_none();
    }
    Bike* mine = own < RACE_MAX_RIDERS ? r.bikes[own] : nullptr;
    if (!mine) return;
    collide_bike_world(mine);
    if (race_warmup()) return;
    util_heap_sort(list, n, sizeof(Bike*), collide_cmp_bike_speed);
    for (int i = 0; i < n; i++) collide_bike_bike(mine, list[i]);
}

// The first rider served rotates by one each tick, so that the particle
// budget does not always favour the same rider.
void emit_roost() {
    RaceSession& r = race_session;
    int present[RACE_MAX_RIDERS], n = 0;
    for (int slot = 0; slot < RACE_MAX_RIDERS; slot++)
        if (r.bikes[slot]) present[n++] = slot;
    for (int k = 0; k < n; k++) {
        const int slot = present[(r.tick + k) % n];
        roost_emit_bike(r.bikes[slot], r.kinds[slot] != RIDER_REPLAYED);
    }
}

void ride_riders() {
    RaceSession& r = race_session;
    const int online = race_online();
    for (int slot = 0; slot < RACE_MAX_RIDERS; slot++) {
        Bike* bike = r.bikes[slot];
        if (!bike) continue;
        const RiderKind kind = r.kinds[slot];
        if (kind == RIDER_ROBOT) autopilot_tick(bike);
        if (online && kind == RIDER_REPLAYED) bike_disable(bike);
        bike_dynamics_step(bike, kind != RIDER_REPLAYED);
        // Online the server reports the remote riders' gates.
        if (!online || kind == RIDER_LOCAL) lap_gate_tick(bike);
    }
}

// The gates stand until the drop and fall within 16 ticks after it, unless
// a bike leans on one; each is seated on the ground at its tilt.
void work_starting_gates() {
    RaceSession& r = race_session;
    if (int64_t(r.tick) > int64_t(r.gate_drop_tick) + GATE_WORK_TICKS) return;
    if (r.tick == r.gate_drop_tick + 1) kobl_log("The starting gates drop at %.2f s\n", double(r.tick) / TICKS_PER_SECOND);
    GrowArray<Statue>& statues = g_track.objects.statues;
    for (int i = 0; i < g_track.start_gate_count; i++) {
        const int index = g_track.start_gates[i].statue;
        if (index < 0 || index >= statues.count || r.gate_raise[i] <= 0) continue;
        Statue& gate = statues[index];
        if (r.tick > r.gate_drop_tick) {
            if (gate.touch_tick == r.tick) continue;
            r.gate_raise[i] = std::fmax(r.gate_raise[i] - GATE_FALL_PER_TICK, 0.0f);
        }
        float ground[9];
        terrain_ground_frame(ground, gate.x, gate.z, gate.heading);
        const double a = r.gate_raise[i] * GATE_TILT;
        const float c = float(std::cos(a)), s = float(std::sin(a));
        const float tilt[9] = {1, 0, 0, 0, c, s, 0, -s, c};
        for (int row = 0; row < 3; row++)
            for (int col = 0; col < 3; col++) {
                float v = 0;
                for (int k = 0; k < 3; k++) v += ground[row * 3 + k] * tilt[k * 3 + col];
                gate.orientation[row * 3 + col] = v;
            }
    }
}

// Ticks of lap n's ends of the list's first lap of entries: the lap time of
// a time-trial rider, 0 when a gate of it is missing.
int time_trial_lap_ticks(const Bike* bike) {
    const int first = g_track.first_lap_length, per_lap = g_track.normal_lap_length;
    for (int e = first - 1; e <= first + per_lap - 1; e++)
        if (lap_gate_time(bike, e) == -1) return 0;
    return lap_gate_time(bike, first + per_lap - 1) - lap_gate_time(bike, first - 1);
}

void keep_best_lap(int lap) {
    DemoSession& d = race_session.demo;
    if (lap > 0 && (d.best_lap == 0 || lap < d.best_lap)) d.best_lap = lap;
}

// The fastest lap becomes the lap just recorded: copied through a temporary
// file, only when this run wrote that lap whole.
void keep_fastest_lap_demo() {
    char last[512], fast[512];
    if (!race_session.demo.last_lap_fresh || !demo_track_file("lastlap.rldemo", last, sizeof last) ||
        !demo_track_file("fastlap.rldemo", fast, sizeof fast))
        return;
    DataStream* in = dfile_open_new(last, "rb");
    if (!in) return;
    DataStream* out = dfile_open_new(fast, "wb");
    if (out) {
        char block[1024];
        for (size_t n; (n = dfile_read(in, block, sizeof block)) > 0;) dfile_write(out, block, n);
        dfile_close(out);
    }
    dfile_close(in);
}

int fastest_lap_demo_exists() {
    char fast[512];
    if (!demo_track_file("fastlap.rldemo", fast, sizeof fast)) return 0;
    DataStream* f = dfile_open_new(fast, "rb");
    if (f) dfile_close(f);
    return f != nullptr;
}

void build_ghosts(int gates) {
    RaceSession& r = race_session;
    const int count = r.demo.riders_per_frame < RACE_MAX_RIDERS - 1 ? r.demo.riders_per_frame : RACE_MAX_RIDERS - 1;
    for (int i = 0; i < count; i++) {
        Bike* bike = race_create_bike(i + 1, demo_rider_look(r.demo.riders[i]));
        r.bikes[i + 1] = bike;
        if (!bike) continue;
        r.demo.record_slots[i] = i + 1;
        race_engine_voice_init(i + 1, bike);
        bike_disable(bike);
        lap_set_gates_passed(bike, gates);
    }
}

// The player's lap ended: the ghost of the fastest lap rides again beside
// the next attempt, which is recorded as the last lap.
void time_trial_player_lap() {
    RaceSession& r = race_session;
    Bike* player = r.bikes[0];
    const int player_gates = lap_get_gates_passed(player);
    const int ghost_gates = r.bikes[1] ? lap_get_gates_passed(r.bikes[1]) : -1;
    const int recording = r.demo.writer != nullptr;
    const int closed = demo_close_writer();
    demo_close_all();
    r.demo.last_lap_fresh = recording && closed;
    for (int slot = 1; slot < RACE_MAX_RIDERS; slot++) race_free_slot(slot);
    if (!lap_track_has_gates()) return;
    const int had_fastest = fastest_lap_demo_exists();
    r.demo.last_lap = time_trial_lap_ticks(player);
    keep_best_lap(r.demo.last_lap);
    if (!had_fastest || (player_gates >= 0 && player_gates > ghost_gates && r.demo.last_lap > 0))
        keep_fastest_lap_demo();
    demo_open_reader(nullptr);
    demo_open_writer();
    const int g = g_track.first_lap_length - 1 > 0 ? g_track.first_lap_length - 1 : 0;
    build_ghosts(g);
    lap_set_gates_passed(player, g);
    lap_gate_tick(player);
    race_update_results();
}

void time_trial_laps(const int laps_before[2]) {
    RaceSession& r = race_session;
    if (Bike* ghost = r.bikes[1]; ghost && lap_completed_laps(ghost) != laps_before[1])
        keep_best_lap(time_trial_lap_ticks(ghost));
    if (r.bikes[0] && lap_completed_laps(r.bikes[0]) != laps_before[0]) time_trial_player_lap();
}

}  // namespace

int race_only_replayed() {
    const RaceSession& r = race_session;
    for (int slot = 0; slot < RACE_MAX_RIDERS; slot++)
        if (r.bikes[slot] && r.kinds[slot] != RIDER_REPLAYED) return 0;
    return 1;
}

void race_tick_prepare() {
    RaceSession& r = race_session;
    const int online = race_online();
    if (online) pose_remote_riders();
    for (int i = 0; i < 2; i++)
        r.time_trial_laps_before[i] = r.time_trial && r.bikes[i] ? lap_completed_laps(r.bikes[i]) : 0;
    if (online)
        contacts_online();
    else
        contacts_offline();
    emit_roost();
}

void race_tick_step() {
    dWorldStep(physics_world, SIM_DT);
    dJointGroupEmpty(contact_group);
}

void race_tick_finish() {
    RaceSession& r = race_session;
    ride_riders();
    roost_update();
    work_starting_gates();
    r.tick++;
    demo_write_frame();
    demo_read_frame();
    if (r.time_trial) time_trial_laps(r.time_trial_laps_before);
}

void race_tick() {
    race_tick_prepare();
    race_tick_step();
    race_tick_finish();
}
