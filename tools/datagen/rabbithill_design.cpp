// The loop of "rabbithill": a closed Catmull-Rom curve through hand-placed
// points, resampled by arc length, with the track's own height profile.
#include <cmath>
#include <cstddef>

#include "rabbithill.h"

namespace {

struct Point {
    double x, z;
};

// Counter-clockwise on the map, starting on the start straight heading +x.
// Five points in a row keep the curve straight between the second and the
// fourth of them.
const Point kLoop[] = {{150, 880}, {260, 880}, {400, 880}, {540, 880}, {650, 880}, {830, 850},
                       {900, 720}, {800, 620}, {650, 650}, {530, 610}, {540, 470}, {700, 430},
                       {860, 380}, {900, 230}, {800, 120}, {600, 110}, {450, 180}, {330, 260},
                       {220, 210}, {120, 270}, {120, 400}, {200, 510}, {160, 650}, {80, 790}};
constexpr int kLoopPoints = sizeof kLoop / sizeof kLoop[0];
constexpr int kSubsteps = 200;

constexpr double kHalfWidth = 12, kPadHalfWidth = 22;
// The run from the start pad over the first jump stays wide, so that a full
// field of riders crosses it abreast before it funnels into the loop.
constexpr double kRunHalfWidth = 19, kRunTo = 520, kRunBlend = 80;
constexpr double kPadFrom = 100, kPadTo = 340, kPadBlend = 60;
constexpr double kGateS = 180;
constexpr double kBankPerCurvature = 14, kMaxBank = 0.45;

Point catmull_rom(const Point& p0, const Point& p1, const Point& p2, const Point& p3, double t) {
    auto axis = [t](double a, double b, double c, double d) {
        return 0.5 * (2 * b + (-a + c) * t + (2 * a - 5 * b + 4 * c - d) * t * t + (-a + 3 * b - 3 * c + d) * t * t * t);
    };
    return {axis(p0.x, p1.x, p2.x, p3.x), axis(p0.z, p1.z, p2.z, p3.z)};
}

double smoothstep(double e0, double e1, double v) {
    double t = (v - e0) / (e1 - e0);
    t = t < 0 ? 0 : (t > 1 ? 1 : t);
    return t * t * (3 - 2 * t);
}

// One piece of a jump's profile: the height goes linearly from h0 to h1
// over [from, to] of arc length.
struct Ramp {
    double from, to, h0, h1;
};

// Builds the ramps of a tabletop (up, table, down) or a double (face, crest,
// back, gap, landing face, landing) from lengths and heights, starting at s.
void tabletop(std::vector<Ramp>* r, double s, double up, double top, double down, double h) {
    r->push_back({s, s + up, 0, h});
    r->push_back({s + up, s + up + top, h, h});
    r->push_back({s + up + top, s + up + top + down, h, 0});
}

void double_jump(std::vector<Ramp>* r, double s, double face, double back, double gap, double land_up,
                 double land_down, double h1, double h2) {
    // A short crest: a knife-edge lip would be lost between grid points.
    const double crest = 4;
    r->push_back({s, s + face, 0, h1});
    r->push_back({s + face, s + face + crest, h1, h1});
    s += crest;
    r->push_back({s + face, s + face + back, h1, 0.6 * h1});
    double land = s + face + back + gap;
    r->push_back({s + face + back, land, 0.6 * h1, 0.6 * h1});
    r->push_back({land, land + land_up, 0.6 * h1, h2});
    r->push_back({land + land_up, land + land_up + land_down, h2, 0});
}

std::vector<Ramp> jump_ramps() {
    std::vector<Ramp> r;
    tabletop(&r, 430, 10, 36, 20, 5);
    double_jump(&r, 1490, 11, 10, 30, 10, 26, 5.5, 5);
    tabletop(&r, 1640, 9, 30, 18, 4.5);
    tabletop(&r, 2330, 13, 40, 24, 6.5);
    double_jump(&r, 3170, 10, 8, 28, 10, 24, 5, 4.5);
    return r;
}

// Whoops: eight smooth bumps 16 ft apart, a foot high.
double whoops(double s) {
    const double from = 2110, period = 16, count = 8, height = 1.0;
    if (s < from || s >= from + period * count) return 0;
    return height * 0.5 * (1 - std::cos(2 * M_PI * (s - from) / period));
}

double jumps(const std::vector<Ramp>& ramps, double s) {
    for (const Ramp& r : ramps)
        if (s >= r.from && s < r.to) return r.h0 + (r.h1 - r.h0) * (s - r.from) / (r.to - r.from);
    return 0;
}

double pad_weight(double s) {
    return smoothstep(kPadFrom - kPadBlend, kPadFrom, s) * (1 - smoothstep(kPadTo, kPadTo + kPadBlend, s));
}

// The centre line resampled at equal steps of about a foot.
void sample_loop(RabbitHill* d) {
    std::vector<Point> dense;
    for (int i = 0; i < kLoopPoints; i++)
        for (int k = 0; k < kSubsteps; k++)
            dense.push_back(catmull_rom(kLoop[(i + kLoopPoints - 1) % kLoopPoints], kLoop[i],
                                        kLoop[(i + 1) % kLoopPoints], kLoop[(i + 2) % kLoopPoints],
                                        double(k) / kSubsteps));
    std::vector<double> along(dense.size() + 1, 0);
    for (size_t i = 1; i <= dense.size(); i++) {
        const Point &a = dense[i - 1], &b = dense[i % dense.size()];
        along[i] = along[i - 1] + std::hypot(b.x - a.x, b.z - a.z);
    }
    const double length = along.back();
    const int m = int(std::lround(length));
    const double step = length / m;
    size_t j = 0;
    for (int i = 0; i < m; i++) {
        double s = i * step;
        while (along[j + 1] < s) j++;
        double t = (s - along[j]) / (along[j + 1] - along[j]);
        const Point &a = dense[j], &b = dense[(j + 1) % dense.size()];
        d->x.push_back(float(a.x + (b.x - a.x) * t + RABBITHILL_OFFSET));
        d->z.push_back(float(a.z + (b.z - a.z) * t + RABBITHILL_OFFSET));
        d->s.push_back(float(s));
    }
    d->length = float(length);
}

// Directions of travel, and the banking from the curvature: the outside of
// every turn is raised.
void shape_turns(RabbitHill* d) {
    const int m = int(d->x.size());
    d->fx.resize(m);
    d->fz.resize(m);
    for (int i = 0; i < m; i++) {
        int a = (i + m - 1) % m, b = (i + 1) % m;
        double dx = d->x[b] - d->x[a], dz = d->z[b] - d->z[a], n = std::hypot(dx, dz);
        d->fx[i] = float(dx / n);
        d->fz[i] = float(dz / n);
    }
    std::vector<double> curvature(m);
    for (int i = 0; i < m; i++) {
        int a = (i + m - 1) % m, b = (i + 1) % m;
        // Turning toward the left (fz, -fx) counts positive.
        double turn = (d->fx[b] - d->fx[a]) * d->fz[i] - (d->fz[b] - d->fz[a]) * d->fx[i];
        curvature[i] = turn / (d->s[1] * 2);
    }
    const int window = 10;
    d->bank.resize(m);
    for (int i = 0; i < m; i++) {
        double sum = 0;
        for (int k = -window; k <= window; k++) sum += curvature[(i + k + m) % m];
        double bank = kBankPerCurvature * sum / (2 * window + 1);
        bank = bank < -kMaxBank ? -kMaxBank : (bank > kMaxBank ? kMaxBank : bank);
        d->bank[i] = float(bank * (1 - pad_weight(d->s[i])));
    }
}

// The loop follows the hills smoothed over 80 ft each way, lies level on the
// start pad, and carries the jumps.
void shape_profile(RabbitHill* d) {
    const int m = int(d->x.size());
    std::vector<double> base(m);
    for (int i = 0; i < m; i++) base[i] = rabbithill_base_height(d->x[i], d->z[i]);
    const int window = 80;
    std::vector<double> smooth(m);
    for (int i = 0; i < m; i++) {
        double sum = 0;
        for (int k = -window; k <= window; k++) sum += base[(i + k + m) % m];
        smooth[i] = sum / (2 * window + 1);
    }
    double pad_sum = 0;
    int pad_count = 0;
    for (int i = 0; i < m; i++)
        if (d->s[i] >= kPadFrom && d->s[i] <= kPadTo) {
            pad_sum += smooth[i];
            pad_count++;
        }
    const double pad = pad_sum / pad_count;
    const std::vector<Ramp> ramps = jump_ramps();
    d->height.resize(m);
    d->half_width.resize(m);
    for (int i = 0; i < m; i++) {
        double w = pad_weight(d->s[i]);
        double line = smooth[i] + (pad - smooth[i]) * w;
        d->height[i] = float(line + jumps(ramps, d->s[i]) + whoops(d->s[i]));
        const double run = d->s[i] <= kPadTo ? 0 : 1 - smoothstep(kRunTo, kRunTo + kRunBlend, d->s[i]);
        d->half_width[i] = float(std::fmax(kHalfWidth + (kPadHalfWidth - kHalfWidth) * w,
                                           kHalfWidth + (kRunHalfWidth - kHalfWidth) * run));
    }
    for (const Ramp& r : ramps)
        if (r.h0 != r.h1) d->faces.push_back({float(r.from - 3), float(r.to + 3), float(r.h1 - r.h0)});
}

RabbitHill build() {
    RabbitHill d;
    sample_loop(&d);
    shape_turns(&d);
    shape_profile(&d);
    d.pad_from = float(kPadFrom);
    d.pad_to = float(kPadTo);
    d.gate_s = float(kGateS);
    // The finish line lies before the pad, behind the last row of riders;
    // the others spread evenly round the rest of the loop.
    d.checkpoint_s[0] = 70;
    const double first = 400, spread = (d.length + 70 - first) / (RABBITHILL_CHECKPOINTS - 1);
    for (int i = 1; i < RABBITHILL_CHECKPOINTS; i++)
        d.checkpoint_s[i] = float(std::fmod(first + (i - 1) * spread, double(d.length)));
    return d;
}

}  // namespace

