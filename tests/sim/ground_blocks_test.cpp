/*
 * Checks how the terrain's shading gets into block textures and from there marks the coarse and
 * near ground textures as out of date. The GL is replaced by hooks that hand out texture names and
 * record replacements and deletions, so no window is needed. Each test creates a terrain of a
 * given size in the fixture. Building the drawing makes the textures, reshading flags blocks, and
 * uploading clears those flags and passes them on. The hooks and options are global, so they have
 * to be put back after a test.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "files/image.h"
#include "sim/ground.h"
#include "sim/ground_blocks.h"
#include "sim/terrain.h"

namespace {

// Records what the ground asks of the GL.
struct FakeGl {
    std::vector<int> replaced;  // w << 16 | h of each replacement
    std::vector<unsigned char> last_chain;
    unsigned next = 1;
    int deleted = 0;
    // Names count up from 1 in order of creation, so the tests can tell which block got which, and
    // 0 stays free to mean no texture.
    static unsigned create(void* c, const unsigned char*, int, int, int) { return static_cast<FakeGl*>(c)->next++; }
    static void replace(void* c, unsigned, const unsigned char* chain, int w, int h) {
        auto* gl = static_cast<FakeGl*>(c);
        gl->replaced.push_back(w << 16 | h);
        // Copies only the full-size level at the head of the chain, three bytes a texel, so the
        // record does not depend on the caller's buffer afterwards.
        gl->last_chain.assign(chain, chain + size_t(w) * h * 3);
    }
    static void remove(void* c, unsigned, int, int) { static_cast<FakeGl*>(c)->deleted++; }
};

class GroundBlocks : public ::testing::Test {
protected:
    std::unique_ptr<Terrain> owned = std::make_unique<Terrain>();
    Terrain* t = owned.get();
    FakeGl gl;
    void SetUp() override {
        ground_hooks = GroundHooks{};
        ground_hooks.context = &gl;
        ground_hooks.texture_create = FakeGl::create;
        ground_hooks.texture_replace = FakeGl::replace;
        ground_hooks.texture_delete = FakeGl::remove;
    }
    void TearDown() override {
        // The terrain goes first, while the delete hook is still set, because freeing it deletes
        // its textures through that hook. A test may already have freed it, so a second call must
        // do no harm.
        terrain_free(t);
        ground_hooks = GroundHooks{};
    }
};

TEST_F(GroundBlocks, BlockCountEdgesAndLastScaleFollowTheTerrainSize) {
    // Pairs of terrain size and the blocks along one side.
    const int expected[][2] = {{4, 0}, {5, 1}, {8, 2}, {9, 3}, {11, 10}};
    for (const auto& e : expected) EXPECT_EQ(terrain_block_count(e[0]), e[1]) << e[0];
    ASSERT_TRUE(terrain_create(t, 9, 1.0f));
    EXPECT_EQ(t->block_count, 3);
    EXPECT_EQ(terrain_block_edge(t, 0), 512);
    EXPECT_EQ(terrain_block_edge(t, 1), 512);
    EXPECT_EQ(terrain_block_edge(t, 2), 256);
    EXPECT_FLOAT_EQ(t->last_block_scale, 1.0f / 256);
}

TEST_F(GroundBlocks, ABlockShowsItsCellsAfterAMarginOfClampedShading) {
    ASSERT_TRUE(terrain_create(t, 5, 1.0f));  // 65 x 65 points, one block of 128
    const int g = t->grid_size;
    for (int r = 0; r < g; r++)
        for (int c = 0; c < g; c++) {
            unsigned char* p = t->shading + (r * g + c) * 3;
            // Red holds the column and green the row, so a texel tells which grid point it came
            // from.
            p[0] = (unsigned char)c, p[1] = (unsigned char)r, p[2] = 9;
        }
    ASSERT_EQ(terrain_block_edge(t, 0), 128);
    std::vector<unsigned char> out(128 * 128 * 3);
    terrain_fill_block(t, 0, 0, out.data());
    auto texel = [&](int i, int j) { return out.data() + (j * 128 + i) * 3; };
    // Texel i shows column i - 32, held within 0..64: 0 gives column 0, 40 gives 8, and 127 would
    // give 95 but stops at 64. The 64 cells and two margins of 32 fill the 128 texels.
    EXPECT_EQ(texel(0, 0)[0], 0);
    EXPECT_EQ(texel(32, 40)[0], 0);
    EXPECT_EQ(texel(32, 40)[1], 8);
    EXPECT_EQ(texel(33, 32)[0], 1);
    EXPECT_EQ(texel(127, 127)[0], 64) << "past the grid: its last point";
}

TEST_F(GroundBlocks, DirtyBlocksAreUploadedOneByOneAndPassTheChangeOn) {
    ASSERT_TRUE(terrain_create(t, 9, 1.0f));
    terrain_build_drawing(t);
    EXPECT_EQ(t->block_textures[0], 1u);
    EXPECT_EQ(t->block_textures[8], 9u);

    EXPECT_EQ(terrain_upload_dirty_blocks(t, 0), 0) << "nothing dirty: each block examined once";
    // The search went round all nine blocks and came back to where it began.
    EXPECT_EQ(t->next_block, 0);

    terrain_reshade_rect(t, 440, 0, 460, 10);  // flags the blocks of columns 0 and 1
    EXPECT_EQ(t->block_dirty[0], 0x3);
    // The load leaves every coarse texture flagged. Clearing them lets the flags checked below
    // come from the upload alone.
    memset(t->coarse_dirty, 0, size_t(t->coarse_count * t->coarse_count + 7) / 8);
    t->camera_cell[0] = t->camera_cell[1] = 500;
    // This number is the stamp expected in near_dirty further down.
    t->frame_counter = 12;
    // Changed after the blocks were flagged, so 77 can reach the texture only if the block is
    // filled at upload time.
    memset(t->shading, 77, size_t(t->grid_size) * t->grid_size * 3);
    EXPECT_EQ(terrain_upload_dirty_blocks(t, 1), 1);
    ASSERT_EQ(gl.replaced.size(), 1u);
    EXPECT_EQ(gl.replaced[0], 512 << 16 | 512);
    EXPECT_EQ(gl.last_chain[1000], 77) << "from the current shading";
    EXPECT_EQ(t->block_dirty[0], 0x2);
    // Block (0, 0) covers cells 0..448: coarse textures of columns 0..3 in row 0..3.
    EXPECT_EQ(t->coarse_dirty[0], 0x0f);
    EXPECT_EQ(t->coarse_dirty[1], 0x0f);
    // Level 0 window around cell 500 lies outside it; level 5's meets it.
    for (auto& row : t->near_dirty[0])
        for (int stamp : row) EXPECT_EQ(stamp, 0);
    EXPECT_EQ(t->near_dirty[5][0][0], 12);
    // The block of column 1 was still waiting. Once it is sent, nothing is left.
    EXPECT_EQ(terrain_upload_dirty_blocks(t, 0), 1);
    EXPECT_EQ(terrain_upload_dirty_blocks(t, 0), 0);
}

TEST_F(GroundBlocks, CheckerboardsAndTheWindowTexturesOfALoad) {
    std::vector<unsigned char> chain(img_chain_pixels(64, 64) * 3);
    terrain_checker_image(64, 8, 170, chain.data());
    EXPECT_EQ(chain[0], 0) << "texel (0, 0) is black";
    EXPECT_EQ(chain[8 * 3], 170) << "texel (m, 0) is white at the brightness";
    // Eight texels on in both directions the colour has switched twice and is black again.
    EXPECT_EQ(chain[(8 * 64 + 8) * 3], 0);

    ASSERT_TRUE(terrain_create(t, 7, 1.0f));
    ground_options.texture_size = 512;
    terrain_build_drawing(t);
    EXPECT_EQ(t->fbo, 0u);
    EXPECT_EQ(t->ground_texture_size, 256) << "the back buffer must hold it";
    EXPECT_NE(t->near_textures[5][3][3], 0u);
    EXPECT_EQ(t->coarse_count, 2);
    EXPECT_EQ(t->coarse_dirty[0], 0x0f) << "every coarse texture is rendered after a load";
    terrain_free(t);
    // One block texture, 6 levels of 4 x 4 near textures and 2 x 2 coarse ones.
    EXPECT_EQ(gl.deleted, 1 + 96 + 4);
    EXPECT_EQ(t->camera_cell[0], TERRAIN_NO_CAMERA_CELL);
    EXPECT_EQ(t->ground_texture_size, 128);
    ground_options = GroundOptions{};
}

TEST_F(GroundBlocks, StreamingRunsTheMetricAndForgetsTheWindowsAfterAnEdit) {
    // Static because the hook is a plain function pointer, which a lambda with captures could not
    // become. The count is set to 0 again so that a repeated run starts afresh.
    static int budgets[4];
    static int calls;
    calls = 0;
    ground_hooks.lod_error_step = [](void*, Terrain*, int budget) {
        // The mask keeps the index within the four entries however often the hook is called.
        budgets[calls++ & 3] = budget;
        return 1;
    };
    ASSERT_TRUE(terrain_create(t, 4, 1.0f));
    t->camera_cell[0] = t->camera_cell[1] = 3;
    terrain_stream_step(t);
    EXPECT_EQ(budgets[0], 1000);
    EXPECT_EQ(t->camera_cell[0], 3);
    terrain_stream_full(t);
    EXPECT_LT(budgets[1], 0) << "no limit";
    // The hook reports 1 both times, but only the full pass drops the camera cell. The first
    // coordinate alone carries the mark, and the second keeps its 3.
    EXPECT_EQ(t->camera_cell[0], TERRAIN_NO_CAMERA_CELL);
    EXPECT_EQ(t->camera_cell[1], 3);
}

}  // namespace
