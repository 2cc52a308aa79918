/*
 * Answers height, slope and material queries on the ground and keeps the stored shading in step
 * with it. Exact height and normal both go through triangle_at, so they agree on the triangle
 * under a point; the smoothed height averages grid points directly. terrain_shade_cell computes
 * shading from heights, shadow map and g_track.lighting. terrain_reshade_rect stores that result
 * outright, while terrain_dither_shade_cell moves the stored bytes relative to it, which lets
 * terrain_brush_heights change heights without losing what was painted.
 */
#include "sim/ground.h"

#include <cmath>
#include <cstdint>

#include "sim/ground_blocks.h"
#include "sim/sim_hooks.h"
#include "sim/terrain.h"
#include "sim/track.h"
#include "sim/vec.h"

namespace {

// Grid coordinate of a world coordinate, limited to where the clamped corner
// heights no longer change the result (so that NaN and huge values convert
// to an index safely and every finite query answers as before).
float grid_coordinate(const Terrain* t, float p) {
    return clampv(p * (1.0f / t->spacing), -1.0f, float(t->grid_size));
}

struct Corner {
    int c, r;
};

// The triangle under (x, z): its corners and the weights of the second and
// third corner (P1 - P0, P2 - P0) at the point.
struct GroundTriangle {
    Corner p0, p1, p2;
    float p, q;
};

GroundTriangle triangle_at(const Terrain* t, float x, float z) {
    float u = grid_coordinate(t, x), v = grid_coordinate(t, z);
    int i = int(std::floor(u)), j = int(std::floor(v));
    float fx = u - float(i), fz = v - float(j);
    GroundTriangle tri;
    if ((i + j) & 1) {
        tri.p0 = {i, j};
        tri.p1 = {i + 1, j};
        tri.p = fx;
    } else {
        tri.p0 = {i + 1, j};
        tri.p1 = {i, j};
        tri.p = 1 - fx;
    }
    if (tri.p + fz <= 1) {
        tri.p2 = {tri.p0.c, j + 1};
        tri.q = fz;
    } else {
        // Past the diagonal the opposite corner becomes p0 and both weights are mirrored. At u =
        // 2.25, v = 4.5, p starts at 0.75, so p0 = (2, 5), p1 = (3, 5), p2 = (2, 4), p = 0.25 and
        // q = 0.5.
        int c0 = tri.p0.c;
        tri.p0 = {tri.p1.c, j + 1};
        tri.p1 = {c0, j + 1};
        tri.p2 = {tri.p0.c, j};
        tri.p = 1 - tri.p;
        tri.q = 1 - fz;
    }
    return tri;
}

Vec3f normalised(const Vec3f& v) {
    float n = length(v);
    return n > 0 ? v / n : v;
}

// Three bytes per point, row by row; c and r must already be clamped, as nothing here checks them.
unsigned char* stored_shading(Terrain* t, int c, int r) {
    return t->shading + (size_t(r) * size_t(t->grid_size) + size_t(c)) * 3;
}

}  // namespace

float terrain_height_at(const Terrain* t, float x, float z) {
    GroundTriangle tri = triangle_at(t, x, z);
    float h0 = terrain_grid_height(t, tri.p0.c, tri.p0.r);
    float h1 = terrain_grid_height(t, tri.p1.c, tri.p1.r), h2 = terrain_grid_height(t, tri.p2.c, tri.p2.r);
    return h0 + tri.p * (h1 - h0) + tri.q * (h2 - h0);
}

void terrain_ground_normal(const Terrain* t, float x, float z, float out[3]) {
    GroundTriangle tri = triangle_at(t, x, z);
    Vec3f p0 = terrain_grid_point(t, tri.p0.c, tri.p0.r);
    Vec3f p1 = terrain_grid_point(t, tri.p1.c, tri.p1.r), p2 = terrain_grid_point(t, tri.p2.c, tri.p2.r);
    Vec3f n = cross(p1 - p0, p2 - p0);
    // The winding of the three corners differs between the triangle cases, so the cross product
    // can point down.
    if (n.y < 0) n = -n;
    n.store(out);
}

