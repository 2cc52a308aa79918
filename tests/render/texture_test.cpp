// The arithmetic of texture uploads and the ".seq" reader, without GL.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

#include "files/data_folders.h"
#include "files/datastream.h"
#include "files/image.h"
#include "files/message.h"
#include "files/png_io.h"
#include "render/texture.h"
#include "render/texture_data.h"

// Checks texture arithmetic on plain memory: chain sizes, dropped levels, resampling, alpha
// coverage, border colours and wrap flags, then the reading and stepping of animations. Expected
// values are worked out by hand or come from a separate formula in the test, such as
// sampled_coverage, which imitates a filtered alpha test. A chain is one block holding every
// level, largest first, down to 1 x 1. The reader takes an open stream, so SeqFiles writes real
// files into a data folder, where the PNG frames they name are also looked up. The caller releases
// a resampled chain with free and an animation with tex_anim_free.
TEST(TextureChain, BytesOfWholeChains) {
    EXPECT_EQ(tex_chain_bytes(128, 128, 4), 87380u);
    // A side that has reached 1 stays there while the other goes on halving: 4 x 1, 2 x 1, 1 x 1.
    EXPECT_EQ(tex_chain_bytes(4, 1, 3), (4u + 2u + 1u) * 3u);
    EXPECT_EQ(tex_chain_bytes(1, 1, 4), 4u);
    EXPECT_EQ(tex_chain_bytes(1024, 64, 3), 3u * (65536u + 16384u + 4096u + 1024u + 256u + 64u + 16u + 8u + 4u + 2u + 1u));
}

// A level is dropped only while the skip allows it and both halved sides are still at least 128.
// So 2048 x 256 with a skip of 2 loses one level, to 1024 x 128, because the next would be 64
// high.
TEST(TextureChain, LevelsDroppedNeverGoBelow128) {
    struct Case {
        int w, h, skip, dropped;
    } cases[] = {
        {1024, 1024, 10, 3}, {1024, 64, 10, 0}, {256, 256, 1, 1}, {256, 512, 10, 1},
        {128, 128, 5, 0},    {2048, 256, 2, 1}, {512, 512, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tex_levels_dropped(c.w, c.h, c.skip), c.dropped) << c.w << "x" << c.h << " skip " << c.skip;
}

TEST(TextureChain, PowersOfTwo) {
    EXPECT_TRUE(tex_is_power_of_two(1));
    EXPECT_TRUE(tex_is_power_of_two(512));
    // 0 needs its own check, since the usual test n & (n - 1) == 0 accepts it.
    EXPECT_FALSE(tex_is_power_of_two(0));
    EXPECT_FALSE(tex_is_power_of_two(300));
    // It rounds up, not to the nearest: 256 is closer to 300, but the result is 512.
    EXPECT_EQ(tex_next_power_of_two(300), 512);
    EXPECT_EQ(tex_next_power_of_two(200), 256);
    EXPECT_EQ(tex_next_power_of_two(256), 256);
    EXPECT_EQ(tex_next_power_of_two(1), 1);
}

TEST(TextureChain, ResamplesNearestToPowersOfTwo) {
    const int w = 300, h = 200;
    std::vector<unsigned char> picture(size_t(w) * h * 3);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            unsigned char* p = &picture[(size_t(y) * w + x) * 3];
            // Each texel stores its own position. x runs to 299 and does not fit a byte, so its
            // high bit goes into the third channel; y ends at 199 and fits.
            p[0] = (unsigned char)(x & 255), p[1] = (unsigned char)y, p[2] = (unsigned char)(x >> 8);
        }
    int W = 0, H = 0;
    unsigned char* chain = tex_resample_pow2(picture.data(), w, h, 3, &W, &H);
    ASSERT_NE(chain, nullptr);
    EXPECT_EQ(W, 512);
    EXPECT_EQ(H, 256);
    for (int y : {0, 1, 100, 255})
        for (int x : {0, 1, 2, 300, 511}) {
            const unsigned char* p = chain + (size_t(y) * W + x) * 3;
            // The source texel is found by integer division, rounding down: x = 300 comes from 300
            // * 300 / 512 = 175, y = 100 from 100 * 200 / 256 = 78.
            const int sx = x * w / W, sy = y * h / H;
            EXPECT_EQ(p[0] | p[2] << 8, sx) << x << "," << y;
            EXPECT_EQ(p[1], sy) << x << "," << y;
        }
    // The smaller levels are built: the 1 x 1 level is the picture's mean.
    const unsigned char* last = chain + (tex_chain_bytes(W, H, 3) - 3);
    // The second channel holds the row, 0 to 199 with a mean of 99.5; the tolerance of 3 allows
    // for rounding on each halving.
    EXPECT_NEAR(last[1], 99, 3);
    free(chain);
}

