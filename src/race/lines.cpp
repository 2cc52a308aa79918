/*
 * Learns riding lines from humans and scores them by how robots fare on them, in a fixed number of
 * slots per track segment. A human's frame is sampled into one of two trails, chosen by segment
 * parity; at a split entry the trail of the segment before the one just ended is offered to the
 * store, so that its time also shows what it led to. At the same point a robot's ride adds a run
 * or a failure to a line it remembers by id. lines_race_start fills the store from a skill's file,
 * and lines_race_close writes it back when that is worthwhile and then empties it.
 */
#include "race/lines.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "files/datastream.h"
#include "files/message.h"
#include "files/util.h"
#include "platform/log.h"
#include "race/laps.h"
#include "race/plan.h"
#include "race/race.h"
#include "race/robot.h"
#include "sim/bike.h"
#include "sim/bike_dynamics.h"
#include "sim/track.h"

namespace {

// A quarter of a second, at the 128 ticks per second that make 640 ticks 5 s.
constexpr int TRAIL_EVERY_TICKS = 32;
constexpr float MISHAP_SPEED = 5.0f;           // ft/s
constexpr int FAILURE_PENALTY_TICKS = 640;     // 5 s
constexpr int AGEING_SUM_LIMIT = 100000000;
constexpr int AGEING_COUNT_LIMIT = 65535;
// Enough for any int count: 15 halvings already bring 2147483647 down to 65535, the count limit.
constexpr int AGEING_MAX_ROUNDS = 17;
constexpr int PROVEN_SLOTS_WANTED = 23;
// With 45 slots, a segment holding 44 or 45 lines gets one thinning pass, and one holding 43 is
// left alone.
constexpr int THIN_ABOVE = 43;
constexpr int SEGMENT_FILE_LIMIT = 4096;  // a "ct03" count beyond any track's
// Lines of a segment beyond the 45 kept are read and dropped; a count far
// beyond that is a damaged file.
constexpr int LINES_FILE_MAX_PER_SEGMENT = 1024;

const char* const file_names[LINE_SKILLS] = {"lines_novice", "lines_amateur", "lines_expert"};

// Incremented before use, so the first id is 1 and 0 can mean "no line remembered". A refilled
// slot gets a fresh id, and a robot's memory of the old line then no longer matches it.
int line_id_counter = 0;
int loaded_skill = -1;  // the skill whose lines fill the store
// The store came from a file or learned a line since: only then is it worth
// writing over the file of its skill.
int store_worth_saving = 0;

float frame_speed(const Bike* bike) {
    const dReal* v = dBodyGetLinearVel(bike->bodies[BIKE_BODY_FRAME]);
    return float(std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]));
}

// A negative speed marks a point taken with both wheels off the ground. Code that needs the
// magnitude has to take fabs, as robot_segment_end does.
TrailPoint trail_point_of(const Bike* bike) {
    const dReal* p = dBodyGetPosition(bike->bodies[BIKE_BODY_FRAME]);
    float speed = frame_speed(bike);
    if (!wheel_touches(bike->front_wheel) && !wheel_touches(bike->rear_wheel)) speed = -speed;
    return TrailPoint{float(p[0]), float(p[1]), float(p[2]), speed, bike_lean_angle(bike->bodies[BIKE_BODY_FRAME])};
}

// Two trails are enough: that of segment s - 1 waits to be judged while s is being sampled, and s
// + 1 takes over the trail of s - 1 after human_segment_end has emptied it.
GrowArray<TrailPoint>& trail_of(Bike* bike, int k) { return (k & 1) ? bike->trail_b : bike->trail_a; }

int used(const LineSlot& s) { return s.point_count > 0; }

int clamp_count(int v) { return v < 0 ? 0 : v; }

// A line replaced since the robot picked it is not found, so its successor in the slot is not
// charged for the robot's trouble.
LineSlot* slot_of_id(int k, int id) {
    LineSlot* slots = lines_segment(k);
    if (!slots || id == 0) return nullptr;
    for (int i = 0; i < LINE_SLOTS_PER_SEGMENT; i++)
        if (slots[i].line_id == id) return &slots[i];
    return nullptr;
}

