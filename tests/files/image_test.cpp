#include "files/image.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "data_folders.h"
#include "files/datastream.h"
#include "files/message.h"
#include "support/tmpdir.h"

namespace {

// The delta coder's writer side, for round trips: each channel stored as its
// difference from the prediction the reader makes.
std::string encode_delta(const std::vector<unsigned char>& pixels, int w, int h, int channels) {
    std::string out = std::string(channels == 3 ? "V6" : "V7") + "\n# made by the test\n" + std::to_string(w) + " " +
                      std::to_string(h) + "\n";
    auto at = [&](int r, int c, int k) { return int(pixels[(size_t(r) * w + c) * channels + k]); };
    for (int r = 0; r < h; r++)
        for (int c = 0; c < w; c++)
            for (int k = 0; k < channels; k++) {
                int p = 0;
                if (r == 0 && c > 0) p = at(r, c - 1, k);
                if (r > 0 && c == 0) p = at(r - 1, c, k);
                if (r > 0 && c > 0) p = std::min(255, std::max(0, at(r - 1, c, k) + at(r, c - 1, k) - at(r - 1, c - 1, k)));
                out += char((at(r, c, k) - p) & 255);
            }
    return out;
}

class Images : public DataFolders {
protected:
    // Reads the bytes through the given reader; null when it refused them.
    template <class Reader>
    unsigned char* read_with(const std::string& bytes, Reader reader, int* w, int* h) {
        std::string path = tmp.file("picture" + std::to_string(serial++));
        write_file(path, bytes);
        DataStream* s = dfile_open_new(path.c_str(), "rb");
        EXPECT_NE(s, nullptr);
        unsigned char* data = nullptr;
        int ok = reader(s, &data, w, h);
        dfile_close(s);
        EXPECT_EQ(ok != 0, data != nullptr);
        return ok ? data : nullptr;
    }
    unsigned char* read_any(const std::string& bytes, int* w, int* h) { return read_with(bytes, img_read_any_stream, w, h); }
    unsigned char* read_delta(const std::string& bytes, int channels, int* w, int* h) {
        return read_with(
            bytes,
            [channels](DataStream* s, unsigned char** d, int* ww, int* hh) {
                char magic[16];
                return dfile_scanf(s, "%15s", magic) == 1 ? img_read_delta(magic, s, d, ww, hh, channels) : 0;
            },
            w, h);
    }
    int serial = 0;
};

TEST_F(Images, PpmScalesSamplesAndSkipsComments) {
    int w, h;
    unsigned char* p = read_any(std::string("P6 2 1 15\n") + char(15) + char(8) + char(0) + char(1) + char(2) + char(3), &w, &h);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(w, 2);
    EXPECT_EQ(h, 1);
    EXPECT_EQ(std::vector<int>(p, p + 6), (std::vector<int>{255, 136, 0, 17, 34, 51}));
    free(p);

    p = read_any("P3\n# size\n2 1\n# largest\n255\n10 20\n# between two samples\n30 40 50 60\n", &w, &h);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::vector<int>(p, p + 6), (std::vector<int>{10, 20, 30, 40, 50, 60}));
    free(p);

    // Missing numbers and bytes read as 0, and out-of-range samples clamp.
    p = read_any("P3 2 1 100 100 200 50", &w, &h);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::vector<int>(p, p + 6), (std::vector<int>{255, 255, 127, 0, 0, 0}));
    free(p);
    // A character no number can take stops every further number.
    p = read_any("P3 2 1 255 10 \x08 20 30", &w, &h);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::vector<int>(p, p + 6), (std::vector<int>{10, 0, 0, 0, 0, 0}));
    free(p);
    p = read_any(std::string("P6 2 2 255\n") + "abc", &w, &h);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::vector<int>(p, p + 12), (std::vector<int>{'a', 'b', 'c', 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    free(p);
}

TEST_F(Images, PgmBinaryAndText) {
    int w, h;
    unsigned char* p = read_with(std::string("P5 3 1 255\n") + "\x01\x80\xff", img_read_pgm, &w, &h);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::vector<int>(p, p + 3), (std::vector<int>{1, 128, 255}));
    free(p);
    p = read_with("P2 2 2 3 0 1 2 3", img_read_pgm, &w, &h);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::vector<int>(p, p + 4), (std::vector<int>{0, 85, 170, 255}));
    free(p);
}