// An RGBA chain of w x h (transparent white) whose level 0 has the opaque
// texels `ink` marks, its levels halved.
std::vector<unsigned char> alpha_chain(int w, int h, bool (*ink)(int x, int y)) {
    std::vector<unsigned char> chain(tex_chain_bytes(w, h, 4), 255);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) chain[(size_t(y) * w + x) * 4 + 3] = ink(x, y) ? 255 : 0;
    // The smaller levels start with alpha 0, so any opacity found in them later was put there by
    // the halving.
    for (size_t i = size_t(w) * h * 4; i < chain.size(); i += 4) chain[i + 3] = 0;
    img_build_mips_rgba(chain.data(), w, h);
    return chain;
}

// The share of a level passing an alpha test of 0.75 under a bilinear filter
// with clamped edges, sampled at 8 x 8 points per texel.
double sampled_coverage(const unsigned char* rgba, int w, int h) {
    // Coordinates past an edge take the edge texel, as GL_CLAMP_TO_EDGE does; the filter below
    // asks for x = -1 and x = w.
    auto alpha = [&](int x, int y) {
        x = std::clamp(x, 0, w - 1), y = std::clamp(y, 0, h - 1);
        return double(rgba[(size_t(y) * w + x) * 4 + 3]);
    };
    int passing = 0;
    for (int j = 0; j < 8 * h; j++)
        for (int i = 0; i < 8 * w; i++) {
            // Texel centres lie at half positions, hence the - 0.5. The first sample is at 0.0625
            // - 0.5 = -0.4375, between texel -1 and texel 0.
            const double sx = (i + 0.5) / 8 - 0.5, sy = (j + 0.5) / 8 - 0.5;
            // floor is needed because a plain cast would turn -0.4375 into 0 and make the weight
            // fx negative.
            const int x = int(std::floor(sx)), y = int(std::floor(sy));
            const double fx = sx - x, fy = sy - y;
            const double a = (1 - fy) * ((1 - fx) * alpha(x, y) + fx * alpha(x + 1, y)) +
                             fy * ((1 - fx) * alpha(x, y + 1) + fx * alpha(x + 1, y + 1));
            // The limit is 191.25, so a flat alpha of 191 fails and 192 passes.
            passing += a >= 0.75 * 255;
        }
    return double(passing) / (64.0 * w * h);
}