// The line a robot remembers for segment number k grows a failure; the
// memory of it is cleared.
void fail_remembered(Bike* bike, int k) {
    if (k < 0) return;
    // The low two bits of k choose among four places, so segments 5 and 9 share place 1. Clearing
    // the id afterwards keeps one pick from being charged twice.
    int& id = bike->recent_line_ids[k & 3];
    if (LineSlot* slot = slot_of_id(k, id)) slot->failures++;
    id = 0;
}

void forget_recent(Bike* bike) {
    for (int& id : bike->recent_line_ids) id = 0;
}

int is_robot(const Bike* bike) { return bike->robot_personality != 0; }

// The split entry before entry e, -1 when there is none.
int split_before(int e) {
    for (int i = e - 1; i >= 0; i--)
        if (lap_entry_is_split(i)) return i;
    return -1;
}

// Both ends are included, and a from of -1 starts at entry 0. One skipped entry makes the times
// across the range unusable.
int ticks_cover(const Bike* bike, int from, int to) {
    for (int i = from < 0 ? 0 : from; i <= to; i++)
        if (lap_gate_time(bike, i) == -1) return 0;
    return 1;
}

// Without an earlier split, times run from tick 0 and not from the gate drop. Humans and robots
// are timed alike, so their figures stay comparable.
int tick_or_zero(const Bike* bike, int e) { return e < 0 ? 0 : lap_gate_time(bike, e); }

// Points are compared pairwise by index. The squared limit 1/256 is a distance of 1/16, the same
// figure as the speed limit, and one pair beyond either makes the lines different.
int is_duplicate(const LineSlot& slot, const GrowArray<TrailPoint>& trail) {
    if (slot.point_count != trail.count) return 0;
    for (int i = 0; i < trail.count; i++) {
        const TrailPoint &a = slot.points[i], &b = trail[i];
        const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
        if (dx * dx + dy * dy + dz * dz > 1.0f / 256 || std::fabs(a.speed - b.speed) > 0.0625f) return 0;
    }
    return 1;
}

float seconds(int ticks) { return float(ticks) / TICKS_PER_SECOND; }

// The old statistics are logged before lines_clear_slot wipes them, and the new values are set
// after it because it resets the whole slot. The points are copied since the bike's trail is
// emptied and refilled later.
void store_line(LineSlot* slot, int j, const GrowArray<TrailPoint>& trail, int time_a, int time_b) {
    if (race_session.debug_level > 0) {
        const int runs = slot->runs;
        kobl_log("auto pilot: evicting %d (times: %.2f %.2f tested (%d %d): %.2f %.2f repl: %f %f)\n", j,
                 seconds(slot->time_a), seconds(slot->time_b), runs, slot->failures,
                 runs ? seconds(slot->sum_a) / runs : 0.0f, runs ? seconds(slot->sum_b) / runs : 0.0f, seconds(time_a),
                 seconds(time_b));
    }
    TrailPoint* points = static_cast<TrailPoint*>(util_xmalloc(sizeof(TrailPoint) * size_t(trail.count)));
    memcpy(points, trail.data, sizeof(TrailPoint) * size_t(trail.count));
    lines_clear_slot(slot);
    slot->points = points;
    slot->point_count = trail.count;
    slot->time_a = time_a;
    slot->time_b = time_b;
    slot->line_id = ++line_id_counter;
    store_worth_saving = 1;
}

void debug_log(const char* format, int j) {
    if (race_session.debug_level > 0) kobl_log(format, j);
}

