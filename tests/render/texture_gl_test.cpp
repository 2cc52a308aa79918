// Texture uploads, the cache and animated textures on the software rasteriser.
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "files/image.h"
#include "files/png_io.h"
#include "render/gl_data_fixture.h"
#include "render/texture_data.h"

namespace {

// Uploads small pictures with known texels, then reads levels and parameters back from GL to check
// what was stored. A picture reaches GL either directly as a chain, largest level first with no
// gaps, or as a file written to the data folder and loaded by name through the cache. The tests
// and the loader share tex_cache, tex_anims, tex_bytes_total, tex_generation and render_options,
// and the exact counts expected here need the cache, the animations and the byte total to start
// empty. The helpers that read or draw leave their texture bound, and several tests query it right
// afterwards.
GLint level_width(GLuint t, int level) {
    GLint w = 0;
    glBindTexture(GL_TEXTURE_2D, t);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &w);
    return w;
}

// The caller gives the size of the level, width x height x 3, because glGetTexImage writes the
// whole level whatever the buffer holds. With GL's default pack alignment each row starts on a
// multiple of 4 bytes, so that size fits single rows and widths such as 8, 128 or 256, but not a 2
// x 2 level.
std::vector<unsigned char> level_pixels(GLuint t, int level, int bytes) {
    std::vector<unsigned char> out(size_t(bytes), 0);
    glBindTexture(GL_TEXTURE_2D, t);
    glGetTexImage(GL_TEXTURE_2D, level, GL_RGB, GL_UNSIGNED_BYTE, out.data());
    return out;
}

// A quad over the whole frame with the texture, colours as they stand.
void draw_full_quad(GLuint t) {
    // With both matrices at identity, -1 and 1 are the edges of clip space, so the quad fills the
    // viewport.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, t);
    // GL_REPLACE takes the texel as it is; the default mode would multiply it by the current
    // colour.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glBegin(GL_QUADS);
    // The first row uploaded lies at t = 0, so t = 1 goes to the bottom corners to show the
    // picture upright.
    glTexCoord2f(0, 1), glVertex2f(-1, -1);
    glTexCoord2f(1, 1), glVertex2f(1, -1);
    glTexCoord2f(1, 0), glVertex2f(1, 1);
    glTexCoord2f(0, 0), glVertex2f(-1, 1);
    glEnd();
}

}  // namespace

using TextureGl = GlDataTest;

TEST_F(TextureGl, EachLevelComesFromItsOwnPlaceInTheChain) {
    // 4 x 1, 2 x 1, 1 x 1: level 0 grey ramps, level 1 red, level 2 green.
    const unsigned char chain[] = {10, 10, 10, 20, 20, 20, 30, 30, 30, 40, 40, 40,
                                   255, 0, 0, 255, 0, 0, 0, 255, 0};
    // The levels take 12, 6 and 3 bytes, so they start at bytes 0, 12 and 18 of the chain.
    GLuint t = tex_create(chain, 4, 1, 3, 0, 0);
    ASSERT_NE(t, 0u);
    EXPECT_EQ(level_width(t, 0), 4);
    EXPECT_EQ(level_width(t, 1), 2);
    EXPECT_EQ(level_width(t, 2), 1);
    EXPECT_EQ(level_width(t, 3), 0);  // 1 x 1 was the last level
    EXPECT_EQ(level_pixels(t, 0, 12), std::vector<unsigned char>(chain, chain + 12));
    EXPECT_EQ(level_pixels(t, 1, 6), std::vector<unsigned char>(chain + 12, chain + 18));
    EXPECT_EQ(level_pixels(t, 2, 3), std::vector<unsigned char>(chain + 18, chain + 21));
    EXPECT_EQ(tex_bytes_total, 21);
    GLint wrap_s = 0, min_filter = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap_s);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &min_filter);
    EXPECT_EQ(wrap_s, GL_CLAMP_TO_EDGE);
    // This filter needs every level down to 1 x 1; with one missing, GL treats the texture as
    // incomplete and does not apply it.
    EXPECT_EQ(min_filter, GL_LINEAR_MIPMAP_NEAREST);
    GLfloat border[4];
    glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);
    EXPECT_NEAR(border[0], 0.0f, 1e-6);  // the fullest edge bin: 10..30 are all bin 0, 40 is bin 1
    GLint bound = -1;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
}