TEST(TextureAlphaCoverage, ThinStrokesKeepTheirShareUnderTheAlphaTestOnEveryLevel) {
    // A ring stroke about two texels wide on 64 x 64, and one opaque column
    // of 8 x 8 (averaged to 127 on level 1, 63 on level 2).
    auto ring = [](int x, int y) {
        // The ring lies between radius 18 and 20 around (32, 30), well clear of the picture's
        // edges.
        const int d = (x - 32) * (x - 32) + (y - 30) * (y - 30);
        return d >= 18 * 18 && d < 20 * 20;
    };
    const struct {
        int side;
        // A plain function pointer, so the lambdas given here cannot capture anything.
        bool (*ink)(int, int);
    } pictures[] = {{64, ring}, {8, [](int x, int) { return x == 3; }}};
    for (const auto& picture : pictures) {
        const int side0 = picture.side;
        SCOPED_TRACE(::testing::Message() << "picture of side " << side0);
        const std::vector<unsigned char> averaged = alpha_chain(side0, side0, picture.ink);
        // The averaged chain is kept untouched, so each texel can be compared before and after.
        std::vector<unsigned char> kept = averaged;
        // The 0.75 has to match the limit inside sampled_coverage, or the two would measure
        // different shares.
        tex_keep_alpha_coverage(kept.data(), side0, side0, 0.75f);
        // The share wanted is measured on level 0, and every smaller level is held against it.
        const double wanted = sampled_coverage(kept.data(), side0, side0);
        ASSERT_GT(wanted, 0.0);
        // Counted in texels, not bytes, from the start of the chain; it grows by side x side after
        // each level.
        size_t offset = 0;
        for (int side = side0; side >= 1; side /= 2) {
            SCOPED_TRACE(::testing::Message() << "level of side " << side);
            for (size_t i = 0; i < size_t(side) * side; i++) {
                // The index of the alpha byte; the three colour bytes are just before it, from a -
                // 3.
                const size_t a = (offset + i) * 4 + 3;
                ASSERT_GE(kept[a], averaged[a]) << "never lowered";
                ASSERT_EQ(kept[a] == 0, averaged[a] == 0) << "nothing where there was nothing";
                ASSERT_EQ(memcmp(&kept[a - 3], &averaged[a - 3], 3), 0) << "colours as they were";
            }
            const double coverage = sampled_coverage(&kept[offset * 4], side, side);
            // Down to 4 x 4 the share is kept, within a sample or two of the
            // search; neither thinner nor swollen.
            if (side >= 4) {
                // A quarter of the share plus two samples. On a 4 x 4 level two samples are 2 /
                // 1024, about 0.002.
                EXPECT_NEAR(coverage, wanted, wanted * 0.25 + 2.0 / (64.0 * side * side));
            }
            // This is level 3: side 8 of the ring and the single texel of the column, whose alpha
            // has halved from 255 to about 31. It proves that the pictures really need the
            // correction.
            if (side == side0 / 8) {
                EXPECT_LT(sampled_coverage(&averaged[offset * 4], side, side), wanted / 2)
                    << "the averaged level has lost the stroke";
            }
            offset += size_t(side) * side;
        }
    }

    // No texel at the reference on level 0: nothing changes.
    const std::vector<unsigned char> clear = alpha_chain(8, 8, [](int, int) { return false; });
    std::vector<unsigned char> after = clear;
    // With no coverage on level 0 there is no share to keep, and the whole chain has to come back
    // byte for byte.
    tex_keep_alpha_coverage(after.data(), 8, 8, 0.75f);
    EXPECT_EQ(after, clear);
}

TEST(TextureBorder, TheFullestEdgeBinCornersCountingTwice) {
    // 3 x 3: green corners (4 x 2 counts) against red edge middles (4 counts)
    // around a blue centre that is no edge at all.
    const unsigned char g[3] = {0, 255, 0}, r[3] = {255, 0, 0}, b[3] = {0, 0, 255};
    const unsigned char* layout[9] = {g, r, g, r, b, r, g, r, g};
    std::vector<unsigned char> picture;
    for (const unsigned char* p : layout) picture.insert(picture.end(), p, p + 3);
    float c[4];
    // A corner belongs to a row and a column and so counts twice: green has 8 counts, red 4.
    tex_border_colour(picture.data(), 3, 3, c);
    EXPECT_FLOAT_EQ(c[0], 0.0f);
    EXPECT_FLOAT_EQ(c[1], 1.0f);
    EXPECT_FLOAT_EQ(c[2], 0.0f);
    EXPECT_FLOAT_EQ(c[3], 0.0f);

    // Bins of 255/7: 36 is bin 0 with 0, 37 bin 1; the three 36s outvote two 40s.
    const unsigned char row[5 * 3] = {36, 36, 36, 0, 0, 0, 40, 40, 40, 40, 40, 40, 36, 36, 36};
    // Each texel counts once for the top and once for the bottom, the ends once more as columns.
    // Bin 0 gets 3 + 2 + 3 = 8 counts, bin 1 gets 2 + 2 = 4.
    tex_border_colour(row, 5, 1, c);  // one row: top and bottom, ends as columns too
    EXPECT_FLOAT_EQ(c[0], 0.0f);
    const unsigned char row2[3 * 3] = {40, 40, 40, 40, 40, 40, 0, 0, 0};
    tex_border_colour(row2, 3, 1, c);
    // The 40s win by 3 + 2 = 5 counts to 3. The colour is the bin's number over 7, not the texel's
    // own 40 / 255, about 0.157.
    EXPECT_FLOAT_EQ(c[0], 1.0f / 7.0f);
}

