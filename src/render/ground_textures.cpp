/*
 * Turns a square of ground into a stream of textured quads and keeps the bookkeeping that decides
 * which squares need drawing. groundtex_compose sends tiles, then decals, then shading to the
 * caller's sink, in coordinates where the square spans -1..1; no GL is called here. Each near
 * level has a window of texture slots that groundtex_scroll shifts with the camera, and
 * groundtex_pick_slot names the next slot to composite. Decals are found through a grid of index
 * lists kept in ascending order, which the merging in decal_grid_query relies on.
 */
#include "render/ground_textures.h"

#include <cmath>

#include "sim/ground_blocks.h"
#include "sim/terrain.h"

namespace {

constexpr float TILE_UV_LOW = 0.0625f, TILE_UV_HIGH = 0.9375f;  // the outer sixteenth never shows
// A block texture holds its 448 cells plus a margin of 32 on both sides, 512 texels in all.
constexpr int SHADING_BLOCK_CELLS = 448, SHADING_MARGIN = 32, SHADING_PIECE = 64;
constexpr float DECAL_PIECE_SIZE = 256.0f;

int clampi(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }
// The remainder of a negative number is negative in C++, so the window size is added before the
// second one: -1 becomes the last slot.
int wrap4(int v) { return ((v % GROUND_WINDOW) + GROUND_WINDOW) % GROUND_WINDOW; }

// Half extents of a decal's bounding box.
void decal_half_extents(const Decal& d, float* hx, float* hz) {
    // size is the height and aspect x size the width. With aspect 2, size 10 and a quarter turn,
    // the half extents come out as 5 in x and 10 in z.
    const float w = d.aspect * d.size;
    *hx = std::fabs(w * d.cos_heading / 2) + std::fabs(d.size * d.sin_heading / 2);
    *hz = std::fabs(w * d.sin_heading / 2) + std::fabs(d.size * d.cos_heading / 2);
}

// Decal grid cell of a world coordinate, clamped to the grid.
int grid_cell(const Terrain* t, float v) {
    const float c = std::floor(float(DECAL_GRID) * v / t->extent);
    // Clamped while still a float, so a coordinate far off the terrain can't overflow the
    // conversion to int; NaN fails the first test and lands in cell 0.
    return c > 0 ? (c < DECAL_GRID - 1 ? int(c) : DECAL_GRID - 1) : 0;
}

// Both ends are inclusive.
struct CellRange {
    int x0, z0, x1, z1;
};

// Insertion and removal both derive their cells from the decal's current values. A decal must
// therefore keep its place, size and heading while it is in the grid, or removal would look in the
// wrong cells.
CellRange decal_cells(const Terrain* t, int index) {
    const Decal& d = t->decals[index];
    float hx, hz;
    decal_half_extents(d, &hx, &hz);
    return {grid_cell(t, d.x - hx), grid_cell(t, d.z - hz), grid_cell(t, d.x + hx), grid_cell(t, d.z + hz)};
}

// Merges two ascending lists into out, one copy of equal indices.
void merge(const GrowArray<int>& a, const GrowArray<int>& b, GrowArray<int>* out) {
    // out is emptied first, so it must be neither a nor b.
    grow_array_clear(out);
    int i = 0, j = 0;
    while (i < a.count || j < b.count) {
        int v;
        if (j >= b.count || (i < a.count && a[i] < b[j])) v = a[i++];
        else if (i >= a.count || b[j] < a[i]) v = b[j++];
        else v = a[i++], j++;
        // Comparing with the last value written also drops repeats inside one list: {1, 4} and {2,
        // 4, 4} give {1, 2, 4}.
        if (out->count == 0 || (*out)[out->count - 1] != v) grow_array_push(out, v);
    }
}

// The quad lives on this stack frame, so a sink must use or copy it before returning.
void emit(const GroundQuadSink& sink, int pass, unsigned texture, const float xy[4][2], const float uv[4][2]) {
    GroundQuad q;
    q.pass = pass;
    q.texture = texture;
    for (int c = 0; c < 4; c++) q.xy[c][0] = xy[c][0], q.xy[c][1] = xy[c][1], q.uv[c][0] = uv[c][0], q.uv[c][1] = uv[c][1];
    sink.quad(sink.context, q);
}

// Corners run around the rectangle from (x0, y0) by way of (x1, y0). Positions and texture
// coordinates both come from here, which keeps them paired corner by corner.
void rect(float x0, float y0, float x1, float y1, float out[4][2]) {
    out[0][0] = x0, out[0][1] = y0, out[1][0] = x1, out[1][1] = y0;
    out[2][0] = x1, out[2][1] = y1, out[3][0] = x0, out[3][1] = y1;
}

void compose_tiles(const Terrain* t, int tx, int tz, int count, const GroundQuadSink& sink) {
    const int p = terrain_tiles_per_side(t);
    float uv[4][2], xy[4][2];
    rect(TILE_UV_LOW, TILE_UV_LOW, TILE_UV_HIGH, TILE_UV_HIGH, uv);
    const float step = 2.0f / float(count);
    for (int b = 0; b < count; b++)
        for (int a = 0; a < count; a++) {
            // Squares reaching past the map repeat its edge tiles.
            const int type = t->tile_map[clampi(tz + b, 0, p - 1) * p + clampi(tx + a, 0, p - 1)];
            rect(-1 + step * float(a), -1 + step * float(b), -1 + step * float(a + 1), -1 + step * float(b + 1), xy);
            emit(sink, GROUND_PASS_TILES, t->tiles[type].texture, xy, uv);
        }
}

// A decal as pieces x pieces quads with bilinearly interpolated corners.
void compose_decal(const Decal& d, float left, float top, float q, int pieces, const GroundQuadSink& sink) {
    // q is 1 / the square's width in feet, so a decal at the middle of the square gets centre 0.
    // The vectors below are half sides: for size 32 in a square 128 wide, q x size is 0.25, and
    // the decal covers 0.5 of the 2 units, a quarter.
    const float cx = 2 * q * (d.x - left) - 1, cy = 2 * q * (d.z - top) - 1;
    const float ux = d.cos_heading * q * d.aspect * d.size, uy = -d.sin_heading * q * d.aspect * d.size;
    const float vx = d.sin_heading * q * d.size, vy = d.cos_heading * q * d.size;
    auto corner = [&](float s, float r, float out[2]) {  // s, r in 0..1 along u and v
        out[0] = cx + (2 * s - 1) * ux + (2 * r - 1) * vx;
        out[1] = cy + (2 * s - 1) * uy + (2 * r - 1) * vy;
    };
    const float step = 1.0f / float(pieces);
    for (int j = 0; j < pieces; j++)
        for (int i = 0; i < pieces; i++) {
            float xy[4][2], uv[4][2];
            rect(step * float(i), step * float(j), step * float(i + 1), step * float(j + 1), uv);
            for (int c = 0; c < 4; c++) corner(uv[c][0], uv[c][1], xy[c]);
            emit(sink, GROUND_PASS_DECALS, d.texture, xy, uv);
        }
}

int compose_decals(Terrain* t, int tx, int tz, int count, int split_large, const GroundQuadSink& sink) {
    if (!t->decals.data) return 0;
    // A tile is two terrain cells wide, hence the factor 2 between tile numbers and feet.
    const float left = float(2 * tx) * t->spacing, top = float(2 * tz) * t->spacing;
    const float width = float(2 * count) * t->spacing;
    // The indices come back ascending, so where decals overlap the one with the higher index is
    // drawn later and lies on top. The list belongs to the terrain and must not be changed while
    // it is walked.
    const GrowArray<int>* found = decal_grid_query(t, left, top, left + width, top + width);
    for (int index : *found) {
        const Decal& d = t->decals[index];
        int pieces = 1;
        // Doubles the cut until a piece is at most 256 high: size 600 gives 300 with 2 pieces,
        // then 150 with 4, so 4 x 4 quads.
        if (split_large && d.size > DECAL_PIECE_SIZE)
            for (pieces = 2; d.size / float(pieces) > DECAL_PIECE_SIZE; pieces *= 2) {
            }
        compose_decal(d, left, top, 1.0f / width, pieces, sink);
    }
    // Counts the decals found in the touched grid cells, each once however many quads it was split
    // into.
    return found->count;
}

// Texture coordinate of a cell inside its shading block's texture.
float block_coordinate(const Terrain* t, int cell, int block) {
    const float scale = block == t->block_count - 1 ? t->last_block_scale : 1.0f / 512.0f;
    // The half aims at a texel's centre. Cell 448 is 480.5 / 512 as the end of block 0 but, if
    // block 1 is not the last, 32.5 / 512 as its start.
    return (float(cell - SHADING_BLOCK_CELLS * block + SHADING_MARGIN) + 0.5f) * scale;
}

// The next piece end after cell a: at most 64 cells, never across a block edge.
int piece_end(int a, int end) {
    int b = a + SHADING_PIECE;
    // From cell 400 a full piece would reach 464; it is cut at 448, and the next one starts there
    // in the following block.
    const int edge = (a / SHADING_BLOCK_CELLS + 1) * SHADING_BLOCK_CELLS;
    if (b > edge) b = edge;
    return b < end ? b : end;
}

void compose_shading(const Terrain* t, int tx, int tz, int count, const GroundQuadSink& sink) {
    if (t->block_count == 0) return;  // below 64 cells a side the tiles stay unshaded
    const int x_first = 2 * tx, z_first = 2 * tz, cells = 2 * count;
    const float scale = 2.0f / float(cells);
    for (int z0 = z_first; z0 < z_first + cells; z0 = piece_end(z0, z_first + cells)) {
        const int z1 = piece_end(z0, z_first + cells), bz = z0 / SHADING_BLOCK_CELLS;
        for (int x0 = x_first; x0 < x_first + cells; x0 = piece_end(x0, x_first + cells)) {
            const int x1 = piece_end(x0, x_first + cells), bx = x0 / SHADING_BLOCK_CELLS;
            float xy[4][2], uv[4][2];
            rect(-1 + scale * float(x0 - x_first), -1 + scale * float(z0 - z_first), -1 + scale * float(x1 - x_first),
                 -1 + scale * float(z1 - z_first), xy);
            // The far edge uses the block of the near one: at a block border x1 already belongs to
            // the next block, but its coordinate must stay in the margin of the texture being
            // drawn.
            rect(block_coordinate(t, x0, bx), block_coordinate(t, z0, bz), block_coordinate(t, x1, bx),
                 block_coordinate(t, z1, bz), uv);
            emit(sink, GROUND_PASS_SHADING, t->block_textures[bz * t->block_count + bx], xy, uv);
        }
    }
}

}  // namespace

