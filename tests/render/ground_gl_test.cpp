#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "files/image.h"
#include "files/vfs.h"
#include "render/gl_caps.h"
#include "render/ground_textures.h"
#include "render/gl_fixture.h"
#include "render/render_hooks.h"
#include "render/render_state.h"
#include "render/terrain_lod.h"
#include "render/texture.h"
#include "sim/ground.h"
#include "sim/ground_blocks.h"
#include "sim/sim_hooks.h"
#include "sim/terrain.h"

namespace {

// The south half's west and east tiles, then the north half's.
const GlRgb kLeft{200, 60, 40}, kRight{30, 160, 60}, kNorthLeft{140, 40, 160}, kNorthRight{220, 140, 20};
const GlRgb kClear{50, 153, 204};  // the start state's clear colour

struct Path {
    const char* name;
    int fbo, shaders, arrays, mipmaps;
};

// A fixture track of 32 x 32 tiles in four quarters of their own colours
// (west and east, south and north), level but for a low swell, with neutral
// shading; seen from a little behind its south edge, looking north and down.
class GroundGl : public GlTest {
protected:
    GroundGl() { width_ = 192, height_ = 144; }
    std::unique_ptr<Terrain> owned = std::make_unique<Terrain>();
    Terrain* t = owned.get();
    unsigned tiles[4] = {0, 0, 0, 0};
    GlCapabilities probed;  // what the driver offers, before a path cuts it down

    void SetUp() override {
        GlTest::SetUp();
        probed = gl_caps;
    }
    void TearDown() override {
        terrain_free(t);
        ground_hooks = GroundHooks{};
        ground_options = GroundOptions{};
        render_options = RenderOptions{};
        GlTest::TearDown();
    }

    unsigned solid_texture(const GlRgb& c) {
        std::vector<unsigned char> chain(img_chain_pixels(32, 32) * 3);
        for (size_t i = 0; i < chain.size(); i += 3)
            chain[i] = (unsigned char)c.r, chain[i + 1] = (unsigned char)c.g, chain[i + 2] = (unsigned char)c.b;
        return tex_create_flags(chain.data(), 32, 32, 3);
    }

    void set_path(const Path& p) {
        gl_caps = probed;
        if (p.shaders) {
            ASSERT_TRUE(use_shaders());
        }
        gl_caps_cut_down(p.mipmaps, p.fbo, p.shaders);
        render_options.no_vertex_arrays = !p.arrays;
        ground_options.texture_size = 128;
        ground_fill_hooks();
    }

    void build(const Path& p) {
        set_path(p);
        ASSERT_TRUE(terrain_create(t, 5, 2.0f));
        const int g = t->grid_size, n = 1 << t->size_exp;
        for (int r = 0; r < g; r++)
            for (int c = 0; c < g; c++) t->heights[r * g + c] = 1.5f * std::sin(float(r) * 0.1f);
        t->min_height = -1.5f, t->max_height = 1.5f;
        memset(t->shading, 128, size_t(g) * g * 3);
        const GlRgb colours[4] = {kLeft, kRight, kNorthLeft, kNorthRight};
        t->tile_count = 4;
        for (int k = 0; k < 4; k++) t->tiles[k].texture = tiles[k] = solid_texture(colours[k]);
        for (int z = 0; z < n; z++)
            for (int x = 0; x < n; x++) t->tile_map[z * n + x] = (z < n / 2 ? 2 : 0) + (x < n / 2 ? 0 : 1);
        terrain_build_drawing(t);
    }

    // One frame as the scene draws the ground: textures, projection, mesh.
    void frame() {
        const float e = t->extent;
        frame_from(e / 2, 8, e + 1, 0.26f);  // about 15 degrees down
    }
    void frame_from(float x, float y, float z, float a) {
        const float eye[3] = {x, y, z};
        const float axes[3][3] = {{1, 0, 0}, {0, std::cos(a), -std::sin(a)}, {0, std::sin(a), std::cos(a)}};
        for (int i = 0; i < 3; i++) t->camera_eye[i] = eye[i], t->view_dir[i] = -axes[2][i];
        glViewport(0, 0, width_, height_);
        groundtex_update(t);
        const float half_w = std::tan(55 * 3.14159265f / 180), half_h = half_w * float(height_) / float(width_);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glFrustum(-half_w / 4, half_w / 4, -half_h / 4, half_h / 4, 0.25, 5000);
        glMatrixMode(GL_MODELVIEW);
        float m[16] = {};
        for (int i = 0; i < 3; i++)
            for (int j = 0; j < 3; j++) m[j * 4 + i] = axes[i][j];
        m[15] = 1;
        glLoadMatrixf(m);
        glTranslatef(-eye[0], -eye[1], -eye[2]);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_ALWAYS);
        terrain_draw(t);
    }