// Steps 1 to 6 of a human's segment end: the trail of segment s - 1 offered
// to its store segment.
void learn_trail(Bike* bike, int e, int s) {
    // Entry e ends segment s, e1 ends s - 1 and e0 ends s - 2. With ticks 1000, 1600 and 2300 at
    // e0, e1 and e, time_a is 600 for the line's own segment and time_b is 1300 for it and the
    // next. The caller's s > 0 guarantees that e1 exists.
    const int e1 = split_before(e), e0 = e1 < 0 ? -1 : split_before(e1);
    if (!ticks_cover(bike, e0, e)) return;
    const int t0 = tick_or_zero(bike, e0), t1 = lap_gate_time(bike, e1), t2 = lap_gate_time(bike, e);
    const int time_a = t1 - t0, time_b = t2 - t0;
    const int j = lines_store_index(s - 1);
    LineSlot* slots = lines_segment(s - 1);
    const GrowArray<TrailPoint>& trail = trail_of(bike, s - 1);
    // The flag bit is the one lines_spoil_trail sets when the rider had a mishap in that segment.
    if (trail.count == 0 || (bike->trail_flags & (1 << ((s - 1) & 1)))) return debug_log("auto pilot: %d canceled\n", j);
    for (int i = 0; i < LINE_SLOTS_PER_SEGMENT; i++)
        if (is_duplicate(slots[i], trail)) return debug_log("auto pilot: %d rejected (duplicate)\n", j);
    int chosen = -1;
    for (int i = 0; i < LINE_SLOTS_PER_SEGMENT && chosen < 0; i++)
        if (!used(slots[i])) chosen = i;
    if (chosen < 0) chosen = autopilot_slot_to_evict(slots);
    if (chosen < 0) return;
    // The newcomer carries the same quarter surcharge as an untested line in
    // autopilot_slot_expected_ticks: 1300 ticks count as 1625. It gets the slot if that is no more
    // than what the present line is expected to take.
    const int64_t offered = int64_t(5) * time_b / 4;
    if (offered > autopilot_slot_expected_ticks(&slots[chosen]))
        return debug_log("auto pilot: %d rejected (too slow)\n", j);
    store_line(&slots[chosen], j, trail, time_a, time_b);
}

void human_segment_end(Bike* bike, int e, int offset) {
    // After skipped entries or a ride back, the trails no longer match whole segments, so both are
    // dropped.
    if (offset != 0) {
        grow_array_clear(&bike->trail_a);
        grow_array_clear(&bike->trail_b);
        return;
    }
    const int s = autopilot_segment_for_gate(e);
    if (s > 0 && g_track.line_store) learn_trail(bike, e, s);
    // Segment s + 1 starts here and shares its trail and flag bit with s - 1. Clearing them before
    // learn_trail has run would lose the line on offer.
    grow_array_clear(&trail_of(bike, s + 1));
    bike->trail_flags &= ~(1 << ((s + 1) & 1));
}

// Distance from p to the line through a and b (3-D); the distance to a when
// a and b meet.
float distance_to_line(const float p[3], const TrailPoint& a, const TrailPoint& b) {
    const float d[3] = {b.x - a.x, b.y - a.y, b.z - a.z}, q[3] = {p[0] - a.x, p[1] - a.y, p[2] - a.z};
    const float dd = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    // t is not limited to 0..1, so the line is endless and a body slightly before a or beyond b
    // does not count as off it.
    const float t = dd > 0 ? (q[0] * d[0] + q[1] * d[1] + q[2] * d[2]) / dd : 0.0f;
    const float r[3] = {q[0] - t * d[0], q[1] - t * d[1], q[2] - t * d[2]};
    return std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
}

// Scores the line of segment s - 1, once the segment after it has been ridden too. A gate skipped
// within s - 1 is that line's failure and clears the robot's whole memory; one skipped later only
// leaves the run unscored.
void credit(Bike* bike, int e, int s) {
    const int e1 = split_before(e), e0 = e1 < 0 ? -1 : split_before(e1);
    for (int i = e0 + 1; i <= e1; i++)
        if (i >= 0 && lap_gate_time(bike, i) == -1) {
            fail_remembered(bike, autopilot_segment_for_gate(i));
            forget_recent(bike);
            return;
        }
    if (!ticks_cover(bike, e0, e)) return;
    const int t0 = tick_or_zero(bike, e0);
    const int a = lap_gate_time(bike, e1) - t0, b = lap_gate_time(bike, e) - t0;
    LineSlot* slot = slot_of_id(s - 1, bike->recent_line_ids[(s - 1) & 3]);
    if (!slot) return;
    slot->runs++;
    if (a < slot->min_a) slot->min_a = a;
    if (b < slot->min_b) slot->min_b = b;
    // Kept in the same ticks as time_a and time_b, so sum_b / runs can be weighed against a
    // human's time.
    slot->sum_a += a;
    slot->sum_b += b;
}