// Reads the camera cell stored in the terrain, so the old origins have to be taken before that
// cell is updated and groundtex_scroll called.
void groundtex_origins(const Terrain* t, int origins[][2]) {
    for (int k = 0; k < GROUND_NEAR_LEVELS; k++) {
        origins[k][0] = terrain_near_origin(t, k, t->camera_cell[0]);
        origins[k][1] = terrain_near_origin(t, k, t->camera_cell[1]);
    }
}

void groundtex_scroll(Terrain* t, const int old_origins[][2]) {
    int now[GROUND_NEAR_LEVELS][2];
    groundtex_origins(t, now);
    for (int k = GROUND_NEAR_LEVELS - 1; k >= 0; k--) {
        // Far moves wrap the same way as a move by their remainder; no slot stays.
        const long dx = long(now[k][0]) - old_origins[k][0], dz = long(now[k][1]) - old_origins[k][1];
        if (dx == 0 && dz == 0) continue;
        // Source and target slots overlap, so the shifted window is built in copies first.
        unsigned textures[GROUND_WINDOW][GROUND_WINDOW];
        int ready[GROUND_WINDOW][GROUND_WINDOW], dirty[GROUND_WINDOW][GROUND_WINDOW];
        for (int j = 0; j < GROUND_WINDOW; j++)
            for (int i = 0; i < GROUND_WINDOW; i++) {
                const long oj = j + dz, oi = i + dx;
                // Texture names rotate instead of being dropped: after a move by +1 in x, column
                // 0's texture serves the last column. Each name stays in exactly one slot.
                textures[j][i] = t->near_textures[k][wrap4(int(oj % GROUND_WINDOW))][wrap4(int(oi % GROUND_WINDOW))];
                const bool kept = oj >= 0 && oj < GROUND_WINDOW && oi >= 0 && oi < GROUND_WINDOW;
                // A slot that entered the window holds a picture of other ground, so it is marked
                // not ready until composited anew.
                ready[j][i] = kept ? t->near_ready[k][oj][oi] : 0;
                dirty[j][i] = kept ? t->near_dirty[k][oj][oi] : 0;
            }
        for (int j = 0; j < GROUND_WINDOW; j++)
            for (int i = 0; i < GROUND_WINDOW; i++) {
                t->near_textures[k][j][i] = textures[j][i];
                t->near_ready[k][j][i] = ready[j][i];
                t->near_dirty[k][j][i] = dirty[j][i];
            }
    }
}