    GlRgb left() const { return mean(8, 4, 80, 56); }
    GlRgb right() const { return mean(112, 4, 184, 56); }

    // The lower part of the frame is ground, every pixel of it.
    void expect_no_clear_colour() {
        int holes = 0;
        for (int y = 0; y < 60; y++)
            for (int x = 0; x < width_; x++)
                if (rgb_near(pixel(x, y), kClear, 24)) holes++;
        EXPECT_EQ(holes, 0);
    }
};

TEST_F(GroundGl, LeftAndRightHalvesShowTheirTilesOnEveryPathAndStayStable) {
    const Path paths[] = {
        {"fbo", 1, 0, 1, 1},           {"copy", 0, 0, 1, 1},         {"shaders", 1, 1, 1, 1},
        {"immediate", 1, 0, 0, 1},     {"nomipmaps", 1, 0, 1, 0},    {"copy_nomipmaps_immediate", 0, 1, 0, 0},
    };
    GlRgb reference_left{}, reference_right{};
    for (const Path& p : paths) {
        SCOPED_TRACE(p.name);
        build(p);
        if (::testing::Test::HasFatalFailure()) return;
        EXPECT_EQ(t->fbo != 0, p.fbo && probed.has_framebuffer_object);
        GlRgb first_left{}, first_right{};
        for (int n = 1; n <= 100; n++) {
            frame();
            if (n != 1 && n != 10 && n != 100) continue;
            SCOPED_TRACE(::testing::Message() << "frame " << n);
            capture((std::string(".") + p.name + "_" + std::to_string(n)).c_str());
            EXPECT_TRUE(rgb_near(left(), kLeft, 16));
            EXPECT_TRUE(rgb_near(right(), kRight, 16));
            expect_no_clear_colour();
            if (n == 1) first_left = left(), first_right = right();
            EXPECT_TRUE(rgb_near(left(), first_left, 6));
            EXPECT_TRUE(rgb_near(right(), first_right, 6));
        }
        EXPECT_GT(render_stats.ground_polygons, 0);
        for (int k = 0; k <= 3; k++)
            for (auto& row : t->near_ready[k])
                for (int r : row) EXPECT_EQ(r, 1) << "level " << k << " rendered within 100 frames";
        if (&p == paths) reference_left = left(), reference_right = right();
        EXPECT_TRUE(rgb_near(left(), reference_left, 10));
        EXPECT_TRUE(rgb_near(right(), reference_right, 10));
        terrain_free(t);
        glDeleteTextures(4, tiles);
    }
}

// The coarse texture's level 0 as composited now (RGB, bottom row first).
std::vector<unsigned char> coarse_texels(const Terrain* t) {
    const int s = t->ground_texture_size;
    std::vector<unsigned char> texels(size_t(s) * s * 3);
    glBindTexture(GL_TEXTURE_2D, t->coarse_textures[0]);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGB, GL_UNSIGNED_BYTE, texels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    return texels;
}