float terrain_height_smoothed(const Terrain* t, float x, float z, float r) {
    const float s = t->spacing, e = t->extent;
    // A disc far outside the ground sees only border heights: limiting it
    // keeps the box of grid points small and every index conversion defined.
    x = clampv(x, -e, 2 * e);
    z = clampv(z, -e, 2 * e);
    r = clampv(r, 0.0f, e);
    const int c0 = int(std::floor((x - r) / s)), c1 = int(std::ceil((x + r) / s));
    const int w0 = int(std::floor((z - r) / s)), w1 = int(std::ceil((z + r) / s));
    float sum = 0, weights = 0;
    for (int w = w0; w <= w1; w++)
        for (int c = c0; c <= c1; c++) {
            float dx = float(c) * s - x, dz = float(w) * s - z;
            float d2 = dx * dx + dz * dz;
            // Full weight inside r, then a linear fall to 0 at r + s: with s = 2 and r = 3 a point
            // 4 away weighs (2 + 3 - 4) / 2 = 0.5.
            float weight = 0;
            if (d2 < r * r)
                weight = 1;
            else if (d2 < (s + r) * (s + r))
                weight = (s + r - std::sqrt(d2)) / s;
            sum += weight * terrain_grid_height(t, c, w);
            weights += weight;
        }
    return weights > 0 ? sum / weights : terrain_grid_height(t, c0, w0);
}

const TileType* terrain_tile_at(const Terrain* t, float x, float z) {
    const float top = float(terrain_tiles_per_side(t) - 1);
    const int p = terrain_tiles_per_side(t);
    // A tile is two cells wide: with spacing 2, x = 9 gives 2.25 and column 2. Clamping comes
    // before the conversion, so far coordinates still fit an int.
    int column = int(clampv(x * 0.5f / t->spacing, 0.0f, top));
    int row = int(clampv(z * 0.5f / t->spacing, 0.0f, top));
    return &t->tiles[t->tile_map[row * p + column]];
}

void terrain_shade_cell(const Terrain* t, int column, int row, unsigned char out[3]) {
    static const int around[8][2] = {{-1, -1}, {0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}};
    const int g = t->grid_size;
    const int c = terrain_clamp_index(column, g), r = terrain_clamp_index(row, g);
    const Vec3f centre = terrain_grid_point(t, c, r);
    Vec3f sum;
    // Eight triangles fan around the point, and cross(b, a) points up for this ring order. Each
    // normal is brought to unit length before summing, so a steep face counts no more than a flat
    // one.
    for (int k = 0; k < 8; k++) {
        Vec3f a = terrain_grid_point(t, c + around[k][0], r + around[k][1]) - centre;
        Vec3f b = terrain_grid_point(t, c + around[(k + 1) % 8][0], r + around[(k + 1) % 8][1]) - centre;
        sum += normalised(cross(b, a));
    }
    const Vec3f n = normalised(sum);
    const TrackLighting& light = g_track.lighting;
    float lit = clampv(dot(n, Vec3f::from(light.sun_vector)), 0.0f, 1.0f);
    lit *= 1.0f - float(t->shadows[r * g + c]) / 255.0f;
    for (int k = 0; k < 3; k++) {
        float value = light.sun_colour[k] * lit + light.ambient[k];
        out[k] = (unsigned char)clampv(value * 0.5f * 255.0f, 0.0f, 255.0f);
    }
}

// A point's shading reads its eight neighbours, so after a height change the rectangle has to
// reach one point further on each side.
void terrain_reshade_rect(Terrain* t, int column0, int row0, int column1, int row1) {
    const int g = t->grid_size;
    column0 = terrain_clamp_index(column0, g);
    row0 = terrain_clamp_index(row0, g);
    column1 = terrain_clamp_index(column1, g);
    row1 = terrain_clamp_index(row1, g);
    for (int r = row0; r <= row1; r++)
        for (int c = column0; c <= column1; c++) terrain_shade_cell(t, c, r, stored_shading(t, c, r));
    terrain_set_blocks_dirty(t, column0, row0, column1, row1);
}