void robot_segment_end(Bike* bike, int e) {
    const int s = autopilot_segment_for_gate(e);
    if (s <= 0 || !g_track.line_store) return;
    const GrowArray<TrailPoint>& line = bike->followed_line;
    const int n = line.count;
    if (n > 0) {
        const int v = int(autopilot_line_progress(bike));
        // The index is held inside the line. At progress 0 or n both points are then the same one,
        // and distance_to_line gives the distance to it.
        const auto at = [&](int i) -> const TrailPoint& { return line[i < 0 ? 0 : (i >= n ? n - 1 : i)]; };
        const TrailPoint &p = at(v - 1), &q = at(v);
        const dReal* body = dBodyGetPosition(bike->bodies[BIKE_BODY_FRAME]);
        const float pos[3] = {float(body[0]), float(body[1]), float(body[2])};
        // The robot must still be following its line: at most 4 from it, and with 15/16 of its
        // speed no higher than the faster of the two points. At speed 64 that asks for a point of
        // at least 60.
        if (distance_to_line(pos, p, q) <= 4 &&
            0.9375f * frame_speed(bike) <= std::fmax(std::fabs(p.speed), std::fabs(q.speed)))
            return credit(bike, e, s);
    }
    // Off its line, or without one, the robot charges the line of segment s itself. Forgetting the
    // rest keeps the next split from crediting a line it no longer rode.
    fail_remembered(bike, s);
    forget_recent(bike);
}

// Ageing keeps the means while the weight of old runs shrinks.
void age(LineSlot* s) {
    // Halves the runs and rebuilds the sums from the rounded-down means. With 70000 runs and sum_b
    // 210000000 the mean is 3000; two rounds leave 17500 runs and 52500000. A single run gives h =
    // 0, so its sums stay as they are and are merely capped below.
    for (int round = 0; round < AGEING_MAX_ROUNDS; round++) {
        if (!(s->sum_b > AGEING_SUM_LIMIT || s->runs > AGEING_COUNT_LIMIT || s->failures > AGEING_COUNT_LIMIT)) break;
        const int h = s->runs / 2;
        if (h > 0) {
            s->sum_a = int32_t(int64_t(s->sum_a / s->runs) * h);
            s->sum_b = int32_t(int64_t(s->sum_b / s->runs) * h);
            s->runs = h;
        }
        s->failures /= 2;
    }
    if (s->sum_a > AGEING_SUM_LIMIT) s->sum_a = AGEING_SUM_LIMIT;
    if (s->sum_b > AGEING_SUM_LIMIT) s->sum_b = AGEING_SUM_LIMIT;
    if (s->runs > AGEING_COUNT_LIMIT) s->runs = AGEING_COUNT_LIMIT;
    if (s->failures > AGEING_COUNT_LIMIT) s->failures = AGEING_COUNT_LIMIT;
}

// A file's statistics brought into range: no negative counts or sums (the
// divisions by runs and by runs + failures stay sound) and times of at least
// one tick.
void clamp_statistics(LineSlot* s) {
    s->runs = clamp_count(s->runs);
    s->failures = clamp_count(s->failures);
    s->sum_a = clamp_count(s->sum_a);
    s->sum_b = clamp_count(s->sum_b);
    // Sums without runs belong to no mean; left in place, they would distort the first run
    // credited later.
    if (s->runs == 0) s->sum_a = s->sum_b = 0;
    if (s->time_a < 1) s->time_a = 1;
    if (s->time_b < 1) s->time_b = 1;
    if (s->time_b > LINE_TIME_UNSET) s->time_b = LINE_TIME_UNSET;
    if (s->time_a > LINE_TIME_UNSET) s->time_a = LINE_TIME_UNSET;
}