TEST_F(GroundGl, AWindowSmallerThanTheTextureTakesTheCopyInPiecesWithTheSamePicture) {
    build(Path{"copy", 0, 0, 1, 1});
    ASSERT_EQ(t->fbo, 0u);
    ASSERT_EQ(t->ground_texture_size, 128);
    // The whole texture through a window that holds it: the reference.
    glViewport(0, 0, width_, height_);
    groundtex_update(t);
    ASSERT_EQ(terrain_bit(t->coarse_dirty, 0), 0);
    const std::vector<unsigned char> whole = coarse_texels(t);
    // Through 96 x 96 (pieces of 64) and 64 x 200 (pieces of 64, one side
    // short), the same picture, each piece in its place.
    const int sizes[][2] = {{96, 96}, {64, 200}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(::testing::Message() << size[0] << " x " << size[1]);
        terrain_set_bit(t->coarse_dirty, 0);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glBindTexture(GL_TEXTURE_2D, t->coarse_textures[0]);
        glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, 64, 64);  // black over the old picture
        glViewport(0, 0, size[0], size[1]);
        groundtex_update(t);
        EXPECT_EQ(terrain_bit(t->coarse_dirty, 0), 0);
        GLint viewport[4];
        glGetIntegerv(GL_VIEWPORT, viewport);
        EXPECT_EQ(viewport[2], size[0]) << "the caller's viewport is kept";
        EXPECT_EQ(viewport[3], size[1]);
        const std::vector<unsigned char> pieced = coarse_texels(t);
        int differing = 0;
        for (size_t i = 0; i < whole.size(); i++) differing += std::abs(int(whole[i]) - int(pieced[i])) > 8;
        EXPECT_EQ(differing, 0);
        // Each quarter's colour in its place, the north (z 0) in the first
        // rows: nothing mirrored or turned.
        const int s = t->ground_texture_size;
        for (const int y : {2, s / 2 - 2, s / 2 + 2, s - 3}) {
            const bool north = y < s / 2;
            const unsigned char* west = &pieced[(size_t(y) * s + 4) * 3];
            const unsigned char* east = &pieced[(size_t(y) * s + s - 5) * 3];
            EXPECT_TRUE(rgb_near(GlRgb{west[0], west[1], west[2]}, north ? kNorthLeft : kLeft, 16)) << "row " << y;
            EXPECT_TRUE(rgb_near(GlRgb{east[0], east[1], east[2]}, north ? kNorthRight : kRight, 16)) << "row " << y;
        }
    }
    // No window at all: nothing is composited, the texture waits.
    terrain_set_bit(t->coarse_dirty, 0);
    glViewport(0, 0, 0, 0);
    groundtex_update(t);
    EXPECT_EQ(terrain_bit(t->coarse_dirty, 0), 1);
}

TEST_F(GroundGl, AnIncompleteFramebufferLeavesTheSlotToBeTriedAgainWithDepthWritesOn) {
    build(Path{"fbo", 1, 0, 1, 1});
    if (!t->fbo) GTEST_SKIP() << "no framebuffer objects on this driver";
    GLuint empty = 0;
    glGenTextures(1, &empty);  // a name with no picture: an incomplete attachment
    glViewport(0, 0, width_, height_);
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(groundtex_render(t, empty, 0, 0, 4), 0);
    GLboolean depth_writes = GL_FALSE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depth_writes);
    EXPECT_EQ(depth_writes, GL_TRUE);
    GLint bound = -1;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &bound);
    EXPECT_EQ(bound, 0);
    // The real slots still render afterwards.
    frame();
    EXPECT_EQ(terrain_bit(t->coarse_dirty, 0), 0);
    glDeleteTextures(1, &empty);
}

TEST_F(GroundGl, DecalsAndShadingChangesReachTheDrawnGround) {
    build(Path{"fbo", 1, 0, 1, 1});
    std::vector<unsigned char> chain(img_chain_pixels(32, 32) * 4);
    for (size_t i = 0; i < chain.size(); i += 4) chain[i] = 240, chain[i + 1] = 220, chain[i + 2] = 20, chain[i + 3] = 255;
    const unsigned yellow = tex_create_flags(chain.data(), 32, 32, 4);
    grow_array_init(&t->decals);
    // A square decal of 12 feet on the west half, 15 feet ahead of the camera.
    grow_array_push(&t->decals, Decal{yellow, t->extent * 0.42f, t->extent - 14, 0.3f, 12, 1, std::sin(0.3f),
                                       std::cos(0.3f), nullptr});
    decal_grid_rebuild(t);
    for (int n = 0; n < 20; n++) frame();
    // The east half darkened to half its light after the windows were made:
    // the block upload passes it on to the textures over it.
    const int g = t->grid_size;
    for (int r = 0; r < g; r++)
        for (int c = g / 2 + 1; c < g; c++) memset(t->shading + (r * g + c) * 3, 64, 3);
    terrain_set_blocks_dirty(t, g / 2, 0, g - 1, g - 1);
    for (int n = 0; n < 100; n++) {
        terrain_stream_step(t);
        frame();
    }
    capture();
    int decal_pixels = 0;
    for (int y = 0; y < height_; y++)
        for (int x = 0; x < width_ / 2; x++) decal_pixels += rgb_near(pixel(x, y), GlRgb{240, 220, 20}, 24);
    EXPECT_GT(decal_pixels, 100);
    EXPECT_TRUE(rgb_near(right(), GlRgb{kRight.r / 2, kRight.g / 2, kRight.b / 2}, 12)) << "the east half in half light";
    EXPECT_TRUE(rgb_near(mean(8, 4, 40, 30), kLeft, 16)) << "the west half as it was";
    glDeleteTextures(1, &yellow);
}

