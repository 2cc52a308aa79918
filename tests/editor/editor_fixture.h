// A small track with every kind of object for the editor's tests: a 17 x 17
// ground of spacing 2 (extent 32) sloping along x, two timing gates with a
// starting gate, billboards (one tinted, one whose picture does not load),
// statues (one with a shape, one whose texture does not load) and decals;
// the editor runs in a 1024 x 512 window, so one pixel is 1/16 ft at zoom 1
// and the whole ground lies right of the menu.
#pragma once
#include <cmath>
#include <cstdint>
#include <string>

#include "editor/editor.h"
#include "render/model.h"
#include "sim/track_fixture.h"

constexpr int KEY_TOOL = 0x1100, KEY_PAN = 0x1101, KEY_LEFT = 0x1102, KEY_RIGHT = 0x1103, KEY_UP = 0x1104,
              KEY_DOWN = 0x1105;

class EditorTest : public TrackTest {
protected:
    TrackFiles files;
    void SetUp() override {
        TrackTest::SetUp();
        files.n = 3;
        files.height = [](int c, int r) { return 0.25f * float(c) + 0.125f * float(r % 3); };
        files.tile_types = 4;
        const std::string dir = track_dir("t");
        files.write_ground(dir, 0, 4.25f);
        write_file(dir + "/timing_gates",
                   "startinggate:\n[4 0 28] 0\ncheckpoints:\n3 [10 0 10] [1 0 0]\n3 [22 0 22] [0 0 1]\n"
                   "firstlap:\n0 1 \nnormallap:\n0 1 \n");
        write_file(dir + "/billboards",
                   "[8 1 8] 4 0.25 @tree.png\n[12 0 12] 2 1 #ff8000#@flag.png\n[26 0 6] 2 1 @missing.png\n");
        write_file(dir + "/statues",
                   "[6 0.5 20] 1.25 @fence.vk @fence.png @box.shp\n[20 0 26] -0.5 @rock.vk @missing.png null\n");
        write_file(dir + "/decals", "[5 5] 0.5 2 1 @skid.png\n[9 7] 1 2 1 @skid.png\n");
        write_file(data() + "box.shp", "1\n0 1 0 2 1 1000 100\n");
        sim_render_hooks.model_get = [](const char* name) { return (Mesh*)(uintptr_t)FakeTextures::load(name); };
        sim_render_hooks.model_name_of = [](Mesh* m) { return FakeTextures::name_of(unsigned((uintptr_t)m)); };
        track_hooks.editor_init = editor_init;
        track_hooks.editor_free = editor_free;
        editor.input = EditorInput{512, 256, 1024, 512, KEY_UP, KEY_DOWN, KEY_LEFT, KEY_RIGHT, KEY_TOOL, KEY_PAN};
        ASSERT_EQ(load("t"), 1);
        // Tile types 0 and 1 are base types, 2 and 3 the transitions from 0
        // to 1 over the +z corners and over the -x corners.
        set_composition(0, 0 << 16 | 0 << 8);
        set_composition(1, 1 << 16 | 1 << 8);
        set_composition(2, 0 << 16 | 1 << 8 | 3);
        set_composition(3, 0 << 16 | 1 << 8 | 10);
    }
    void TearDown() override {
        if (g_track.name) track_free();
        editor_free();
        TrackTest::TearDown();
    }
    static void set_composition(int type, int code) { g_terrain->tiles[type].composition = code; }

    // The pointer over a ground point (exact for multiples of 1/16 at zoom 1
    // with the view centred).
    static void point_at(float x, float z) {
        const float p = editor_pixel_size();
        editor.input.pointer_x = int(std::lround((x - editor.view_x) / p)) + editor.input.width / 2;
        editor.input.pointer_y = int(std::lround((z - editor.view_z) / p)) + editor.input.height / 2;
    }
    static void press(int code) { editor_handle_input(code, 1); }
    static void release(int code) { editor_handle_input(code, 0); }
    static void key(int code) {
        press(code);
        release(code);
    }
    // A stroke at (x, z) held for `ticks` ticks.
    static void stroke(float x, float z, int ticks = 1) {
        point_at(x, z);
        press(KEY_TOOL);
        for (int i = 0; i < ticks; i++) editor_apply_tool();
        release(KEY_TOOL);
    }
    static float height(int i, int j) { return g_terrain->heights[j * g_terrain->grid_size + i]; }
    static float start_height(int i, int j) { return editor.stroke_heights[j * g_terrain->grid_size + i]; }
};