void file_path(const char* file, char* out, size_t size) { snprintf(out, size, "@%s/%s", g_track.name, file); }

// Past a damaged record nothing can be told apart: the reading ends there.
void report_damage(const char* path, int k) {
    // path + 1 leaves out the "@" that file_path puts in front.
    msg_printf("Lines file \"%.200s\" is damaged in segment %d; the lines before it are kept\n", path + 1, k);
}

// Whether any edge of line a crosses an edge of line b (horizontal plane).
int lines_cross(const LineSlot& a, const LineSlot& b) {
    for (int i = 0; i + 1 < a.point_count; i++)
        for (int k = 0; k + 1 < b.point_count; k++) {
            const float p[3] = {a.points[i].x, 0, a.points[i].z}, q[3] = {a.points[i + 1].x, 0, a.points[i + 1].z};
            const float c[3] = {b.points[k].x, 0, b.points[k].z}, d[3] = {b.points[k + 1].x, 0, b.points[k + 1].z};
            // Each test treats its first edge as an endless line, so both are needed: the ends of
            // either edge must lie on different sides of the other.
            if (lines_segments_straddle(p, q, c, d) && lines_segments_straddle(c, d, p, q)) return 1;
        }
    return 0;
}

// Whether slot a is rather given up than slot b on equal crossings.
int worse_than(const LineSlot& a, const LineSlot& b) {
    // A line robots have completed beats one they have not. Two tested lines compare their mean
    // times, two untested ones their recorded times, and equality returns 0 so that the lower slot
    // stays the victim.
    if ((a.runs > 0) != (b.runs > 0)) return b.runs > 0;
    if (a.runs > 0) return a.sum_b / a.runs > b.sum_b / b.runs;
    return a.time_b > b.time_b;
}

// The line crossing the most others, -1 when none crosses any. On equal
// crossings the worse line goes, on full equality the lower slot.
int most_crossing(const LineSlot* slots) {
    // Counts the other lines crossed, not the crossing points, so two lines that weave across each
    // other add one to each.
    int crossings[LINE_SLOTS_PER_SEGMENT] = {};
    for (int a = 0; a < LINE_SLOTS_PER_SEGMENT; a++) {
        if (slots[a].point_count < 2) continue;
        for (int b = 0; b < LINE_SLOTS_PER_SEGMENT; b++)
            if (b != a && slots[b].point_count >= 2 && lines_cross(slots[a], slots[b])) crossings[a]++;
    }
    int victim = -1;
    for (int a = 0; a < LINE_SLOTS_PER_SEGMENT; a++) {
        if (crossings[a] < 1) continue;
        if (victim < 0 || crossings[a] > crossings[victim] ||
            (crossings[a] == crossings[victim] && worse_than(slots[a], slots[victim])))
            victim = a;
    }
    return victim;
}

}  // namespace

const char* lines_file_name(int skill) { return skill >= 0 && skill < LINE_SKILLS ? file_names[skill] : nullptr; }

int lines_segment_count() { return g_track.line_store ? g_track.first_splits + g_track.normal_splits : 0; }

// Folds later laps onto the stored normal lap: with 3 first-lap and 4 normal segments, k = 9 is
// stored at 3 + 6 % 4 = 5.
int lines_store_index(int k) {
    const int s1 = g_track.first_splits, s2 = g_track.normal_splits;
    if (k < s1 || s2 <= 0) return k;
    return s1 + (k - s1) % s2;
}

LineSlot* lines_segment(int k) {
    if (!g_track.line_store || k < 0) return nullptr;
    const int j = lines_store_index(k);
    if (j >= lines_segment_count()) return nullptr;
    return g_track.line_store + size_t(j) * LINE_SLOTS_PER_SEGMENT;
}

// The slot owns its points, so they are freed here. tick_last_picked outlives the line, and the
// minimums start at LINE_TIME_UNSET so that a credited run can lower them.
void lines_clear_slot(LineSlot* slot) {
    free(slot->points);
    const int picked = slot->tick_last_picked;
    *slot = LineSlot{};
    slot->time_a = slot->time_b = LINE_TIME_UNSET;
    slot->min_a = slot->min_b = LINE_TIME_UNSET;
    slot->tick_last_picked = picked;
}

