/*
 * Writes pictures to disk, reads them back through the game's PNG functions and compares samples,
 * sizes and channel counts. Fixtures made with libpng supply the formats the game's writers don't
 * produce, while round trips test those writers themselves. The readers hand out malloc'ed pixels
 * that each test frees. Damaged input and failed writes must return 0, and the message ring shows
 * whether img_read_png gave a reason.
 */
#include "files/png_io.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "data_folders.h"
#include "files/message.h"
#include "support/tmpdir.h"

namespace {

// A PNG written with libpng directly, for the kinds of picture the game's own
// writers never make (palettes, transparency, few bits).
void write_fixture(const std::string& path, int w, int h, int depth, int color, const std::vector<unsigned char>& packed,
                   const std::vector<png_color>& palette = {}, const std::vector<unsigned char>& trans = {},
                   int interlace = PNG_INTERLACE_NONE) {
    // A failed assertion here leaves only this helper; the calling test goes on and then fails at
    // its read.
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, f);
    png_set_IHDR(png, info, w, h, depth, color, interlace, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!palette.empty()) png_set_PLTE(png, info, palette.data(), int(palette.size()));
    // Passes one alpha per palette entry and no transparent colour, so trans is of use for palette
    // pictures only.
    if (!trans.empty()) png_set_tRNS(png, info, trans.data(), int(trans.size()), nullptr);
    std::vector<png_bytep> rows(h);
    // The row length comes from the data, so packed must hold h equally long rows: 9 x 5 RGB has
    // 135 bytes, 27 a row. For low bit depths a row is counted in packed bytes, not in pixels.
    size_t row_bytes = packed.size() / size_t(h);
    // libpng's row pointers aren't const, but writing only reads through them. They point into
    // packed, which must stay alive until png_write_png is done.
    for (int i = 0; i < h; i++) rows[i] = const_cast<png_bytep>(packed.data() + i * row_bytes);
    png_set_rows(png, info, rows.data());
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_destroy_write_struct(&png, &info);
    fclose(f);
}

using Png = DataFolders;

// Samples such as 0x1234 and 0x00FF have two different bytes, so a swap of byte order in the
// writer or the reader would show. The name with @ is written below home() and read back by the
// same name.
TEST_F(Png, HeightMapRoundTripAndWidening) {
    std::vector<unsigned short> samples = {0x0000, 0x1234, 0xFFFF, 0x8000, 0x00FF, 0xFF00};
    ASSERT_EQ(img_write_png16_grey("@tracks/x/terrain.png", samples.data(), 3, 2), 1);
    std::string stored = read_file(home() + "tracks/x/terrain.png");
    // The signature's first byte is 0x89; the letters follow it.
    EXPECT_EQ(stored.substr(1, 3), "PNG");
    unsigned short* got = nullptr;
    int w, h;
    ASSERT_EQ(img_read_png16("@tracks/x/terrain.png", &got, &w, &h), 1);
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 2);
    EXPECT_EQ(std::vector<unsigned short>(got, got + 6), samples);
    free(got);

    // 16-bit grey stored as the bytes 0x12 0x34 reads as 0x1234.
    write_fixture(tmp.file("g16.png"), 1, 1, 16, PNG_COLOR_TYPE_GRAY, {0x12, 0x34});
    ASSERT_EQ(img_read_png16(tmp.file("g16.png").c_str(), &got, &w, &h), 1);
    EXPECT_EQ(got[0], 0x1234);
    free(got);
    // 8-bit grey widens: 0x80 becomes 0x8080.
    write_fixture(tmp.file("g8.png"), 2, 1, 8, PNG_COLOR_TYPE_GRAY, {0x80, 0x01});
    ASSERT_EQ(img_read_png16(tmp.file("g8.png").c_str(), &got, &w, &h), 1);
    EXPECT_EQ(got[0], 0x8080);
    EXPECT_EQ(got[1], 0x0101);
    free(got);
    // RGB is reduced to grey before widening.
    write_fixture(tmp.file("rgb.png"), 2, 1, 8, PNG_COLOR_TYPE_RGB, {200, 200, 200, 0, 0, 0});
    ASSERT_EQ(img_read_png16(tmp.file("rgb.png").c_str(), &got, &w, &h), 1);
    // Equal channels give the same grey whatever their weights. 200 is 0xC8, and times 257 it
    // becomes 0xC8C8, the same byte twice.
    EXPECT_EQ(got[0], 200 * 257);
    EXPECT_EQ(got[1], 0);
    free(got);
}

TEST_F(Png, ScreenshotRowsGoTopDown) {
    // Two rows as read back from OpenGL: the bottom one first.
    std::vector<unsigned char> rows = {1, 2, 3, 4, 5, 6, /* top: */ 7, 8, 9, 10, 11, 12};
    ASSERT_EQ(img_write_png_rgb("@screenshot000.png", rows.data(), 2, 2), 1);
    unsigned char* p = nullptr;
    int w, h, ch;
    ASSERT_EQ(img_read_png("@screenshot000.png", &p, &w, &h, &ch), 1);
    EXPECT_EQ(ch, 3);
    EXPECT_EQ(std::vector<int>(p, p + 12), (std::vector<int>{7, 8, 9, 10, 11, 12, 1, 2, 3, 4, 5, 6}));
    // The chain is filled: the 1 x 1 level is the average.
    EXPECT_EQ(std::vector<int>(p + 12, p + 15), (std::vector<int>{5, 6, 7}));
    free(p);
}