TEST_F(Images, DamagedHeadersAreRefusedWithAMessage) {
    struct Case {
        const char* what;
        std::string bytes;
        bool says;  // a message names the reason
    } cases[] = {
        {"other magic", "P4 1 1\n", false},
        {"empty", "", false},
        {"no width", "P6\n", true},
        {"negative width", "P6 -2 2 255\n", true},
        {"largest 0", "P3 1 1 0 5 5 5", true},
        {"too wide", "P6 16385 1 255\n", true},
        {"too many pixels", "V6 16384 16384\n", true},
        {"overflowing size", "V7 4294967295 2\n", true},
        {"text for a size", "V6 two 2\n", true},
    };
    for (const Case& c : cases) {
        msg_print("-");
        int w = -5, h = -5;
        unsigned char* p = read_any(c.bytes, &w, &h);
        EXPECT_EQ(p, nullptr) << c.what;
        free(p);
        EXPECT_EQ(w, -5) << c.what;
        EXPECT_EQ(std::string(msg_line_back(1)).rfind("Bad picture", 0) == 0, c.says) << c.what << ": " << msg_line_back(1);
    }
    int w, h;
    EXPECT_EQ(read_with("P5 1 1 0\n\x01", img_read_pgm, &w, &h), nullptr);
    EXPECT_EQ(read_with("P6 1 1 255\n\x01\x01\x01", img_read_pgm, &w, &h), nullptr);
}

TEST_F(Images, DeltaRoundTrips) {
    const int w = 7, h = 5;
    std::vector<unsigned char> rgba(w * h * 4);
    for (size_t i = 0; i < rgba.size(); i++) rgba[i] = (unsigned char)(i * 37 % 256 ^ (i / 9));
    std::vector<unsigned char> rgb;
    for (size_t i = 0; i < rgba.size(); i++)
        if (i % 4 != 3) rgb.push_back(rgba[i]);

    int rw, rh;
    unsigned char* p = read_delta(encode_delta(rgba, w, h, 4), 4, &rw, &rh);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(rw, w);
    EXPECT_EQ(rh, h);
    EXPECT_EQ(std::vector<unsigned char>(p, p + rgba.size()), rgba);
    free(p);
    p = read_delta(encode_delta(rgba, w, h, 4), 3, &rw, &rh);  // "V7" read as RGB drops alpha
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::vector<unsigned char>(p, p + rgb.size()), rgb);
    free(p);
    p = read_delta(encode_delta(rgb, w, h, 3), 4, &rw, &rh);  // "V6" read as RGBA: alpha stays 0
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < w * h; i++) {
        EXPECT_EQ(0, memcmp(p + 4 * i, rgb.data() + 3 * i, 3));
        EXPECT_EQ(p[4 * i + 3], 0);
    }
    free(p);
    p = read_any(encode_delta(rgb, w, h, 3), &rw, &rh);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::vector<unsigned char>(p, p + rgb.size()), rgb);
    free(p);

    // All-zero deltas are black; a constant colour is its first pixel's delta.
    std::string zeros = "V6 3 2\n" + std::string(18, '\0');
    p = read_any(zeros, &rw, &rh);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::vector<unsigned char>(p, p + 18), std::vector<unsigned char>(18, 0));
    free(p);
    std::vector<unsigned char> constant(18);
    for (int i = 0; i < 18; i++) constant[i] = (unsigned char)(i % 3 == 0 ? 200 : i % 3 == 1 ? 100 : 50);
    std::string coded = encode_delta(constant, 3, 2, 3);
    EXPECT_EQ(coded.substr(coded.size() - 18), std::string("\xc8\x64\x32") + std::string(15, '\0'));
}

// A 2 x 2 "V6" file worked out by hand: the first pixel is its own delta,
// the second adds to its left neighbour, the third to the one above, the
// fourth to above + left - above-left clamped (40+5-10, 10+200-20,
// 250+100-30 clamped to 255), each modulo 256. The 1 x 1 level is the
// channel sums shifted right by 2.
TEST_F(Images, DeltaFileWorkedByHand) {
    const unsigned char body[] = {10, 20, 30, 30, 246, 220, 251, 180, 70, 0, 10, 5};
    std::string file = "V6\n2 2\n" + std::string(reinterpret_cast<const char*>(body), sizeof body);
    int w = 0, h = 0;
    unsigned char* p = read_delta(file, 3, &w, &h);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(w, 2);
    EXPECT_EQ(h, 2);
    const std::vector<unsigned char> expected = {
        10, 20, 30,    // 0 + 10, 0 + 20, 0 + 30
        40, 10, 250,   // 10 + 30, 20 + 246 - 256, 30 + 220
        5, 200, 100,   // 10 + 251 - 256, 20 + 180, 30 + 70
        35, 200, 4,    // 35 + 0, 190 + 10, 255 + 5 - 256
        22, 107, 96,   // (10+40+5+35) >> 2, (20+10+200+200) >> 2, (30+250+100+4) >> 2
    };
    EXPECT_EQ(std::vector<unsigned char>(p, p + expected.size()), expected);
    free(p);
}

