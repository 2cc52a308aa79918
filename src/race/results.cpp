/*
 * Keeps the race standings and closes the race once. Each update sorts the riders into a running
 * order held in race_session, settles the half and final lap from its leader, and tests whether
 * the riders still waited for have finished. Then the running entries are charged for missed gates
 * and sorted again into the final order, which may be written to a text file before the series is
 * told. The penalties take their expected times from the running order, so that order has to be
 * built first.
 */
#include "race/results.h"

#include <algorithm>
#include <cinttypes>

#include "files/datastream.h"
#include "files/util.h"
#include "race/laps.h"
#include "race/race.h"
#include "race/race_hooks.h"
#include "race/series.h"
#include "sim/bike.h"
#include "sim/bike_settings.h"
#include "sim/track.h"

namespace {

// With the extra second that race_cut_penalty allows, a cut across a stretch nobody rode cleanly
// is held against 61 s: taking 5 s for it costs 56 s.
constexpr int UNKNOWN_SECTION_TICKS = 60 * TICKS_PER_SECOND;

// The order entries of every slot holding a bike, in slot order, sorted.
int build_order(RaceOrderEntry* order) {
    const RaceSession& r = race_session;
    int n = 0;
    for (int slot = 0; slot < RACE_MAX_RIDERS; slot++) {
        const Bike* bike = r.bikes[slot];
        if (!bike) continue;
        const int tick = bike->gates_passed > 0 ? lap_gate_time(bike, bike->gates_passed - 1) : 0;
        order[n++] = RaceOrderEntry{slot, bike->gates_passed, tick};
    }
    util_heap_sort(order, n, sizeof(RaceOrderEntry), race_order_cmp);
    return n;
}

int leader_laps() {
    const RaceSession& r = race_session;
    return r.running_count > 0 ? lap_laps_of_gates(r.running_order[0].gates_passed) : 0;
}

void settle_laps() {
    RaceSession& r = race_session;
    if (r.time_limit > 0 && r.half_lap == RACE_LAP_UNSET && r.tick >= r.time_limit / 2) r.half_lap = leader_laps() + 1;
    if (r.tick < r.time_limit) return;
    if (r.final_lap == RACE_LAP_UNSET) {
        // The leader ends the lap under way and then rides r.laps more: 7 laps completed and 2
        // extra give 7 + 2 + 1 = 10.
        r.final_lap = leader_laps() + r.laps + 1;
        return;
    }
    // Later updates check that choice. The lap under way at the limit was final_lap - laps, 8 in
    // that example; if a rider proves to have ended it before the limit, one more lap was still to
    // start, so the final lap moves up, by one at most per update.
    const int e = lap_finish_entry(r.final_lap - r.laps);
    for (int i = 0; i < r.running_count; i++) {
        const int t = lap_gate_time(race_slot_bike(r.running_order[i].slot), e);
        if (t > 0 && t < r.time_limit) {
            r.final_lap++;
            return;
        }
    }
}

// Online, a remote rider silent for a second or more is not waited for.
int rider_counts(int slot) {
    if (!race_online() || slot == race_own_slot()) return 1;
    return race_heard_within_a_second(slot);
}

int everyone_finished() {
    const RaceSession& r = race_session;
    for (int i = 0; i < r.running_count; i++) {
        const int slot = r.running_order[i].slot;
        if (!lap_check_finished(race_slot_bike(slot)) && rider_counts(slot)) return 0;
    }
    return 1;
}

// The ticks of entries a .. b are all known and rise (a < 0 counts as tick 0).
int clean_stretch(const Bike* bike, int a, int b, int* ticks) {
    const int ta = a < 0 ? 0 : lap_gate_time(bike, a), tb = lap_gate_time(bike, b);
    // Equal ticks pass as a stretch of 0. *ticks is written only on success, so callers test the
    // result first.
    if (ta == -1 || tb == -1 || tb - ta < 0) return 0;
    for (int i = a + 1; i < b; i++)
        if (lap_gate_time(bike, i) == -1) return 0;
    *ticks = tb - ta;
    return 1;
}

// A rider's mean time over every lap's occurrence of a later-lap stretch.
int rider_mean_stretch(const Bike* bike, int start, int end, int* mean) {
    const int F = g_track.first_lap_length, P = g_track.normal_lap_length;
    int64_t sum = 0;
    int count = 0;
    // Goes back to the stretch's first occurrence after the first lap, then on by a lap at a time
    // while its end has been passed. With F = 5, P = 4 and a stretch from 14 to 16, b and e start
    // at 5 + 9 % 4 = 6 and 8, then come 10 and 12. start must be at least F.
    for (int b = F + (start - F) % P, e = end + b - start; e < bike->gates_passed; b += P, e += P) {
        int ticks;
        if (!clean_stretch(bike, b, e, &ticks)) continue;
        sum += ticks;
        count++;
    }
    if (count == 0 || sum < 0) return 0;
    *mean = int(sum / count);
    return 1;
}

// The best lap (2 or later) of a rider of the final order; 0 for none.
int best_lap(const Bike* bike, int laps) {
    int best = 0;
    float best_time = 0;
    for (int n = 2; n <= laps; n++) {
        const float t = lap_time(bike, n);
        // A time of 0 holds its place only until the next lap: 0, 41.5 and 40.2 s for laps 2 to 4
        // choose lap 4.
        if (best == 0 || best_time == 0 || (t > 0 && t < best_time)) {
            best = n;
            best_time = t;
        }
    }
    return best;
}

RaceOrderEntry final_entry(const RaceOrderEntry& running) {
    const Bike* bike = race_slot_bike(running.slot);
    RaceOrderEntry e = running;
    int penalty = race_cut_penalty(bike);
    const int b = best_lap(bike, lap_completed_laps(bike));
    if (b >= 2) {
        const int lap_ticks =
            lap_gate_time(bike, lap_finish_entry(b)) - lap_gate_time(bike, lap_finish_entry(b - 1));
        // A penalty longer than the best lap is paid in whole laps first and the rest as time:
        // 12000 ticks against a lap of 5000 take off two laps' gates and leave 2000 to add. The
        // gate test keeps the loop from cutting into the first lap, which has its own length.
        if (lap_ticks > 0 && lap_ticks < penalty)
            while (e.gates_passed > g_track.first_lap_length && penalty > lap_ticks) {
                penalty -= lap_ticks;
                e.gates_passed -= g_track.normal_lap_length;
            }
    }
    e.tick = int(std::min<int64_t>(int64_t(e.tick) + penalty, INT32_MAX));
    return e;
}

// Minutes, seconds and milliseconds, the milliseconds truncated.
void put_time(DataStream* f, int64_t ms) {
    dfile_printf(f, "%3d:%02d.%03d", int(ms / 60000), int(ms / 1000 % 60), int(ms % 1000));
}

void put_gate_times(DataStream* f, const Bike* bike) {
    const RaceSession& r = race_session;
    dfile_printf(f, "\r\n%d\r\n", bike->gates_passed);
    for (int i = 0; i < bike->gates_passed; i++) {
        const int t = lap_gate_time(bike, i);
        if (t == -1)
            dfile_printf(f, "%8d", -1);
        else
            dfile_printf(f, "%8.3f", double(t - r.gate_drop_tick) / TICKS_PER_SECOND);
        const int last = i == bike->gates_passed - 1;
        dfile_puts(f, lap_entry_ends_lap(i) || last ? "\r\n" : " ");
    }
}

void write_results(int count) {
    const RaceSession& r = race_session;
    DataStream* f = dfile_open_new("@results.txt", "wb");
    if (!f) return;
    dfile_printf(f, "Time=%.2f|Laps=%d|Track=%s|Date=%" PRId64 "\r\n", double(r.time_limit) / TICKS_PER_SECOND,
                 r.laps, g_track.name ? g_track.name : "", race_calendar_time());
    dfile_printf(f, "%4s | %12s | %4s | %10s | %4s | %10s\r\n", "No.", "Bike", "Laps", "Total Time", "BLap",
                 "Best Time");
    for (int i = 0; i < count; i++) {
        const RaceOrderEntry& e = r.final_order[i];
        Bike* bike = race_slot_bike(e.slot);
        if (!lap_check_finished(bike)) continue;
        dfile_printf(f, "%4s | %12s | %4d | ", bike_get_plate_text(bike), bike_get_model_name(bike),
                     lap_laps_of_gates(e.gates_passed));
        // Widened before the multiplication, as ticks times 1000 can pass the int range.
        put_time(f, int64_t(e.tick - r.gate_drop_tick) * 1000 / TICKS_PER_SECOND);
        const int b = best_lap(bike, lap_completed_laps(bike));
        dfile_printf(f, " | %4d | ", b);
        put_time(f, b ? int64_t(double(lap_time(bike, b)) * 1000) : 0);
        dfile_puts(f, "\r\n");
    }
    for (int i = 0; i < count; i++) {
        Bike* bike = race_slot_bike(r.final_order[i].slot);
        if (lap_check_finished(bike)) put_gate_times(f, bike);
    }
    dfile_close(f);
}

}  // namespace

