/*
 * Checks that terrain folders are read into g_terrain, refused when damaged, written back and
 * freed. Each test writes a small ground folder through TrackFiles, spoils or extends it, loads it
 * as "@t" and inspects the arrays of the global record. Files under test are placed in the data
 * folder while saves land in the home folder, whose copy is found first, so a load after a save
 * reads the saved files. Loads and saves return 1 on success and 0 on failure, and the message log
 * is used to tell failures apart.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "files/png_io.h"
#include "sim/ground.h"
#include "sim/terrain.h"
#include "sim/tiles.h"
#include "support/tmpdir.h"
#include "track_fixture.h"

namespace {

// The defaults of files give n = 2: 4 x 4 tiles and 9 x 9 height points. Tests change its fields
// before write_ground, since the contents are generated at that call.
class TerrainFiles : public TrackTest {
protected:
    TrackFiles files;
    std::string dir() const { return track_dir("t"); }
    std::string home_dir() const { return home() + "t"; }
    // The file layer is reset before each load because the tests add, remove and replace files
    // between loads.
    int load_t() {
        vfs_reset();
        return terrain_load(g_terrain, "@t");
    }
};

// With n = 2 and 1.5 between points, a tile spans two steps, 3.0, and four tiles give the extent
// of 12. The height function runs from 6 (column 0, row 8) to 18 (column 8, row 0), exactly the
// range put in the header, so no sample is clamped.
TEST_F(TerrainFiles, InlineSamplesGiveTheHeightsSizesAndMaterials) {
    files.n = 2;
    files.s = 1.5f;
    files.height = [](int c, int r) { return 10.0f + c - 0.5f * r; };
    files.write_ground(dir(), 6.0f, 18.0f);
    ASSERT_EQ(load_t(), 1);
    const Terrain* t = g_terrain;
    EXPECT_EQ(t->size_exp, 2);
    EXPECT_EQ(t->grid_size, 9);
    EXPECT_FLOAT_EQ(t->spacing, 1.5f);
    EXPECT_FLOAT_EQ(t->tile_size, 3.0f);
    EXPECT_FLOAT_EQ(t->extent, 12.0f);
    EXPECT_FLOAT_EQ(t->min_height, 6.0f);
    EXPECT_FLOAT_EQ(t->max_height, 18.0f);
    // Samples have 16 bits, so a height may be off by up to one step of the range, 12 / 65535.
    for (int r = 0; r < 9; r++)
        for (int c = 0; c < 9; c++) EXPECT_NEAR(t->heights[r * 9 + c], 10.0f + c - 0.5f * r, 12.0f / 65535) << c << "," << r;
    for (int i = 0; i < 9 * 9 * 3; i++) ASSERT_EQ(t->shading[i], 100);
    EXPECT_EQ(t->tile_count, 2);
    // The generated tile file gives type i a friction of 1 + i, so a 2 here shows that the types
    // kept their order.
    EXPECT_FLOAT_EQ(t->tiles[1].friction[0], 2.0f);
    for (int i = 0; i < 16; i++) EXPECT_EQ(t->tile_map[i], i % 2);
    // No shadow picture was written, which leaves zero, meaning lit, at every point.
    for (int i = 0; i < 81; i++) ASSERT_EQ(t->shadows[i], 0);
    EXPECT_EQ(t->decals.data, nullptr);
}

TEST_F(TerrainFiles, WithoutInlineSamplesThePngIsReadAndASmallOneRepeatsItsBorder) {
    files.n = 3;  // 17 x 17
    files.write_ground(dir(), 0, 0);
    // Without the ':' that introduces inline samples, the heights come from terrain.png, scaled to
    // the header's range of 0 to 100.
    write_file(dir() + "/terrain.hf", "3 2 0 100\n");
    write_file(dir() + "/shadingx2.ppm", files.shading(17, 17, 50));
    std::vector<unsigned short> png(10 * 10);
    for (int r = 0; r < 10; r++)
        for (int c = 0; c < 10; c++) png[r * 10 + c] = (unsigned short)(1000 * r + 10 * c);
    ASSERT_EQ(img_write_png16_grey((dir() + "/terrain.png").c_str(), png.data(), 10, 10), 1);
    ASSERT_EQ(load_t(), 1);
    // Points beyond the 10 x 10 picture take its nearest border pixel: column 16, row 12 reads
    // pixel (9, 9), 9090, which gives 100 * 9090 / 65535, about 13.87.
    auto expected = [](int c, int r) { return 100.0f * float(1000 * std::min(r, 9) + 10 * std::min(c, 9)) / 65535.0f; };
    for (int r = 0; r < 17; r++)
        for (int c = 0; c < 17; c++) ASSERT_NEAR(g_terrain->heights[r * 17 + c], expected(c, r), 1e-3) << c << "," << r;
}

// A bad height picture is not fatal, unlike a bad header or bad shading: the load succeeds and
// every point gets the header's minimum.
TEST_F(TerrainFiles, AnUnreadablePngGivesFlatGroundAtTheMinimum) {
    files.write_ground(dir(), 0, 0);
    write_file(dir() + "/terrain.hf", "2 2 -3.5 100\n");
    write_file(dir() + "/terrain.png", "not a picture");
    ASSERT_EQ(load_t(), 1);
    for (int i = 0; i < 81; i++) ASSERT_FLOAT_EQ(g_terrain->heights[i], -3.5f);
}

// One way to spoil a good folder. apply gets the generator as well as the folder, so that it can
// write variants of the generated files.
struct Damage {
    const char* what;
    std::function<void(const TrackFiles&, const std::string&)> apply;
    const char* message;  // the last message shown; null: only the log says why
};

TEST_F(TerrainFiles, DamagedGroundFilesFailTheLoadWithTheirMessage) {
    // Where a file has an older or alternative name, the message carries the last name tried:
    // removing shadingx2.ppm reports shading.ppm, and removing tileinfo reports texturelist.
    const Damage cases[] = {
        {"no terrain.hf", [](const TrackFiles&, const std::string& d) { std::filesystem::remove(d + "/terrain.hf"); },
         "Can't open '@t/terrain.hf'"},
        {"three header values", [](const TrackFiles&, const std::string& d) { write_file(d + "/terrain.hf", "2 2 0"); },
         "Error reading heights"},
        {"huge size exponent",
         [](const TrackFiles&, const std::string& d) { write_file(d + "/terrain.hf", "40 2 0 1\n:"); },
         "Error reading heights"},
        {"negative size exponent",
         [](const TrackFiles&, const std::string& d) { write_file(d + "/terrain.hf", "-1 2 0 1\n:"); },
         "Error reading heights"},
        {"zero spacing", [](const TrackFiles&, const std::string& d) { write_file(d + "/terrain.hf", "2 0 0 1\n"); },
         "Error reading heights"},
        {"infinite spacing",
         [](const TrackFiles&, const std::string& d) { write_file(d + "/terrain.hf", "2 1e999 0 1\n"); },
         "Error reading heights"},
        {"infinite maximum",
         [](const TrackFiles&, const std::string& d) { write_file(d + "/terrain.hf", "2 2 0 1e999\n"); },
         "Error reading heights"},
        {"inline samples cut short",
         [](const TrackFiles& f, const std::string& d) {
             // The header with its ':' takes 30 characters, so 70 bytes of samples remain of the
             // 162 that 81 points need.
             write_file(d + "/terrain.hf", f.hf_inline(0, 1).substr(0, 100));
         },
         "Error reading heights"},
        {"no shading",
         [](const TrackFiles&, const std::string& d) { std::filesystem::remove(d + "/shadingx2.ppm"); },
         "Can't open '@t/shading.ppm'"},
        {"shading of the wrong size",
         [](const TrackFiles& f, const std::string& d) { write_file(d + "/shadingx2.ppm", f.shading(5, 9, 1)); },
         "Bad shading dimensions (5x9)"},
        {"shading that is no picture",
         [](const TrackFiles&, const std::string& d) { write_file(d + "/shadingx2.ppm", "P6\nnonsense"); },
         "Error reading shading"},
        {"no tile file",
         [](const TrackFiles&, const std::string& d) { std::filesystem::remove(d + "/tileinfo"); },
         "Can't open '@t/texturelist'"},
        {"no tile map", [](const TrackFiles&, const std::string& d) { std::filesystem::remove(d + "/tilemap"); },
         "Can't open '@t/tilemap'"},
        {"shadows that are no picture",
         [](const TrackFiles&, const std::string& d) { write_file(d + "/shadows.pgm", "P5 9 x"); },
         "Error reading shadows"},
        {"shadows of the wrong size",
         [](const TrackFiles&, const std::string& d) { write_file(d + "/shadows.pgm", "P5 3 3 255\n123456789"); },
         nullptr},
    };
    for (const Damage& c : cases) {
        SCOPED_TRACE(c.what);
        // Starting from an empty folder keeps one case's damage from reaching the next.
        std::filesystem::remove_all(dir());
        files.write_ground(dir(), 0, 1);
        c.apply(files, dir());
        // A known newest line makes a silent failure visible: if the load shows no message,
        // "marker" is still the last one.
        msg_print("marker");
        EXPECT_EQ(load_t(), 0);
        // A failed load must leave no half-filled record, even when the heights had been read
        // before a later file failed.
        EXPECT_EQ(g_terrain->heights, nullptr);
        EXPECT_EQ(g_terrain->tile_map, nullptr);
        EXPECT_EQ(std::string(msg_line_back(1)), c.message ? c.message : "marker");
    }
}

TEST_F(TerrainFiles, OnlyShadingPpmIsHalvedAndSavingWritesBothPictures) {
    files.write_ground(dir(), 0, 4);
    std::filesystem::remove(dir() + "/shadingx2.ppm");
    std::string picture = "P6\n9 9\n255\n";
    for (int i = 0; i < 81 * 3; i++) picture += char(i % 256);
    write_file(dir() + "/shading.ppm", picture);
    ASSERT_EQ(load_t(), 1);
    for (int i = 0; i < 81 * 3; i++) ASSERT_EQ(g_terrain->shading[i], (i % 256) >> 1);
    std::vector<unsigned char> before(g_terrain->shading, g_terrain->shading + 81 * 3);

    ASSERT_EQ(terrain_save_to(g_terrain, "@t"), 1);
    std::string x2 = read_file(home_dir() + "/shadingx2.ppm");
    std::string x1 = read_file(home_dir() + "/shading.ppm");
    // This header is 11 bytes long, which is why the pixel comparisons below start at offset 11.
    ASSERT_EQ(x2.substr(0, 11), "P6\n9 9\n255\n");
    ASSERT_EQ(x1.size(), x2.size());
    for (int i = 0; i < 81 * 3; i++) {
        EXPECT_EQ((unsigned char)x2[11 + i], before[i]);
        EXPECT_EQ((unsigned char)x1[11 + i], std::min(255, before[i] * 2));
    }
    ASSERT_EQ(load_t(), 1);  // the home folder's copy comes first
    EXPECT_TRUE(std::equal(before.begin(), before.end(), g_terrain->shading));
}

TEST_F(TerrainFiles, TileMapValuesAreLoweredToTheLastTileTypeAndAShortMapIsFilled) {
    files.tile_types = 3;
    files.write_ground(dir(), 0, 1);
    // The explicit length of 5 is needed because the fourth byte is zero and would otherwise end
    // the string.
    write_file(dir() + "/tilemap", std::string("\x07\x01\x02\x00\xff", 5));
    ASSERT_EQ(load_t(), 1);
    // With three types the last index is 2, so 7 and 255 both become 2. The 11 entries not listed
    // are zero, as the tiles beyond the end of the file must be.
    const unsigned char expected[16] = {2, 1, 2, 0, 2};
    for (int i = 0; i < 16; i++) EXPECT_EQ(g_terrain->tile_map[i], expected[i]) << i;
    EXPECT_EQ(std::string(msg_line_back(1)), "Short tile map '@t/tilemap': 5 of 16 bytes\n");
}

// The texture and friction lines only take effect at an addtile, so the 0.5 is dropped and the
// default friction of 1 remains. The map's ones are lowered to 0, the only type left.
TEST_F(TerrainFiles, ATileFileWithoutTileTypesLeavesOneDefaultGround) {
    files.write_ground(dir(), 0, 1);
    write_file(dir() + "/tileinfo", "texture @grass.png\nfriction 0.5 1\n");  // no addtile
    ASSERT_EQ(load_t(), 1);
    EXPECT_EQ(g_terrain->tile_count, 1);
    EXPECT_FLOAT_EQ(g_terrain->tiles[0].friction[0], 1.0f);
    for (int i = 0; i < 16; i++) EXPECT_EQ(g_terrain->tile_map[i], 0);
    EXPECT_TRUE(message_shown("No tile types in '@t': every tile gets the default ground\n"));
}

TEST_F(TerrainFiles, ShadowsAreStoredInvertedAndMissingShadowsLeaveTheGroundLit) {
    files.write_ground(dir(), 0, 1);
    ASSERT_EQ(load_t(), 1);
    for (int i = 0; i < 81; i++) ASSERT_EQ(g_terrain->shadows[i], 0);
    std::string pgm = "P5\n9 9\n255\n";
    // Stored shadow is 255 minus the pixel: pixel 255 - i becomes i, and the black pixel at 40
    // becomes 255.
    for (int i = 0; i < 81; i++) pgm += char(i == 40 ? 0 : 255 - i);
    write_file(dir() + "/shadows.pgm", pgm);
    ASSERT_EQ(load_t(), 1);
    for (int i = 0; i < 81; i++) EXPECT_EQ(g_terrain->shadows[i], i == 40 ? 255 : i);
}

TEST_F(TerrainFiles, DecalsAreReadUntilARecordIsIncompleteAndSavedBack) {
    files.write_ground(dir(), 0, 1);
    // A record is position, heading, size, aspect and texture name. The third has no name, so
    // reading stops there and two decals remain.
    write_file(dir() + "/decals",
               "[1 2] 0.5 3 1.5 @skid.png\n[4 5] 0 1 1 @missing.png\n[6 7] 1 1 1\n");
    ASSERT_EQ(load_t(), 1);
    ASSERT_EQ(g_terrain->decals.count, 2);
    const Decal& d = g_terrain->decals[0];
    EXPECT_FLOAT_EQ(d.x, 1);
    EXPECT_FLOAT_EQ(d.z, 2);
    EXPECT_FLOAT_EQ(d.size, 3);
    EXPECT_FLOAT_EQ(d.aspect, 1.5f);
    EXPECT_FLOAT_EQ(d.sin_heading, std::sin(0.5f));
    EXPECT_FLOAT_EQ(d.cos_heading, std::cos(0.5f));
    EXPECT_EQ(d.texture, FakeTextures::id("@skid.png"));
    // Texture 0 means the picture did not load; the decal is still kept and counted.
    EXPECT_EQ(g_terrain->decals[1].texture, 0u);
    ASSERT_EQ(terrain_save_to(g_terrain, "@t"), 1);
    // The decal whose picture did not load keeps its name and is saved too.
    EXPECT_EQ(read_file(home_dir() + "/decals"), "[1.000000 2.000000] 0.500000 3.000000 1.500000 @skid.png\n"
                                                 "[4.000000 5.000000] 0.000000 1.000000 1.000000 @missing.png\n");
}

TEST_F(TerrainFiles, SaveAndReloadKeepsTheGroundAndASecondSaveIsIdentical) {
    files.n = 3;
    files.height = [](int c, int r) { return std::sin(0.7f * c) * 5 + 0.3f * r * r; };
    files.tile_types = 3;
    files.write_ground(dir(), -10, 90);
    ASSERT_EQ(load_t(), 1);
    const int points = 17 * 17;
    // Moves the heights off the values in the loaded file, so the reload can only match if the
    // save wrote the edited ground.
    for (int i = 0; i < points; i++) g_terrain->heights[i] += 0.125f * (i % 5);
    std::vector<float> heights(g_terrain->heights, g_terrain->heights + points);
    std::vector<unsigned char> map(g_terrain->tile_map, g_terrain->tile_map + 64);
    std::vector<unsigned char> shading(g_terrain->shading, g_terrain->shading + points * 3);
    float lo = *std::min_element(heights.begin(), heights.end());
    float hi = *std::max_element(heights.begin(), heights.end());

    ASSERT_EQ(terrain_save_to(g_terrain, "@t"), 1);
    // Saving replaces the header's range of -10 to 90 with the lowest and highest heights actually
    // present, so the 16-bit samples cover just that span.
    EXPECT_FLOAT_EQ(g_terrain->min_height, lo);
    EXPECT_FLOAT_EQ(g_terrain->max_height, hi);
    EXPECT_FALSE(std::filesystem::exists(home_dir() + "/decals"));  // none loaded, none written
    const char* names[] = {"terrain.hf", "terrain.png", "shading.ppm", "shadingx2.ppm", "tilemap"};
    std::vector<std::string> first;
    for (const char* n : names) first.push_back(read_file(home_dir() + "/" + n));

    ASSERT_EQ(load_t(), 1);
    EXPECT_NEAR(g_terrain->min_height, lo, 1e-5);
    EXPECT_NEAR(g_terrain->max_height, hi, 1e-5);
    // One sample step of the new range is allowed, plus a little for the decimal text of the
    // header.
    for (int i = 0; i < points; i++) ASSERT_NEAR(g_terrain->heights[i], heights[i], (hi - lo) / 65535 + 1e-5) << i;
    EXPECT_TRUE(std::equal(map.begin(), map.end(), g_terrain->tile_map));
    EXPECT_TRUE(std::equal(shading.begin(), shading.end(), g_terrain->shading));

    ASSERT_EQ(terrain_save_to(g_terrain, "@t"), 1);
    // Heights that have been rounded to samples once must give the same samples again, so repeated
    // saves do not drift.
    for (size_t k = 0; k < first.size(); k++) EXPECT_EQ(read_file(home_dir() + "/" + names[k]), first[k]) << names[k];
}

// A save must replace all its files or none. The first save provides the old files, and a
// directory in the place of terrain.png then makes the second one fail.
TEST_F(TerrainFiles, ASaveThatCannotWriteThePngReplacesNoFile) {
    files.write_ground(dir(), 0, 8);
    ASSERT_EQ(load_t(), 1);
    ASSERT_EQ(terrain_save_to(g_terrain, "@t"), 1);
    const std::string old_hf = read_file(home_dir() + "/terrain.hf");
    const std::string old_map = read_file(home_dir() + "/tilemap");
    std::filesystem::remove(home_dir() + "/terrain.png");
    std::filesystem::create_directory(home_dir() + "/terrain.png");  // the picture can't be put in place

    // Both edits would change the saved bytes, so unchanged files prove that nothing was replaced.
    g_terrain->heights[0] = 100;
    g_terrain->tile_map[0] = 1 - g_terrain->tile_map[0];
    EXPECT_EQ(terrain_save_to(g_terrain, "@t"), 0);
    EXPECT_EQ(std::string(msg_line_back(1)), "Error writing 'terrain.png'");
    EXPECT_EQ(read_file(home_dir() + "/terrain.hf"), old_hf);
    EXPECT_EQ(read_file(home_dir() + "/tilemap"), old_map);
    // Temporary files of the failed save must be gone too.
    for (const auto& e : std::filesystem::directory_iterator(home_dir()))
        EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
}

// terrain_save takes its folder from g_track.name, unlike terrain_save_to. No name, a path
// upwards, or a leading slash or backslash must each be refused.
TEST_F(TerrainFiles, SavingWithoutAnInstalledTrackNameWritesNothing) {
    files.write_ground(dir(), 0, 1);
    ASSERT_EQ(load_t(), 1);
    for (const char* name : {(const char*)nullptr, "../t", "/t", "\\t"}) {
        g_track.name = name;
        EXPECT_EQ(terrain_save(g_terrain), 0);
    }
    // Cleared before the fixture's TearDown, which calls track_free whenever a name is set
    // although no track was loaded here.
    g_track.name = nullptr;
    EXPECT_FALSE(std::filesystem::exists(home() + "t"));
}

TEST_F(TerrainFiles, FreeingResetsTheRecordAndIsSafeTwice) {
    files.write_ground(dir(), 0, 1);
    ASSERT_EQ(load_t(), 1);
    // Set by hand so that the check for 0 below shows the flag being reset.
    g_terrain->modified = 1;
    terrain_free(g_terrain);
    EXPECT_EQ(g_terrain->heights, nullptr);
    EXPECT_EQ(g_terrain->shading, nullptr);
    EXPECT_EQ(g_terrain->modified, 0);
    // The pointers are null by now, so this call has nothing left to release; TearDown frees the
    // same record once more.
    terrain_free(g_terrain);
}

}  // namespace
