#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <vector>

#include "render/ground_textures.h"
#include "sim/ground_blocks.h"
#include "sim/terrain.h"

namespace {

class GroundTextures : public ::testing::Test {
protected:
    std::unique_ptr<Terrain> owned = std::make_unique<Terrain>();
    Terrain* t = owned.get();

    void make(int n) {
        ASSERT_TRUE(terrain_create(t, n, 2.0f));
        ground_options.texture_min_level = 0;
        for (int k = 0; k < GROUND_NEAR_LEVELS; k++)
            for (int j = 0; j < 4; j++)
                for (int i = 0; i < 4; i++) t->near_textures[k][j][i] = unsigned(100 * (k + 1) + 4 * j + i);
    }
    void TearDown() override { terrain_free(t); }
    void all_ready() {
        for (auto& level : t->near_ready)
            for (auto& row : level)
                for (int& r : row) r = 1;
    }
    void move_camera(int cx, int cz) {
        int old[GROUND_NEAR_LEVELS][2];
        groundtex_origins(t, old);
        t->camera_cell[0] = cx, t->camera_cell[1] = cz;
        groundtex_scroll(t, old);
    }
    int add_decal(float x, float z, float size, float heading = 0, float aspect = 1) {
        if (!t->decals.data) grow_array_init(&t->decals);
        Decal d{7, x, z, heading, size, aspect, std::sin(heading), std::cos(heading), nullptr};
        return grow_array_push(&t->decals, d);
    }
    std::vector<int> query(float x0, float z0, float x1, float z1) {
        const GrowArray<int>* found = decal_grid_query(t, x0, z0, x1, z1);
        return std::vector<int>(found->begin(), found->end());
    }
};

TEST_F(GroundTextures, MovingOneLevelZeroSquareRotatesThatWindowByOneColumn) {
    make(7);
    t->camera_cell[0] = t->camera_cell[1] = 120;
    all_ready();
    const unsigned before1 = t->near_textures[0][2][1];
    // Level 0 starts at texture 120 / 2 - 2 = 58 and moves to 59, so old column 1 becomes column 0
    // and column 3 shows new ground.
    move_camera(122, 120);  // one level-0 texture (2 cells) east
    for (int j = 0; j < 4; j++) {
        for (int i = 0; i < 3; i++) EXPECT_EQ(t->near_ready[0][j][i], 1) << j << "," << i;
        EXPECT_EQ(t->near_ready[0][j][3], 0) << "the new column must be rendered";
    }
    EXPECT_EQ(t->near_textures[0][2][0], before1) << "the picture moved with its square";
    std::set<unsigned> names;
    for (auto& row : t->near_textures[0])
        for (unsigned n : row) names.insert(n);
    // Sixteen different names prove that the column pushed out on the west was handed to the new
    // east column, with none lost or held twice.
    EXPECT_EQ(names.size(), 16u) << "the objects are reused";
    // Level 1 squares are 4 cells: its window moved by at most one.
    int kept = 0;
    for (auto& row : t->near_ready[1])
        for (int r : row) kept += r;
    EXPECT_GE(kept, 12);
}

TEST_F(GroundTextures, NoCameraCellLeavesNoSlotValidAndSmallTerrainsSkipWindowsThatDoNotFit) {
    make(6);
    t->camera_cell[0] = t->camera_cell[1] = 40;
    all_ready();
    int old[GROUND_NEAR_LEVELS][2];
    groundtex_origins(t, old);
    // Origins taken without a camera cell match no real window, so the scroll must treat every
    // slot of a fitting level as new. Levels that do not fit are passed over and keep their 1.
    t->camera_cell[0] = TERRAIN_NO_CAMERA_CELL;
    groundtex_origins(t, old);
    t->camera_cell[0] = 40;
    groundtex_scroll(t, old);
    for (int k = 0; k < GROUND_NEAR_LEVELS; k++)
        for (auto& row : t->near_ready[k])
            for (int r : row) EXPECT_EQ(r, terrain_near_level_fits(t, k) ? 0 : 1) << k;
    EXPECT_EQ(terrain_near_origin(t, 5, 40), -1) << "2 textures of 32 tiles: no window";
    EXPECT_EQ(terrain_near_origin(t, 4, 40), 0);
    EXPECT_EQ(terrain_near_origin(t, 0, -5000), 0) << "far outside: the edge";
    // The terrain has 64 level-0 textures a side, so the last origin that leaves room for four is
    // 60.
    EXPECT_EQ(terrain_near_origin(t, 0, 5000), 60);
    int k, j, i;
    ASSERT_EQ(groundtex_pick_slot(t, &k, &j, &i), 2);
    EXPECT_EQ(k, 4) << "the coarsest level that fits first";
}

TEST_F(GroundTextures, MissingSlotsComeCoarsestFirstThenTheOldestChange) {
    make(7);
    t->camera_cell[0] = t->camera_cell[1] = 100;
    int k, j, i;
    ASSERT_EQ(groundtex_pick_slot(t, &k, &j, &i), 2);
    // The slot is packed into decimal digits: 512 means level 5, row 1, column 2. The return value
    // tells the cases apart: 2 for a missing slot, 1 for a changed one, 0 for nothing to do.
    EXPECT_EQ(k * 100 + j * 10 + i, 500);
    all_ready();
    t->near_ready[5][1][2] = 0;
    ASSERT_EQ(groundtex_pick_slot(t, &k, &j, &i), 2);
    EXPECT_EQ(k * 100 + j * 10 + i, 512);
    all_ready();
    EXPECT_EQ(groundtex_pick_slot(t, &k, &j, &i), 0);
    // The lowest stamp wins, so 9 loses to both 4s. The tie goes to the finer level 1, unlike
    // missing slots, where the coarsest goes first.
    t->near_dirty[3][2][2] = 9;
    t->near_dirty[1][0][3] = 4;
    t->near_dirty[4][3][3] = 4;
    ASSERT_EQ(groundtex_pick_slot(t, &k, &j, &i), 1);
    EXPECT_EQ(k * 100 + j * 10 + i, 103);
    ground_options.texture_min_level = 6;
    t->near_ready[0][0][0] = 0;
    EXPECT_EQ(groundtex_pick_slot(t, &k, &j, &i), 0) << "above level 5 nothing near is rendered";
    // The options are global and outlive the fixture's terrain, so the level is put back.
    ground_options.texture_min_level = 0;
}

TEST_F(GroundTextures, DecalGridFindsEachDecalOnceInAscendingOrder) {
    make(6);  // extent 256: grid cells of 32 feet
    // The centre lies on a corner of the 32-foot grid, so the decal is filed in cells 1 and 2
    // along both axes, yet a query must report it once.
    const int a = add_decal(64, 64, 10);   // across four cells
    const int b = add_decal(10, 10, 4);    // one cell
    const int c = add_decal(100, 40, 4);
    decal_grid_rebuild(t);
    EXPECT_EQ(query(40, 40, 90, 90), (std::vector<int>{a}));
    EXPECT_EQ(query(0, 0, 255, 255), (std::vector<int>{a, b, c}));
    // The decal does not reach this small square. The query answers by grid cell, so callers get
    // candidates, not exact overlaps.
    EXPECT_EQ(query(1, 1, 2, 2), (std::vector<int>{b}));
    EXPECT_EQ(query(-500, -500, 20, 20), (std::vector<int>{b}));
    // A decal filed twice loses one copy per cell when removed.
    decal_grid_insert(t, a);
    EXPECT_EQ(t->decal_grid[1][1].count, 2);
    decal_grid_remove(t, a);
    EXPECT_EQ(t->decal_grid[1][1].count, 1);
    EXPECT_EQ(query(0, 0, 255, 255), (std::vector<int>{a, b, c}));
    decal_grid_remove(t, a);
    EXPECT_EQ(query(0, 0, 255, 255), (std::vector<int>{b, c}));
}

TEST_F(GroundTextures, ADecalStampsTheSlotsAndCoarseTexturesUnderIt) {
    make(7);
    t->camera_cell[0] = t->camera_cell[1] = 100;
    t->frame_counter = 33;
    memset(t->coarse_dirty, 0, 1);
    const int d = add_decal(200, 200, 3);  // cells 99..101
    groundtex_dirty_decal(t, d);
    EXPECT_EQ(t->coarse_dirty[0], 1) << "only the coarse texture of cells 0..127";
    // Level 0 origin 48: slot columns cover cells 96..98, 98..100, 100..102.
    EXPECT_EQ(t->near_dirty[0][1][1], 33);
    EXPECT_EQ(t->near_dirty[0][1][2], 33);
    EXPECT_EQ(t->near_dirty[0][0][0], 0);
    // A later change must not renew the stamp, or a slot that keeps changing would lose its turn
    // to others in groundtex_pick_slot().
    t->frame_counter = 40;
    groundtex_dirty_decal(t, d);
    EXPECT_EQ(t->near_dirty[0][1][1], 33) << "the first change stays the stamp";
}

// The sink takes a plain function and a context pointer, so take() is static and gets its Quads
// back from the void pointer. Quads are copied in the order they arrive, which lets tests index
// them by drawing order.
struct Quads {
    std::vector<GroundQuad> q;
    static void take(void* c, const GroundQuad& quad) { static_cast<Quads*>(c)->q.push_back(quad); }
};

TEST_F(GroundTextures, CompositingLaysTilesThenDecalsThenShadingBlocks) {
    make(9);  // blocks of 512, 512 and 256 texels
    for (int i = 0; i < 512 * 512; i++) t->tile_map[i] = (unsigned char)(i % 512 < 256 ? 0 : 1);
    t->tile_count = 2;
    t->tiles[0].texture = 11, t->tiles[1].texture = 12;
    for (int i = 0; i < 9; i++) t->block_textures[i] = unsigned(60 + i);
    add_decal(2 * 2 * 250 + 4, 2 * 2 * 500 + 4, 2);
    decal_grid_rebuild(t);
    Quads out;
    // The square spans tiles 248 to 264 by 496 to 512, or 992 to 1056 feet in x. The returned
    // count covers tiles and decals but not the shading quad.
    const int elements = groundtex_compose(t, 248, 496, 16, 0, GroundQuadSink{&out, Quads::take});
    EXPECT_EQ(elements, 16 * 16 + 1);
    ASSERT_EQ(out.q.size(), 256u + 1 + 1);  // tiles, one decal, one shading piece
    // Tile (a, b) of the square at x -1 + a/8, with the inner 7/8 of its picture.
    const GroundQuad& tile = out.q[3 * 16 + 9];
    EXPECT_EQ(tile.texture, 12u) << "tile 248 + 9 lies in the right half";
    EXPECT_FLOAT_EQ(tile.xy[0][0], -1 + 9 / 8.0f);
    EXPECT_FLOAT_EQ(tile.xy[0][1], -1 + 3 / 8.0f);
    EXPECT_FLOAT_EQ(tile.uv[0][0], 0.0625f);
    EXPECT_FLOAT_EQ(tile.uv[2][1], 0.9375f);
    EXPECT_EQ(out.q[0].texture, 11u);
    const GroundQuad& decal = out.q[256];
    EXPECT_EQ(decal.pass, GROUND_PASS_DECALS);
    EXPECT_NEAR((decal.xy[0][0] + decal.xy[2][0]) / 2, (1004 - 992) / 64.0f * 2 - 1, 1e-5);
    // Cells 496..528 lie in block column 1, cells 992..1024 in the last block
    // row, whose texture is 256 texels tall.
    const GroundQuad& shade = out.q[257];
    EXPECT_EQ(shade.pass, GROUND_PASS_SHADING);
    EXPECT_EQ(shade.texture, unsigned(60 + 2 * 3 + 1));
    // Blocks advance by 448 cells and have a 32-texel border, so cell 496 is texel 496 - 448 + 32
    // = 80, and the half addresses its centre.
    EXPECT_FLOAT_EQ(shade.uv[0][0], (496 - 448 + 32 + 0.5f) / 512);
    EXPECT_FLOAT_EQ(shade.uv[0][1], (992 - 896 + 32 + 0.5f) / 256) << "the last row scales v too";
    EXPECT_FLOAT_EQ(shade.uv[2][1], (1024 - 896 + 32 + 0.5f) / 256);
}

TEST_F(GroundTextures, ShadingPiecesStopAtBlockEdgesAndLargeDecalsSplit) {
    make(9);
    for (int i = 0; i < 9; i++) t->block_textures[i] = unsigned(60 + i);
    add_decal(512, 512, 600);
    decal_grid_rebuild(t);
    Quads split, whole;
    groundtex_compose(t, 192, 192, 64, 1, GroundQuadSink{&split, Quads::take});
    groundtex_compose(t, 192, 192, 64, 0, GroundQuadSink{&whole, Quads::take});
    int shading = 0, decals_split = 0, decals_whole = 0;
    for (const GroundQuad& q : split.q) {
        decals_split += q.pass == GROUND_PASS_DECALS;
        if (q.pass != GROUND_PASS_SHADING) continue;
        shading++;
        // Maps -1..1 back to cells: the square is 128 cells wide from cell 384, so x = 0 is the
        // block edge at 448.
        const float x0 = (q.xy[0][0] + 1) / 2 * 128 + 384, x1 = (q.xy[2][0] + 1) / 2 * 128 + 384;
        EXPECT_LE(x1 - x0, 64.001f);
        EXPECT_FALSE(x0 < 448 - 1e-3f && x1 > 448 + 1e-3f) << x0 << ".." << x1;
    }
    for (const GroundQuad& q : whole.q) decals_whole += q.pass == GROUND_PASS_DECALS;
    EXPECT_EQ(shading, 2 * 2) << "cells 384..512: pieces 384-448 and 448-512";
    EXPECT_EQ(decals_whole, 1);
    EXPECT_EQ(decals_split, 16) << "600 feet: 4 x 4 pieces of at most 256";
}

}  // namespace
