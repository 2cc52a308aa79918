/*
 * Copies the terrain's shading into overlapping ground textures called blocks, and tracks which
 * blocks and which finer window textures are out of date. terrain_alloc_drawing sizes and clears
 * the arrays, terrain_build_drawing then fills them through the renderer's hooks, and
 * terrain_free_drawing releases both. In between, changed shading sets block bits, and the stream
 * functions upload one flagged block per call. Each upload in turn flags the coarse and near
 * window tiles over that block. The block, coarse and near layouts all derive from size_exp, so it
 * must not change while the arrays live.
 */
#include "sim/ground_blocks.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "files/image.h"
#include "files/message.h"
#include "files/util.h"
#include "platform/log.h"
#include "sim/sim_hooks.h"
#include "sim/terrain.h"
#include "sim/track_hooks.h"

GroundOptions ground_options;
// Each hook is tested before it is called here, so with an empty table the terrain still works and
// its texture names stay 0.
GroundHooks ground_hooks;

namespace {

// 448 cells plus a margin of 32 on both sides make exactly 512 texels, the largest edge.
// block_scratch is sized for the mip chain of that edge, so a larger edge needs a larger scratch.
enum {
    BLOCK_CELLS = 448,      // cells of a block
    BLOCK_MARGIN = 32,      // texels before a block's first cell
    BLOCK_MAX_EDGE = 512,
    STREAM_BUDGET = 1000,   // metric points per frame
};

// A block's texels and their mip chain: no allocation per upload.
unsigned char block_scratch[(512 * 512 * 4 / 3 + 64) * 3];

int clampi(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

int lod_step(Terrain* t, int budget) {
    return ground_hooks.lod_error_step ? ground_hooks.lod_error_step(ground_hooks.context, t, budget) : 1;
}

unsigned texture_create(const unsigned char* chain, int w, int h, int kind) {
    return ground_hooks.texture_create ? ground_hooks.texture_create(ground_hooks.context, chain, w, h, kind) : 0;
}

void texture_delete(unsigned texture, int w, int h) {
    if (texture && ground_hooks.texture_delete) ground_hooks.texture_delete(ground_hooks.context, texture, w, h);
}

// Rounds up to whole bytes and adds a spare one, so a count of 0 still gets a valid array; 9 bits
// take 3 bytes.
unsigned char* bits_alloc(int count) {
    const size_t bytes = size_t(count + 7) / 8 + 1;
    auto* bits = static_cast<unsigned char*>(util_xmalloc(bytes));
    memset(bits, 0, bytes);
    return bits;
}

// Fills the scratch with block (bx, bz) and its mip levels.
void block_image(const Terrain* t, int bx, int bz) {
    const int w = terrain_block_edge(t, bx), h = terrain_block_edge(t, bz);
    terrain_fill_block(t, bx, bz, block_scratch);
    img_build_mips_rgb(block_scratch, w, h);
}

// Every block passes through the same scratch, which the next block overwrites as soon as the
// create hook has returned.
void build_blocks(Terrain* t) {
    const int b = t->block_count;
    if (track_debug_level >= 1)
        kobl_log("%dx%d low detail textures needed for %dx%d field\n", b, b, t->grid_size, t->grid_size);
    for (int bz = 0; bz < b; bz++)
        for (int bx = 0; bx < b; bx++) {
            block_image(t, bx, bz);
            t->block_textures[bz * b + bx] =
                texture_create(block_scratch, terrain_block_edge(t, bx), terrain_block_edge(t, bz), GROUND_TEXTURE_BLOCK);
        }
    // All blocks have just been made from the current shading, so none is pending. The byte count
    // must match the one in bits_alloc.
    memset(t->block_dirty, 0, size_t(b * b + 7) / 8 + 1);
    t->next_block = 0;
    if (track_debug_level >= 1)
        kobl_log("%lu bytes texture memory used after low detail ground textures\n", sim_tex_bytes());
}

// The window tiles are flagged even when the block has no texture. The block's image goes into the
// existing texture, whose edges stay the same because they depend only on size_exp.
void upload_block(Terrain* t, int bx, int bz) {
    const int x0 = BLOCK_CELLS * bx, z0 = BLOCK_CELLS * bz;
    terrain_mark_ground_changed(t, x0, z0, x0 + BLOCK_CELLS, z0 + BLOCK_CELLS);
    block_image(t, bx, bz);
    const unsigned texture = t->block_textures[bz * t->block_count + bx];
    if (texture && ground_hooks.texture_replace)
        ground_hooks.texture_replace(ground_hooks.context, texture, block_scratch, terrain_block_edge(t, bx),
                                     terrain_block_edge(t, bz));
}

// The framebuffer object decides how large a ground texture may be: without
// one it is copied from the back buffer, which must hold it.
void create_fbo(Terrain* t) {
    t->fbo = ground_hooks.fbo_create ? ground_hooks.fbo_create(ground_hooks.context) : 0;
    if (t->fbo) {
        t->ground_texture_size = ground_options.texture_size;
        msg_print("Using frame buffer objects");
    } else {
        // A smaller configured size is kept; 1024 would become 256.
        t->ground_texture_size = ground_options.texture_size < 256 ? ground_options.texture_size : 256;
    }
}

// The checkerboards that stand in the windows' textures until those are
// rendered: one image per level, shared by its textures. Without a renderer
// to take them there is nothing to draw (every texture stays 0).
void make_window_textures(Terrain* t) {
    // Runs after create_fbo, which settles both the texture size and the kind used here. The dirty
    // bits are set before the hook test, so they are right without a renderer too.
    const int coarse = t->coarse_count * t->coarse_count;
    for (int i = 0; i < coarse; i++) terrain_set_bit(t->coarse_dirty, i);
    if (!ground_hooks.texture_create) return;
    const int size = t->ground_texture_size, kind = t->fbo ? GROUND_TEXTURE_FBO : GROUND_TEXTURE_COPIED;
    std::vector<unsigned char> chain(img_chain_pixels(size, size) * 3);
    for (int k = 0; k < GROUND_NEAR_LEVELS; k++) {
        // Each level halves the squares and darkens the white: level 0 has 64 texels at 255, level
        // 1 has 32 at 212. terrain_checker_image divides by the square size, so 64 >> k must not
        // reach 0, which limits this to seven levels.
        terrain_checker_image(size, 64 >> k, (1530 - 255 * k) / 6, chain.data());
        for (auto& row : t->near_textures[k])
            for (unsigned& texture : row) texture = texture_create(chain.data(), size, size, kind);
    }
    // Brightness 0 makes both kinds of square black, so the coarse textures start out plain black.
    terrain_checker_image(size, 16, 0, chain.data());
    for (int i = 0; i < coarse; i++) t->coarse_textures[i] = texture_create(chain.data(), size, size, kind);
}

}  // namespace

// The cells per side, 2 << size_exp, divided by 448 and rounded up, counted in units of 64 cells.
// Size_exp 8 has 512 cells, so (8 + 6) / 7 = 2 blocks; below size_exp 5 the result is 0 and there
// are no blocks.
int terrain_block_count(int size_exp) { return ((2 << size_exp) / 64 + 6) / 7; }

// The smallest power of two that holds the remaining cells and both margins, at most 512. With
// size_exp 8, block 0 needs 576 and gets 512, while block 1 needs 512 - 448 + 64 = 128 and gets
// 128.
int terrain_block_edge(const Terrain* t, int b) {
    const int need = (2 << t->size_exp) - BLOCK_CELLS * b + 2 * BLOCK_MARGIN;
    int edge = 1;
    while (edge < need && edge < BLOCK_MAX_EDGE) edge *= 2;
    return edge;
}

void terrain_fill_block(const Terrain* t, int bx, int bz, unsigned char* out) {
    const int w = terrain_block_edge(t, bx), h = terrain_block_edge(t, bz);
    const int last = t->grid_size - 1, g = t->grid_size;
    for (int j = 0; j < h; j++) {
        // Rows and columns beyond the grid repeat its border point, which fills the outer margins
        // and any texels left over by the power of two.
        const int r = clampi(BLOCK_CELLS * bz - BLOCK_MARGIN + j, 0, last);
        for (int i = 0; i < w; i++) {
            const int c = clampi(BLOCK_CELLS * bx - BLOCK_MARGIN + i, 0, last);
            memcpy(out + (size_t(j) * w + i) * 3, t->shading + (size_t(r) * g + c) * 3, 3);
        }
    }
}

void terrain_set_blocks_dirty(Terrain* t, int column0, int row0, int column1, int row1) {
    const int b = t->block_count;
    // Small terrains have no blocks; without this return the limits below would be 0 to -1.
    if (b == 0 || !t->block_dirty) return;
    const int bx0 = clampi(column0 / BLOCK_CELLS, 0, b - 1), bx1 = clampi(column1 / BLOCK_CELLS, 0, b - 1);
    const int bz0 = clampi(row0 / BLOCK_CELLS, 0, b - 1), bz1 = clampi(row1 / BLOCK_CELLS, 0, b - 1);
    for (int bz = bz0; bz <= bz1; bz++)
        for (int bx = bx0; bx <= bx1; bx++) terrain_set_bit(t->block_dirty, bz * b + bx);
}

// A count of 0 means all blocks. The search resumes at next_block, so frequent changes to one
// block cannot keep the others waiting, and it looks at each block at most once per call. Returns
// the number uploaded.
int terrain_upload_dirty_blocks(Terrain* t, int count) {
    const int blocks = t->block_count * t->block_count;
    if (blocks == 0) return 0;
    if (count == 0) count = blocks;
    int done = 0;
    for (int examined = 0; examined < blocks && done < count; examined++) {
        const int i = t->next_block;
        t->next_block = (i + 1) % blocks;
        if (!terrain_bit(t->block_dirty, i)) continue;
        // Cleared before the upload, which reads the shading as it is now.
        terrain_clear_bit(t->block_dirty, i);
        upload_block(t, i % t->block_count, i / t->block_count);
        done++;
    }
    return done;
}

void terrain_checker_image(int size, int cell, int brightness, unsigned char* out) {
    for (int y = 0; y < size; y++)
        for (int x = 0; x < size; x++) {
            const int white = ((x / cell) ^ (y / cell)) & 1;
            memset(out + (size_t(y) * size + x) * 3, white ? 255 * brightness / 255 : 0, 3);
        }
    img_build_mips_rgb(out, size, size);
}

void terrain_stream_step(Terrain* t) {
    if (!t->heights) return;
    lod_step(t, STREAM_BUDGET);
    terrain_upload_dirty_blocks(t, 1);
}

void terrain_stream_full(Terrain* t) {
    if (!t->heights) return;
    lod_step(t, -1);
    terrain_upload_dirty_blocks(t, 1);
    // Reset only after the upload, whose marking of near tiles still needs the old camera cell.
    t->camera_cell[0] = TERRAIN_NO_CAMERA_CELL;
}

int terrain_near_level_fits(const Terrain* t, int level) {
    return level >= 0 && level < GROUND_NEAR_LEVELS && t->size_exp - level >= 2;
}

// Rounds down, so an eye at -0.5 with spacing 1 is in cell -1. The result is held within 2^28
// either way because converting a larger float to int is undefined; a NaN fails the first
// comparison and gives the lower limit.
int terrain_camera_cell(float eye, float spacing) {
    const float c = std::floor(eye / spacing);
    const float limit = float(1 << 28);
    return c > -limit ? (c < limit ? int(c) : 1 << 28) : -(1 << 28);
}

int terrain_window_origin(int size_exp, int level, int camera_cell) {
    if (size_exp - level < 2) return -1;
    // A tile of this level is 2 << level cells wide. Taking off half a tile first makes the window
    // move when the camera passes a tile's middle: at level 0, cells 9 and 10 both give origin 3,
    // cell 11 gives 4. The clamp then keeps the window on the terrain.
    const int u = ((camera_cell - (1 << level)) >> (level + 1)) - 1;
    return clampi(u, 0, (1 << (size_exp - level)) - GROUND_WINDOW);
}

int terrain_near_origin(const Terrain* t, int level, int camera_cell) {
    if (!terrain_near_level_fits(t, level)) return -1;
    if (camera_cell == TERRAIN_NO_CAMERA_CELL) return TERRAIN_NO_CAMERA_CELL;
    return terrain_window_origin(t->size_exp, level, camera_cell);
}

// Takes cell coordinates with both ends included. Coarse tiles get a bit, near tiles the frame
// number of their change.
void terrain_mark_ground_changed(Terrain* t, int x0, int z0, int x1, int z1) {
    if (t->coarse_dirty) {
        const int shift = t->coarse_level + 1, top = t->coarse_count - 1;
        const int cx0 = clampi(x0 >> shift, 0, top), cx1 = clampi(x1 >> shift, 0, top);
        const int cz0 = clampi(z0 >> shift, 0, top), cz1 = clampi(z1 >> shift, 0, top);
        for (int cz = cz0; cz <= cz1; cz++)
            for (int cx = cx0; cx <= cx1; cx++) terrain_set_bit(t->coarse_dirty, cz * t->coarse_count + cx);
    }
    // 0 marks a clean near tile, so a change during frame 0 is stamped 1.
    const int stamp = t->frame_counter ? t->frame_counter : 1;
    for (int k = ground_options.texture_min_level; k < GROUND_NEAR_LEVELS; k++) {
        const int u = terrain_near_origin(t, k, t->camera_cell[0]), w = terrain_near_origin(t, k, t->camera_cell[1]);
        // A level too coarse for this terrain has origin -1 and no window to mark.
        if (u < 0 || w < 0) continue;
        const int cells = 2 << k;
        for (int r = 0; r < GROUND_WINDOW; r++)
            for (int c = 0; c < GROUND_WINDOW; c++) {
                const int sx = (u + c) * cells, sz = (w + r) * cells;
                // Tiles that merely touch the rectangle count as changed: a tile over cells 12 to
                // 16 is flagged by a change starting at 16.
                if (sx > x1 || sx + cells < x0 || sz > z1 || sz + cells < z0) continue;
                // An older stamp stays, so it tells how long the tile has been waiting.
                if (t->near_dirty[k][r][c] == 0) t->near_dirty[k][r][c] = stamp;
            }
    }
}

void terrain_alloc_drawing(Terrain* t) {
    const int n = t->size_exp;
    const size_t nodes = size_t(terrain_lod_offset(n + 1));
    t->lod_metric = static_cast<float*>(util_xmalloc(nodes * sizeof(float)));
    t->lod_metric_next = static_cast<float*>(util_xmalloc(nodes * sizeof(float)));
    memset(t->lod_metric, 0, nodes * sizeof(float));
    memset(t->lod_metric_next, 0, nodes * sizeof(float));
    t->lod_split = bits_alloc(int(nodes));
    t->lod_job = TerrainLodJob{0, n, 0, 0, 0, 0, 0.0f};
    t->detail = ground_options.detail;
    t->camera_cell[0] = t->camera_cell[1] = TERRAIN_NO_CAMERA_CELL;
    t->block_count = terrain_block_count(n);
    const int blocks = t->block_count * t->block_count;
    // The extra element keeps the size above zero when there are no blocks.
    t->block_textures = static_cast<unsigned*>(util_xmalloc(size_t(blocks + 1) * sizeof(unsigned)));
    memset(t->block_textures, 0, size_t(blocks + 1) * sizeof(unsigned));
    t->block_dirty = bits_alloc(blocks);
    if (t->block_count > 0) t->last_block_scale = 1.0f / float(terrain_block_edge(t, t->block_count - 1));
    // Below 64 tiles a side one coarse texture covers the whole terrain.
    t->coarse_level = n < 6 ? n : 6;
    // With size_exp 8 the coarse level is 6, giving 4 x 4 textures of 128 cells a side.
    t->coarse_count = 1 << (n - t->coarse_level);
    const int coarse = t->coarse_count * t->coarse_count;
    t->coarse_textures = static_cast<unsigned*>(util_xmalloc(size_t(coarse) * sizeof(unsigned)));
    memset(t->coarse_textures, 0, size_t(coarse) * sizeof(unsigned));
    t->coarse_dirty = bits_alloc(coarse);
    for (int i = 0; i < coarse; i++) terrain_set_bit(t->coarse_dirty, i);
}

void terrain_build_drawing(Terrain* t) {
    lod_step(t, -1);
    build_blocks(t);
    create_fbo(t);
    make_window_textures(t);
    if (t->decals.data && ground_hooks.decal_grid_rebuild) ground_hooks.decal_grid_rebuild(ground_hooks.context, t);
}

// The textures go first, since their names are in the arrays freed at the end. Their sizes are
// taken from ground_texture_size and size_exp, which must still be those used at creation. The
// loops skip arrays that are null.
void terrain_free_drawing(Terrain* t) {
    if (t->fbo && ground_hooks.fbo_delete) ground_hooks.fbo_delete(ground_hooks.context, t->fbo);
    const int size = t->ground_texture_size;
    for (auto& level : t->near_textures)
        for (auto& row : level)
            for (unsigned texture : row) texture_delete(texture, size, size);
    for (int i = 0; i < t->coarse_count * t->coarse_count && t->coarse_textures; i++)
        texture_delete(t->coarse_textures[i], size, size);
    const int b = t->block_count;
    for (int i = 0; i < b * b && t->block_textures; i++)
        texture_delete(t->block_textures[i], terrain_block_edge(t, i % b), terrain_block_edge(t, i / b));
    for (auto& row : t->decal_grid)
        for (auto& cell : row) grow_array_free(&cell);
    for (auto& list : t->decal_scratch) grow_array_free(&list);
    free(t->lod_metric);
    free(t->lod_metric_next);
    free(t->lod_split);
    free(t->block_textures);
    free(t->block_dirty);
    free(t->coarse_textures);
    free(t->coarse_dirty);
}