// The slot as last key leaves no two riders equal, so a heap sort, which does not preserve the
// order of equal items, still has one possible result.
int race_order_cmp(const void* a, const void* b) {
    const RaceOrderEntry& x = *static_cast<const RaceOrderEntry*>(a);
    const RaceOrderEntry& y = *static_cast<const RaceOrderEntry*>(b);
    if (x.gates_passed != y.gates_passed) return x.gates_passed > y.gates_passed ? -1 : 1;
    if (x.tick != y.tick) return x.tick < y.tick ? -1 : 1;
    return x.slot < y.slot ? -1 : (x.slot > y.slot ? 1 : 0);
}

int race_expected_section_ticks(int start, int end) {
    const RaceSession& r = race_session;
    int64_t sum = 0;
    int count = 0;
    for (int i = 0; i < r.running_count; i++) {
        const Bike* bike = race_slot_bike(r.running_order[i].slot);
        int ticks;
        // A stretch that starts in the first lap comes once a race. Later ones recur and are
        // averaged per rider first, so a rider with many laps weighs no more than one with few.
        const int ok = start < g_track.first_lap_length ? clean_stretch(bike, start, end, &ticks)
                                                        : rider_mean_stretch(bike, start, end, &ticks);
        if (!ok) continue;
        sum += ticks;
        count++;
    }
    return count ? int(sum / count) : UNKNOWN_SECTION_TICKS;
}