TEST_F(Images, MipChains) {
    EXPECT_EQ(img_chain_pixels(256, 256), 87381u);
    EXPECT_EQ(img_chain_pixels(5, 3), 15u + 2u + 1u);
    EXPECT_EQ(img_chain_pixels(4, 1), 4u + 2u + 1u);
    EXPECT_EQ(img_chain_pixels(1, 1), 1u);

    // A 256 x 256 gradient: every level down to 1 x 1 is filled, the last
    // with the mean colour.
    std::vector<unsigned char> big(img_chain_pixels(256, 256) * 3, 77);
    for (int y = 0; y < 256; y++)
        for (int x = 0; x < 256; x++) {
            unsigned char* p = &big[(size_t(y) * 256 + x) * 3];
            p[0] = (unsigned char)x;
            p[1] = (unsigned char)y;
            p[2] = 100;
        }
    img_build_mips_rgb(big.data(), 256, 256);
    // Each halving sums four values and shifts by 2, so level n of the ramp
    // holds 2^n k + 2^(n-1) - 1: the 1 x 1 level is exactly 127.
    const unsigned char* last = &big[big.size() - 3];
    EXPECT_EQ(last[0], 127);
    EXPECT_EQ(last[1], 127);
    EXPECT_EQ(last[2], 100);

    // 5 x 3: level 1 is 2 x 1 from the top-left 4 x 2; the fifth column and
    // third row are ignored. The 1 x 1 tail averages along the longer side.
    std::vector<unsigned char> odd(img_chain_pixels(5, 3) * 3, 0);
    for (int i = 0; i < 15; i++) odd[3 * i] = (unsigned char)(i % 5 == 4 || i >= 10 ? 250 : (i % 5) * 10 + (i / 5) * 4);
    img_build_mips_rgb(odd.data(), 5, 3);
    EXPECT_EQ(odd[45], (0 + 10 + 4 + 14) >> 2);
    EXPECT_EQ(odd[48], (20 + 30 + 24 + 34) >> 2);
    EXPECT_EQ(odd[51], (odd[45] + odd[48]) >> 1);
}

TEST_F(Images, RgbaHalvingWeighsColoursByAlpha) {
    struct Case {
        const char* what;
        unsigned char block[4][4];  // the 2 x 2 block: top left, top right, bottom left, bottom right
        unsigned char expected[4];
    } cases[] = {
        {"one opaque pixel", {{200, 100, 50, 255}, {0, 0, 0, 0}, {9, 9, 9, 0}, {255, 255, 255, 0}}, {200, 100, 50, 63}},
        {"all transparent", {{100, 0, 0, 0}, {200, 0, 0, 0}, {0, 40, 0, 0}, {0, 0, 8, 0}}, {75, 10, 2, 0}},
        {"all opaque", {{100, 0, 0, 255}, {200, 0, 0, 255}, {0, 40, 0, 255}, {0, 0, 8, 255}}, {75, 10, 2, 255}},
        {"half", {{100, 0, 0, 128}, {0, 0, 0, 0}, {0, 0, 0, 0}, {200, 0, 0, 64}}, {133, 0, 0, 48}},
    };
    for (const Case& c : cases) {
        // A 4 x 4 picture whose top-left block is the case; the other pixels are noise.
        std::vector<unsigned char> pic(img_chain_pixels(4, 4) * 4, 33);
        const int place[4] = {0, 1, 4, 5};
        for (int i = 0; i < 4; i++) memcpy(&pic[place[i] * 4], c.block[i], 4);
        img_half_level(pic.data(), 4, 4, 4);
        EXPECT_EQ(std::vector<int>(pic.begin() + 64, pic.begin() + 68), std::vector<int>(c.expected, c.expected + 4))
            << c.what;
    }
}

}  // namespace
