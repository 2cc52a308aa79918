/*
 * Turns front-wheel positions into gate ticks, and gate ticks into laps, lap times and the finish.
 * Each tick lap_gate_tick searches a small window of entries around the rider's place, stores the
 * tick of the one reached and moves gates_passed past it. The learned-line code is called in the
 * middle of that update, so the order of its steps matters. Entry numbers keep growing through the
 * race and are folded onto the track's lap list when that list is read.
 */
#include "race/laps.h"

#include <cstdint>

#include "race/lines.h"
#include "race/race.h"
#include "race/robot.h"
#include "race/results.h"
#include "sim/bike.h"
#include "sim/track.h"

namespace {

int first_count() { return g_track.first_lap_length; }
int per_lap_count() { return g_track.normal_lap_length; }

// With F = 5 and P = 8, entry 14 lands on 5 + 9 % 8 = 6. P must not be 0, so callers check
// lap_track_has_gates first.
int list_position(int e) {
    const int F = first_count(), P = per_lap_count();
    return e < F ? e : F + (e - F) % P;
}

// The front wheel stands inside the gate's half disc: within its radius, on
// the side its vector points to.
int wheel_inside_gate(const Bike* bike, const TimingGate* gate) {
    const dReal* p = dBodyGetPosition(bike->bodies[BIKE_BODY_FRONT_WHEEL]);
    const float ox = float(p[0]) - gate->centre[0], oz = float(p[2]) - gate->centre[2];
    return ox * ox + oz * oz <= gate->radius * gate->radius && ox * gate->vector[0] + oz * gate->vector[2] >= 0;
}

// The entry the front wheel reached this tick, or -1. The window looks three
// and two entries back (a skipped entry ridden back to), then at the next
// three; never at the entry just reached, and never past a lap end that has
// not been reached.
int search_window(const Bike* bike) {
    static const int offsets[] = {-3, -2, 0, 1, 2};
    const int g = bike->gates_passed;
    // Once set, gap stays set for the later offsets: with entry g - 3 missing, g - 2 can be
    // reached again although it has a tick. Without a gap an entry behind the rider is ignored, so
    // turning round does not take a gate twice.
    int gap = 0;
    for (int i : offsets) {
        const int e = g + i;
        if (e < 0) continue;
        const int missing = lap_gate_time(bike, e) == -1;
        if (missing) gap = 1;
        if (wheel_inside_gate(bike, lap_entry_gate(e))) {
            if (gap || i >= 0) return e;
        } else if (lap_entry_ends_lap(e) && missing) {
            return -1;
        }
    }
    return -1;
}

// A finished robot rolls out to a quarter of its line's speed by its end.
void slow_down(Bike* bike) {
    GrowArray<TrailPoint>& line = bike->followed_line;
    const int n = line.count, v = int(autopilot_line_progress(bike));
    // The factor is 1 at k = v and falls towards a quarter: with 10 points left the last one gets
    // 0.1 * 0.75 + 0.25 = 0.325. When v has reached n the loop does not run, so n - v is never 0
    // here.
    for (int k = v; k < n; k++) line[k].speed *= float(n - k) / float(n - v) * 0.75f + 0.25f;
}

// Runs at a lap end. Once the leader is past the final entry, a lapped rider finishes at the end
// of whatever lap it is on; otherwise its own lap count decides.
void settle_finish(Bike* bike) {
    const RaceSession& r = race_session;
    const int finish = lap_finish_entry(r.final_lap);
    const Bike* leader = r.running_count > 0 ? race_slot_bike(r.running_order[0].slot) : nullptr;
    const int leader_gates = leader ? leader->gates_passed : 0;
    if (leader_gates > finish || lap_completed_laps(bike) >= r.final_lap) {
        bike->finished = 1;
        if (bike->robot_personality != 0) slow_down(bike);
    }
}

}  // namespace

int lap_track_has_gates() { return g_track.gate_count > 0 && first_count() > 0 && per_lap_count() > 0; }

const TimingGate* lap_entry_gate(int e) {
    int gate = g_track.lap_entries[list_position(e)];
    if (gate >= LAP_ENTRY_NO_SPLIT) gate -= LAP_ENTRY_NO_SPLIT;
    return &g_track.gates[gate];
}

int lap_entry_is_split(int e) { return g_track.lap_entries[list_position(e)] < LAP_ENTRY_NO_SPLIT; }

// An entry past every int (a lap count from a file or a server times a long
// lap list) is one no rider ever reaches.
int lap_finish_entry(int lap) {
    if (lap <= 0) return 0;
    // With F = 5 and P = 8, lap 3 ends at 4 + 2 * 8 = 20. The sum is taken in 64 bits and capped,
    // and no int count of gates can exceed the cap.
    const int64_t e = int64_t(first_count()) - 1 + int64_t(lap - 1) * per_lap_count();
    return e < INT32_MAX ? int(e) : INT32_MAX;
}