// Summed wide and capped: the gate ticks of a remote rider are the server's.
int race_cut_penalty(const Bike* bike) {
    int64_t penalty = 0;
    int last_tick = 0, missed = 0;
    for (int i = 0; i < bike->gates_passed; i++) {
        const int t = lap_gate_time(bike, i);
        if (t == -1) {
            missed++;
            continue;
        }
        // Missed gates cost time only when the next known gate came too soon: expected 8 s,
        // allowed 9 s, taken 5 s adds 4 s. Misses before the first known gate are measured from
        // entry -1 at tick 0, as in clean_stretch; misses after the last known gate add nothing.
        if (missed > 0) {
            const int64_t allowed = int64_t(race_expected_section_ticks(i - missed - 1, i)) + TICKS_PER_SECOND;
            const int64_t taken = int64_t(t) - last_tick;
            if (taken < allowed) penalty += allowed - taken;
        }
        missed = 0;
        last_tick = t;
    }
    return penalty < INT32_MAX ? int(penalty) : INT32_MAX;
}

void race_update_results() {
    RaceSession& r = race_session;
    if (r.results_final) return;
    r.running_count = build_order(r.running_order);
    settle_laps();
    if (!everyone_finished()) return;
    int count = 0;
    // final_entry still reads the running order for expected times, so the charged entries go into
    // an array of their own.
    for (int i = 0; i < r.running_count; i++) r.final_order[count++] = final_entry(r.running_order[i]);
    util_heap_sort(r.final_order, count, sizeof(RaceOrderEntry), race_order_cmp);
    // A demo played to its end has results of its own; the file keeps those
    // of the last race that was raced.
    if (r.running_count > 0 && !race_only_replayed() && lap_check_finished(race_slot_bike(r.final_order[0].slot)))
        write_results(count);
    // While this is set, further updates return at once, so the event is not recorded twice.
    r.results_final = 1;
    series_record_event();
}

const char* race_check_tables() {
    const RaceSession& r = race_session;
    if (r.running_count < 0 || r.running_count > RACE_MAX_RIDERS) return "running order count out of range";
    int listed[RACE_MAX_RIDERS] = {};
    for (int i = 0; i < r.running_count; i++) {
        const int slot = r.running_order[i].slot;
        if (slot < 0 || slot >= RACE_MAX_RIDERS || !r.bikes[slot]) return "running order names an empty slot";
        if (listed[slot]++) return "running order names a slot twice";
    }
    for (int slot = 0; slot < RACE_MAX_RIDERS; slot++) {
        const Bike* bike = r.bikes[slot];
        if (!bike) continue;
        // Riders may be unlisted before the first order is built and after the results are final.
        if (r.running_count > 0 && !listed[slot] && !r.results_final) return "a rider missing from the running order";
        if (bike->gates_passed < 0 || bike->gates_passed > LAP_MAX_ENTRIES) return "gates passed out of range";
    }
    return nullptr;
}