void terrain_dither_shade_cell(Terrain* t, int column, int row, float factor, const int target[3]) {
    const int g = t->grid_size;
    const int c = terrain_clamp_index(column, g), r = terrain_clamp_index(row, g);
    unsigned char fresh[3];
    terrain_shade_cell(t, c, r, fresh);
    unsigned char* stored = stored_shading(t, c, r);
    // The threshold in 0..1 depends on the tick and on c + r, so a fractional step rounds
    // differently from tick to tick instead of being lost each time.
    uint32_t seed = uint32_t(sim_race_tick()) + uint32_t(c) + uint32_t(r);
    float threshold = float((seed * 1103515245u + 12345u) >> 16 & 0xfff) / 4095.0f;
    for (int k = 0; k < 3; k++) {
        // With stored 100, fresh 120, target -32 and factor 1/16, the offset is -20 and o = -0.75;
        // n is then -1, or 0 when the threshold is below 0.25. A factor of 1 gives whole steps
        // that land on fresh + target.
        int offset = int(stored[k]) - int(fresh[k]);
        // Any step beyond 256 takes the byte to its limit anyway; no number
        // moves nothing.
        float o = (float(target[k]) - float(offset)) * factor;
        o = std::isnan(o) ? 0.0f : clampv(o, -256.0f, 256.0f);
        float n = std::floor(o);
        if (o - n > threshold) n += 1;
        int value = int(stored[k]) + int(n);
        stored[k] = (unsigned char)(value < 0 ? 0 : (value > 255 ? 255 : value));
    }
}

void terrain_brush_heights(Terrain* t, float x, float z, float amount) {
    if (amount == 0 || !std::isfinite(amount)) return;
    const int g = t->grid_size;
    // Far outside the grid every point of the kernel is clamped to the border.
    const float u = clampv(x / t->spacing, -3.0f, float(g + 2)), v = clampv(z / t->spacing, -3.0f, float(g + 2));
    const int i = int(std::floor(u)), j = int(std::floor(v));
    float w[4][4], total = 0;
    for (int b = 0; b < 4; b++)
        for (int a = 0; a < 4; a++) {
            float dx = float(i - 1 + a) - u, dz = float(j - 1 + b) - v;
            float d = std::sqrt(dx * dx + dz * dz), s = d / 2;
            // The weight falls smoothly from 1 at the centre to 0 at two cells, passing 0.5 at one
            // cell. Dividing by the total makes the shares add up to 1, so amount is divided among
            // the points, not applied to each.
            w[b][a] = d <= 2 ? 1 - 3 * s * s + 2 * s * s * s : 0;
            total += w[b][a];
        }
    // The offset from the computed shading that churned ground drifts toward, so repeated brushing
    // settles there and does not darken without end.
    static const int churned[3] = {-32, -64, -64};
    for (int b = 0; b < 4; b++)
        for (int a = 0; a < 4; a++) {
            const int c = i - 1 + a, r = j - 1 + b;
            const float f = w[b][a] / total;
            // Taken before the height changes, because the new height alters the computed shading
            // of this point and its eight neighbours.
            int offsets[3][3][3];
            for (int dr = -1; dr <= 1; dr++)
                for (int dc = -1; dc <= 1; dc++) {
                    int cc = terrain_clamp_index(c + dc, g), rr = terrain_clamp_index(r + dr, g);
                    unsigned char fresh[3];
                    terrain_shade_cell(t, cc, rr, fresh);
                    const unsigned char* stored = stored_shading(t, cc, rr);
                    for (int k = 0; k < 3; k++) offsets[dr + 1][dc + 1][k] = int(stored[k]) - int(fresh[k]);
                }
            float h = terrain_grid_height(t, c, r) + amount * f;
            if (c >= 0 && c < g && r >= 0 && r < g && !t->read_only) {
                t->heights[r * g + c] = h;
                t->modified = 1;
                if (h > t->max_height) t->max_height = h;
                if (h < t->min_height) t->min_height = h;
            }
            // The painted look around the point stays while its slope shading
            // follows the new heights; the point itself turns darker and browner.
            for (int dr = -1; dr <= 1; dr++)
                for (int dc = -1; dc <= 1; dc++)
                    terrain_dither_shade_cell(t, c + dc, r + dr, 1.0f, offsets[dr + 1][dc + 1]);
            terrain_dither_shade_cell(t, c, r, f / 16, churned);
        }
}