// The generated first track as a rider sees it from the middle of its ground.
TEST_F(GroundGl, RabbithillGroundIsDrawnWhole) {
    setenv("RL_HOME", RL_GAME_DIR_PATH, 1);
    vfs_reset();
    render_fill_sim_hooks();
    for (const Path& p : {Path{"fbo", 1, 0, 1, 1}, Path{"copy", 0, 0, 1, 1}}) {
        SCOPED_TRACE(p.name);
        set_path(p);
        ASSERT_EQ(terrain_load(t, "@rabbithill"), 1);
        const float x = t->extent * 0.5f, z = t->extent * 0.62f;
        for (int n = 1; n <= 30; n++) frame_from(x, terrain_height_at(t, x, z) + 6, z, 0.2f);
        capture((std::string(".") + p.name).c_str());
        expect_no_clear_colour();
        const GlRgb ground = mean(0, 0, width_, 60);
        EXPECT_GT(ground.r + ground.g + ground.b, 120) << "composited ground, not the black stand-ins";
        EXPECT_GT(render_stats.ground_polygons, 100);
        terrain_free(t);
    }
    sim_render_hooks = SimRenderHooks{};
    vfs_reset();
}

// The smallest windows a player can choose still get the track's ground: at
// 160 x 120, below the 128 texels of a ground texture, from the rider's seat
// and from the chase camera, with the settings' defaults (the back-buffer
// copy, no ground mipmaps, no shaders). The framebuffer object, which never
// depends on the window, draws the same views as the reference.
class TinyWindowGround : public GroundGl {
protected:
    TinyWindowGround() { width_ = 160, height_ = 120; }
};

TEST_F(TinyWindowGround, RabbithillGroundUnderTheHorizonHasItsColoursNotBlack) {
    setenv("RL_HOME", RL_GAME_DIR_PATH, 1);
    vfs_reset();
    render_fill_sim_hooks();
    struct View {
        const char* name;
        float up, back, down;  // feet over the ground and behind the point, radians down
    };
    const View views[] = {{"seat", 5, 0, 0.1f}, {"chase", 12, 20, 0.35f}};
    GlRgb reference[2] = {};
    for (const Path& p : {Path{"fbo", 1, 0, 1, 1}, Path{"copy", 0, 0, 1, 0}}) {
        SCOPED_TRACE(p.name);
        set_path(p);
        ASSERT_EQ(terrain_load(t, "@rabbithill"), 1);
        if (p.fbo && !t->fbo) {
            terrain_free(t);
            continue;  // no framebuffer objects here: no reference
        }
        ASSERT_LT(height_, t->ground_texture_size);
        const float x = t->extent * 0.5f, z = t->extent * 0.62f;
        for (int v = 0; v < 2; v++) {
            const View& view = views[v];
            SCOPED_TRACE(view.name);
            const float ez = z + view.back;
            for (int n = 1; n <= 30; n++) frame_from(x, terrain_height_at(t, x, ez) + view.up, ez, view.down);
            capture((std::string(".") + p.name + "_" + view.name).c_str());
            // Rows 0..47 from the bottom lie well under the horizon in both views.
            int black = 0;
            for (int y = 0; y < 48; y++)
                for (int x = 0; x < width_; x++) {
                    const GlRgb c = pixel(x, y);
                    black += c.r + c.g + c.b < 60;
                }
            EXPECT_LT(black, width_ * 48 / 100) << "at most 1% of the ground near black";
            const GlRgb ground = mean(0, 0, width_, 48);
            EXPECT_GT(ground.r + ground.g + ground.b, 180);
            EXPECT_GT(std::max(ground.r, ground.g), ground.b + 20) << "earth and grass, not sky";
            if (p.fbo) {
                reference[v] = ground;
            } else if (reference[v].r + reference[v].g + reference[v].b > 0) {
                EXPECT_TRUE(rgb_near(ground, reference[v], 20)) << "the framebuffer object's picture";
            }
        }
        terrain_free(t);
    }
    sim_render_hooks = SimRenderHooks{};
    vfs_reset();
}

}  // namespace