int lap_entry_ends_lap(int e) {
    const int k = e + 1 - first_count();
    return k >= 0 && k % per_lap_count() == 0;
}

int lap_gate_time(const Bike* bike, int i) {
    if (i < 0 || i >= bike->gate_ticks.count) return -1;
    return bike->gate_ticks[i];
}

int lap_get_gates_passed(const Bike* bike) { return bike->gates_passed; }

void lap_record_gate(Bike* bike, int i, int tick) {
    if (i < 0 || i >= LAP_MAX_ENTRIES) return;
    GrowArray<int>& ticks = bike->gate_ticks;
    // The -1 entries filled in up to i are the skipped ones, which search_window later sees as
    // gaps.
    if (!grow_array_reserve(&ticks, i + 1)) return;
    while (ticks.count <= i) ticks[ticks.count++] = -1;
    ticks[i] = tick;
}

void lap_set_gates_passed(Bike* bike, int n) {
    if (n < 0) n = 0;
    bike->gates_passed = n;
    if (bike->gate_ticks.count > n) bike->gate_ticks.count = n;
    bike->mishap = 0;
}

int lap_laps_of_gates(int gates_passed) {
    if (!lap_track_has_gates() || gates_passed < first_count()) return 0;
    // With F = 5 and P = 8, 12 gates give 7 / 8 + 1 = 1 lap and 13 give 2.
    return (gates_passed - first_count()) / per_lap_count() + 1;
}

int lap_completed_laps(const Bike* bike) { return lap_laps_of_gates(bike->gates_passed); }

float lap_time(const Bike* bike, int n) {
    if (!lap_track_has_gates()) return 0;
    const int c = lap_completed_laps(bike);
    if (n < 0) n = c;
    if (n <= 0 || n > c) return 0;
    const int start = n == 1 ? race_session.gate_drop_tick : lap_gate_time(bike, lap_finish_entry(n - 1));
    const int end = lap_gate_time(bike, lap_finish_entry(n));
    if (start == -1 || end == -1) return 0;
    return float(end - start) / TICKS_PER_SECOND;
}

// Also finishes a rider whose last lap end has the leader's finishing tick or a later one, for
// instance when both crossed in one tick and the rider was handled first. Before a first full lap
// the tick of entry 0 is compared, and a missing tick counts as earlier.
int lap_check_finished(Bike* bike) {
    if (bike->finished) return 1;
    const RaceSession& r = race_session;
    if (r.running_count <= 0 || !lap_track_has_gates()) return 0;
    const int finish = lap_finish_entry(r.final_lap);
    const Bike* leader = race_slot_bike(r.running_order[0].slot);
    if (!leader || leader->gates_passed <= finish) return 0;
    const int leader_tick = lap_gate_time(leader, finish);
    if (leader_tick == -1) return 0;
    const int laps = lap_completed_laps(bike);
    const int t = lap_gate_time(bike, laps > 0 ? lap_finish_entry(laps) : 0);
    if (t < leader_tick) return 0;
    bike->finished = 1;
    return 1;
}

void lap_gate_tick(Bike* bike) {
    if (!lap_track_has_gates() || bike->finished) return;
    lines_gate_tick_start(bike);
    const int e = search_window(bike);
    if (e < 0) return;
    // Needs the old gates_passed to find the trail just ridden, and the mishap state that is
    // cleared at the end of this function.
    lines_spoil_trail(bike);
    const int offset = e - bike->gates_passed;
    bike->gates_passed = e;
    lap_record_gate(bike, e, race_session.tick);
    // The tick must be stored by now, because the segment times are computed from the stored
    // ticks, this entry's included.
    if (lap_entry_is_split(e)) lines_segment_end(bike, e, offset);
    bike->gates_passed = e + 1;
    if (lap_entry_ends_lap(e)) settle_finish(bike);
    race_update_results();
    bike->mishap = 0;
}

// Counts the split entries before c, whole laps at once. With F = 5, P = 8, 3 first-lap splits and
// 4 per lap, c = 15 starts from 3 + 1 * 4 = 7 and adds the splits among entries 13 and 14.
int autopilot_segment_for_gate(int c) {
    const int F = first_count(), P = per_lap_count();
    int segment = 0;
    if (c < F) {
        for (int i = 0; i < c; i++) segment += lap_entry_is_split(i);
        return segment;
    }
    segment = g_track.first_splits + ((c - F) / P) * g_track.normal_splits;
    for (int i = c - (c - F) % P; i < c; i++) segment += lap_entry_is_split(i);
    return segment;
}