void lines_empty_store() {
    const int n = lines_segment_count() * LINE_SLOTS_PER_SEGMENT;
    for (int i = 0; i < n; i++) lines_clear_slot(&g_track.line_store[i]);
}

// Lower is better. With 3 runs, sum_b 3900 and 1 failure the result is 1300 + 640 * 1 / 4 = 1460.
// An untested line with time_b 1300 gives 1625, or 2265 after a failure. The products are taken in
// 64 bits so that they cannot overflow.
int autopilot_slot_expected_ticks(const LineSlot* s) {
    if (s->runs > 0)
        return s->sum_b / s->runs + int(int64_t(FAILURE_PENALTY_TICKS) * s->failures / (int64_t(s->runs) + s->failures));
    return int(int64_t(5) * s->time_b / 4) + (s->failures >= 1 ? FAILURE_PENALTY_TICKS : 0);
}

int autopilot_slot_to_evict(const LineSlot* slots) {
    int x[LINE_SLOTS_PER_SEGMENT];
    int proven = 0;
    for (int i = 0; i < LINE_SLOTS_PER_SEGMENT; i++) {
        const LineSlot& s = slots[i];
        x[i] = autopilot_slot_expected_ticks(&s);
        if (s.runs > s.failures) proven++;
        if (!used(s)) continue;
        int alone = 1;
        for (int k = 0; k < LINE_SLOTS_PER_SEGMENT && alone; k++) {
            if (k == i || !used(slots[k])) continue;
            const float dx = slots[k].points[0].x - s.points[0].x, dy = slots[k].points[0].y - s.points[0].y,
                        dz = slots[k].points[0].z - s.points[0].z;
            if (dx * dx + dy * dy + dz * dz < 4) alone = 0;
        }
        // A line with no other starting within 2 of it counts for three quarters of its time, 1600
        // becoming 1200, so rare starting places are given up less readily.
        if (alone) x[i] = int(int64_t(3) * x[i] / 4);
    }
    int victim = -1;
    for (int i = 0; i < LINE_SLOTS_PER_SEGMENT; i++) {
        const LineSlot& s = slots[i];
        // While fewer than 23 lines have more runs than failures, those lines are spared. From 23
        // on they compete with the rest by x, and the largest x goes. -1 means no used slot was
        // open to eviction.
        if (!used(s) || (proven < PROVEN_SLOTS_WANTED && s.runs > s.failures)) continue;
        if (victim < 0 || x[i] > x[victim]) victim = i;
    }
    return victim;
}

// Returns 1 when the stream stands at the next record, even if this line was not stored; 0 means
// reading cannot go on. A null slot reads past a record. The slot is left alone until the whole
// record has been read.
int lines_read_line(DataStream* stream, LineSlot* slot) {
    LineSlot r{};
    if (dfile_scanf(stream, " %d %d %d %d %d %d %d %d %d ", &r.point_count, &r.time_a, &r.time_b, &r.runs, &r.min_a,
                    &r.min_b, &r.sum_a, &r.sum_b, &r.failures) != 9)
        return 0;
    // No line holds that many points: the record is damaged, and where its
    // points end cannot be told.
    if (r.point_count > LINE_MAX_POINTS) return 0;
    const int n = r.point_count < 0 ? 0 : r.point_count;
    TrailPoint* points =
        slot && n > 0 ? static_cast<TrailPoint*>(util_xmalloc(sizeof(TrailPoint) * size_t(n))) : nullptr;
    int finite = 1;
    for (int i = 0; i < n; i++) {
        TrailPoint p;
        if (dfile_scanf(stream, " [ %f %f %f ] %f %f ", &p.x, &p.y, &p.z, &p.speed, &p.lean) != 5) {
            free(points);
            return 0;
        }
        // A point beyond the range of a float spoils its line, not the
        // records after it: the rest of the line is read past.
        finite = finite && std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z) &&
                 std::isfinite(p.speed) && std::isfinite(p.lean);
        if (points) points[i] = p;
    }
    // Here the record was read to its end, but it had no points, no slot to go to or an unusable
    // value, so the slot keeps what it had.
    if (!points || !finite) {
        free(points);
        return 1;
    }
    lines_clear_slot(slot);
    const int picked = slot->tick_last_picked;
    *slot = r;
    slot->points = points;
    slot->tick_last_picked = picked;
    slot->line_id = ++line_id_counter;
    // Must come before age, which counts on runs and failures being non-negative.
    clamp_statistics(slot);
    age(slot);
    return 1;
}

