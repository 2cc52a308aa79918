/*
 * Checks the two text readers for ground materials, tileinfo and texturelist, and the composition
 * codes derived from tile names. Tests pass text through read, which writes it to a file and
 * parses it into the fixture's own Terrain, then compare the tile types or the warnings shown. In
 * tileinfo, setting lines collect until addtile turns them into a type, while in texturelist a
 * line is a whole type. A composition holds one tile number from bit 16 up, a second from bit 8
 * and four binary digits at the bottom.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "files/datastream.h"
#include "sim/terrain.h"
#include "sim/tiles.h"
#include "support/tmpdir.h"
#include "track_fixture.h"

namespace {

class TileFiles : public TrackTest {
protected:
    // One record serves all reads of a test. The readers start over on it, so tile_count covers
    // the last text alone.
    std::unique_ptr<Terrain> t = std::make_unique<Terrain>();

    void read(const std::string& text, bool texturelist = false) {
        std::string path = tmp.file("tiles");
        write_file(path, text);
        DataStream* s = dfile_open_new(path.c_str(), "rb");
        // A failure here leaves only read, not the test that called it, so the checks after the
        // call still run.
        ASSERT_NE(s, nullptr);
        if (texturelist)
            terrain_read_texturelist(t.get(), s);
        else
            EXPECT_EQ(terrain_read_tileinfo(t.get(), s), 1);
        dfile_close(s);
    }
    std::vector<std::string> warnings_after(const std::string& text) {
        msg_print("marker");
        read(text);
        std::vector<std::string> out;
        // Walk back from the newest message to the marker, inserting at the front so that the
        // result is oldest first. The limit on k ends the walk if the marker has already dropped
        // out of the ring.
        for (int k = 1; std::string(msg_line_back(k)) != "marker" && k < MSG_RING_LINES; k++)
            out.insert(out.begin(), msg_line_back(k));
        return out;
    }
};

TEST_F(TileFiles, CurvePointsAreSortedBySpeedWithTheDefaultsBehind) {
    read("texture @dirt.png\n"
         "friction 0.9 20\nfriction 0.6 5\nfriction -1 0\n"
         "roll_resist 1 2 30\nroll_resist 3 4 10\n"
         "addtile\n");
    ASSERT_EQ(t->tile_count, 1);
    const TileType& d = t->tiles[0];
    // The point "-1 0" is stored as friction 0 at speed 2^-20: both numbers are raised. No point
    // read from the file therefore shares the speed 0 that unused places hold.
    const float speeds[] = {1.0f / 1048576, 5, 20, 0, 0, 0, 0, 0};
    const float mus[] = {0, 0.6f, 0.9f, 1, 1, 1, 1, 1};
    for (int i = 0; i < 8; i++) {
        EXPECT_FLOAT_EQ(d.friction_speed[i], speeds[i]) << i;
        EXPECT_FLOAT_EQ(d.friction[i], mus[i]) << i;
    }
    EXPECT_FLOAT_EQ(d.roll_resist_speed[0], 10);
    EXPECT_FLOAT_EQ(d.roll_resist[0][0], 3);
    EXPECT_FLOAT_EQ(d.roll_resist[0][1], 4);
    EXPECT_FLOAT_EQ(d.roll_resist_speed[1], 30);
    EXPECT_FLOAT_EQ(d.roll_resist[1][1], 2);
    // Places without a roll_resist point keep the defaults 5 and 15.
    EXPECT_FLOAT_EQ(d.roll_resist[2][0], 5);
    EXPECT_FLOAT_EQ(d.roll_resist[2][1], 15);
    EXPECT_EQ(d.texture, FakeTextures::id("@dirt.png"));
    for (const RoostType& r : d.roost) EXPECT_EQ(r.kind, ROOST_NONE);
}

TEST_F(TileFiles, ADefaultTileTypeHasOnePointEachAndNoRoost) {
    read("addtile\n");
    const TileType& d = t->tiles[0];
    EXPECT_FLOAT_EQ(d.friction[0], 1);
    // Without any friction line the first point has speed 1, and the speeds after it are 0.
    EXPECT_FLOAT_EQ(d.friction_speed[0], 1);
    EXPECT_FLOAT_EQ(d.friction_speed[1], 0);
    EXPECT_FLOAT_EQ(d.roll_resist[7][0], 5);
    EXPECT_FLOAT_EQ(d.roll_resist[7][1], 15);
    EXPECT_EQ(d.texture, 0u);
    EXPECT_EQ(d.roost[0].kind, ROOST_NONE);
    EXPECT_EQ(d.roost[0].texture, FakeTextures::id("@roost.png"));
}

TEST_F(TileFiles, BadLinesWarnAndAreIgnored) {
    // A curve holds eight points, so the ninth line is the one that must warn.
    std::string nine_friction, nine_roll;
    for (int i = 0; i < 9; i++) nine_friction += "friction 0.5 " + std::to_string(i + 1) + "\n";
    for (int i = 0; i < 9; i++) nine_roll += "roll_resist 1 2 " + std::to_string(i + 1) + "\n";
    struct Case {
        std::string text;
        std::vector<std::string> warnings;
    } cases[] = {
        {nine_friction + "addtile\n", {"tileinfo warning: too many friction points\n"}},
        {nine_roll + "addtile\n", {"tileinfo warning: too many roll_resist points\n"}},
        {"friction 0.5\naddtile\n", {"tileinfo warning: bad friction parameters\n"}},
        {"roll_resist 1 2\naddtile\n", {"tileinfo warning: bad roll_resist parameters\n"}},
        {"roost\nroost\nroost\nroost\nroost\naddtile\n", {"tileinfo warning: too many roost types\n"}},
        {"frobnicate 1 2\naddtile\n", {"tileinfo warning: Unknown identifier 'frobnicate'\n"}},
        {"roost bogus=1 count=x dig=nan\naddtile\n",
         {"tileinfo warning: unknown roost parameter 'bogus=1'\n", "tileinfo warning: bad count\n",
          "tileinfo warning: bad dig\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The whole list is compared, so a warning too many fails as well. The roost line with
        // three bad parameters gives three warnings, in the order of the parameters, and the tile
        // type is still added.
        EXPECT_EQ(warnings_after(c.text), c.warnings);
        EXPECT_EQ(t->tile_count, 1);
    }
    read(nine_friction + "addtile\n");
    // The first eight points are kept and the ninth is dropped, so the last speed is 8 and not 9.
    EXPECT_FLOAT_EQ(t->tiles[0].friction_speed[7], 8);
}

TEST_F(TileFiles, RoostParametersFillTheirFieldsAndKeepTheDefaults) {
    // The quotes in the third line keep a parameter with a space in it together. A roost line
    // gives the thrown kind unless splash is set to a value other than 0, as the first line does.
    read("roost count=3 splash=1 texture=@mud.png\n"
         "roost count=x fade_a=-256 r=300 size=0.5\n"
         "roost fade_a=-100 fade_r=512 \"texture=@my mud.png\" splash=0\n"
         "addtile\n");
    const RoostType* r = t->tiles[0].roost;
    RoostType def = roost_type_default();
    EXPECT_EQ(r[0].kind, ROOST_SPLASH);
    EXPECT_FLOAT_EQ(r[0].count, 3);
    EXPECT_EQ(r[0].texture, FakeTextures::id("@mud.png"));
    EXPECT_FLOAT_EQ(r[0].dig, def.dig);
    EXPECT_FLOAT_EQ(r[0].slow_angle, float(M_PI / 2));
    EXPECT_FLOAT_EQ(r[0].fast_speed, 64);
    EXPECT_EQ(r[0].fade_a, -2);
    EXPECT_EQ(r[0].a, 255);

    EXPECT_EQ(r[1].kind, ROOST_THROWN);
    EXPECT_FLOAT_EQ(r[1].count, 0);  // a bad number stores 0
    EXPECT_EQ(r[1].fade_a, -2);
    // The colour is kept in a byte, so 300 wraps to 44 and is not held at 255.
    EXPECT_EQ(r[1].r, 300 - 256);
    EXPECT_FLOAT_EQ(r[1].size, 0.5f);
    EXPECT_EQ(r[1].texture, FakeTextures::id("@roost.png"));

    EXPECT_EQ(r[2].kind, ROOST_THROWN);
    // Fades are divided by 128 and cut towards zero: -100 gives 0 and not -1, 512 gives 4, and
    // -256 above gives -2.
    EXPECT_EQ(r[2].fade_a, 0);
    EXPECT_EQ(r[2].fade_r, 4);
    EXPECT_EQ(r[2].texture, FakeTextures::id("@my mud.png"));
    EXPECT_EQ(r[3].kind, ROOST_NONE);
}

TEST_F(TileFiles, LinesAfterTheLastAddtileAreDroppedAndBlankLinesIgnored) {
    read("\n   \t\n  texture\t@a.png\naddtile\n\ntexture @b.png\nfriction 2 1\n");
    EXPECT_EQ(t->tile_count, 1);
    EXPECT_EQ(t->tiles[0].texture, FakeTextures::id("@a.png"));
}

TEST_F(TileFiles, ReadingStopsAfter256TileTypes) {
    std::string text;
    for (int i = 0; i < 260; i++) text += "addtile\n";
    // An unknown word would warn if it were read, so silence shows that reading ended at type 256.
    // A byte of the tile map can't name more types than that.
    text += "frobnicate\n";
    EXPECT_TRUE(warnings_after(text).empty());
    EXPECT_EQ(t->tile_count, 256);
}

TEST_F(TileFiles, CompositionCodesFollowTheTileNames) {
    read("texture @grass.png\naddtile\n"
         "texture @tiles/dirt.png\naddtile\n"
         "texture @grass-dirt-0110.png\naddtile\n"
         "texture @grass-alt2.png\naddtile\n"
         "texture @mud-dirt-0110.png\naddtile\n"
         "texture @grass-rock-0000.png\naddtile\n"
         "texture @dirt-grass-01x0.png\naddtile\n"
         "texture @dirt-grass.png\naddtile\n");
    // A plain name, or one whose first part is unknown like mud, stands for its own tile number,
    // here 4. For grass-dirt-0110 the parts are tiles 0 and 1 and the digits make 6. An unknown
    // second part or missing digits give -256, while the bad digit in 01x0 only leaves the low
    // bits 0.
    const int expected[] = {0 << 16 | 0 << 8,     1 << 16 | 1 << 8, 0 << 16 | 1 << 8 | 6, 0 << 16 | 0 << 8,
                            4 << 16 | 4 << 8,     -256,             1 << 16 | 0 << 8,     -256};
    ASSERT_EQ(t->tile_count, 8);
    for (int i = 0; i < 8; i++) EXPECT_EQ(t->tiles[i].composition, expected[i]) << i;
}

TEST(TileNames, ParseReportsUnknownPartsAndTheFirstMatchWins) {
    const char* names[] = {"sand.png", "sand.ppm", "sandy.png", "stone"};
    EXPECT_EQ(terrain_parse_tile_name("plain.png", names, 4), -1);
    EXPECT_EQ(terrain_parse_tile_name("gravel-sand-1111.png", names, 4), -1);
    // The first match for sand is entry 0, though entry 1 fits too, and sandy is entry 2 because
    // the whole word must match. The digits 1001 make 9.
    EXPECT_EQ(terrain_parse_tile_name("sand-sandy-1001.png", names, 4), 0 << 16 | 2 << 8 | 9);
    EXPECT_EQ(terrain_parse_tile_name("sand-stone-1001.png", names, 4), -256);  // no "." in "stone"
    EXPECT_EQ(terrain_parse_tile_name("sand-alt7.png", names, 4), 0);
}

TEST_F(TileFiles, TexturelistMakesOneTileTypePerLine) {
    // The blank line makes no type, so the six lines give five.
    read("0.5 4 12 dirt.png\n\n  0.8 grass.png\n1 5 15 grass.png\ngrass-dirt-1000.png\nnan 5 15 mud.png\n", true);
    ASSERT_EQ(t->tile_count, 5);
    EXPECT_FLOAT_EQ(t->tiles[4].friction[0], 1);  // no number: the defaults
    const TileType& dirt = t->tiles[0];
    for (int i = 0; i < 8; i++) {
        // A texturelist line has one friction and one pair of roll resistances, and they fill all
        // eight places of the curves.
        EXPECT_FLOAT_EQ(dirt.friction[i], 0.5f);
        EXPECT_FLOAT_EQ(dirt.roll_resist[i][0], 4);
        EXPECT_FLOAT_EQ(dirt.roll_resist[i][1], 12);
    }
    EXPECT_FLOAT_EQ(dirt.friction_speed[0], 1);
    EXPECT_FLOAT_EQ(dirt.friction_speed[1], 0);
    EXPECT_EQ(dirt.texture, FakeTextures::id("@dirt.png"));
    EXPECT_EQ(dirt.roost[0].kind, ROOST_THROWN);
    EXPECT_EQ(dirt.roost[1].kind, ROOST_NONE);
    // Two numbers missing: the whole line is the name, the materials are the defaults.
    EXPECT_FLOAT_EQ(t->tiles[1].friction[0], 1);
    EXPECT_FLOAT_EQ(t->tiles[1].roll_resist[0][1], 15);
    EXPECT_EQ(t->tiles[1].texture, FakeTextures::id("@0.8 grass.png"));
    EXPECT_EQ(t->tiles[1].composition, 1 << 16 | 1 << 8);
    // The plain grass tile is number 2, since "0.8 grass" is a different name, dirt is number 0
    // and the digits 1000 make 8.
    EXPECT_EQ(t->tiles[3].composition, 2 << 16 | 0 << 8 | 8);
}

}  // namespace
