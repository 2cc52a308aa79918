/*
 * Keeps a squared split distance per quadtree node, turns it into split bits for the frame and
 * walks the bits into triangle fans. terrain_lod_error_step fills lod_metric_next from the deepest
 * level up, in slices of a budget, and swaps it with lod_metric when the root is done, so a frame
 * reads a complete set. terrain_lod_prepare must run before terrain_lod_walk: it sets the camera
 * cell and the bits that the walk and the texture choice rely on.
 */
#include "render/terrain_lod.h"

#include <cmath>
#include <cstring>

#include "sim/ground_blocks.h"
#include "sim/terrain.h"

namespace {

// A node's half diagonal over the extent, and the margin by which a node's
// split distance exceeds its children's ring neighbours' (sqrt 10, the
// distance in half sizes from a node's centre to the farthest of them).
constexpr float HALF_DIAGONAL = 0.7071067811865476f;
constexpr float RING_MARGIN = 3.1622777f * 0.50048828125f;
constexpr int TRIANGLE_COST = 10;
// Nodes wider than the 64 tiles of a coarse texture are always split.
constexpr int COARSE_SPLIT_LEVELS = 6;

// Fan directions in half-node units from the centre: odd ones are corners.
constexpr int FAN_DX[8] = {0, -1, -1, -1, 0, 1, 1, 1};
constexpr int FAN_DZ[8] = {-1, -1, 0, 1, 1, 1, 0, -1};

// Child order by quadrant of the camera (nearest first) and fan base.
constexpr int CHILD_ORDER[4][4] = {{0, 1, 2, 3}, {1, 3, 0, 2}, {2, 0, 3, 1}, {3, 2, 1, 0}};
// The base turns the directions so that base + 1 is the nearest child's corner, base + 7 and base
// + 3 those of the second and third in the order, and base + 5 the farthest's.
constexpr int FAN_BASE[4] = {0, 6, 2, 4};
// First direction and count of the one fan of the other split masks.
constexpr int MASK_START[16] = {0, 2, 0, 2, 0, 4, 0, 4, 6, 0, 0, 2, 6, 6, 0, 0};
// Mask 1 starts at 2 and takes 7 directions, 2 to 8, which leaves out the nearest corner. Masks 2,
// 4, 6 and 9 hold 0 because draw_node gives them two fans.
constexpr int MASK_COUNT[16] = {0, 7, 0, 5, 0, 5, 0, 3, 7, 0, 5, 3, 5, 3, 3, 0};

// The eight depth-(d + 1) nodes around a node's children.
constexpr int RING_I[8] = {0, 1, 2, 2, 1, 0, -1, -1};
// The four diagonal nodes are absent: they share no edge with a child, so no midpoint depends on
// them.
constexpr int RING_J[8] = {-1, -1, 0, 1, 2, 2, 1, 0};

int half_cells(const Terrain* t, int depth) { return (t->grid_size - 1) >> (depth + 1); }
float height(const Terrain* t, int gx, int gz) { return t->heights[gz * t->grid_size + gx]; }
bool inside(int depth, int x, int z) { return x >= 0 && z >= 0 && x < (1 << depth) && z < (1 << depth); }

// ---- Metric ----

// Triangle p of node (x, z): its right-angle corner and the directions of its legs.
struct Triangle {
    int ax, az, sx, sz;
};

Triangle node_triangle(int x, int z, int h, int phase) {
    const int x0 = 2 * x * h, z0 = 2 * z * h, x1 = x0 + 2 * h, z1 = z0 + 2 * h;
    if ((x + z) % 2 == 0)  // cut from (x1, z0) to (x0, z1)
        return phase == 0 ? Triangle{x0, z0, 1, 1} : Triangle{x1, z1, -1, -1};
    return phase == 0 ? Triangle{x1, z0, -1, 1} : Triangle{x0, z1, 1, -1};  // cut from (x0, z0) to (x1, z1)
}

// Largest distance of row r's grid points from the triangle's plane.
float row_error(const Terrain* t, const Triangle& tri, int legs, int r) {
    const float ha = height(t, tri.ax, tri.az);
    const float dx = height(t, tri.ax + tri.sx * legs, tri.az) - ha;
    const float dz = height(t, tri.ax, tri.az + tri.sz * legs) - ha;
    const int gz = tri.az + tri.sz * r;
    float worst = 0;
    for (int i = 0; i <= legs - r; i++) {
        const float plane = ha + dx * float(i) / float(legs) + dz * float(r) / float(legs);
        const float e = std::fabs(height(t, tri.ax + tri.sx * i, gz) - plane);
        if (e > worst) worst = e;
    }
    return worst;
}

float node_metric(const Terrain* t, int d, int x, int z, float error) {
    const float* next = t->lod_metric_next;
    // The eye's distance is later taken to the node's centre, so the half diagonal is added to
    // cover its corners. With error 2, detail 0.01, extent 1024 and d = 3, k is 200 + 90.5,
    // squared.
    const float v = t->extent * HALF_DIAGONAL * std::ldexp(1.0f, -d);
    const float k = (error / t->detail + v) * (error / t->detail + v);
    if (d == t->size_exp) return k;
    float ring = 0, children = 0;
    for (int i = 0; i < 8; i++) {
        const int cx = 2 * x + RING_I[i], cz = 2 * z + RING_J[i];
        if (inside(d + 1, cx, cz) && next[terrain_lod_index(d + 1, cx, cz)] > ring)
            ring = next[terrain_lod_index(d + 1, cx, cz)];
    }
    for (int c = 0; c < 4; c++) {
        const float m = next[terrain_lod_index(d + 1, 2 * x + (c & 1), 2 * z + (c >> 1))];
        if (m > children) children = m;
    }
    // Distances add but their squares do not, hence the root. An eye near enough to split a ring
    // node is, by the triangle inequality, near enough to split this one too. The depth below must
    // be complete by now, which next_node's order ensures.
    const float p = std::sqrt(ring) + std::ldexp(1.0f, -(d + 1)) * t->extent * RING_MARGIN;
    float m = p * p > children ? p * p : children;
    return k > m ? k : m;
}

// Moves the job to the next node; false after the root.
bool next_node(TerrainLodJob* job) {
    job->phase = job->row = 0;
    job->running_error = 0;
    if (++job->x < (1 << job->level)) return true;
    job->x = 0;
    if (++job->z < (1 << job->level)) return true;
    job->z = 0;
    return --job->level >= 0;
}

// Scans the job's node from its saved position; false when the budget ran out.
bool scan_node(Terrain* t, TerrainLodJob* job, int* budget, bool limited) {
    const int legs = 2 * half_cells(t, job->level);
    for (; job->phase < 2; job->phase++, job->row = 0) {
        const Triangle tri = node_triangle(job->x, job->z, half_cells(t, job->level), job->phase);
        if (job->row == 0) *budget -= TRIANGLE_COST;
        for (; job->row <= legs; job->row++) {
            // Checked between rows, so a row is never cut short; phase, row and running_error stay
            // in the job and the next call resumes at this row.
            if (limited && *budget < 0) return false;
            const float e = row_error(t, tri, legs, job->row);
            if (e > job->running_error) job->running_error = e;
            // The two end points are free: with legs 4 the rows cost 3, 2, 1, 0 and 0.
            const int points = legs - job->row + 1;
            *budget -= points > 2 ? points - 2 : 0;
        }
    }
    return true;
}

// ---- Frame splits ----

void split_windows(Terrain* t) {
    const int n = t->size_exp;
    int finer_start[2] = {-1, -1}, finer_end[2] = {-1, -1};
    // Goes from the finest level up, since a window is widened to suit the one before. Where the
    // finer block starts at this window's own edge, the node just outside would meet it two levels
    // apart, so it is split too: u = 4 with a finer start of 8 gives a start of 3.
    for (int i = n; i >= 1; i--) {
        const int k = n - i;
        int start[2], end[2];
        for (int a = 0; a < 2; a++) {
            // Depth 1 is narrower than a window (it has no texture level of
            // its own) and is split whole, as its twice-split children need.
            const int u = i >= 2 ? terrain_window_origin(n, k, t->camera_cell[a]) : 0;
            end[a] = u + GROUND_WINDOW + (finer_end[a] == 2 * u + 2 * GROUND_WINDOW ? 1 : 0);
            if (end[a] > (1 << i)) end[a] = 1 << i;
            start[a] = u - (finer_start[a] == 2 * u ? 1 : 0);
            if (start[a] < 0) start[a] = 0;
        }
        for (int z = start[1]; z < end[1]; z++)
            for (int x = start[0]; x < end[0]; x++) terrain_set_bit(t->lod_split, terrain_lod_index(i, x, z));
        for (int a = 0; a < 2; a++) finer_start[a] = start[a], finer_end[a] = end[a];
    }
}

// Compares the horizontal distance from the eye to the node's centre; the eye's height plays no
// part. The recursion ends at the first node too far to split, though bits that split_windows set
// below it remain.
void set_splits(Terrain* t, int d, int x, int z) {
    const int h = half_cells(t, d);
    const float dx = float((2 * x + 1) * h) * t->spacing - t->camera_eye[0];
    const float dz = float((2 * z + 1) * h) * t->spacing - t->camera_eye[2];
    const int index = terrain_lod_index(d, x, z);
    if (!(t->lod_metric[index] > dx * dx + dz * dz)) return;
    terrain_set_bit(t->lod_split, index);
    if (d == t->size_exp) return;
    for (int c = 0; c < 4; c++) set_splits(t, d + 1, 2 * x + (c & 1), 2 * z + (c >> 1));
}

// ---- Walk ----

struct Walk {
    Terrain* t;
    const TerrainFanSink* sink;
};

// A set bit means that a node is drawn around its own centre or finer; a clear one leaves it to
// its parent's fan. Ground outside the grid counts as split, so border edges keep their midpoints.
bool split(const Terrain* t, int d, int x, int z) {
    return !inside(d, x, z) || terrain_bit(t->lod_split, terrain_lod_index(d, x, z));
}

// Tests the corner of the node's box farthest along the view direction; if that is behind the eye,
// so is the rest. The box takes the whole terrain's height range.
bool behind_eye(const Terrain* t, int d, int x, int z) {
    const int h = half_cells(t, d);
    const float* v = t->view_dir;
    const float cx = float((v[0] >= 0 ? 2 * x + 2 : 2 * x) * h) * t->spacing;
    const float cz = float((v[2] >= 0 ? 2 * z + 2 : 2 * z) * h) * t->spacing;
    const float cy = v[1] >= 0 ? t->max_height : t->min_height;
    const float* e = t->camera_eye;
    return (cx - e[0]) * v[0] + (cy - e[1]) * v[1] + (cz - e[2]) * v[2] < 0;
}

void fan(Walk& w, int d, int x, int z, int first, int count) {
    if (count < 1) return;
    Terrain* t = w.t;
    TerrainFan f;
    f.level = terrain_node_texture_level(t, d, x, z, &f.texture);
    const int span = 2 << (f.level < GROUND_NEAR_LEVELS ? f.level : t->coarse_level);
    const int h = half_cells(t, d);
    const int gx = (2 * x + 1) * h, gz = (2 * z + 1) * h;
    const int ox = gx / span * span, oz = gz / span * span;
    auto put = [&](int px, int pz) {
        const int i = f.count++;
        f.grid[i][0] = px, f.grid[i][1] = pz;
        f.position[i][0] = float(px) * t->spacing;
        f.position[i][1] = height(t, px, pz);
        f.position[i][2] = float(pz) * t->spacing;
        f.uv[i][0] = float(px - ox) / float(span);
        f.uv[i][1] = float(pz - oz) / float(span);
    };
    f.count = 0;
    put(gx, gz);
    for (int i = 0; i < count; i++) {
        // Nine directions from 1 come back to 1, which closes the fan.
        const int dir = (first + i) & 7;
        const int dx = FAN_DX[dir], dz = FAN_DZ[dir];
        // An unsplit neighbour has a straight edge here, and an extra midpoint would open a crack.
        // Beside a split child the midpoint is kept, because the metric has the neighbour split as
        // well.
        if ((dir & 1) == 0 && !split(t, d, x + dx, z + dz)) continue;
        put(gx + dx * h, gz + dz * h);
        t->ground_polygons++;
    }
    w.sink->fan(w.sink->context, f);
}

void draw_node(Walk& w, int d, int x, int z);

void child(Walk& w, int d, int x, int z, int c) { draw_node(w, d + 1, 2 * x + (c & 1), 2 * z + (c >> 1)); }

void draw_node(Walk& w, int d, int x, int z) {
    Terrain* t = w.t;
    if (behind_eye(t, d, x, z)) return;
    if (d == t->size_exp) return fan(w, d, x, z, 1, 9);
    const int h = half_cells(t, d);
    const int q = ((2 * x + 1) * h <= t->camera_cell[0] ? 1 : 0) | ((2 * z + 1) * h <= t->camera_cell[1] ? 2 : 0);
    const int* order = CHILD_ORDER[q];
    const int base = FAN_BASE[q];
    // Bit k stands for the k-th child in nearest-first order, not for child number k.
    int m = 0;
    for (int k = 0; k < 4; k++)
        if (terrain_bit(t->lod_split, terrain_lod_index(d + 1, 2 * x + (order[k] & 1), 2 * z + (order[k] >> 1))))
            m |= 1 << k;
    auto kid = [&](int k) { child(w, d, x, z, order[k]); };
    auto kid_if_split = [&](int k) {
        if (m >> k & 1) kid(k);
    };
    switch (m) {
        case 0: return fan(w, d, x, z, 1, 9);
        case 15:
            for (int k = 3; k >= 0; k--) kid(k);
            return;
        // The split child lies between the far and the near part of the fan, so the fan is cut in
        // two around it. Mask 2 leaves out base + 7: first 3 to 6, then the child, then 0 to 3.
        case 2: fan(w, d, x, z, base + 3, 4), kid(1), fan(w, d, x, z, base, 4); return;
        case 4: fan(w, d, x, z, base + 4, 4), kid(2), fan(w, d, x, z, base + 7, 4); return;
        case 6: fan(w, d, x, z, base + 4, 3), kid(1), kid(2), fan(w, d, x, z, base, 3); return;
        case 9: kid(3), fan(w, d, x, z, base + 6, 3), fan(w, d, x, z, base + 2, 3), kid(0); return;
        default: break;
    }
    // With the farthest child unsplit, its quadrant belongs to the fan, which therefore goes
    // first; otherwise the children behind go before it.
    if (!(m & 8)) {
        fan(w, d, x, z, base + MASK_START[m], MASK_COUNT[m]);
        kid_if_split(2), kid_if_split(1), kid_if_split(0);
    } else {
        kid(3), kid_if_split(2), kid_if_split(1);
        fan(w, d, x, z, base + MASK_START[m], MASK_COUNT[m]);
        kid_if_split(0);
    }
}

}  // namespace