// The hills keep their places against the loop wherever it is laid.
float rabbithill_base_height(float x, float z) {
    x -= RABBITHILL_OFFSET;
    z -= RABBITHILL_OFFSET;
    double dx = x - 430.0, dz = z - 430.0;
    double hill = 16 * std::exp(-(dx * dx + dz * dz) / (2 * 140.0 * 140.0));
    double rolls = 2.5 * std::sin(x / 83.0 + 0.7) * std::cos(z / 97.0 - 0.3) + 1.5 * std::sin((x + z) / 61.0);
    return float(20 + hill + rolls + 0.004 * x);
}

const RabbitHill& rabbithill_design() {
    static const RabbitHill design = build();
    return design;
}

RabbitHillPoint rabbithill_at(float s) {
    const RabbitHill& d = rabbithill_design();
    const int m = int(d.x.size());
    double u = std::fmod(double(s), double(d.length));
    if (u < 0) u += d.length;
    u /= d.s[1];
    int i = int(u) % m, j = (i + 1) % m;
    float t = float(u - std::floor(u));
    auto mix = [&](const std::vector<float>& v) { return v[i] + (v[j] - v[i]) * t; };
    RabbitHillPoint p{mix(d.x), mix(d.z), mix(d.fx), mix(d.fz), mix(d.height), mix(d.bank), mix(d.half_width)};
    float n = std::hypot(p.fx, p.fz);
    p.fx /= n;
    p.fz /= n;
    return p;
}