// A flag counts only with its hyphen in front and a dot right behind it, so "@repeat.png" and
// "-repeatx" set nothing. It need not stand at the end of the name, and two flags add up.
TEST(TextureNames, WrapFlagsFromTheName) {
    struct Case {
        const char* name;
        int h, v;
    } cases[] = {
        {"@fence-repeat.png", 1, 1},     {"@rail-hrepeat.png", 1, 0}, {"@pole-vrepeat.png", 0, 1},
        {"@sign.png", 0, 0},             {"@repeat.png", 0, 0},       {"@a-repeatx.png", 0, 0},
        {"@a-hrepeat.-vrepeat.png", 1, 1},
    };
    for (const Case& c : cases) {
        // Neither 0 nor 1, so a result that was never written fails the comparison.
        int h = -1, v = -1;
        tex_name_wraps(c.name, &h, &v);
        EXPECT_EQ(h, c.h) << c.name;
        EXPECT_EQ(v, c.v) << c.name;
    }
}

// Gives tex_anim_read a stream the way it needs it: the bytes are written to a file, opened again
// and read past the "ANIM1" word. The record returned belongs to the test, which frees it.
class SeqFiles : public DataFolders {
protected:
    // The record read from the bytes (after their "ANIM1"), or null.
    AnimTexture* read(const std::string& bytes) {
        // A new number for each call, so no read can meet the file of an earlier one.
        std::string path = data() + "anim" + std::to_string(serial++) + ".seq";
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before it is opened for reading.
        std::ofstream(path, std::ios::binary) << bytes;
        DataStream* s = dfile_open_new(path.c_str(), "rb");
        EXPECT_NE(s, nullptr);
        char magic[16] = "";
        // At most 15 characters, which leaves room for the terminating zero in the 16 bytes.
        EXPECT_EQ(dfile_scanf(s, "%15s", magic), 1);
        EXPECT_STREQ(magic, "ANIM1");
        AnimTexture* a = tex_anim_read(s);
        dfile_close(s);
        return a;
    }
    std::string last_message() const { return msg_line_back(1); }
    int serial = 0;
    const unsigned char red[4] = {255, 0, 0, 255}, blue[4] = {0, 0, 255, 255};
};

TEST_F(SeqFiles, ReadsHeaderSequenceAndDeltaAndPngFrames) {
    std::vector<unsigned char> rgb(4 * 4 * 3, 9);
    // The PNG goes into the data folder because the frame lines below name it without a path.
    ASSERT_TRUE(img_write_png_rgb((data() + "frame.png").c_str(), rgb.data(), 4, 4));
    AnimTexture* a = read(anim_file(4, 3, 5, 1, {2, 0, 1, 0},
                                    {solid_v7(4, 4, red), solid_v7(4, 4, blue), solid_v7(4, 4, red)}));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->sequence_length, 4);
    EXPECT_EQ(a->image_count, 3);
    EXPECT_EQ(a->ticks_per_step, 5);
    EXPECT_EQ(a->loop, 1);
    EXPECT_EQ(a->sequence[0], 2);
    EXPECT_EQ(a->sequence[3], 0);
    EXPECT_EQ(a->images[1].width, 4);
    EXPECT_EQ(a->images[1].bytes_per_pixel, 4);
    EXPECT_EQ(a->images[1].pixels[2], 255);  // blue
    // The chain is built: the 1 x 1 level of the blue frame is blue.
    EXPECT_EQ(a->images[1].pixels[tex_chain_bytes(4, 4, 4) - 2], 255);
    tex_anim_free(a);

    // Extra spaces around the name are ignored, and the name works with or without its "@".
    a = read(anim_file(1, 2, 1, 0, {1}, {"PNG   frame.png  \n", "PNG @frame.png\n"}));
    ASSERT_NE(a, nullptr) << last_message();
    EXPECT_EQ(a->images[0].bytes_per_pixel, 3);
    EXPECT_EQ(a->images[1].pixels[0], 9);
    tex_anim_free(a);
}

