// Writes the track folder "rabbithill" with the game's own writers: the
// ground (heights, shading from the game's shading of each grid point under
// the track's sun and shadows, tile map, decals), the timing gates, the
// billboards and statues; the files the game never writes ("tileinfo",
// "shadows.pgm", "flaggers", "lighting", "desc") are written here as text.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "datagen.h"
#include "picture.h"
#include "files/random.h"
#include "files/util.h"
#include "rabbithill.h"
#include "sim/ground.h"
#include "sim/sim_hooks.h"
#include "sim/terrain.h"
#include "sim/track.h"
#include "sim/track_objects.h"

namespace {

constexpr float kShoulder = 18;     // grass slope from the track's edge to the hills
constexpr float kGateRadius = 20;   // checkpoints reach past the track's edges
constexpr float kGateSpacing = 3.4f;  // across the pad, between starting gates
constexpr float kBaleSpacing = 4.2f;  // along the fence: 4 ft bales nearly end to end
constexpr float kBaleHeight = 1.5f;   // the fence's upper row stands on the lower
// Beyond the fence the ground rises into banks toward its edges, so that
// from the track the hills close the view before the ground ends.
constexpr float kBankWidth = 260;  // from the ground's edge inward
constexpr float kBankHeight = 40;

// Thrown dirt is clods and fine spray flung back low off the tyre, falling
// within a second or so: small, not growing, fading as they fly; the grass
// throws bits of turf, hardpack a little dust.
const char kTileinfo[] =
    "texture @grass.png\n"
    // A little less grip and more drag than dirt. A bike set off from rest
    // spins its rear wheel in first gear (the gearbox does not shift while
    // the wheel slips) until the ground's grip has brought it up to that
    // gear's speed: with 0.85 falling to 0.75 that took 5 s or more at the
    // red line, and at some places it had not shifted after 8 s.
    "friction 1.1 1\n"
    "friction 1.0 30\n"
    "roll_resist 9 26 1\n"
    "roost count=2 dig=0.3 size=0.2 grow=0 drag=1 vscale=0.6 randomize=5 slow_angle=0.9 fast_angle=0.4 fast_speed=60"
    " r=55 g=80 b=32 fade_a=-128\n"
    "addtile\n"
    "texture @dirt.png\n"
    "friction 1.15 1\n"
    "friction 1.0 40\n"
    "roll_resist 6 20 1\n"
    "roost count=3 dig=1 size=0.26 grow=0 drag=0.8 vscale=0.7 randomize=6 slow_angle=1 fast_angle=0.45 fast_speed=60"
    " r=78 g=56 b=36 fade_a=-128\n"
    "roost count=4 dig=0.1 size=0.12 grow=0.3 drag=2.5 vscale=0.55 randomize=8 slow_angle=1.1 fast_angle=0.5"
    " fast_speed=60 r=92 g=70 b=50 a=220 fade_a=-256\n"
    "addtile\n"
    "texture @hardpack.png\n"
    "friction 1.25 1\n"
    "friction 1.1 40\n"
    "roll_resist 4 12 1\n"
    "roost count=2 dig=0.2 size=0.12 grow=0.5 drag=2.5 vscale=0.55 randomize=6 slow_angle=0.9 fast_angle=0.4"
    " fast_speed=60 r=120 g=102 b=80 a=220 fade_a=-256\n"
    "addtile\n";
enum { TILE_GRASS, TILE_DIRT, TILE_HARDPACK };

// No blank line: one would end the game's reading of the file.
const char kLighting[] =
    "sun_vector [0.6 0.55 0.4]\n"
    "sun_color [1.0 0.95 0.85]\n"
    "ambient [0.45 0.47 0.52]\n"
    "global_ambient [0.2 0.2 0.2]\n"
    "fog [0.72 0.78 0.86] 0.0012\n"
    // The sun's lens flare: a glow on the sun, then discs and rings along the
    // line through the view's centre.
    "flare_element [0 1] [1 0.95 0.8] 0.3 @flare-glow.png\n"
    "flare_element [0 0.55] [0.45 0.5 0.3] 0.05 @flare-disc.png\n"
    "flare_element [0 0.2] [0.25 0.35 0.55] 0.1 @flare-ring.png\n"
    "flare_element [0 -0.25] [0.5 0.35 0.25] 0.07 @flare-disc.png\n"
    "flare_element [0 -0.6] [0.2 0.3 0.45] 0.18 @flare-ring.png\n"
    "flare_element [0 -1] [0.35 0.3 0.5] 0.09 @flare-disc.png\n"
    "flare_vector [0.6 0.55 0.4]\n";

// The generator's stand-in for the texture and model caches: every name is
// "loaded" and keeps its id, so the writers find the names again.
std::vector<std::string> cache_names;
unsigned cache_load(const char* name) {
    for (size_t i = 0; i < cache_names.size(); i++)
        if (cache_names[i] == name) return unsigned(i + 1);
    cache_names.push_back(name);
    return unsigned(cache_names.size());
}
const char* cache_name_of(unsigned id) { return id >= 1 && id <= cache_names.size() ? cache_names[id - 1].c_str() : nullptr; }
Mesh* cache_model(const char* name) { return reinterpret_cast<Mesh*>(uintptr_t(cache_load(name))); }
const char* cache_model_name(Mesh* model) { return cache_name_of(unsigned(uintptr_t(model))); }

// Where a grid point lies against the loop: arc length and offset to the
// left of the centre line (distance < 0: too far from the loop to matter).
struct Place {
    float s, offset, distance;
};

// For every grid point within reach of the loop, its nearest place on the
// centre line: each sample claims the points round it, then the nearest
// sample's two segments give the exact foot of the point.
std::vector<Place> places_on_loop(int g, float spacing) {
    const RabbitHill& d = rabbithill_design();
    const int m = int(d.x.size());
    std::vector<float> best(size_t(g) * g, 1e30f);
    std::vector<int> sample(size_t(g) * g, -1);
    for (int i = 0; i < m; i++) {
        const float reach = d.half_width[i] + kShoulder + 2;
        int c0 = std::max(0, int(std::floor((d.x[i] - reach) / spacing)));
        int c1 = std::min(g - 1, int(std::ceil((d.x[i] + reach) / spacing)));
        int r0 = std::max(0, int(std::floor((d.z[i] - reach) / spacing)));
        int r1 = std::min(g - 1, int(std::ceil((d.z[i] + reach) / spacing)));
        for (int r = r0; r <= r1; r++)
            for (int c = c0; c <= c1; c++) {
                float dx = c * spacing - d.x[i], dz = r * spacing - d.z[i];
                float d2 = dx * dx + dz * dz;
                size_t k = size_t(r) * g + c;
                if (d2 <= reach * reach && d2 < best[k]) {
                    best[k] = d2;
                    sample[k] = i;
                }
            }
    }
    std::vector<Place> places(size_t(g) * g, Place{0, 0, -1});
    for (int r = 0; r < g; r++)
        for (int c = 0; c < g; c++) {
            size_t k = size_t(r) * g + c;
            if (sample[k] < 0) continue;
            const float px = c * spacing, pz = r * spacing;
            Place found{0, 0, 1e30f};
            for (int a : {(sample[k] + m - 1) % m, sample[k]}) {
                int b = (a + 1) % m;
                float ex = d.x[b] - d.x[a], ez = d.z[b] - d.z[a];
                float t = ((px - d.x[a]) * ex + (pz - d.z[a]) * ez) / (ex * ex + ez * ez);
                t = t < 0 ? 0 : (t > 1 ? 1 : t);
                float qx = d.x[a] + ex * t, qz = d.z[a] + ez * t;
                float dist = std::hypot(px - qx, pz - qz);
                if (dist < found.distance) {
                    float len = std::hypot(ex, ez);
                    // Left of the direction of travel (fx, fz) is (fz, -fx).
                    float offset = ((px - qx) * ez - (pz - qz) * ex) / len;
                    found = {d.s[a] + t * d.s[1], offset, dist};
                }
            }
            places[k] = found;
        }
    return places;
}

float smoothstep01(float t) {
    t = t < 0 ? 0 : (t > 1 ? 1 : t);
    return t * t * (3 - 2 * t);
}

// The banks that rise toward each edge of the ground (higher in the
// corners, where two meet).
float bank_height(float x, float z, float extent) {
    float h = 0;
    for (float edge : {x, z, extent - x, extent - z}) h += kBankHeight * smoothstep01(1 - edge / kBankWidth);
    return h;
}

// The ground: the hills, the loop on them, a grass shoulder between, the
// banks round it all.
void shape_ground(Terrain* t, const std::vector<Place>& places) {
    const int g = t->grid_size;
    for (int r = 0; r < g; r++)
        for (int c = 0; c < g; c++) {
            const float x = c * t->spacing, z = r * t->spacing;
            const Place& p = places[size_t(r) * g + c];
            float h = rabbithill_base_height(x, z) + bank_height(x, z, t->extent);
            if (p.distance >= 0) {
                RabbitHillPoint q = rabbithill_at(p.s);
                float side = std::fabs(p.offset);
                if (side <= q.half_width) {
                    h = q.height - q.bank * p.offset;
                } else {
                    float edge = q.height - q.bank * (p.offset < 0 ? -q.half_width : q.half_width);
                    h = edge + (h - edge) * smoothstep01((side - q.half_width) / kShoulder);
                }
            }
            t->heights[size_t(r) * g + c] = h;
        }
}

// Dirt on the loop, hardpack on the start pad, grass elsewhere; each tile is
// judged at its centre, which is a grid point.
void paint_tiles(Terrain* t, const std::vector<Place>& places) {
    const RabbitHill& d = rabbithill_design();
    const int p = terrain_tiles_per_side(t), g = t->grid_size;
    for (int r = 0; r < p; r++)
        for (int c = 0; c < p; c++) {
            const Place& at = places[size_t(2 * r + 1) * g + (2 * c + 1)];
            unsigned char tile = TILE_GRASS;
            if (at.distance >= 0 && std::fabs(at.offset) <= rabbithill_at(at.s).half_width + 1.5f)
                tile = at.s >= d.pad_from && at.s <= d.pad_to ? TILE_HARDPACK : TILE_DIRT;
            t->tile_map[size_t(r) * p + c] = tile;
        }
}

struct Tree {
    float x, z, size;
};

// Where a tree's crown (a ball at 0.6 of its height, 0.3 of it across)
// throws its shadow on the ground round the tree's foot.
bool in_tree_shadow(const Tree& tree, const float sun[3], float x, float z) {
    const float horizontal = std::hypot(sun[0], sun[2]);
    const float reach = 0.6f * tree.size * horizontal / sun[1];
    const float ux = sun[0] / horizontal, uz = sun[2] / horizontal;
    float dx = x - (tree.x - ux * reach), dz = z - (tree.z - uz * reach);
    float along = dx * ux + dz * uz, across = dx * uz - dz * ux;
    float r = 0.3f * tree.size, stretch = r * std::hypot(horizontal, sun[1]) / sun[1];
    return along * along / (stretch * stretch) + across * across / (r * r) < 1;
}

// Shadows of the ground and the trees: a grid point is shadowed when the
// ground rises above its ray toward the sun or a crown stands in the way.
// The picture holds the light (255 lit).
std::string shadow_picture(const Terrain* t, const float sun[3], const std::vector<Tree>& trees) {
    const int g = t->grid_size;
    std::vector<unsigned char> light(size_t(g) * g, 255);
    const float horizontal = std::hypot(sun[0], sun[2]);
    const float step = t->spacing;
    const float rise = sun[1] / horizontal * step;
    float top = t->heights[0];
    for (int i = 0; i < g * g; i++) top = std::max(top, t->heights[i]);
    for (int r = 0; r < g; r++)
        for (int c = 0; c < g; c++) {
            float x = c * t->spacing, z = r * t->spacing, y = t->heights[size_t(r) * g + c];
            bool shadowed = false;
            while (!shadowed && y < top && x >= 0 && z >= 0 && x <= t->extent && z <= t->extent) {
                x += sun[0] / horizontal * step;
                z += sun[2] / horizontal * step;
                y += rise;
                shadowed = terrain_height_at(t, x, z) > y + 0.25f;
            }
            if (shadowed) light[size_t(r) * g + c] = 96;
        }
    for (const Tree& tree : trees) {
        const int reach = int(tree.size / t->spacing) + 2;
        const int tc = int(tree.x / t->spacing), tr = int(tree.z / t->spacing);
        for (int r = std::max(0, tr - reach); r <= std::min(g - 1, tr + reach); r++)
            for (int c = std::max(0, tc - reach); c <= std::min(g - 1, tc + reach); c++)
                if (in_tree_shadow(tree, sun, c * t->spacing, r * t->spacing)) light[size_t(r) * g + c] = 110;
    }
    std::string out = "P5\n" + std::to_string(g) + " " + std::to_string(g) + "\n255\n";
    out.append(light.begin(), light.end());
    return out;
}

void place_gates() {
    const RabbitHill& d = rabbithill_design();
    RabbitHillPoint start = rabbithill_at(d.gate_s);
    for (int k = 0; k < RABBITHILL_START_GATES; k++) {
        float across = (float(k) - (RABBITHILL_START_GATES - 1) / 2.0f) * kGateSpacing;
        StartGate& g = g_track.start_gates[k];
        g.x = start.x + start.fz * across;
        g.y = 0;
        g.z = start.z - start.fx * across;
        // A bike at heading h faces (-sin h, -cos h).
        g.heading = std::atan2(-start.fx, -start.fz);
    }
    g_track.start_gate_count = RABBITHILL_START_GATES;

    // Owned by the track from here on, as a loaded track owns its gates.
    auto* gates = static_cast<TimingGate*>(util_xmalloc(sizeof(TimingGate) * RABBITHILL_CHECKPOINTS));
    auto* entries = static_cast<int*>(util_xmalloc(sizeof(int) * 2 * RABBITHILL_CHECKPOINTS));
    for (int i = 0; i < RABBITHILL_CHECKPOINTS; i++) {
        RabbitHillPoint p = rabbithill_at(d.checkpoint_s[i]);
        gates[i] = TimingGate{{p.x, 0, p.z}, {p.fx * kGateRadius, 0, p.fz * kGateRadius}, kGateRadius, 0};
    }
    // Both laps run from gate 1 round to the finish, gate 0; every other
    // gate ends a segment of the learned lines.
    for (int lap = 0; lap < 2; lap++)
        for (int i = 0; i < RABBITHILL_CHECKPOINTS; i++) {
            int gate = (i + 1) % RABBITHILL_CHECKPOINTS;
            entries[lap * RABBITHILL_CHECKPOINTS + i] = gate % 2 == 0 ? gate : LAP_ENTRY_NO_SPLIT + gate;
        }
    g_track.gates = gates;
    g_track.gate_count = RABBITHILL_CHECKPOINTS;
    g_track.lap_entries = entries;
    g_track.first_lap_length = g_track.normal_lap_length = RABBITHILL_CHECKPOINTS;
}

// The next checkpoint after arc length s.
int gate_after(float s) {
    const RabbitHill& d = rabbithill_design();
    int best = 0;
    float gap = 1e30f;
    for (int i = 0; i < RABBITHILL_CHECKPOINTS; i++) {
        float ahead = std::fmod(d.checkpoint_s[i] - s + 2 * d.length, d.length);
        if (ahead < gap) {
            gap = ahead;
            best = i;
        }
    }
    return best;
}

struct Spot {
    float x, z;
};

Spot beside(float s, float offset) {
    RabbitHillPoint p = rabbithill_at(s);
    return {p.x + p.fz * offset, p.z - p.fx * offset};
}

std::string flaggers_text() {
    const RabbitHill& d = rabbithill_design();
    char line[400];
    std::string out;
    Spot a = beside(d.gate_s + 2, 28), b = beside(d.gate_s + 2, 34);
    snprintf(line, sizeof line,
             "[%.3f 0 %.3f] [%.3f 0 %.3f] 6 0.5 1 @starter1.png @starter2.png @starter3.png @starter4.png "
             "@starter5.png\n",
             a.x, a.z, b.x, b.z);
    out += line;
    Spot lap = beside(d.checkpoint_s[0], -20);
    snprintf(line, sizeof line,
             "[%.3f 0 %.3f] 6 0.5 @lapflag.png @lapflag-half.png @lapflag-white.png @lapflag-checkered.png\n", lap.x,
             lap.z);
    out += line;
    // A course flagger before each jump warns of riders down beyond it.
    for (size_t i = 0; i < d.faces.size(); i++) {
        if (i > 0 && d.faces[i].from - d.faces[i - 1].to < 40) continue;
        const float aside = rabbithill_at(d.faces[i].from - 25).half_width + 7;
        Spot f = beside(d.faces[i].from - 25, i % 2 ? -aside : aside);
        int next = gate_after(d.faces[i].to + 60);
        snprintf(line, sizeof line, "[%.3f 0 %.3f] 6 0.5 %d -1 -1 -1 @flagger.png @flagger-yellow.png\n", f.x, f.z,
                 next);
        out += line;
    }
    return out;
}

// Distance from a point to the centre line.
float loop_distance(float x, float z) {
    const RabbitHill& d = rabbithill_design();
    float best = 1e30f;
    for (size_t i = 0; i < d.x.size(); i++) best = std::min(best, std::hypot(x - d.x[i], z - d.z[i]));
    return best;
}

// A bale of the fence: where it stands and the way the fence runs there.
struct FenceBale {
    float x, z, tx, tz;
};

// The fence round the riding area: the loop's convex outline pushed out by
// RABBITHILL_FENCE_GAP, its straight sides and the arcs round the outline's
// corners walked at one bale spacing, so that it closes without a gap.
std::vector<FenceBale> fence_line() {
    const float gap = RABBITHILL_FENCE_GAP;
    const RabbitHill& d = rabbithill_design();
    std::vector<Spot> points;
    for (size_t i = 0; i < d.x.size(); i++) points.push_back({d.x[i], d.z[i]});
    std::sort(points.begin(), points.end(),
              [](const Spot& a, const Spot& b) { return a.x < b.x || (a.x == b.x && a.z < b.z); });
    // Andrew's monotone chain, counter-clockwise with x right and z up.
    auto turn = [](const Spot& o, const Spot& a, const Spot& b) {
        return (a.x - o.x) * (b.z - o.z) - (a.z - o.z) * (b.x - o.x);
    };
    std::vector<Spot> hull(2 * points.size());
    size_t k = 0;
    for (size_t i = 0; i < points.size(); i++) {
        while (k >= 2 && turn(hull[k - 2], hull[k - 1], points[i]) <= 0) k--;
        hull[k++] = points[i];
    }
    for (size_t i = points.size() - 1, lower = k + 1; i-- > 0;) {
        while (k >= lower && turn(hull[k - 2], hull[k - 1], points[i]) <= 0) k--;
        hull[k++] = points[i];
    }
    hull.resize(k - 1);
    // The outline pushed out: each side moved along its outward normal, each
    // corner an arc about the outline's point; the whole walked by length.
    struct Piece {
        Spot from, to;        // a straight side, or
        Spot centre;          // an arc of radius gap about centre
        float a0, a1;         // from angle a0 to a1 (counter-clockwise)
        bool arc;
    };
    std::vector<Piece> pieces;
    const size_t n = hull.size();
    for (size_t i = 0; i < n; i++) {
        const Spot &a = hull[i], &b = hull[(i + 1) % n], &c = hull[(i + 2) % n];
        float ex = b.x - a.x, ez = b.z - a.z, len = std::hypot(ex, ez);
        // Counter-clockwise, the outside of a side lies to its right.
        float nx = ez / len, nz = -ex / len;
        pieces.push_back({{a.x + nx * gap, a.z + nz * gap}, {b.x + nx * gap, b.z + nz * gap}, {}, 0, 0, false});
        float fx = c.x - b.x, fz = c.z - b.z, flen = std::hypot(fx, fz);
        // The outline turns left at every corner, by less than half a turn.
        float a0 = std::atan2(nz, nx);
        float sweep = std::remainder(std::atan2(-fx / flen, fz / flen) - a0, 2 * float(M_PI));
        if (sweep * gap > 1e-3f) pieces.push_back({{}, {}, b, a0, a0 + sweep, true});
    }
    float total = 0;
    for (const Piece& p : pieces)
        total += p.arc ? (p.a1 - p.a0) * gap : std::hypot(p.to.x - p.from.x, p.to.z - p.from.z);
    const int count = int(std::ceil(total / kBaleSpacing));
    const float step = total / count;
    std::vector<FenceBale> bales;
    float along = 0.5f * step, start = 0;
    for (const Piece& p : pieces) {
        const float len = p.arc ? (p.a1 - p.a0) * gap : std::hypot(p.to.x - p.from.x, p.to.z - p.from.z);
        for (; along < start + len && int(bales.size()) < count; along += step) {
            const float u = (along - start) / len;
            if (p.arc) {
                const float a = p.a0 + (p.a1 - p.a0) * u;
                bales.push_back({p.centre.x + gap * std::cos(a), p.centre.z + gap * std::sin(a),
                                 -std::sin(a), std::cos(a)});
            } else {
                const float tx = (p.to.x - p.from.x) / len, tz = (p.to.z - p.from.z) / len;
                bales.push_back({p.from.x + (p.to.x - p.from.x) * u, p.from.z + (p.to.z - p.from.z) * u, tx, tz});
            }
        }
        start += len;
    }
    return bales;
}

// Trees everywhere off the track and off the fence, as far as the banks.
std::vector<Tree> place_billboards() {
    const RabbitHill& d = rabbithill_design();
    const std::vector<FenceBale> fence = fence_line();
    rng_seed(77001);
    std::vector<Tree> trees;
    const float e = g_terrain->extent;
    for (int attempt = 0; attempt < 1600 && trees.size() < 520; attempt++) {
        float x = 30 + (e - 60) * float(rng_next() >> 8) / 16777216.0f;
        float z = 30 + (e - 60) * float(rng_next() >> 8) / 16777216.0f;
        float size = 18 + 12 * float(rng_next() >> 8) / 16777216.0f;
        bool pine = rng_next() & 1;
        bool crowded = loop_distance(x, z) < 12 + kShoulder + 14;
        for (const Tree& t : trees) crowded = crowded || std::hypot(t.x - x, t.z - z) < 14;
        for (const FenceBale& b : fence) crowded = crowded || std::hypot(b.x - x, b.z - z) < 10;
        if (crowded) continue;
        trees.push_back({x, z, size});
        track_add_billboard(x, 0, z, size, 0.6f, pine ? "@pine.png" : "@tree.png");
    }
    // Banners along the far side of the start pad.
    for (int k = 0; k < 6; k++) {
        Spot b = beside(d.pad_from + 20 + 40 * k, -27);
        track_add_billboard(b.x, 0, b.z, 3, 3, k % 2 ? "#ffd040#@banner.png" : "@banner.png");
    }
    return trees;
}

// Straw bales on the outside of the tightest turns, and the fence.
void place_statues() {
    const RabbitHill& d = rabbithill_design();
    const int m = int(d.x.size());
    std::vector<int> turns;
    for (int i = 0; i < m; i++) {
        float b = std::fabs(d.bank[i]);
        if (b < 0.3f) continue;
        bool peak = true;
        for (int k = -40; k <= 40; k++) peak = peak && std::fabs(d.bank[(i + k + m) % m]) <= b;
        if (peak) turns.push_back(i);
    }
    for (int i : turns)
        for (int k = -2; k <= 2; k++) {
            float s = d.s[i] + 5.0f * k;
            RabbitHillPoint p = rabbithill_at(s);
            float outside = p.bank > 0 ? -1.0f : 1.0f;
            Spot at = beside(s, outside * (p.half_width + 5));
            track_add_statue(at.x, 0, at.z, std::atan2(-p.fz, p.fx), "@haybale.vk", "@haybale.ppm", "@haybale.shp");
        }
    // The fence, bales two high, keeps a rider who leaves the track on the
    // ground: one bale alone is low enough for a front wheel to climb.
    for (const FenceBale& b : fence_line())
        for (float height : {0.0f, kBaleHeight})
            track_add_statue(b.x, height, b.z, std::atan2(-b.tz, b.tx), "@haybale.vk", "@haybale.ppm", "@haybale.shp");
}

void finish_line_decal(Terrain* t) {
    const RabbitHill& d = rabbithill_design();
    RabbitHillPoint p = rabbithill_at(d.checkpoint_s[0]);
    grow_array_init(&t->decals);
    // The decal's long axis, (sin, cos) of its heading, runs across the
    // track (to the left, (fz, -fx)); its short one along it.
    float heading = std::atan2(p.fz, -p.fx);
    Decal decal{cache_load("@finishline.png"), p.x, p.z, heading, 24, 0.125f, std::sin(heading), std::cos(heading),
                "@finishline.png"};
    grow_array_push(&t->decals, decal);
}

// The HUD's map: the loop seen from above, x to the right and z down, the
// picture covering the whole ground; the start pad in the track's colour
// too, the fence round it faint, the rest clear.
int write_map(DataSet& set, const Terrain* t) {
    const RabbitHill& d = rabbithill_design();
    const int size = 512;
    const float k = size / t->extent;
    Picture p(size, size, rgb(1, 1, 1, 0));
    // The fence, faint, so that the loop stands out within it.
    const std::vector<FenceBale> fence = fence_line();
    for (size_t i = 0; i < fence.size(); i++) {
        const FenceBale &a = fence[i], &b = fence[(i + 1) % fence.size()];
        fill_capsule(p, a.x * k, a.z * k, b.x * k, b.z * k, 0.8f, rgb(0.93f, 0.81f, 0.47f, 0.5f));
    }
    for (int pass = 0; pass < 2; pass++)
        for (size_t i = 0; i < d.x.size(); i += 2) {
            size_t j = (i + 2) % d.x.size();
            // Drawn half as wide again as it is: the whole ground shrinks
            // the loop to under half the map.
            float r = 1.5f * d.half_width[i] * k + (pass == 0 ? 3.0f : 1.0f);
            fill_capsule(p, d.x[i] * k, d.z[i] * k, d.x[j] * k, d.z[j] * k, r,
                         pass == 0 ? rgb(0.1f, 0.08f, 0.05f, 0.85f) : rgb(0.9f, 0.78f, 0.55f, 1));
        }
    return picture_write_png(p, 4, dataset_file(set, "rabbithill/map.png"));
}

int write_text(DataSet& set, const std::string& file, const std::string& text) {
    return dataset_write_bytes(dataset_file(set, "rabbithill/" + file), text);
}

}  // namespace

