/*
 * Picks one learned line per segment so that the lines join and the lap costs least, and stores
 * the chosen line ids in g_track.line_sets. autopilot_line_dp adds up the prices of
 * autopilot_line_price over the pairs that joins allows. autopilot_best_line solves the repeating
 * lap first and then the first lap that leads into it. The sets reflect the store at the time of
 * the call, so lines have to be loaded and thinned before.
 */
#include "race/plan.h"

#include <cmath>
#include <cstdlib>

#include "files/util.h"
#include "platform/log.h"
#include "race/lines.h"
#include "race/race.h"
#include "sim/bike.h"
#include "sim/track.h"

namespace {

constexpr int SLOTS = LINE_SLOTS_PER_SEGMENT;
constexpr float FAR = 1000000.0f;
constexpr int FAILURE_TICKS = 640;

float horizontal_distance(const float c[3], const TrailPoint& p) {
    const float dx = p.x - c[0], dz = p.z - c[2];
    return std::sqrt(dx * dx + dz * dz);
}

int bit_length(uint32_t v) {
    int n = 0;
    for (; v; v >>= 1) n++;
    return n;
}

float clamp01(float v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }

// The arc a line ends on: its centre, radius and end speed.
struct LineEnd {
    int valid;
    float centre[3];
    float radius, speed;
};

// The arc runs through the last three points; a shorter line gets valid 0 and joins nothing.
LineEnd line_end(const LineSlot& s) {
    LineEnd e{};
    if (s.point_count < 3) return e;
    const TrailPoint* p = s.points + s.point_count - 3;
    autopilot_circle_center_xz(e.centre, p[0], p[1], p[2]);
    e.radius = horizontal_distance(e.centre, p[2]);
    e.speed = std::fabs(p[2].speed);
    e.valid = 1;
    return e;
}

// The next line must start on the end arc and keep to it: its first point within 2.5 of the
// radius, its second about as far from the centre, within 2. A radius of 40 admits starts 37.5 to
// 42.5 away. The end speed may exceed the start speed by 15.
int joins(const LineEnd& e, const LineSlot& to) {
    if (!e.valid || to.point_count < 2) return 0;
    const float d0 = horizontal_distance(e.centre, to.points[0]), d1 = horizontal_distance(e.centre, to.points[1]);
    // Held at 0, since squaring a negative bound would shut out starts near the centre.
    const float lo = std::fmax(e.radius - 2.5f, 0.0f), hi = e.radius + 2.5f;
    return e.speed <= std::fabs(to.points[0].speed) + 15 && lo * lo <= d0 * d0 && d0 * d0 <= hi * hi &&
           std::fabs(d1 - d0) <= 2;
}

void transitions(const LineSlot* from, const LineSlot* to, uint8_t out[SLOTS][SLOTS]) {
    for (int i = 0; i < SLOTS; i++) {
        const LineEnd e = line_end(from[i]);
        for (int j = 0; j < SLOTS; j++) out[i][j] = to && joins(e, to[j]) ? 0xff : 0;
    }
}

void fill_table(LinePathTable path, int32_t value) {
    for (int i = 0; i < SLOTS; i++)
        for (int k = 0; k < SLOTS; k++) path[i][k] = value;
}

int argmin_diagonal(LinePathTable path) {
    int c = 0;
    for (int i = 1; i < SLOTS; i++)
        if (path[i][i] < path[c][c]) c = i;
    return c;
}

int argmin_column(LinePathTable path, int k) {
    int f = 0;
    for (int i = 1; i < SLOTS; i++)
        if (path[i][k] < path[f][k]) f = i;
    return f;
}

// Walks the back-pointers of a range of b segments from its end: line[n] is
// the chosen slot of segment a + n (-1 none); the first gets `start`.
void walk_back(LineBackTable* back, int b, int start, int end_line, int* line) {
    line[0] = start;
    int next = end_line;
    for (int n = b - 1; n >= 1; n--) {
        // back[n - 1] belongs to segment a + n, as the first segment has no predecessor. After a
        // missing link the earlier entries down to 1 become -1 too.
        const int m = next < 0 ? int(LINE_NO_BACK) : int(back[n - 1][start][next]);
        line[n] = m == LINE_NO_BACK ? -1 : m;
        next = line[n];
    }
}

float seconds(int32_t ticks) { return float(ticks) / TICKS_PER_SECOND; }

// A slot priced as unproven is entered as 0, no line, even if the path ran through it.
void enter_lines(int set, int rule, int a, int b, const int* line) {
    const int segments = lines_segment_count();
    for (int n = 0; n < b; n++) {
        const int j = lines_store_index(a + n);
        const LineSlot* slots = lines_segment(a + n);
        int id = 0;
        if (line[n] >= 0 && slots && autopilot_line_price(slots[line[n]], rule) < LINE_PRICE_UNPROVEN)
            id = slots[line[n]].line_id;
        g_track.line_sets[set * segments + j] = id;
    }
}

}  // namespace

