/*
 * Checks what happens to billboards and statues once they are placed on a loaded track: their
 * height above the ground, tint, collision shape, place in the object grid, texture maps and saved
 * form. The fixture writes a sloping track to disk and loads it; a test then adds objects and
 * reads the result from the global g_track.objects. Textures and models come through the render
 * hooks, so ids can be compared with those of FakeTextures. A test that needs another ground
 * writes its files first, frees the current track and then loads.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <set>
#include <string>

#include "sim/ground.h"
#include "sim/shape.h"
#include "sim/terrain.h"
#include "sim/track.h"
#include "sim/track_objects.h"
#include "support/tmpdir.h"
#include "track_fixture.h"

namespace {

// A loaded 17 x 17 track of spacing 2 (extent 32) tilted along x, with no
// objects of its own.
class Objects : public TrackTest {
protected:
    TrackFiles files;
    void SetUp() override {
        TrackTest::SetUp();
        files.n = 3;
        // The height depends on the column alone, so x = 8 is column 4 at spacing 2 and lies at
        // 0.25 * 4 = 1 ft. Expected heights further down are built on this.
        files.height = [](int c, int) { return 0.25f * float(c); };
        files.write_ground(track_dir("t"), 0, 4);
        write_file(data() + "box.shp", "1\n0 1 0 2 1 1000 100\n");
        write_file(data() + "edge.shp", "1\n0 0 0 1 1 1000 100\n");
        ASSERT_EQ(load("t"), 1);
    }
    const TrackObjects& o() const { return g_track.objects; }
};

// A name may start with an eight-character prefix: "#", six hexadecimal digits and "#". It becomes
// the tint and is cut off the texture name, so ff8000 gives 255, 128, 0. Where the prefix does not
// fit this form, the whole name is the texture and the tint stays white.
TEST_F(Objects, BillboardsStandOnTheGroundWithAnOptionalTint) {
    struct Case {
        const char* name;
        const char* texture;
        unsigned char r, g, b;
    } cases[] = {
        {"#ff8000#@flag.png", "@flag.png", 255, 128, 0},
        {"#ff800#x", "#ff800#x", 255, 255, 255},          // seven characters before the second "#"
        {"#ff80g0#@flag.png", "#ff80g0#@flag.png", 255, 255, 255},  // not hexadecimal
        {"#00ff00#", "", 0, 255, 0},                      // nothing after the prefix
        {"@tree.png", "@tree.png", 255, 255, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int i = track_add_billboard(8, 1.5f, 4, 3, 0.5f, c.name);
        ASSERT_EQ(i, o().billboards.count - 1);
        const Billboard& b = o().billboards[i];
        EXPECT_EQ(b.texture, FakeTextures::id(c.texture));
        EXPECT_EQ(b.r, c.r);
        EXPECT_EQ(b.g, c.g);
        EXPECT_EQ(b.b, c.b);
        EXPECT_EQ(b.a, 255);
        EXPECT_NEAR(b.y, 0.25f * 4 + 1.5f, 1e-4);
        EXPECT_FLOAT_EQ(b.height, 1.5f);
        EXPECT_EQ(o().billboard_sort.count, 2 * o().billboards.count);
    }
}

TEST_F(Objects, SavedBillboardsAndStatuesReadBackTheSame) {
    track_add_billboard(3, 1, 5, 4, 0.75f, "#ff8000#@flag.png");
    track_add_billboard(6, 0, 7, 2, 1, "@tree.png");
    track_add_billboard(9, 0, 9, 2, 1, "@missing.png");  // no picture: still written under its own name
    // No mesh is built: the fake texture id itself serves as the pointer value, which the second
    // hook turns back into a name.
    sim_render_hooks.model_get = [](const char* name) { return (Mesh*)(uintptr_t)FakeTextures::load(name); };
    sim_render_hooks.model_name_of = [](Mesh* m) { return FakeTextures::name_of(unsigned((uintptr_t)m)); };
    track_add_statue(10, 0.5f, 12, 1.25f, "@fence.vk", "@fence.png", "@box.shp");
    track_add_statue(20, 0, 22, -0.5f, "@rock.vk", "@rock.png", nullptr);
    // Both files keep the offset above the ground as it was passed in, not the absolute y; loading
    // adds the ground height again.
    ASSERT_EQ(track_save_billboards(), 1);
    ASSERT_EQ(track_save_statues(), 1);
    const std::string billboards = read_file(home() + "t/billboards");
    const std::string statues = read_file(home() + "t/statues");
    EXPECT_EQ(billboards,
              "[3.000000 1.000000 5.000000] 4.000000 0.750000 #ff8000#@flag.png\n"
              "[6.000000 0.000000 7.000000] 2.000000 1.000000 @tree.png\n"
              "[9.000000 0.000000 9.000000] 2.000000 1.000000 @missing.png\n");
    EXPECT_EQ(statues,
              "[10.000000 0.500000 12.000000] 1.250000 @fence.vk @fence.png @box.shp\n"
              "[20.000000 0.000000 22.000000] -0.500000 @rock.vk @rock.png null\n");

    std::vector<Statue> before(o().statues.begin(), o().statues.end());
    track_free();
    ASSERT_EQ(load("t"), 1);
    ASSERT_EQ(o().statues.count, 2);
    for (int i = 0; i < 2; i++) {
        EXPECT_EQ(o().statues[i].model, before[i].model);
        EXPECT_EQ(o().statues[i].texture, before[i].texture);
        EXPECT_FLOAT_EQ(o().statues[i].y, before[i].y);
        EXPECT_FLOAT_EQ(o().statues[i].heading, before[i].heading);
        // Compared byte for byte: the frame is not in the file but is worked out again from the
        // heading and the ground, and must come out the same.
        EXPECT_EQ(memcmp(o().statues[i].orientation, before[i].orientation, sizeof before[i].orientation), 0);
    }
    ASSERT_EQ(o().billboards.count, TRACK_PARTICLE_BILLBOARDS + 3);
    EXPECT_EQ(o().billboards[TRACK_PARTICLE_BILLBOARDS].g, 128);
    ASSERT_EQ(track_save_billboards(), 1);
    ASSERT_EQ(track_save_statues(), 1);
    EXPECT_EQ(read_file(home() + "t/billboards"), billboards);
    EXPECT_EQ(read_file(home() + "t/statues"), statues);
}

TEST_F(Objects, StatuesShareACachedShapeThroughPrivateInstances) {
    int a = track_add_statue(10, 0, 10, 0, "@a.vk", "@a.png", "@box.shp");
    int b = track_add_statue(12, 0, 10, 0, "@a.vk", "@a.png", "@box.shp");
    const CollisionShape* sa = o().statues[a].shape;
    const CollisionShape* sb = o().statues[b].shape;
    ASSERT_NE(sa, nullptr);
    ASSERT_NE(sb, nullptr);
    EXPECT_NE(sa, sb);
    EXPECT_EQ(sa->template_shape, sb->template_shape);
    EXPECT_FLOAT_EQ(shape_bound_radius(sa), 3);

    int c = track_add_statue(14, 0, 10, 0, "@a.vk", "@a.png", "@nope.shp");
    EXPECT_EQ(o().statues[c].shape, nullptr);
    EXPECT_EQ(std::string(msg_line_back(1)), "Warning: missing shape file @nope.shp");
}

TEST_F(Objects, TheObjectGridFilesStatuesByTheCellsTheirShapesCover) {
    // The grid's 8 x 8 cells cover the middle three quarters of the track: with e = 32 they run
    // from 4 to 28 and are 3 wide.
    const float e = g_terrain->extent, cell = 3 * e / 32;
    struct Case {
        float p;
        int cell;
    } cells[] = {{-100, 0}, {0, 0}, {e / 8 + 0.01f, 0}, {e / 8 + cell - 0.01f, 0}, {e / 8 + cell + 0.01f, 1},
                 {e / 2, 4}, {7 * e / 8 - 0.01f, 7}, {e, 7}, {1e30f, 7}, {std::nanf(""), 0}};
    // Positions outside the grid fall into the border cells, and so does the huge value, which
    // would overflow a plain conversion to int; NaN goes to cell 0. Inside, 16 gives (16 - 4) / 3
    // = 4.
    for (const Case& c : cells) EXPECT_EQ(objgrid_cell(c.p), c.cell) << c.p;

    const float edge = e / 8 + cell, z = e / 2 + 1.5f;  // between columns 0 and 1, inside row 4
    int across = track_add_statue(edge, 0, z, 0, "@a.vk", "@a.png", "@edge.shp");
    int inside = track_add_statue(e / 2 + 0.3f, 0, e / 2 + 0.3f, 0, "@a.vk", "@a.png", "@box.shp");
    track_add_statue(edge, 0, z, 0, "@a.vk", "@a.png", nullptr);
    objgrid_rebuild();
    const int row = objgrid_cell(z);
    EXPECT_EQ(row, 4);
    EXPECT_EQ(o().grid[row][0].count, 1);
    EXPECT_EQ(o().grid[row][1].count, 1);
    EXPECT_EQ(o().grid[row][0][0], across);
    int filed = 0;
    for (const auto& r : o().grid)
        for (const GrowArray<int>& list : r) {
            filed += list.count;
            for (int i = 1; i < list.count; i++) EXPECT_LT(list[i - 1], list[i]);
        }
    // The shapeless statue is filed nowhere, "edge" in two cells, "box"
    // (bound radius 3) in every cell its square meets.
    int expected_inside = 0;
    // 16.3 less and plus 3 gives 13.3 and 19.3, which are cells 3 and 5: a square of nine cells,
    // so eleven entries in total with the two of "edge".
    for (int r = objgrid_cell(e / 2 + 0.3f - 3); r <= objgrid_cell(e / 2 + 0.3f + 3); r++)
        for (int c = objgrid_cell(e / 2 + 0.3f - 3); c <= objgrid_cell(e / 2 + 0.3f + 3); c++) {
            expected_inside++;
            bool found = false;
            for (int i : o().grid[r][c]) found = found || i == inside;
            EXPECT_TRUE(found) << c << "," << r;
        }
    EXPECT_EQ(filed, 2 + expected_inside);
}

TEST_F(Objects, ABikeTestsTheStatuesOfTheCellsUnderItEachOnce) {
    files.n = 5;
    files.s = 4;  // cells 24 ft wide: wider than the 12 ft a bike reaches
    files.write_ground(track_dir("big"), 0, 4);
    track_free();
    ASSERT_EQ(load("big"), 1);
    // Here e = 256, so the cells are 24 wide and start at 32. The centre of cell 1 is 68 and the
    // corner between cells 1 and 2 is 80.
    const float e = g_terrain->extent, cell = 3 * e / 32, first = e / 8;
    // Statues filed by hand: cell (1, 1) holds 1, 3, 5; (2, 1) holds 3, 4;
    // (1, 2) holds 0, 5; (2, 2) holds 2.
    for (int i = 0; i < 6; i++) track_add_statue(1, 0, 1, 0, "@a.vk", "@a.png", nullptr);
    auto file = [&](int c, int r, std::vector<int> list) {
        for (int i : list) grow_array_push(&g_track.objects.grid[r][c], i);
    };
    file(1, 1, {1, 3, 5});
    file(2, 1, {3, 4});
    file(1, 2, {0, 5});
    file(2, 2, {2});
    auto near = [](float x, float z) {
        const GrowArray<int>& list = objgrid_statues_near(x, z);
        return std::vector<int>(list.begin(), list.end());
    };
    const float middle = first + 1.5f * cell;  // centre of cell 1
    EXPECT_EQ(near(middle, middle), (std::vector<int>{1, 3, 5}));
    const float corner = first + 2 * cell;  // between cells 1 and 2
    // Four lists are merged here; 3 and 5 stand in two of them but appear once, and the result is
    // in rising order.
    EXPECT_EQ(near(corner, corner), (std::vector<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(near(corner, middle), (std::vector<int>{1, 3, 4, 5}));
    EXPECT_EQ(near(middle, corner), (std::vector<int>{0, 1, 3, 5}));
    // Off the track the position is clamped to cell (0, 0), where nothing is filed.
    EXPECT_TRUE(near(-100, -100).empty());
}

TEST_F(Objects, TheGroundFrameTurnsByTheHeadingAndFollowsTheSlope) {
    for (float heading : {0.0f, 0.7f, -2.5f}) {
        float m[9];
        terrain_ground_frame(m, 8, 8, heading);
        // Columns: right, up, forward; orthonormal.
        float up[3] = {m[1], m[4], m[7]};
        float n[3];
        terrain_ground_normal(g_terrain, 8.3f, 8.1f, n);
        float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        for (int k = 0; k < 3; k++) EXPECT_NEAR(up[k], n[k] / len, 1e-5);
        // m is stored row by row, so element k of axis a is m[3 * k + a]. The product of two axes
        // must be 1 for a == b and 0 otherwise.
        for (int a = 0; a < 3; a++)
            for (int b = 0; b < 3; b++) {
                float d = m[a] * m[b] + m[3 + a] * m[3 + b] + m[6 + a] * m[6 + b];
                EXPECT_NEAR(d, a == b ? 1 : 0, 1e-5);
            }
        // The right axis points along the heading's (cos h, 0, -sin h).
        EXPECT_GT(m[0] * std::cos(heading) - m[6] * std::sin(heading), 0.9f);
    }
    // On level ground: the rotation about y by the heading.
    files.height = [](int, int) { return 3.0f; };
    files.write_ground(track_dir("flat"), 0, 4);
    track_free();
    ASSERT_EQ(load("flat"), 1);
    float m[9];
    const float h = 0.7f;
    terrain_ground_frame(m, 5, 5, h);
    const float expected[9] = {std::cos(h), 0, std::sin(h), 0, 1, 0, -std::sin(h), 0, std::cos(h)};
    for (int i = 0; i < 9; i++) EXPECT_NEAR(m[i], expected[i], 1e-6) << i;
}

TEST_F(Objects, ResnappingFollowsTheGround) {
    int i = track_add_statue(8, 1, 8, 0.3f, "@a.vk", "@a.png", nullptr);
    Statue& s = g_track.objects.statues[i];
    EXPECT_NEAR(s.y, 0.25f * 4 + 1, 1e-4);
    // The ground is changed in place, without a reload. Resnapping keeps the statue's offset of 1,
    // so y becomes 5 + 1 = 6, and on the now level ground the up axis points straight up.
    for (int k = 0; k < 17 * 17; k++) g_terrain->heights[k] = 5;
    track_resnap_statue(&s);
    EXPECT_FLOAT_EQ(s.y, 6);
    EXPECT_NEAR(s.orientation[4], 1, 1e-6);
}

// At namespace scope because the hook functions get no context argument. load_listed answers 0,
// meaning no texture, for a name that is not in this set.
std::set<std::string> loadable;
unsigned load_listed(const char* name) { return loadable.count(name) ? FakeTextures::load(name) : 0; }
int card_units;
int lack_units(int units) { return units > card_units; }

// The texture name gives the candidates first, with "_norm" or "_spec" put before "-repeat" or the
// extension; the model name is tried for a map not found that way. "@post.ppm" shows both: its
// normal map comes from "@pole", while its own "_spec.seq" wins over "@pole_spec.png". The first
// row also shows .png preferred to .ppm.
TEST_F(Objects, CompanionMapsAreFoundBesideTheTextureOrElseTheModel) {
    sim_render_hooks.tex_load = load_listed;
    struct Case {
        const char* texture;
        const char* model;
        std::set<std::string> files;
        const char* normal;
        const char* specular;
    } cases[] = {
        {"@fence.png", "@fence.vk", {"@fence.png", "@fence_norm.png", "@fence_norm.ppm", "@fence_spec.seq"},
         "@fence_norm.png", "@fence_spec.seq"},
        {"@wall-repeat.png", "@wall.vk", {"@wall_norm-repeat.ppm", "@wall_norm.png"}, "@wall_norm-repeat.ppm", nullptr},
        {"@post.ppm", "@pole.vk", {"@pole_norm.ppm", "@pole_spec.png", "@post_spec.seq"}, "@pole_norm.ppm",
         "@post_spec.seq"},
        {"@plain", "@plain.vk", {"@plain_norm.png"}, nullptr, nullptr},  // no "." in the texture name
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.texture);
        loadable = c.files;
        int i = track_add_statue(4, 0, 4, 0, c.model, c.texture, nullptr);
        const Statue& s = o().statues[i];
        EXPECT_EQ(s.normal_map, c.normal ? FakeTextures::id(c.normal) : 0u);
        EXPECT_EQ(s.specular_map, c.specular ? FakeTextures::id(c.specular) : 0u);
    }
    // Shader programs on a card with too few texture units: no maps at all.
    loadable = {"@fence_norm.png", "@fence_spec.seq"};
    sim_render_hooks.shaders_lack_units = lack_units;
    card_units = 1;
    int i = track_add_statue(4, 0, 4, 0, "@fence.vk", "@fence.png", nullptr);
    EXPECT_EQ(o().statues[i].normal_map, 0u);
    EXPECT_EQ(o().statues[i].specular_map, 0u);
    // With two units the normal map fits, but the specular map is still refused although its file
    // is loadable, so it needs more than two.
    card_units = 2;
    i = track_add_statue(4, 0, 4, 0, "@fence.vk", "@fence.png", nullptr);
    EXPECT_EQ(o().statues[i].normal_map, FakeTextures::id("@fence_norm.png"));
    EXPECT_EQ(o().statues[i].specular_map, 0u);

    loadable = {"@gate_lit.png"};
    unsigned lit = track_try_companion_texture("@gate.png", ".png", "_lit.png");
    EXPECT_EQ(lit, FakeTextures::id("@gate_lit.png"));
    EXPECT_NE(lit, 0u);
    // Zero either way: here the name does not end in the suffix to be replaced, and below no
    // "_lit" file can be loaded.
    EXPECT_EQ(track_try_companion_texture("@gate.ppm", ".png", "_lit.png"), 0u);
    EXPECT_EQ(track_try_companion_texture("@door.png", ".png", "_lit.png"), 0u);
}

}  // namespace