int groundtex_pick_slot(const Terrain* t, int* level, int* row, int* column) {
    const int first = ground_options.texture_min_level;
    // Slots without a valid picture go first, from the largest squares down, so wide areas are
    // covered before detail is added.
    for (int k = GROUND_NEAR_LEVELS - 1; k >= first; k--) {
        if (!terrain_near_level_fits(t, k)) continue;
        for (int j = 0; j < GROUND_WINDOW; j++)
            for (int i = 0; i < GROUND_WINDOW; i++)
                if (!t->near_ready[k][j][i]) {
                    *level = k, *row = j, *column = i;
                    return 2;
                }
    }
    int best = 0;
    for (int k = first; k < GROUND_NEAR_LEVELS; k++) {
        if (!terrain_near_level_fits(t, k)) continue;
        for (int j = 0; j < GROUND_WINDOW; j++)
            for (int i = 0; i < GROUND_WINDOW; i++) {
                const int stamp = t->near_dirty[k][j][i];
                // The smallest positive stamp wins; on a tie the strict comparison keeps the one
                // found first, on the finer level. The outputs stay unset when 0 is returned.
                if (stamp > 0 && (best == 0 || stamp < best)) {
                    best = stamp;
                    *level = k, *row = j, *column = i;
                }
            }
    }
    return best > 0 ? 1 : 0;
}