// Compares the signs of c and d against the normal of a-b in the x-z plane. For a = (0, 0), b =
// (4, 0) and points at z = -1 and z = 1 the values are -4 and 4, so they straddle. A zero counts
// with the positive side.
int lines_segments_straddle(const float a[3], const float b[3], const float c[3], const float d[3]) {
    const float nx = a[2] - b[2], nz = b[0] - a[0];
    const float sd = nx * (d[0] - b[0]) + nz * (d[2] - b[2]);
    const float sc = nx * (c[0] - a[0]) + nz * (c[2] - a[2]);
    return (sd < 0) != (sc < 0);
}

// Returns 1 once the header matches, even if damage ends the reading early. Slots that receive no
// line keep their contents, so the store should be empty beforehand.
int lines_load(const char* file) {
    char path[512];
    file_path(file, path, sizeof path);
    DataStream* in = dfile_open_new(path, "rb");
    if (!in) return 0;
    int count = -1;
    const int segments = lines_segment_count();
    // A different segment count means the file's segments would not correspond to this track's, so
    // nothing is taken from it.
    if (dfile_scanf(in, "ct03 %d ", &count) != 1 || count != segments || count > SEGMENT_FILE_LIMIT) {
        dfile_close(in);
        return 0;
    }
    for (int k = 0; k < count; k++) {
        int n = 0;
        if (dfile_scanf(in, " %d ", &n) != 1) break;
        if (n > LINES_FILE_MAX_PER_SEGMENT) {
            report_damage(path, k);
            break;
        }
        LineSlot* slots = g_track.line_store + size_t(k) * LINE_SLOTS_PER_SEGMENT;
        int i = 0;
        while (i < n && lines_read_line(in, i < LINE_SLOTS_PER_SEGMENT ? &slots[i] : nullptr)) i++;
        if (race_session.debug_level > 0) kobl_log("%d: %d\n", k, n);
        if (i < n) {
            report_damage(path, k);
            break;
        }
    }
    dfile_close(in);
    return 1;
}

// The count of used slots goes before the records because lines_load needs it to know where a
// segment ends. The fields must keep the order in which lines_read_line scans them.
int lines_write_file(const char* path) {
    if (!g_track.line_store) return 0;
    DataStream* out = dfile_open_new(path, "wb");
    if (!out) return 0;
    const int segments = lines_segment_count();
    dfile_printf(out, "ct03 %d\n", segments);
    for (int k = 0; k < segments; k++) {
        const LineSlot* slots = g_track.line_store + size_t(k) * LINE_SLOTS_PER_SEGMENT;
        int n = 0;
        for (int i = 0; i < LINE_SLOTS_PER_SEGMENT; i++) n += used(slots[i]);
        dfile_printf(out, "%d\n", n);
        for (int i = 0; i < LINE_SLOTS_PER_SEGMENT; i++) {
            const LineSlot& s = slots[i];
            if (!used(s)) continue;
            dfile_printf(out, "%d %d %d %d %d %d %d %d %d\n", s.point_count, s.time_a, s.time_b, s.runs, s.min_a,
                         s.min_b, s.sum_a, s.sum_b, s.failures);
            for (int p = 0; p < s.point_count; p++) {
                const TrailPoint& t = s.points[p];
                dfile_printf(out, "[%f %f %f] %f %f\n", t.x, t.y, t.z, t.speed, t.lean);
            }
        }
    }
    return dfile_close(out);
}

