/*
 * Passes race control's requests on through one installed table of function pointers. Each wrapper
 * tests its entry, calls it with the table's context, and otherwise does nothing or returns a
 * fallback. The table pointer is the shared state and is never null, so the wrappers need to test
 * entries only. The test for recently heard riders also reads the race session, to set its tick
 * against the network's.
 */
#include "race/race_hooks.h"

#include <ctime>

#include "race/race.h"

namespace {

const RaceHooks empty_hooks{};
const RaceHooks* hooks = &empty_hooks;

constexpr int NO_SLOT = 40;

}  // namespace

// Keeps the pointer and copies nothing, so the caller's table stays in use itself; null puts the
// empty table back.
void race_hooks_install(const RaceHooks* table) { hooks = table ? table : &empty_hooks; }

void race_engine_voice_init(int slot, Bike* bike) {
    if (hooks->engine_voice_init) hooks->engine_voice_init(hooks->context, slot, bike);
}

void race_engine_voice_free(int slot) {
    if (hooks->engine_voice_free) hooks->engine_voice_free(hooks->context, slot);
}

void race_engine_volume_scale(int slot, float scale) {
    if (hooks->engine_volume_scale) hooks->engine_volume_scale(hooks->context, slot, scale);
}

void race_cache_new_generation() {
    if (hooks->cache_new_generation) hooks->cache_new_generation(hooks->context);
}

void race_cache_purge_unused() {
    if (hooks->cache_purge_unused) hooks->cache_purge_unused(hooks->context);
}

void race_apply_handling_settings(Bike* bike) {
    if (hooks->apply_handling_settings) hooks->apply_handling_settings(hooks->context, bike);
}

RiderLook race_player_look() {
    // Zeroed first, so every name is null when there is no entry to fill it in.
    RiderLook look{};
    if (hooks->player_look) hooks->player_look(hooks->context, &look);
    return look;
}

const char* race_chosen_track() { return hooks->chosen_track ? hooks->chosen_track(hooks->context) : nullptr; }

const char* race_playback_file() { return hooks->playback_file ? hooks->playback_file(hooks->context) : nullptr; }

int race_viewed_slot() { return hooks->viewed_slot ? hooks->viewed_slot(hooks->context) : 0; }

void race_set_viewed_slot(int slot) {
    if (hooks->set_viewed_slot) hooks->set_viewed_slot(hooks->context, slot);
}

void race_free_camera_at(const float position[3]) {
    if (hooks->free_camera_at) hooks->free_camera_at(hooks->context, position);
}

int64_t race_calendar_time() {
    return hooks->calendar_time ? hooks->calendar_time(hooks->context) : int64_t(time(nullptr));
}

int race_online() { return hooks->net_online ? hooks->net_online(hooks->context) : 0; }

int race_own_slot() { return hooks->net_own_slot ? hooks->net_own_slot(hooks->context) : NO_SLOT; }

int race_warmup() { return hooks->net_warmup ? hooks->net_warmup(hooks->context) : 0; }

int race_state_tick(int slot) { return hooks->net_state_tick ? hooks->net_state_tick(hooks->context, slot) : 0; }

// A state from tick 1000 counts up to tick 1127 and no longer at 1128. With the fallback of 0 this
// holds only while the race tick is below 128.
int race_heard_within_a_second(int slot) { return race_session.tick - race_state_tick(slot) < TICKS_PER_SECOND; }

int race_net_start_position() {
    return hooks->net_start_position ? hooks->net_start_position(hooks->context) : NO_SLOT;
}

int race_net_rider_look(int slot, RiderLook* out) {
    return hooks->net_rider_look ? hooks->net_rider_look(hooks->context, slot, out) : 0;
}

// A null lineup (a time trial) is answered 0 without asking the network, and out is left as it
// was.
int race_net_race_start(const int* lineup, NetRaceStart* out) {
    return lineup && hooks->net_race_start ? hooks->net_race_start(hooks->context, lineup, out) : 0;
}
