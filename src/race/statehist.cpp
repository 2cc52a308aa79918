#include "race/demo.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "race/race.h"
#include "sim/bike_state.h"

namespace {

// Little-endian unsigned fixed-point fields: an n-byte value v stands for
// v / (256^n - 1).
double field_max(int n) { return std::ldexp(1.0, 8 * n) - 1; }

double get_fraction(const uint8_t* p, int n) {
    uint32_t v = 0;
    for (int i = n - 1; i >= 0; i--) v = (v << 8) | p[i];
    return double(v) / field_max(n);
}

void put_fraction(uint8_t* p, int n, double x) {
    x = x >= 0 ? (x <= 1 ? x : 1) : 0;
    uint32_t v = uint32_t(std::floor(x * field_max(n)));
    for (int i = 0; i < n; i++, v >>= 8) p[i] = uint8_t(v & 0xff);
}

void blend_fraction(uint8_t* out, const uint8_t* a, const uint8_t* b, int at, int n, double f) {
    const double xa = get_fraction(a + at, n), xb = get_fraction(b + at, n);
    put_fraction(out + at, n, xa + f * (xb - xa));
}

// Four 16-bit components c = v / 65535 x 2 - 1, blended along the shorter
// way and normalised.
void blend_quaternion(uint8_t* out, const uint8_t* a, const uint8_t* b, int at, double f) {
    double qa[4], qb[4], q[4], dot = 0, len = 0;
    for (int i = 0; i < 4; i++) {
        qa[i] = get_fraction(a + at + 2 * i, 2) * 2 - 1;
        qb[i] = get_fraction(b + at + 2 * i, 2) * 2 - 1;
        dot += qa[i] * qb[i];
    }
    for (int i = 0; i < 4; i++) {
        if (dot < 0) qa[i] = -qa[i];
        q[i] = qa[i] + f * (qb[i] - qa[i]);
        len += q[i] * q[i];
    }
    len = std::sqrt(len);
    for (int i = 0; i < 4; i++) {
        double c = len > 0 ? q[i] / len : q[i];
        c = c >= -1 ? (c <= 1 ? c : 1) : -1;
        put_fraction(out + at + 2 * i, 2, (c + 1) / 2);
    }
}

// A wheel angle is a fraction of a turn: blended across the wrap.
void blend_wheel_angle(uint8_t* out, const uint8_t* a, const uint8_t* b, int at, double f) {
    double xa = get_fraction(a + at, 1), xb = get_fraction(b + at, 1);
    if (xb < xa - 0.125)
        xa -= 1;
    else if (xb > xa + 1 - 0.125)
        xb -= 1;
    double x = xa + f * (xb - xa);
    if (x < 0) x += 1;
    put_fraction(out + at, 1, x);
}

}  // namespace

void statehist_interpolate(uint8_t* out, const uint8_t* a, const uint8_t* b, float fraction) {
    const double f = fraction;
    for (int at : {0, 3, 6}) blend_fraction(out, a, b, at, 3, f);
    blend_quaternion(out, a, b, 9, f);
    for (int at : {17, 18, 19}) blend_fraction(out, a, b, at, 1, f);
    for (int at : {20, 22, 24}) blend_fraction(out, a, b, at, 2, f);
    blend_quaternion(out, a, b, 26, f);
    for (int at : {34, 35}) blend_wheel_angle(out, a, b, at, f);
    const int la = a[36] & 0x0f, lb = b[36] & 0x0f;
    out[36] = uint8_t((a[36] & 0xf0) | (int(la + f * (lb - la)) & 0x0f));
    blend_fraction(out, a, b, 37, 2, f);
}

void statehist_clear(int slot) {
    BikeStateHistory& h = race_session.history[slot];
    h.newest = 0;
    h.out_of_order = 0;
    for (StateHistoryEntry& e : h.entries) e.tick = -1;
}

void statehist_push(int slot, int tick, const uint8_t* frame) {
    BikeStateHistory& h = race_session.history[slot];
    if (h.entries[h.newest].tick != tick) {
        if (tick < h.entries[h.newest].tick) h.out_of_order = 1;
        h.newest = (h.newest + 1) % STATEHIST_ENTRIES;
    }
    h.entries[h.newest].tick = tick;
    memcpy(h.entries[h.newest].frame, frame, BIKE_STATE_FRAME_SIZE);
}

namespace {

// The entry a sample of tick t starts from: going back from the newest, the
// first one before t, and how many were passed on the way (all of them when
// none is before t). While the ticks grow from the oldest entry to the
// newest, those at t or later are the newest ones and a halving search
// finds where they begin.
int entry_before(const BikeStateHistory& h, int t, int* steps) {
    const int n = STATEHIST_ENTRIES;
    if (h.out_of_order) {
        int b = h.newest, k = 0;
        while (k < n && h.entries[b].tick >= t) {
            b = (b + n - 1) % n;
            k++;
        }
        *steps = k;
        return b;
    }
    int lo = 0, hi = n;  // ring positions, 0 the oldest entry
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (h.entries[(h.newest + 1 + mid) % n].tick >= t)
            hi = mid;
        else
            lo = mid + 1;
    }
    *steps = n - lo;
    return (h.newest + lo) % n;
}

}  // namespace

void statehist_sample(int slot, uint8_t* out, int t) {
    const BikeStateHistory& h = race_session.history[slot];
    int steps = 0;
    const int b = entry_before(h, t, &steps);
    const int c = (b + 1) % STATEHIST_ENTRIES;
    const int d = h.entries[b].tick, e = h.entries[c].tick;
    if (steps == STATEHIST_ENTRIES || (d < 0 && e < 0)) {
        const Bike* bike = race_session.bikes[slot];
        if (bike)
            bike_pack_state(bike, out);
        else
            memset(out, 0, BIKE_STATE_FRAME_SIZE);
    } else if (steps == 0) {
        // Past the newest entry (its frames late or stopped): the newest pose
        // holds, where the entry after it is the oldest or one never filled.
        memcpy(out, h.entries[b].frame, BIKE_STATE_FRAME_SIZE);
    } else if (d < 0 || t >= e) {
        memcpy(out, h.entries[c].frame, BIKE_STATE_FRAME_SIZE);
    } else if (e <= d) {
        memcpy(out, h.entries[b].frame, BIKE_STATE_FRAME_SIZE);
    } else {
        statehist_interpolate(out, h.entries[b].frame, h.entries[c].frame, float(t - d) / float(e - d));
    }
}