TEST_F(TextureGl, ATextureUploadedAndDrawn) {
    // 64 x 64 quarters: red, green / blue, white (top row first).
    const int n = 64;
    std::vector<unsigned char> chain(tex_chain_bytes(n, n, 3));
    for (int y = 0; y < n; y++)
        for (int x = 0; x < n; x++) {
            unsigned char* p = &chain[(size_t(y) * n + x) * 3];
            // The quarter's number is 2 for the lower half plus 1 for the right half: x = 40, y =
            // 10 gives 1, green.
            const int q = (y >= n / 2) * 2 + (x >= n / 2);
            const unsigned char colours[4][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
            memcpy(p, colours[q], 3);
        }
    // Only level 0 is filled so far; the smaller levels are computed from it in place, so this has
    // to follow the loop.
    img_build_mips(chain.data(), n, n, 3);
    // The repeat flag travels in the width argument and concerns S alone; the height carries no
    // flag, so T stays clamped.
    GLuint t = tex_create_flags(chain.data(), n | TEX_REPEAT_FLAG, n, 3);
    ASSERT_NE(t, 0u);
    glBindTexture(GL_TEXTURE_2D, t);
    GLint wrap_s = 0, wrap_t = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap_s);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &wrap_t);
    EXPECT_EQ(wrap_s, GL_REPEAT);
    EXPECT_EQ(wrap_t, GL_CLAMP_TO_EDGE);
    glClear(GL_COLOR_BUFFER_BIT);
    draw_full_quad(t);
    capture();
    // The picture's top row is at the top of the frame (y up in GL).
    EXPECT_TRUE(rgb_near(mean(8, 72, 56, 120), GlRgb{255, 0, 0}, 2));
    // The rectangles stop 8 pixels short of the seams at 64, where filtering can mix two quarters,
    // so a tolerance of 2 is enough.
    EXPECT_TRUE(rgb_near(mean(72, 72, 120, 120), GlRgb{0, 255, 0}, 2));
    EXPECT_TRUE(rgb_near(mean(8, 8, 56, 56), GlRgb{0, 0, 255}, 2));
    EXPECT_TRUE(rgb_near(mean(72, 8, 120, 56), GlRgb{255, 255, 255}, 2));
}

TEST_F(TextureGl, SkippingDropsTopLevelsDownTo128) {
    std::vector<unsigned char> chain(tex_chain_bytes(1024, 1024, 3), 0);
    // The 128 x 128 level (the fourth) is marked so its place can be seen.
    const size_t at = (size_t(1024) * 1024 + 512 * 512 + 256 * 256) * 3;
    // Three levels come before this one, 1376256 texels or 4128768 bytes, so the mark is the first
    // byte of the 128 x 128 level.
    chain[at] = 77;
    GLuint t = tex_create_scaled(chain.data(), 1024, 1024, 3, 10);
    EXPECT_EQ(level_width(t, 0), 128);
    EXPECT_EQ(level_pixels(t, 0, 128 * 128 * 3)[0], 77);
    // Only the levels uploaded are counted: 21845 texels of 3 bytes, 65535 in all.
    EXPECT_EQ(tex_bytes_total, int(tex_chain_bytes(128, 128, 3)));

    // The smaller side decides: 64 is already below 128, so nothing is dropped however wide the
    // picture is.
    std::vector<unsigned char> wide(tex_chain_bytes(1024, 64, 3), 0);
    EXPECT_EQ(level_width(tex_create_scaled(wide.data(), 1024, 64, 3, 10), 0), 1024);
}

TEST_F(TextureGl, LoadResamplesOddSizesAndCachesByName) {
    write("odd.ppm", gradient_ppm(300, 200));
    const GLuint t = tex_load("@odd.ppm");
    ASSERT_NE(t, 0u);
    EXPECT_STREQ(msg_line_back(1), "Warning: Non power of 2 texture '@odd.ppm'");
    EXPECT_EQ(level_width(t, 0), 512);
    GLint h = 0;
    // This asks about the bound texture, which level_width has just bound.
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &h);
    EXPECT_EQ(h, 256);
    ASSERT_EQ(tex_cache.count, 1);
    EXPECT_EQ(tex_cache[0]->bytes, int(tex_chain_bytes(512, 256, 3)));

    // The same file by another case and with "!": the one record.
    msg_clear_all();
    EXPECT_EQ(tex_load("@ODD.ppm"), t);
    EXPECT_STREQ(msg_line_back(1), "Warning: case mismatch on '@ODD.ppm'");
    EXPECT_EQ(tex_load("!@odd.ppm"), t);
    EXPECT_EQ(tex_cache.count, 1);
    // The record keeps the name of the first load; the later spellings do not replace it.
    EXPECT_STREQ(tex_name_of(t), "@odd.ppm");
    EXPECT_EQ(tex_name_of(t + 100), nullptr);
    // A failed load returns 0 and leaves no record behind.
    EXPECT_EQ(tex_load("@missing.png"), 0u);
    EXPECT_EQ(tex_cache.count, 1);
}

TEST_F(TextureGl, LoadSkipsLevelsUnlessTheNameAsksForFullDetail) {
    write("big.ppm", gradient_ppm(512, 512));
    // A second file is needed because "!" finds the record of the plain name, so "!@big.ppm" would
    // return the texture already reduced.
    write("big2.ppm", gradient_ppm(512, 512));
    render_options.model_texture_skip = 2;
    EXPECT_EQ(level_width(tex_load("@big.ppm"), 0), 128);
    EXPECT_EQ(level_width(tex_load("!@big2.ppm"), 0), 512);
}