void lines_save(const char* file) {
    if (race_session.no_learn || !g_track.line_store || !g_track.name) return;
    char path[512];
    file_path(file, path, sizeof path);
    lines_write_file(path);
}

void lines_save_loaded() {
    if (loaded_skill >= 0 && store_worth_saving) lines_save(file_names[loaded_skill]);
}

void lines_store_empty() {
    lines_empty_store();
    loaded_skill = -1;
    store_worth_saving = 0;
}

// Each pass gives up two lines: the one crossing the most others, and the
// one a new line would replace. The count is lowered by two a pass whether
// or not both were found, so that a segment of lines that cross nothing is
// thinned once and no more.
void lines_thin_first_lap() {
    if (!g_track.line_store) return;
    for (int k = 0; k < g_track.first_splits; k++) {
        LineSlot* slots = g_track.line_store + size_t(k) * LINE_SLOTS_PER_SEGMENT;
        int n = 0;
        for (int i = 0; i < LINE_SLOTS_PER_SEGMENT; i++) n += used(slots[i]);
        for (; n > THIN_ABOVE; n -= 2) {
            const int victim = most_crossing(slots);
            // Cleared before the second choice, so that the weakest line is picked from those that
            // remain and the same one is not chosen twice.
            if (victim >= 0) lines_clear_slot(&slots[victim]);
            const int weakest = autopilot_slot_to_evict(slots);
            if (weakest >= 0) lines_clear_slot(&slots[weakest]);
        }
    }
}

void lines_race_close() {
    if (!g_track.line_store) return;
    // Has to precede the emptying, which removes the lines and resets the skill that names the
    // file.
    lines_save_loaded();
    lines_store_empty();
}

void lines_race_start(int skill) {
    if (!g_track.line_store || !lines_file_name(skill)) return;
    loaded_skill = skill;
    // 0 when no file was loaded, so an empty store does not overwrite the skill's file unless a
    // line is learned.
    store_worth_saving = lines_load(file_names[skill]);
}

void lines_analyze() {
    lines_thin_first_lap();
    autopilot_best_lines_all();
}

// Called before the gate search, while gates_passed still names the segment being ridden. It
// samples human riders and watches for mishaps: 0 is none, 1 just noticed, 2 dealt with. Passing a
// gate returns it to 0.
void lines_gate_tick_start(Bike* bike) {
    const RaceSession& r = race_session;
    if (!is_robot(bike) && r.tick % TRAIL_EVERY_TICKS == 0)
        grow_array_push(&trail_of(bike, autopilot_segment_for_gate(bike->gates_passed)), trail_point_of(bike));
    // The first 2 s after the gate drop are left out, as riders are still slow then.
    if (bike->mishap == 0 && float(r.tick) / TICKS_PER_SECOND > float(r.gate_drop_tick) / TICKS_PER_SECOND + 2 &&
        frame_speed(bike) < MISHAP_SPEED)
        bike->mishap = 1;
    if (bike->mishap != 1) return;
    bike->mishap = 2;
    if (!is_robot(bike)) return;
    const int g = bike->gates_passed;
    fail_remembered(bike, autopilot_segment_for_gate(g));
    const int last = lap_gate_time(bike, g - 1);
    // A mishap within a second of the last gate is blamed on the segment before that gate too. If
    // both gates lie in one segment, the first call has already cleared the id and this one
    // changes nothing.
    if (g >= 1 && last != -1 && r.tick - last < TICKS_PER_SECOND) fail_remembered(bike, autopilot_segment_for_gate(g - 1));
    forget_recent(bike);
}

void lines_spoil_trail(Bike* bike) {
    // Marks the trail by segment parity, for learn_trail to refuse it later. States 1 and 2 both
    // count.
    if (bike->mishap != 0) bike->trail_flags |= 1 << (autopilot_segment_for_gate(bike->gates_passed) & 1);
}

void lines_segment_end(Bike* bike, int e, int offset) {
    if (is_robot(bike))
        robot_segment_end(bike, e);
    else
        human_segment_end(bike, e, offset);
}