// Unlike img_write_png_rgb, img_write_png keeps the order of the rows, so the bytes come back
// without a flip.
TEST_F(Png, PicturesWrittenTopRowFirstReadBackAsTheyWere) {
    std::vector<unsigned char> rgba = {1, 2, 3, 4, 5, 6, 7, 8, /* second row: */ 9, 10, 11, 12, 13, 14, 15, 16};
    ASSERT_EQ(img_write_png("@rgba.png", rgba.data(), 2, 2, 4), 1);
    unsigned char* p = nullptr;
    int w, h, ch;
    ASSERT_EQ(img_read_png("@rgba.png", &p, &w, &h, &ch), 1);
    EXPECT_EQ(ch, 4);
    EXPECT_EQ(std::vector<unsigned char>(p, p + 16), rgba);
    free(p);
    std::vector<unsigned char> rgb = {1, 2, 3, 4, 5, 6};
    ASSERT_EQ(img_write_png("@rgb.png", rgb.data(), 1, 2, 3), 1);
    ASSERT_EQ(img_read_png("@rgb.png", &p, &w, &h, &ch), 1);
    EXPECT_EQ(ch, 3);
    EXPECT_EQ(std::vector<unsigned char>(p, p + 6), rgb);
    free(p);
    // One channel is refused; the calls above show 3 and 4 accepted.
    EXPECT_EQ(img_write_png("@grey.png", rgb.data(), 1, 2, 1), 0);
}

TEST_F(Png, KindsOfPicture) {
    std::vector<png_color> palette = {{255, 0, 0}, {0, 255, 0}};
    struct Case {
        const char* what;
        int depth, color;
        std::vector<unsigned char> packed;
        std::vector<unsigned char> trans;
        int channels;
        std::vector<int> level0;
    } cases[] = {
        {"palette", 8, PNG_COLOR_TYPE_PALETTE, {0, 1}, {}, 3, {255, 0, 0, 0, 255, 0}},
        {"palette with transparency", 8, PNG_COLOR_TYPE_PALETTE, {0, 1}, {0}, 4, {255, 0, 0, 0, 0, 255, 0, 255}},
        {"1-bit grey", 1, PNG_COLOR_TYPE_GRAY, {0x80}, {}, 3, {255, 255, 255, 0, 0, 0}},
        {"grey and alpha", 8, PNG_COLOR_TYPE_GRAY_ALPHA, {9, 200, 10, 100}, {}, 4, {9, 9, 9, 200, 10, 10, 10, 100}},
        {"16-bit RGB", 16, PNG_COLOR_TYPE_RGB, {1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0}, {}, 3, {1, 2, 3, 4, 5, 6}},
        {"RGBA", 8, PNG_COLOR_TYPE_RGB_ALPHA, {1, 2, 3, 4, 5, 6, 7, 8}, {}, 4, {1, 2, 3, 4, 5, 6, 7, 8}},
    };
    // The reader brings each kind to 8-bit RGB or RGBA. In the transparent palette, entry 0 has
    // alpha 0 and entry 1, which has none listed, gets 255. The 1-bit byte 0x80 holds its first
    // pixel in the top bit, so white comes before black. Of each 16-bit sample the high byte
    // stays: 1, 0 becomes 1.
    for (const Case& c : cases) {
        std::string path = tmp.file("kind.png");
        write_fixture(path, 2, 1, c.depth, c.color, c.packed, c.color == PNG_COLOR_TYPE_PALETTE ? palette : std::vector<png_color>{},
                      c.trans);
        unsigned char* p = nullptr;
        int w, h, ch;
        ASSERT_EQ(img_read_png(path.c_str(), &p, &w, &h, &ch), 1) << c.what;
        EXPECT_EQ(ch, c.channels) << c.what;
        // Only level 0 is compared, 2 x 1 pixels of ch bytes; the smaller level behind it is left
        // out.
        EXPECT_EQ(std::vector<int>(p, p + 2 * ch), c.level0) << c.what;
        free(p);
    }
}

TEST_F(Png, InterlacedPicturesReadWhole) {
    // Nine columns reach past the 8 x 8 pattern of Adam7 into a second one. The factor 7 is odd,
    // so all 135 byte values differ and a misplaced pixel can't go unnoticed.
    std::vector<unsigned char> packed(9 * 5 * 3);
    for (size_t i = 0; i < packed.size(); i++) packed[i] = (unsigned char)(i * 7);
    write_fixture(tmp.file("adam7.png"), 9, 5, 8, PNG_COLOR_TYPE_RGB, packed, {}, {}, PNG_INTERLACE_ADAM7);
    unsigned char* p = nullptr;
    int w, h, ch;
    ASSERT_EQ(img_read_png(tmp.file("adam7.png").c_str(), &p, &w, &h, &ch), 1);
    EXPECT_EQ(std::vector<unsigned char>(p, p + packed.size()), packed);
    free(p);
}