TEST_F(TextureGl, DetailDropsLevelsOfAPngButNeverOfAnAnimation) {
    std::vector<unsigned char> rgba(size_t(512) * 512 * 4, 200);
    ASSERT_TRUE(img_write_png("@wide.png", rgba.data(), 512, 512, 4));
    const unsigned char red[4] = {255, 0, 0, 255}, blue[4] = {0, 0, 255, 255};
    write("wave.seq", anim_file(2, 2, 10, 1, {0, 1}, {solid_v7(256, 256, red), solid_v7(256, 256, blue)}));
    render_options.model_texture_skip = 2;
    const GLuint png = tex_load("@wide.png");
    ASSERT_NE(png, 0u);
    EXPECT_EQ(level_width(png, 0), 128);
    // The PNG was loaded first, so it is record 0, and its bytes are those of the reduced chain
    // with 4 bytes a texel.
    EXPECT_EQ(tex_cache[0]->bytes, int(tex_chain_bytes(128, 128, 4)));
    const GLuint seq = tex_load("@wave.seq");
    ASSERT_NE(seq, 0u);
    EXPECT_EQ(level_width(seq, 0), 256);
    // Counted from tick 0 with 10 ticks a step, tick 10 is step 1, the blue image.
    tex_anim_start(seq, 0);
    tex_anim_update(10);  // the next image replaces every level at full size
    EXPECT_EQ(level_width(seq, 0), 256);
    EXPECT_EQ(level_pixels(seq, 0, 256 * 256 * 3)[2], 255);
}

TEST_F(TextureGl, PurgeKeepsWhatWasAskedForAgainAndTheFirstGeneration) {
    for (const char* name : {"a.ppm", "b.ppm", "c.ppm"}) write(name, gradient_ppm(4, 4));
    const GLuint a = tex_load("@a.ppm");  // generation 0: kept for the run
    tex_generation = 1;
    const GLuint b = tex_load("@b.ppm");
    const GLuint c = tex_load("@c.ppm");
    tex_generation = 2;
    // Cleared so that only what the repeated load adds is seen: 16 + 4 + 1 texels of 3 bytes, 63.
    tex_bytes_total = 0;
    EXPECT_EQ(tex_load("@c.ppm"), c);  // asked for again: its bytes count again
    EXPECT_EQ(tex_bytes_total, int(tex_chain_bytes(4, 4, 3)));
    // At generation 2 only b goes: a belongs to generation 0, and the repeated load moved c to the
    // current one.
    tex_purge_unused();
    ASSERT_EQ(tex_cache.count, 2);
    // The records left close the gap and keep their order.
    EXPECT_STREQ(tex_cache[0]->name, "@a.ppm");
    EXPECT_STREQ(tex_cache[1]->name, "@c.ppm");
    EXPECT_TRUE(glIsTexture(a));
    EXPECT_FALSE(glIsTexture(b));
    EXPECT_EQ(tex_name_of(b), nullptr);
}

TEST_F(TextureGl, AnAnimatedTextureStepsWithTheRaceClock) {
    const unsigned char red[4] = {255, 0, 0, 255}, blue[4] = {0, 0, 255, 255};
    // The sequence {1, 0} runs against the order of the images, so a step number mistaken for an
    // image number would show the wrong colour.
    write("flag.seq", anim_file(2, 2, 10, 0, {1, 0}, {solid_v7(8, 8, red), solid_v7(8, 8, blue)}));
    const GLuint t = tex_load("@flag.seq");
    ASSERT_NE(t, 0u);
    ASSERT_EQ(tex_anims.count, 1);
    auto colour = [&] { return level_pixels(t, 0, 8 * 8 * 3); };
    EXPECT_EQ(colour()[2], 255);  // the sequence starts on image 1, blue
    // Steps count from here: tick 105 is 5 / 10 = step 0, tick 110 is step 1.
    tex_anim_start(t, 100);
    tex_anim_update(105);
    EXPECT_EQ(colour()[2], 255);
    tex_anim_update(110);
    EXPECT_EQ(colour()[0], 255);  // step 1: image 0, red
    EXPECT_EQ(level_pixels(t, 3, 3)[0], 255);  // every level replaced
    tex_anim_update(5000);
    EXPECT_EQ(colour()[0], 255);  // not looping: stays on the last step
    tex_anim_start(t, 6000);
    // Tick 6000 would be step 0, blue, so a frame that stays red shows that the stop took effect
    // before the update.
    tex_anim_stop(t);
    tex_anim_update(6000);
    EXPECT_EQ(colour()[0], 255);  // stopped: the image stays
    tex_anim_start(t, 6000);
    tex_anim_update(6001);
    EXPECT_EQ(colour()[2], 255);

    // A damaged file yields no texture and no animation.
    write("bad.seq", anim_file(2, 2, 10, 0, {1, 0}, {solid_v7(8, 8, red), solid_v7(4, 4, blue)}));
    EXPECT_EQ(tex_load("@bad.seq"), 0u);
    EXPECT_EQ(tex_anims.count, 1);
    // The purge drops the animation with its texture.
    tex_generation = 1;
    tex_load("@x");
    // Set by hand because the texture was loaded in generation 0, which the purge keeps; from 1 it
    // is out of date once the generation is 2.
    tex_cache[0]->generation = 1;
    tex_generation = 2;
    tex_purge_unused();
    EXPECT_EQ(tex_anims.count, 0);
}
