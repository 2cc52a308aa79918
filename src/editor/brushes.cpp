// The height brushes and the editor's own height queries. Every brush
// measures its target from the stroke-start heights, so a stroke moves each
// point at most to the largest displacement any of its steps asked for.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "editor/editor.h"
#include "sim/ground.h"
#include "sim/terrain.h"

namespace {

int clampi(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Indices pass through terrain_clamp_index first, so smooth_target and level_height may ask for
// points beyond the grid.
float stroke_height(int i, int j) {
    const Terrain* t = editor.terrain;
    const int g = t->grid_size;
    return editor.stroke_heights[terrain_clamp_index(j, g) * g + terrain_clamp_index(i, g)];
}

// Writes one height: only inside the grid and while the ground may change.
void write_height(int i, int j, float c) {
    Terrain* t = editor.terrain;
    const int g = t->grid_size;
    if (i < 0 || j < 0 || i >= g || j >= g || t->read_only) return;
    t->modified = 1;
    // The range only widens here: lowering the highest point leaves max_height where it was.
    t->max_height = std::max(t->max_height, c);
    t->min_height = std::min(t->min_height, c);
    t->heights[j * g + i] = c;
}

// Linear interpolation over the triangle of a square (corner (e, f), side d)
// split along the main diagonal (even) or the other one.
float triangle_height(float (*h)(int, int), int e, int f, int d, float u, float v, int even) {
    const float fu = (u - float(e)) / float(d), fv = (v - float(f)) / float(d);
    const float h00 = h(e, f), h10 = h(e + d, f), h01 = h(e, f + d), h11 = h(e + d, f + d);
    // The even split runs from h00 to h11. With h00 = 0, h10 = 4, h11 = 8 and (fu, fv) = (0.75,
    // 0.25), the result is 0 + 4 * 0.75 + 4 * 0.25 = 4.
    if (even) {
        if (fu >= fv) return h00 + (h10 - h00) * fu + (h11 - h10) * fv;
        return h00 + (h11 - h01) * fu + (h01 - h00) * fv;
    }
    // Here the split joins h10 and h01. Where fu + fv is 1 both formulas give h10 * fu + h01 * fv,
    // so the surface has no step there.
    if (fu + fv <= 1) return h00 + (h10 - h00) * fu + (h01 - h00) * fv;
    return h11 + (h01 - h11) * (1 - fu) + (h10 - h11) * (1 - fv);
}

// Gives the live heights the signature triangle_height takes, as stroke_height does for the
// snapshot.
float current_height(int i, int j) { return terrain_grid_height(editor.terrain, i, j); }

// Level size_exp uses squares one point wide, and each level below doubles the side; a finer level
// is treated as size_exp. With size_exp 8 and level 6, d is 4, so the point (10, 5) falls in the
// square at (8, 4). Its square indices 2 and 1 add up to an odd number, which picks the second
// diagonal.
float level_height(int level, float u, float v) {
    const Terrain* t = editor.terrain;
    int shift = t->size_exp - level;
    if (shift < 0) shift = 0;
    const int d = 1 << shift;
    const int e = int(std::floor(u / float(d))) * d, f = int(std::floor(v / float(d))) * d;
    const int even = ((e / d + f / d) & 1) == 0;
    return triangle_height(stroke_height, e, f, d, u, v, even);
}

// Running sums of one grid row of the stroke-start heights over the columns
// lo .. hi (each clamped into the grid), so that the sum over any window of
// them is the difference of two.
struct RowSums {
    int lo;
    std::vector<double> run;  // run[x]: the columns lo .. lo + x - 1
    RowSums(int first, int last) : lo(first), run(size_t(last - first + 2)) {}
    void fill(int row) {
        const int g = editor.terrain->grid_size;
        const float* heights = editor.stroke_heights + size_t(row) * size_t(g);
        run[0] = 0;
        for (size_t x = 0; x + 1 < run.size(); x++) run[x + 1] = run[x] + heights[terrain_clamp_index(lo + int(x), g)];
    }
    // out[x] += the sum over the columns i0 + x - m .. i0 + x + m, x < w.
    void add_windows(int i0, int m, int w, double* out) const {
        const double* right = run.data() + (i0 + m + 1 - lo);
        const double* left = run.data() + (i0 - m - lo);
        for (int x = 0; x < w; x++) out[x] += right[x] - left[x];
    }
};

// The Smooth targets of the grid points [i0, i1] x [j0, j1], row by row:
// the mean of the stroke-start heights over the disc of k cells round each
// point, samples beyond the edge repeating the edge. Each row of a disc is a
// window of one grid row, the difference of two of that row's running sums,
// so a point costs one subtraction per disc row, not one addition per disc
// cell. The disc rows beyond the ground's edges all repeat the edge row: a
// point row's share of them grows by one window per step away from the edge.
std::vector<float> smooth_targets(int i0, int j0, int i1, int j1, int k) {
    const int g = editor.terrain->grid_size, w = i1 - i0 + 1, h = j1 - j0 + 1;
    std::vector<int> half(static_cast<size_t>(k));  // the half width of the disc row |dy| away
    double samples = 0;
    for (int dy = 0; dy < k; dy++) {
        half[size_t(dy)] = int(std::sqrt(double(k) * k - double(dy) * dy));
        samples += (dy ? 2 : 1) * (2 * half[size_t(dy)] + 1);
    }
    std::vector<double> sums(size_t(w) * size_t(h), 0.0);
    auto point_row = [&](int j) { return sums.data() + size_t(j - j0) * size_t(w); };
    RowSums row(i0 - k, i1 + k);
    // Grid row r is the disc row |r - j| away of every point row j within k - 1.
    for (int r = std::max(0, j0 - (k - 1)); r <= std::min(g - 1, j1 + (k - 1)); r++) {
        row.fill(r);
        for (int j = std::max(j0, r - (k - 1)); j <= std::min(j1, r + (k - 1)); j++)
            row.add_windows(i0, half[size_t(std::abs(r - j))], w, point_row(j));
    }
    // Point row j has the disc rows j + 1 .. k - 1 away above the ground and
    // g - j .. k - 1 away below it.
    std::vector<double> edge(static_cast<size_t>(w), 0.0);
    auto add_edge = [&](int j) {
        if (j < j0 || j > j1) return;
        double* out = point_row(j);
        for (int x = 0; x < w; x++) out[x] += edge[size_t(x)];
    };
    if (j0 < k - 1) {
        row.fill(0);
        for (int j = k - 2; j >= j0; j--) {
            row.add_windows(i0, half[size_t(j + 1)], w, edge.data());
            add_edge(j);
        }
    }
    if (j1 > g - k) {
        row.fill(g - 1);
        std::fill(edge.begin(), edge.end(), 0.0);
        for (int j = g - k + 1; j <= j1; j++) {
            row.add_windows(i0, half[size_t(g - j)], w, edge.data());
            add_edge(j);
        }
    }
    std::vector<float> targets(sums.size());
    for (size_t p = 0; p < sums.size(); p++) targets[p] = float(sums[p] / samples);
    return targets;
}

// 0 when no sample was taken (the point is left alone).
int smudge_target(int i, int j, float ux, float uz, float* out) {
    const Terrain* t = editor.terrain;
    const float sp = t->spacing;
    double sum = 0;
    int samples = 0;
    // Walks from the point along (ux, uz) in half-spacing steps. Strength 8 takes 16 samples, from
    // 0 to 7.5 spacings; strength 0 takes none.
    for (float s = 0; s < editor.strength * sp; s += sp / 2) {
        sum += editor_height_at_level(t->size_exp, float(i) * sp + s * ux, float(j) * sp + s * uz);
        samples++;
    }
    if (!samples) return 0;
    *out = float(sum / samples);
    return 1;
}

}  // namespace

// Reads the live ground, unlike the two level queries below, which read the stroke-start heights.
// The parity of i + j picks the diagonal just as level_height does at its finest level.
float editor_height_at(float x, float z) {
    const Terrain* t = editor.terrain;
    const float u = x / t->spacing, v = z / t->spacing;
    const int i = int(std::floor(u)), j = int(std::floor(v));
    return triangle_height(current_height, i, j, 1, u, v, ((i + j) & 1) == 0);
}

float editor_height_at_level_grid(int level, int i, int j) { return level_height(level, float(i), float(j)); }

float editor_height_at_level(int level, float x, float z) {
    const float sp = editor.terrain->spacing;
    return level_height(level, x / sp, z / sp);
}

// Call this after the writes. Setting modified is what lets the next editor_commit take a
// snapshot. The corners are clamped, so callers may pass a margin reaching outside the grid.
void editor_heights_changed(int i0, int j0, int i1, int j1) {
    Terrain* t = editor.terrain;
    editor.modified = 1;
    editor.status = "Update needed!";
    const int g = t->grid_size - 1;
    terrain_reshade_rect(t, clampi(i0, 0, g), clampi(j0, 0, g), clampi(i1, 0, g), clampi(j1, 0, g));
    t->modification_counter++;
}

void editor_brush_step() {
    EditorState& e = editor;
    const Terrain* t = e.terrain;
    const int g = t->grid_size, mode = e.mode;
    const float sp = t->spacing;
    float cx, cz;
    editor_cursor(&cx, &cz);
    const float r_out = e.radius * editor_pixel_size(), r_in = r_out * e.focus;
    float ux = 0, uz = 0;
    if (mode == EDITOR_SMUDGE) {
        const float dx = e.smudge_x - cx, dz = e.smudge_z - cz, d2 = dx * dx + dz * dz;
        if (d2 < 1) return;
        const float d = std::sqrt(d2);
        e.smudge_x = cx + dx / d;
        e.smudge_z = cz + dz / d;
        ux = dx / d;
        uz = dz / d;
    }
    const int i0 = clampi(int(std::floor((cx - r_out) / sp)), 0, g - 1);
    const int i1 = clampi(int(std::ceil((cx + r_out) / sp)), 0, g - 1);
    const int j0 = clampi(int(std::floor((cz - r_out) / sp)), 0, g - 1);
    const int j1 = clampi(int(std::ceil((cz + r_out) / sp)), 0, g - 1);
    std::vector<float> smoothed;
    if (mode == EDITOR_SMOOTH) smoothed = smooth_targets(i0, j0, i1, j1, clampi(int(std::trunc(e.strength)), 1, 1024));
    const int gradient = mode >= EDITOR_GRADIENT_LINEAR_PAINT && mode <= EDITOR_GRADIENT_RADIAL_ADD;
    for (int j = j0; j <= j1; j++)
        for (int i = i0; i <= i1; i++) {
            const float px = float(i) * sp - cx, pz = float(j) * sp - cz;
            const float r = std::sqrt(px * px + pz * pz);
            if (r >= r_out) continue;
            float w = 1;
            if (r >= r_in) {
                const float f = (r - r_in) / (r_out - r_in);
                w = 2 * f * f * f - 3 * f * f + 1;
            }
            const float s0 = stroke_height(i, j), h = terrain_grid_height(t, i, j);
            float target = s0;
            switch (mode) {
            case EDITOR_RAISE: target = s0 + e.strength; break;
            case EDITOR_LOWER: target = s0 - e.strength; break;
            case EDITOR_SMOOTH: target = smoothed[size_t(j - j0) * size_t(i1 - i0 + 1) + size_t(i - i0)]; break;
            case EDITOR_SMUDGE:
                if (!smudge_target(i, j, ux, uz, &target)) continue;
                break;
            case EDITOR_GRADIENT_LINEAR_PAINT: target = editor_gradient_linear_height(float(i) * sp, float(j) * sp); break;
            case EDITOR_GRADIENT_LINEAR_ADD:
                target = s0 + editor_gradient_linear_height(float(i) * sp, float(j) * sp);
                break;
            case EDITOR_GRADIENT_RADIAL_PAINT: target = editor_gradient_radial_height(float(i) * sp, float(j) * sp); break;
            case EDITOR_GRADIENT_RADIAL_ADD:
                target = s0 + editor_gradient_radial_height(float(i) * sp, float(j) * sp);
                break;
            default: break;
            }
            float c = s0 + (target - s0) * w;
            if (!(std::fabs(c - s0) > std::fabs(h - s0))) continue;
            if (gradient) {
                const float d = std::min(std::max(e.strength, 0.0f), 1.0f) * (c - s0);
                if (d >= 0 && h + d < c) c = h + d;
                if (d < 0 && h + d > c) c = h + d;
            }
            if (e.submode == EDITOR_RAISE_ONLY) c = std::max(c, s0);
            if (e.submode == EDITOR_LOWER_ONLY) c = std::min(c, s0);
            write_height(i, j, c);
        }
    editor_heights_changed(i0, j0, i1, j1);
}

// Finds the smallest level whose block side reaches the strength in ground units: strength 8 gives
// level 3 at spacing 1 and level 2 at spacing 2. The cap of 30 keeps the shift within an int.
int editor_snap_level() {
    const float sp = editor.terrain->spacing;
    int level = 0;
    while (level < 30 && sp * float(1 << level) < editor.strength) level++;
    return level;
}

void editor_snap_step() {
    const Terrain* t = editor.terrain;
    const int g = t->grid_size, level = editor_snap_level(), n = 1 << std::min(level, 30);
    float cx, cz;
    editor_cursor(&cx, &cz);
    const int ci = int(std::floor(cx / t->spacing)), cj = int(std::floor(cz / t->spacing));
    // Rounded down to a multiple of N, negative columns included.
    const int i0 = clampi(int(std::floor(float(ci) / float(n))) * n, 0, g - 1), i1 = clampi(i0 + n, 0, g - 1);
    // For cj = 13 and n = 8 the block spans rows 8 to 16, both edges included.
    const int j0 = clampi(int(std::floor(float(cj) / float(n))) * n, 0, g - 1), j1 = clampi(j0 + n, 0, g - 1);
    // Level size_exp - level makes level_height use squares n points wide, so the block becomes
    // two flat triangles over its stroke-start corners. Neighbouring blocks agree along their
    // shared edge, and repeating the step gives the same heights.
    for (int j = j0; j <= j1; j++)
        for (int i = i0; i <= i1; i++) write_height(i, j, editor_height_at_level_grid(t->size_exp - level, i, j));
    // The margin of one reshades the points bordering the block as well.
    editor_heights_changed(i0 - 1, j0 - 1, i1 + 1, j1 + 1);
}