// Intersects the perpendicular bisectors of p1-p2 and p2-p3 in the horizontal plane. For the x, z
// pairs (0, 0), (2, 0), (2, 2), det is -2 and t is -0.5, which gives the centre (1, 1).
void autopilot_circle_center_xz(float out[3], const TrailPoint& p1, const TrailPoint& p2, const TrailPoint& p3) {
    const float dx = p2.x - p1.x, dz = p2.z - p1.z;
    const float hx = (p3.x - p2.x) / 2, hz = (p3.z - p2.z) / 2;
    const float mx = (p1.x + p2.x) / 2, mz = (p1.z + p2.z) / 2;
    const float det = -dx * hz + dz * hx;
    out[1] = p1.y;
    if (std::fabs(det) > 1e-6f) {
        const float t = ((p2.x + hx) * hx + (p2.z + hz) * hz - (hx * mx + hz * mz)) / det;
        out[0] = mx + dz * t;
        out[2] = mz - dx * t;
    } else {
        // Points in a straight row have no circle, so a very distant centre stands in and the arc
        // is nearly straight.
        out[0] = mx + FAR * dz;
        out[2] = mz - FAR * dx;
    }
}

int autopilot_line_joins(const LineSlot& from, const LineSlot& to) { return joins(line_end(from), to); }

// Prices use sum_a, the segment's own time, so adding them along a lap counts no stretch twice.
// Eight runs with sum_a 4000 and 2 failures cost 628 under rule 0, 646 under rule 1 and 1012 under
// rule 2.
int autopilot_line_price(const LineSlot& s, int rule) {
    const int r = s.runs, f = s.failures;
    const float share = r + f > 0 ? float(f) / float(r + f) : 0.0f;
    switch (rule) {
        case 0: return r > 4 ? int(float(s.sum_a) / r + FAILURE_TICKS * clamp01(share)) : LINE_PRICE_UNPROVEN;
        case 1:
            return r > 4 ? int(float(s.sum_a) / r + FAILURE_TICKS * clamp01(share * 1.1428572f)) : LINE_PRICE_UNPROVEN;
        case 2: return r > 0 ? int(float(s.sum_a) / r + FAILURE_TICKS * clamp01(share * 4)) : LINE_PRICE_UNPROVEN;
        default: {
            // Little-tried lines are cheap here: an untried one costs 0, while 3 runs and 1
            // failure weigh 7, three bits long, and cost 7000.
            if (r + f < 6 || int64_t(f) <= int64_t(4) * r) {
                const int n = bit_length(uint32_t(r) + 4u * uint32_t(f));
                return 1000 * (n > 0 ? n + 4 : 0);
            }
            return 100000;
        }
    }
}