int terrain_lod_index(int depth, int x, int z) { return terrain_lod_offset(depth) + (z << depth) + x; }

int terrain_lod_error_step(Terrain* t, int budget) {
    TerrainLodJob* job = &t->lod_job;
    // The sign tells the state: counter 7 is stored as -7 while the job runs and as 7 once it is
    // done. That needs a counter above 0.
    if (job->done_stamp >= 0) {
        if (job->done_stamp == t->modification_counter) return 1;
        *job = TerrainLodJob{-t->modification_counter, t->size_exp, 0, 0, 0, 0, 0.0f};
    }
    const bool limited = budget >= 0;
    do {
        if (!scan_node(t, job, &budget, limited)) return 0;
        t->lod_metric_next[terrain_lod_index(job->level, job->x, job->z)] =
            node_metric(t, job->level, job->x, job->z, job->running_error);
    } while (next_node(job));
    float* done = t->lod_metric_next;
    t->lod_metric_next = t->lod_metric;
    t->lod_metric = done;
    job->done_stamp = -job->done_stamp;
    job->level = t->size_exp;
    return 1;
}

void terrain_lod_prepare(Terrain* t) {
    t->camera_cell[0] = terrain_camera_cell(t->camera_eye[0], t->spacing);
    t->camera_cell[1] = terrain_camera_cell(t->camera_eye[2], t->spacing);
    t->ground_polygons = 0;
    t->view_octant = (t->view_dir[0] >= 0 ? 1 : 0) | (t->view_dir[1] >= 0 ? 2 : 0) | (t->view_dir[2] >= 0 ? 4 : 0);
    const int n = t->size_exp;
    memset(t->lod_split, 0, size_t(terrain_lod_offset(n + 1) + 7) / 8);
    if (n >= COARSE_SPLIT_LEVELS)
        for (int i = 0; i < terrain_lod_offset(n - COARSE_SPLIT_LEVELS + 1); i++) terrain_set_bit(t->lod_split, i);
    split_windows(t);
    set_splits(t, 0, 0, 0);
}