// Each case spoils the file in a different place. The message tells which check stopped the
// reader, which a null result alone would not show.
TEST_F(SeqFiles, RefusesDamagedFilesWithTheirMessage) {
    std::vector<unsigned char> rgb(2 * 2 * 3, 9);
    // The PNG has the same 2 x 2 size as r2 but 3 bytes a pixel, so the size check passes and only
    // the depth differs.
    ASSERT_TRUE(img_write_png_rgb((data() + "rgb.png").c_str(), rgb.data(), 2, 2));
    const std::string r2 = solid_v7(2, 2, red), r1 = solid_v7(1, 1, red);
    struct Case {
        const char* what;
        std::string bytes;
        const char* message;
    } cases[] = {
        {"a step of 0 ticks", anim_file(1, 1, 0, 1, {0}, {r2}), "Bad header reading .seq"},
        {"no steps", anim_file(0, 1, 1, 1, {}, {r2}), "Bad header reading .seq"},
        {"no images", anim_file(1, 0, 1, 1, {0}, {}), "Bad header reading .seq"},
        {"a huge count", anim_file(2000000000, 1, 1, 1, {0}, {r2}), "Bad header reading .seq"},
        {"an index past the images", anim_file(2, 1, 1, 1, {0, 1}, {r2}), "Bad image index in .seq step 1"},
        {"a negative index", anim_file(1, 1, 1, 1, {-1}, {r2}), "Bad image index in .seq step 0"},
        {"a short sequence", "ANIM1\n3 1 1 1\n0 0\n", "Bad image index in .seq step 2"},
        {"a smaller second image", anim_file(2, 2, 1, 1, {0, 1}, {r2, r1}), "Width/height mismatch reading .seq"},
        {"another depth", anim_file(2, 2, 1, 1, {0, 1}, {r2, "PNG rgb.png\n"}), "Depth mismatch reading .seq"},
        {"an unknown frame", anim_file(2, 2, 1, 1, {0, 1}, {r2, "JPG x\n"}), "Error reading .seq frame 1"},
        {"a missing frame", anim_file(2, 2, 1, 1, {0, 1}, {r2}), "Error reading .seq frame 1"},
        {"no line after PNG", anim_file(1, 1, 1, 1, {0}, {"PNG"}), "EOF while reading .seq"},
        {"a missing PNG", anim_file(1, 1, 1, 1, {0}, {"PNG nothere.png\n"}), "Can't read @nothere.png"},
        {"a PNG outside the data folders", anim_file(1, 1, 1, 1, {0}, {"PNG ../rgb.png\n"}), "Can't read @../rgb.png"},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so a message left by the one before cannot pass for this one's.
        msg_clear_all();
        AnimTexture* a = read(c.bytes);
        EXPECT_EQ(a, nullptr) << c.what;
        // The pointer is null whenever the case passes, so tex_anim_free has to accept null; the
        // call matters only when a damaged file was read after all.
        tex_anim_free(a);
        EXPECT_EQ(last_message(), c.message) << c.what;
    }
}

TEST(SeqStepping, LoopsWrapOthersStopOnTheLastStep) {
    int sequence[3] = {7, 8, 9};
    // The fields not set below are zero and there are no images, since choosing an image needs
    // only the sequence and the timing. The sequence is a local array, so this record must not go
    // to tex_anim_free.
    AnimTexture a{};
    a.sequence_length = 3;
    a.sequence = sequence;
    a.ticks_per_step = 4;
    a.start_tick = 100;
    // The step is (tick - 100) / 4. Tick 111 gives step 2, image 9; tick 112 gives step 3, which
    // wraps to step 0 and image 7 when looping and otherwise stays on step 2. Tick 1000 gives 225,
    // and 225 % 3 is step 0 again.
    struct Case {
        int loop, tick, image;
    } cases[] = {
        {1, 100, 7}, {1, 103, 7}, {1, 104, 8}, {1, 111, 9}, {1, 112, 7}, {1, 1000, sequence[(900 / 4) % 3]},
        {0, 104, 8}, {0, 112, 9}, {0, 5000, 9},
        {1, 50, 7},  {0, 0, 7},  // before the start tick: step 0
    };
    for (const Case& c : cases) {
        a.loop = c.loop;
        EXPECT_EQ(tex_anim_image_at(&a, c.tick), c.image) << "loop " << c.loop << " tick " << c.tick;
    }
}