TEST_F(Png, RgbaFileTakesPngOrTheDeltaFallback) {
    write_fixture(tmp.file("rgb.png"), 2, 1, 8, PNG_COLOR_TYPE_RGB, {10, 20, 30, 40, 50, 60});
    unsigned char* p = nullptr;
    int w, h;
    ASSERT_EQ(img_read_rgba_file(tmp.file("rgb.png").c_str(), &p, &w, &h), 1);
    // RGB has no alpha of its own, so each pixel gets 255.
    EXPECT_EQ(std::vector<int>(p, p + 8), (std::vector<int>{10, 20, 30, 255, 40, 50, 60, 255}));
    free(p);

    write_file(data() + "font.png", "V7\n2 1\n" + std::string("\x01\x02\x03\x04\x01\x01\x01\x01", 8));
    msg_print("-");
    ASSERT_EQ(img_read_rgba_file("@font.png", &p, &w, &h), 1);
    // The second pixel is the first plus its deltas: 1+1, 2+1, 3+1, 4+1. Alpha is coded like the
    // colours.
    EXPECT_EQ(std::vector<int>(p, p + 8), (std::vector<int>{1, 2, 3, 4, 2, 3, 4, 5}));
    free(p);
    EXPECT_STREQ(msg_line_back(1), "-");  // not a PNG at all: the fallback is silent

    // A P6 picture is neither PNG nor delta coded, so this reader refuses it.
    write_file(data() + "other.png", "P6 1 1 255\n...");
    EXPECT_EQ(img_read_rgba_file("@other.png", &p, &w, &h), 0);
    EXPECT_EQ(img_read_rgba_file("@missing.png", &p, &w, &h), 0);
}

TEST_F(Png, DamagedFilesAreRefusedWithAMessage) {
    write_fixture(tmp.file("good.png"), 4, 4, 8, PNG_COLOR_TYPE_RGB, std::vector<unsigned char>(48, 99));
    std::string good = read_file(tmp.file("good.png"));
    std::string crc_error = good;
    crc_error[good.find("IDAT") + 6] ^= 0x40;
    std::string huge = good;
    // IHDR width 100000: past the picture limit, refused before any allocation.
    huge[16] = 0;
    // The width is big-endian at bytes 16 to 19, after the 8-byte signature and the chunk's length
    // and name: 0x000186A0 = 100000. The header cut below keeps 20 bytes and so ends right behind
    // the width.
    huge[17] = 0x01;
    huge[18] = 0x86;
    huge[19] = 0xA0;
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"cut in the image data", good.substr(0, good.find("IDAT") + 10)},
        {"cut in the header", good.substr(0, 20)},
        {"CRC error", crc_error},
        {"huge width", huge},
    };
    for (const Case& c : cases) {
        write_file(tmp.file("bad.png"), c.bytes);
        // A marker as the newest line: if it is still the newest after the read, the reader has
        // said nothing.
        msg_print("-");
        unsigned char* p = nullptr;
        unsigned short* p16 = nullptr;
        int w, h, ch;
        EXPECT_EQ(img_read_png(tmp.file("bad.png").c_str(), &p, &w, &h, &ch), 0) << c.what;
        EXPECT_NE(std::string(msg_line_back(1)), "-") << c.what;
        EXPECT_EQ(img_read_png16(tmp.file("bad.png").c_str(), &p16, &w, &h), 0) << c.what;
    }
}

TEST_F(Png, AFailedWriteKeepsTheOldPicture) {
    std::vector<unsigned short> old_samples(4, 7);
    ASSERT_EQ(img_write_png16_grey("@terrain.png", old_samples.data(), 2, 2), 1);
    std::string before = read_file(home() + "terrain.png");

    std::vector<unsigned short> noise(512 * 512);
    // The multiplication scatters the samples. The raw picture has 512 * 512 * 2 = 524288 bytes,
    // and the test needs its compressed form to stay above the 4096-byte limit, or the write would
    // succeed.
    for (size_t i = 0; i < noise.size(); i++) noise[i] = (unsigned short)(i * 2654435761u >> 7);
    // Starts at a value different from the expected 0, so a callback that never ran would fail the
    // test.
    int written = -1;
    with_file_size_limit(4096, [&] { written = img_write_png16_grey("@terrain.png", noise.data(), 512, 512); });
    EXPECT_EQ(written, 0);
    // Compared byte for byte, so a half-written or emptied file would show as well as a missing
    // one.
    EXPECT_EQ(read_file(home() + "terrain.png"), before);
    // A width of 0 is refused, here together with a null pixel pointer.
    EXPECT_EQ(img_write_png_rgb("@x.png", nullptr, 0, 5), 0);
}

}  // namespace