void terrain_lod_walk(Terrain* t, const TerrainFanSink& sink) {
    Walk w{t, &sink};
    draw_node(w, 0, 0, 0);
}

int terrain_node_texture_level(const Terrain* t, int depth, int x, int z, unsigned* texture) {
    const int n = t->size_exp;
    const int tx = x << (n - depth), tz = z << (n - depth);
    // A node of depth n - k is as wide as one texture of level k, so starting at n - depth keeps a
    // node within a single texture. Levels not ready or outside their window fall through to
    // coarser ones.
    const int first = n - depth > ground_options.texture_min_level ? n - depth : ground_options.texture_min_level;
    for (int k = first; k < GROUND_NEAR_LEVELS; k++) {
        const int u = terrain_near_origin(t, k, t->camera_cell[0]), w = terrain_near_origin(t, k, t->camera_cell[1]);
        if (u < 0 || w < 0) continue;
        const int i = (tx >> k) - u, j = (tz >> k) - w;
        if (i < 0 || j < 0 || i >= GROUND_WINDOW || j >= GROUND_WINDOW || !t->near_ready[k][j][i]) continue;
        *texture = t->near_textures[k][j][i];
        return k;
    }
    const int c = t->coarse_level;
    *texture = t->coarse_textures[(tz >> c) * t->coarse_count + (tx >> c)];
    return GROUND_NEAR_LEVELS;
}