void groundtex_slot_square(const Terrain* t, int level, int row, int column, int* tx, int* tz, int* count) {
    *count = 1 << level;
    *tx = (terrain_near_origin(t, level, t->camera_cell[0]) + column) << level;
    *tz = (terrain_near_origin(t, level, t->camera_cell[1]) + row) << level;
}

void groundtex_dirty_decal(Terrain* t, int index) {
    const Decal& d = t->decals[index];
    float hx, hz;
    decal_half_extents(d, &hx, &hz);
    const float s = t->spacing;
    // Dividing feet by the spacing gives terrain cells.
    terrain_mark_ground_changed(t, int((d.x - hx) / s), int((d.z - hz) / s), int((d.x + hx) / s), int((d.z + hz) / s));
}

int decal_grid_insert(Terrain* t, int index) {
    groundtex_dirty_decal(t, index);
    const CellRange r = decal_cells(t, index);
    for (int z = r.z0; z <= r.z1; z++)
        for (int x = r.x0; x <= r.x1; x++) {
            GrowArray<int>& cell = t->decal_grid[z][x];
            if (!grow_array_reserve(&cell, cell.count + 1)) {
                // Undoes a partial insertion; removal passes over the cells that were not reached
                // yet.
                decal_grid_remove(t, index);
                return 0;
            }
            // Finds the place behind all smaller or equal indices, then the tail moves up from its
            // end so that nothing is overwritten.
            int at = 0;
            while (at < cell.count && cell[at] <= index) at++;
            for (int i = cell.count; i > at; i--) cell[i] = cell[i - 1];
            cell[at] = index;
            cell.count++;
        }
    return 1;
}

// Only the grid entries go: the decal must still be in t->decals for its cells to be computed, and
// other indices are not renumbered.
void decal_grid_remove(Terrain* t, int index) {
    groundtex_dirty_decal(t, index);
    const CellRange r = decal_cells(t, index);
    for (int z = r.z0; z <= r.z1; z++)
        for (int x = r.x0; x <= r.x1; x++) {
            GrowArray<int>& cell = t->decal_grid[z][x];
            int at = 0;
            while (at < cell.count && cell[at] != index) at++;
            if (at == cell.count) continue;
            for (int i = at; i + 1 < cell.count; i++) cell[i] = cell[i + 1];
            cell.count--;
        }
}

void decal_grid_rebuild(Terrain* t) {
    for (auto& row : t->decal_grid)
        for (auto& cell : row) grow_array_clear(&cell);
    for (int i = 0; i < t->decals.count; i++) decal_grid_insert(t, i);
}

const GrowArray<int>* decal_grid_query(Terrain* t, float x0, float z0, float x1, float z1) {
    const int cx0 = grid_cell(t, x0), cx1 = grid_cell(t, x1), cz0 = grid_cell(t, z0), cz1 = grid_cell(t, z1);
    // Within a single cell the grid's own list is returned without a copy. Either way the answer
    // is by cell, so it may include decals that miss the rectangle.
    if (cx0 == cx1 && cz0 == cz1) return &t->decal_grid[cz0][cx0];
    int current = 0;
    grow_array_clear(&t->decal_scratch[0]);
    for (int z = cz0; z <= cz1; z++)
        for (int x = cx0; x <= cx1; x++) {
            // The two scratch lists swap roles at each cell, because a merge can't write into its
            // own source.
            merge(t->decal_scratch[current], t->decal_grid[z][x], &t->decal_scratch[1 - current]);
            current = 1 - current;
        }
    return &t->decal_scratch[current];
}

int groundtex_compose(Terrain* t, int tx, int tz, int count, int split_large_decals, const GroundQuadSink& sink) {
    // The order matters: tiles are the opaque base, decals blend over them, and shading multiplies
    // what both left. A square of 4 x 4 tiles with 3 decals returns 19; shading quads are not
    // counted.
    compose_tiles(t, tx, tz, count, sink);
    const int decals = compose_decals(t, tx, tz, count, split_large_decals, sink);
    compose_shading(t, tx, tz, count, sink);
    return count * count + decals;
}