int datagen_rabbithill(DataSet& set) {
    const SimRenderHooks saved_hooks = sim_render_hooks;
    sim_render_hooks = SimRenderHooks{};
    sim_render_hooks.tex_load = cache_load;
    sim_render_hooks.tex_name_of = cache_name_of;
    sim_render_hooks.model_get = cache_model;
    sim_render_hooks.model_name_of = cache_model_name;
    const std::string folder = dataset_file(set, "rabbithill");

    Terrain* t = g_terrain;
    terrain_create(t, RABBITHILL_SIZE_EXP, RABBITHILL_SPACING);
    const std::vector<Place> places = places_on_loop(t->grid_size, t->spacing);
    shape_ground(t, places);
    paint_tiles(t, places);

    // The track's light exactly as the game reads it, then the game's own
    // shading of every grid point under the shadows of ground and trees.
    int ok = write_text(set, "lighting", kLighting);
    track_load_lighting((folder + "/lighting").c_str());
    const std::vector<Tree> trees = place_billboards();
    const std::string shadows = shadow_picture(t, g_track.lighting.sun_vector, trees);
    const size_t header = shadows.size() - size_t(t->grid_size) * t->grid_size;
    for (size_t i = 0; i < size_t(t->grid_size) * t->grid_size; i++)
        t->shadows[i] = (unsigned char)(255 - (unsigned char)shadows[header + i]);
    terrain_reshade_rect(t, 0, 0, t->grid_size - 1, t->grid_size - 1);
    finish_line_decal(t);

    ok = ok && terrain_save_to(t, folder.c_str()) && write_text(set, "shadows.pgm", shadows) &&
         write_text(set, "tileinfo", kTileinfo) && write_text(set, "flaggers", flaggers_text()) &&
         write_text(set, "desc", "Rabbit Hill\n") && write_map(set, t);

    place_gates();
    ok = ok && track_write_timing_gates(folder.c_str());
    place_statues();
    ok = ok && track_write_billboards(folder.c_str()) && track_write_statues(folder.c_str());

    // Nothing of the generated track stays behind for the next part.
    track_free();
    sim_render_hooks = saved_hooks;
    return ok;
}