// path[i][k] is the lowest price of a chain from slot i of segment a through segment a + b - 1
// that arrives at slot k of the segment after it, whose own price is left out. back records which
// slot of segment N came before k, and may be null.
void autopilot_line_dp(LineBackTable* back, LinePathTable path, int a, int b, int rule) {
    uint8_t allowed[SLOTS][SLOTS];
    int32_t price[SLOTS];
    for (int N = a; N < a + b; N++) {
        const LineSlot* here = lines_segment(N);
        if (!here) {
            fill_table(path, LINE_PATH_NONE);
            return;
        }
        transitions(here, lines_segment(N + 1), allowed);
        for (int i = 0; i < SLOTS; i++) price[i] = autopilot_line_price(here[i], rule);
        if (N == a) {
            for (int i = 0; i < SLOTS; i++)
                for (int j = 0; j < SLOTS; j++) path[i][j] = allowed[i][j] ? price[i] : LINE_PATH_NONE;
            continue;
        }
        // A separate table is needed because the old path[i][m] values are read again for the
        // following k.
        int32_t next[SLOTS][SLOTS];
        for (int i = 0; i < SLOTS; i++)
            for (int k = 0; k < SLOTS; k++) {
                int64_t best = LINE_PATH_NONE;
                int from = LINE_NO_BACK;
                for (int m = 0; m < SLOTS; m++) {
                    if (!allowed[m][k] || path[i][m] >= LINE_PATH_NONE) continue;
                    const int64_t sum = int64_t(price[m]) + path[i][m];
                    if (sum < best) {
                        best = sum;
                        from = m;
                    }
                }
                next[i][k] = int32_t(best);
                if (back) back[N - a - 1][i][k] = uint8_t(from);
            }
        for (int i = 0; i < SLOTS; i++)
            for (int k = 0; k < SLOTS; k++) path[i][k] = next[i][k];
    }
}

void autopilot_best_line(int set, int rule) {
    const int s1 = g_track.first_splits, s2 = g_track.normal_splits;
    const int most = s1 > s2 ? s1 : s2;
    LineBackTable* back = static_cast<LineBackTable*>(util_xmalloc(sizeof(LineBackTable) * size_t(most > 0 ? most : 1)));
    int* line = static_cast<int*>(util_xmalloc(sizeof(int) * size_t(most > 0 ? most : 1)));
    LinePathTable path;
    int c = 0;
    int32_t normal = LINE_PATH_NONE, first = LINE_PATH_NONE;
    if (s2 > 0) {
        // Segment s1 + s2 wraps round to s1, so the diagonal holds laps that end on the line they
        // began with and can be repeated.
        autopilot_line_dp(back, path, s1, s2, rule);
        c = argmin_diagonal(path);
        normal = path[c][c];
        walk_back(back, s2, c, c, line);
        enter_lines(set, rule, s1, s2, line);
    }
    if (s1 > 0) {
        autopilot_line_dp(back, path, 0, s1, rule);
        // The first lap has to arrive at slot c, where the repeating lap starts, so c must be
        // known by now.
        const int f = argmin_column(path, c);
        first = path[f][c];
        walk_back(back, s1, f, c, line);
        enter_lines(set, rule, 0, s1, line);
    }
    free(back);
    free(line);
    if (race_session.debug_level > 0) {
        kobl_log("First lap: %f\n", seconds(first));
        kobl_log("Normal lap: %f\n", seconds(normal));
    }
}

// The set number doubles as the price rule.
void autopilot_best_lines_all() {
    if (lines_segment_count() <= 0) return;
    for (int m = 0; m < LINE_SET_COUNT; m++) autopilot_best_line(m, m);
}

// 0 means no line, for an index out of range as well as for a segment left without one.
int autopilot_line_set_entry(int m, int j) {
    const int segments = lines_segment_count();
    if (m < 0 || m >= LINE_SET_COUNT || j < 0 || j >= segments) return 0;
    return g_track.line_sets[m * segments + j];
}
