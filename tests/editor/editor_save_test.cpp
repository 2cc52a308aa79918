// The object tools and the save: every edit saved, freed and loaded again
// comes back as it was, a second save writes the same bytes, and a save that
// cannot be written leaves the old files whole.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "editor_fixture.h"
#include "files/data_folders.h"
#include "render/ground_textures.h"
#include "sim/ground.h"
#include "sim/shape.h"

namespace {

const char* const kFiles[] = {"billboards", "timing_gates", "terrain.hf", "terrain.png", "shading.ppm",
                              "shadingx2.ppm", "tilemap", "decals", "statues"};

struct BillboardView {
    float x, height, z, size, width_factor;
    unsigned char r, g, b;
    std::string name;
};
struct StatueView {
    float x, height, z, heading;
    std::string model, texture, shape;
};

// What a save must keep of the loaded track.
struct TrackView {
    std::vector<float> heights;
    std::vector<unsigned char> shading, tiles;
    std::vector<int> laps;
    std::vector<TimingGate> gates;
    std::vector<BillboardView> billboards;
    std::vector<StatueView> statues;
    std::vector<Decal> decals;
    std::vector<std::string> decal_names;

    static TrackView now() {
        TrackView v;
        const Terrain* t = g_terrain;
        const int g = t->grid_size, p = terrain_tiles_per_side(t);
        v.heights.assign(t->heights, t->heights + g * g);
        v.shading.assign(t->shading, t->shading + g * g * 3);
        v.tiles.assign(t->tile_map, t->tile_map + p * p);
        v.laps.assign(g_track.lap_entries, g_track.lap_entries + g_track.first_lap_length + g_track.normal_lap_length);
        v.gates.assign(g_track.gates, g_track.gates + g_track.gate_count);
        const TrackObjects& o = g_track.objects;
        for (int i = o.first_editable_billboard; i < o.billboards.count; i++) {
            const Billboard& b = o.billboards[i];
            v.billboards.push_back({b.x, b.height, b.z, b.size, b.width_factor, b.r, b.g, b.b, b.texture_name});
        }
        for (int i = o.first_editable_statue; i < o.statues.count; i++) {
            const Statue& s = o.statues[i];
            v.statues.push_back({s.x, s.height, s.z, s.heading, s.model_name, s.texture_name,
                                 s.shape_name ? s.shape_name : "null"});
        }
        for (const Decal& d : t->decals) {
            v.decals.push_back(d);
            v.decal_names.push_back(d.texture_name);
        }
        return v;
    }
};

void expect_same(const TrackView& a, const TrackView& b) {
    const float step = (g_terrain->max_height - g_terrain->min_height) / 65535.0f + 1e-6f;
    ASSERT_EQ(a.heights.size(), b.heights.size());
    for (size_t i = 0; i < a.heights.size(); i++) ASSERT_NEAR(a.heights[i], b.heights[i], step) << i;
    EXPECT_EQ(a.shading, b.shading);
    EXPECT_EQ(a.tiles, b.tiles);
    EXPECT_EQ(a.laps, b.laps);
    const float e = 1e-6f * 40;
    ASSERT_EQ(a.gates.size(), b.gates.size());
    for (size_t i = 0; i < a.gates.size(); i++) {
        for (int k = 0; k < 3; k++) {
            EXPECT_NEAR(a.gates[i].centre[k], b.gates[i].centre[k], e);
            EXPECT_NEAR(a.gates[i].vector[k], b.gates[i].vector[k], e);
        }
        EXPECT_NEAR(a.gates[i].radius, b.gates[i].radius, e);
    }
    ASSERT_EQ(a.billboards.size(), b.billboards.size());
    for (size_t i = 0; i < a.billboards.size(); i++) {
        const BillboardView &p = a.billboards[i], &q = b.billboards[i];
        EXPECT_NEAR(p.x, q.x, e);
        EXPECT_NEAR(p.z, q.z, e);
        EXPECT_NEAR(p.height, q.height, e);
        EXPECT_NEAR(p.size, q.size, e);
        EXPECT_NEAR(p.width_factor, q.width_factor, e);
        EXPECT_EQ(p.r, q.r);
        EXPECT_EQ(p.g, q.g);
        EXPECT_EQ(p.b, q.b);
        EXPECT_EQ(p.name, q.name);
    }
    ASSERT_EQ(a.statues.size(), b.statues.size());
    for (size_t i = 0; i < a.statues.size(); i++) {
        const StatueView &p = a.statues[i], &q = b.statues[i];
        EXPECT_NEAR(p.x, q.x, e);
        EXPECT_NEAR(p.z, q.z, e);
        EXPECT_NEAR(p.height, q.height, e);
        EXPECT_NEAR(p.heading, q.heading, e);
        EXPECT_EQ(p.model, q.model);
        EXPECT_EQ(p.texture, q.texture);
        EXPECT_EQ(p.shape, q.shape);
    }
    ASSERT_EQ(a.decals.size(), b.decals.size());
    for (size_t i = 0; i < a.decals.size(); i++) {
        EXPECT_NEAR(a.decals[i].x, b.decals[i].x, e);
        EXPECT_NEAR(a.decals[i].z, b.decals[i].z, e);
        EXPECT_NEAR(a.decals[i].heading, b.decals[i].heading, e);
        EXPECT_NEAR(a.decals[i].size, b.decals[i].size, e);
        EXPECT_EQ(a.decal_names[i], b.decal_names[i]);
    }
}

class EditorSave : public EditorTest {
protected:
    std::map<std::string, std::string> saved_files() const {
        std::map<std::string, std::string> out;
        for (const char* f : kFiles) out[f] = read_file(home() + "t/" + f);
        return out;
    }
};

TEST_F(EditorSave, EveryEditComesBackAsItWasSaved) {
    struct Case {
        const char* name;
        std::function<void()> edit;
    } cases[] = {
        {"nothing", [] {}},
        {"raise stroke",
         [] {
             editor_set_mode(EDITOR_RAISE);
             stroke(15.75f, 16, 40);
         }},
        {"snap",
         [] {
             editor_set_mode(EDITOR_SNAP);
             editor.strength = 4;
             stroke(17, 9, 20);
         }},
        {"tile paint",
         [] {
             editor_set_mode(EDITOR_TILEMAP_EDIT);
             editor.selected_tile_type = 1;
             editor.radius = 48;
             stroke(14, 14, 1);
         }},
        {"gate move",
         [] {
             editor_set_mode(EDITOR_TIMING_GATE);
             point_at(10, 10);
             press(KEY_TOOL);
             point_at(12.5f, 14);
             editor_apply_tool();
             release(KEY_TOOL);
             ASSERT_EQ(editor.selected_gate, 0);
         }},
        {"billboard trail",
         [] {
             editor_set_mode(EDITOR_BILLBOARDS);
             stroke(8, 8, 0);  // selects the tree
             point_at(20, 4);
             press(KEY_TOOL);  // lays a copy
             for (float x = 20; x <= 30; x += 0.5f) {
                 point_at(x, 4);
                 editor_apply_tool();
             }
             release(KEY_TOOL);
         }},
        {"statue duplicate",
         [] {
             editor_set_mode(EDITOR_STATUES);
             stroke(6, 20, 0);
             point_at(14, 26);
             key('d');
         }},
        {"decals added and deleted",
         [] {
             editor_set_mode(EDITOR_DECALS);
             stroke(5, 5, 0);          // selects the first
             stroke(20, 20, 0);        // lays one at the cursor
             point_at(24, 22);
             key('d');                 // and one along the line
             point_at(9, 7);
             key('x');                 // the second of the file goes
         }},
        {"gradient painted",
         [] {
             editor.p0[0] = 4, editor.p0[1] = 16, editor.p1[0] = 28, editor.p1[1] = 16;
             editor_profile_capture();
             editor.profile.points[0][1] += 3;
             editor_set_mode(EDITOR_GRADIENT_LINEAR_PAINT);
             editor.strength = 1;
             stroke(16, 16, 1);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (g_track.name) track_free();
        std::filesystem::remove_all(home() + "t");
        ASSERT_EQ(load("t"), 1);
        c.edit();
        const TrackView before = TrackView::now();
        key('s');
        EXPECT_EQ(std::string(editor.status), "Saved!");
        EXPECT_FALSE(std::filesystem::exists(home() + "t.saving"));
        const auto first = saved_files();
        track_free();
        ASSERT_EQ(load("t"), 1);
        expect_same(before, TrackView::now());
        key('s');
        const auto second = saved_files();
        for (const char* f : kFiles) EXPECT_EQ(first.at(f), second.at(f)) << f;
    }
}

// An object whose picture, model or shape did not load keeps the names it
// was given, and so does its copy: the save writes it back as it was read,
// and so does the next.
TEST_F(EditorSave, ObjectsThatDidNotLoadAreSavedAsTheyWereRead) {
    struct Case {
        const char* file;
        const char* record;  // at (14, 14)
        const char* names;   // as the saved record must end
        int copies;          // made by the tools
    } cases[] = {
        {"decals", "[14 14] 0.25 3 0.5 @missing.png\n", " @missing.png\n", 0},
        {"decals", "[14 14] 0.25 3 0.5 @missing.png\n", " @missing.png\n", 1},
        {"statues", "[14 0 14] 0 @fence.vk @fence.png @nowhere.shp\n", " @fence.vk @fence.png @nowhere.shp\n", 0},
        {"statues", "[14 0 14] 2 @gone.vk @missing.png @nowhere.shp\n", " @gone.vk @missing.png @nowhere.shp\n", 1},
    };
    auto save_twice = [this](const Case& c) {
        if (g_track.name) track_free();
        std::filesystem::remove_all(home() + "t");
        const std::string path = track_dir("t") + "/" + c.file, shipped = read_file(path);
        write_file(path, shipped + c.record);
        ASSERT_EQ(load("t"), 1);
        write_file(path, shipped);  // from here on only the saved copy has it
        if (c.copies) {
            editor_set_mode(strcmp(c.file, "decals") == 0 ? EDITOR_DECALS : EDITOR_STATUES);
            stroke(14, 14, 0);  // selects it
            point_at(3, 28);
            key('d');
        }
        const TrackView before = TrackView::now();
        for (int save = 0; save < 2; save++) {
            key('s');
            EXPECT_EQ(std::string(editor.status), "Saved!");
            const std::string saved = read_file(home() + "t/" + c.file);
            int found = 0;
            for (size_t at = saved.find(c.names); at != std::string::npos; at = saved.find(c.names, at + 1)) found++;
            EXPECT_EQ(found, 1 + c.copies) << saved;
            track_free();
            ASSERT_EQ(load("t"), 1);
            expect_same(before, TrackView::now());
        }
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.record);
        save_twice(c);
    }
}

TEST_F(EditorSave, ObjectToolsFollowTheirRules) {
    const TrackObjects& o = g_track.objects;
    const int first_bb = o.first_editable_billboard;
    // A billboard copy keeps the size, width factor, tint and height.
    editor_set_mode(EDITOR_BILLBOARDS);
    stroke(12, 12, 0);
    const int copies_from = o.billboards.count;
    stroke(20, 20, 0);
    ASSERT_EQ(o.billboards.count, copies_from + 1);
    const Billboard& copy = o.billboards[copies_from];
    EXPECT_FLOAT_EQ(copy.size, 2);
    EXPECT_FLOAT_EQ(copy.width_factor, 1);
    EXPECT_EQ(copy.g, 128);
    EXPECT_EQ(std::string(copy.texture_name), "@flag.png");
    // A trail of the 4 x 1 tree lays copies 4 apart.
    stroke(8, 8, 0);
    const int before = o.billboards.count;
    point_at(1, 30);
    press(KEY_TOOL);
    for (float x = 1; x <= 13; x += 0.25f) {
        point_at(x, 30);
        editor_apply_tool();
    }
    release(KEY_TOOL);
    EXPECT_EQ(o.billboards.count - before, 4);  // at 1, 5, 9, 13
    // Delete only from the first editable billboard on.
    point_at(o.billboards[first_bb].x, o.billboards[first_bb].z);
    const int count = o.billboards.count;
    key('x');
    EXPECT_EQ(o.billboards.count, count - 1);

    // The starting gate's statue is never picked; the others are, and the
    // heading handle turns a statue toward the cursor.
    editor_set_mode(EDITOR_STATUES);
    ASSERT_GT(o.first_editable_statue, 0);
    const Statue& gate = o.statues[0];
    stroke(gate.x, gate.z, 0);
    EXPECT_EQ(editor.selected_statue, -1);
    const int fence = o.first_editable_statue;
    float hx = 6 - 4 * std::sin(1.25f), hz = 20 - 4 * std::cos(1.25f);
    point_at(std::round(hx * 16) / 16, std::round(hz * 16) / 16);
    press(KEY_TOOL);
    EXPECT_EQ(editor.drag_state, 2);
    EXPECT_EQ(editor.selected_statue, fence);
    point_at(10, 20);
    editor_apply_tool();
    release(KEY_TOOL);
    EXPECT_NEAR(o.statues[fence].heading, std::atan2(6.0f - 10, 0.0f), 1e-5);

    // "X" takes every decal within 50 units.
    editor_set_mode(EDITOR_DECALS);
    point_at(16, 16);
    key('X');
    EXPECT_EQ(g_terrain->decals.count, 0);
    // With no decal left to copy, a press adds none and selects none.
    editor.selected_decal = 0;
    stroke(3, 3, 0);
    EXPECT_EQ(g_terrain->decals.count, 0);
}

TEST_F(EditorSave, TilePaintSetsCellsAndMatchesNeighbours) {
    editor_set_mode(EDITOR_TILEMAP_EDIT);
    memset(g_terrain->tile_map, 0, 64);
    editor.selected_tile_type = 1;
    editor.radius = 8;  // 0.5 ft: only the cell whose centre is under the cursor
    stroke(10, 10, 1);  // cell (2, 2), centre grid point (5, 5)
    const unsigned char* m = g_terrain->tile_map;
    EXPECT_EQ(m[2 * 8 + 2], 1);
    // The cell above it (row 1, toward -z) has its +z corners (mask 3) new.
    EXPECT_EQ(m[1 * 8 + 2], 2);
    // The cell to its right (+x) has its -x corners (mask 10) new.
    EXPECT_EQ(m[2 * 8 + 3], 3);
    // No transition for the others: they keep their tile.
    EXPECT_EQ(m[1 * 8 + 1], 0);
    EXPECT_EQ(m[3 * 8 + 2], 0);
    // At the map's edge, cells outside are not clamped back onto the border.
    memset(g_terrain->tile_map, 0, 64);
    editor_tile_set_corners(-1, 0, 1, 3);
    editor_tile_set_corners(3, 8, 1, 3);
    for (int i = 0; i < 64; i++) EXPECT_EQ(m[i], 0) << i;
    editor_tile_set_corners(0, 0, 1, 3);
    EXPECT_EQ(m[0], 2);
}

TEST_F(EditorSave, AFailedSaveLeavesTheOldFilesAndSaysSo) {
    key('s');
    ASSERT_EQ(std::string(editor.status), "Saved!");
    const auto old = saved_files();
    editor_set_mode(EDITOR_RAISE);
    stroke(15.75f, 16, 1);
    editor_set_mode(EDITOR_BILLBOARDS);
    const int count = g_track.objects.billboards.count;
    stroke(20, 20, 0);  // no editable billboard selected yet: no copy
    EXPECT_EQ(g_track.objects.billboards.count, count);
    stroke(8, 8, 0);
    stroke(20, 20, 0);
    // The small files fit, the pictures do not.
    with_file_size_limit(400, [] { key('s'); });
    EXPECT_NE(std::string(editor.status), "Saved!");
    EXPECT_EQ(saved_files(), old);
    EXPECT_FALSE(std::filesystem::exists(home() + "t.saving"));
    // A track folder that cannot be made (a plain file in its place).
    std::filesystem::remove_all(home() + "t");
    write_file(home() + "t", "not a folder");
    key('s');
    EXPECT_NE(std::string(editor.status), "Saved!");
    EXPECT_EQ(read_file(home() + "t"), "not a folder");
}

// A decal the list has no room for: the list, filled to its capacity, cannot
// grow when the memory is not there. The editor says so, the track keeps its
// decals as they were, and the next save writes them all.
TEST_F(EditorSave, ADecalTheListCannotHoldIsReportedAndLosesNothing) {
    key('s');
    ASSERT_EQ(std::string(editor.status), "Saved!");
    const auto old = saved_files();
    GrowArray<Decal>& list = g_terrain->decals;
    const Decal first = list[0];
    while (list.count < list.capacity || list.capacity < (1 << 14)) ASSERT_GE(grow_array_push(&list, first), 0);
    decal_grid_rebuild(g_terrain);
    editor_set_mode(EDITOR_DECALS);
    stroke(9, 7, 0);  // selects the second decal of the file
    const int selected = editor.selected_decal;
    ASSERT_EQ(selected, 1);
    const std::vector<Decal> before(list.begin(), list.end());
    const std::vector<int> near_before(decal_grid_query(g_terrain, 0, 0, 32, 32)->begin(),
                                       decal_grid_query(g_terrain, 0, 0, 32, 32)->end());
    // Twice the list's 512 KiB are needed, and 128 KiB are left.
    point_at(20, 20);
    with_address_space_limit(1 << 17, [] { key('d'); });
    EXPECT_EQ(std::string(editor.status), "No room for a decal!");
    EXPECT_EQ(editor.selected_decal, selected);
    ASSERT_EQ(list.count, int(before.size()));
    EXPECT_EQ(memcmp(list.data, before.data(), before.size() * sizeof(Decal)), 0);
    const GrowArray<int>* near = decal_grid_query(g_terrain, 0, 0, 32, 32);
    EXPECT_EQ(std::vector<int>(near->begin(), near->end()), near_before);
    EXPECT_EQ(saved_files(), old) << "a failed add wrote something";
    // With memory again the next copy is laid, and a save keeps every decal.
    key('d');
    EXPECT_EQ(list.count, int(before.size()) + 1);
    key('s');
    ASSERT_EQ(std::string(editor.status), "Saved!");
    const TrackView saved = TrackView::now();
    track_free();
    ASSERT_EQ(load("t"), 1);
    expect_same(saved, TrackView::now());
}

// A decal a grid cell has no room for: the cell, filled to its capacity,
// cannot grow when the memory is not there, though the list can. A new decal
// there is refused as the full list refuses it; a decal dragged there goes
// back where it was, in every cell it was in.
TEST_F(EditorSave, ADecalTheGridCannotHoldIsReportedAndLosesNothing) {
    GrowArray<Decal>& list = g_terrain->decals;
    ASSERT_TRUE(grow_array_reserve(&list, 1 << 16));
    const GrowArray<int>* crowded = decal_grid_query(g_terrain, 22, 22, 22, 22);
    Decal crowd = list[0];
    crowd.x = crowd.z = 22;
    crowd.size = 0.5f;
    for (int n = crowded->count; n < (1 << 15); n++) ASSERT_GE(grow_array_push(&list, crowd), 0);
    decal_grid_rebuild(g_terrain);
    ASSERT_EQ(crowded->count, 1 << 15);
    ASSERT_EQ(crowded->capacity, 1 << 15);
    const std::vector<Decal> before(list.begin(), list.end());
    auto grid = [] {
        std::vector<std::vector<int>> cells;
        for (auto& row : g_terrain->decal_grid)
            for (auto& cell : row) cells.emplace_back(cell.begin(), cell.end());
        return cells;
    };
    const auto grid_before = grid();

    // A copy beside one of the crowd.
    editor_set_mode(EDITOR_DECALS);
    stroke(22, 22, 0);
    const int selected = editor.selected_decal;
    with_address_space_limit(1 << 15, [] { key('d'); });
    EXPECT_EQ(std::string(editor.status), "No room for a decal!");
    ASSERT_EQ(list.count, int(before.size()));
    EXPECT_EQ(editor.selected_decal, selected);
    EXPECT_TRUE(grid() == grid_before);

    stroke(9, 7, 0);  // selects the second decal of the file
    ASSERT_EQ(editor.selected_decal, 1);
    editor.status = "";
    press(KEY_TOOL);
    ASSERT_EQ(editor.drag_state, 1);
    point_at(22, 22);
    with_address_space_limit(1 << 15, [] { editor_apply_tool(); });
    release(KEY_TOOL);
    EXPECT_EQ(std::string(editor.status), "No room for a decal!");
    EXPECT_EQ(memcmp(list.data, before.data(), before.size() * sizeof(Decal)), 0);
    EXPECT_TRUE(grid() == grid_before);
}

}  // namespace

// The sanitizer's allocator returns null when the address space runs out, as
// the C library's does, instead of ending the test.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }
