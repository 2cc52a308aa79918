// The editor's input, menu and undo ring, its height brushes and queries,
// and the gradient profiles, on the small fixture track.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "editor_fixture.h"
#include "sim/ground.h"

namespace {

std::vector<float> heights_now() {
    return std::vector<float>(g_terrain->heights, g_terrain->heights + g_terrain->grid_size * g_terrain->grid_size);
}

TEST_F(EditorTest, StartsAsTheTrackLoadsWithOneSnapshot) {
    EXPECT_EQ(editor.terrain, g_terrain);
    EXPECT_FLOAT_EQ(editor.view_x, 16);
    EXPECT_EQ(editor.undo_count, 1);
    EXPECT_EQ(std::string(editor.status), "OK");
    key(8);
    EXPECT_EQ(std::string(editor.status), "No more undo levels!");
}

TEST_F(EditorTest, KeysAndStatusTexts) {
    key('=');
    EXPECT_EQ(std::string(editor.status), "Pressed 0x3d ('=')");
    EXPECT_FLOAT_EQ(editor.zoom, 1.5f);
    key('1');
    EXPECT_EQ(editor.mode, EDITOR_SMOOTH);
    key('9');
    EXPECT_EQ(editor.mode, EDITOR_TIMING_GATE);
    EXPECT_EQ(editor_handle_input('x', 1), 0);  // no delete in Timing Gate
    EXPECT_EQ(editor_handle_input('q', 1), 0);
    EXPECT_EQ(std::string(editor.status), "Pressed 0x71 ('q')");
    EXPECT_EQ(editor_handle_input(3, 1), 0);
    EXPECT_EQ(std::string(editor.status), "Pressed 0x03");
    // Strength from 8 reaches the extent (32) after two doublings and stays.
    for (int i = 0; i < 5; i++) key(']');
    EXPECT_FLOAT_EQ(editor.strength, 32);
    const float x = editor.view_x;
    key(KEY_RIGHT);
    EXPECT_FLOAT_EQ(editor.view_x, x + 32 / 1.5f / 4);
}

TEST_F(EditorTest, MenuColumnsAndRows) {
    struct Case {
        int column, row;
        bool handled;
        float radius;
    } cases[] = {
        {5, 21, true, 56}, {6, 21, true, 64}, {11, 21, true, 64}, {12, 21, false, 64}, {13, 21, false, 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column);
        editor.radius = 64;
        editor.input.pointer_x = c.column * 16 + 8;
        editor.input.pointer_y = c.row * 16 + 8;
        EXPECT_EQ(editor_menu_click() != 0, c.handled);
        EXPECT_FLOAT_EQ(editor.radius, c.radius);
    }
    editor.input.pointer_x = 8;
    editor.input.pointer_y = 13 * 16 + 8;
    press(KEY_TOOL);
    EXPECT_EQ(editor.mode, EDITOR_STATUES);
    EXPECT_EQ(editor.tool_held, 0);  // a menu click starts no stroke
    editor.input.pointer_y = 16 * 16 + 8;
    press(KEY_TOOL);
    EXPECT_EQ(editor.submode, EDITOR_RAISE_ONLY);
}

// Each sequence of strokes and Backspaces ends on the heights it names.
TEST_F(EditorTest, UndoReturnsToTheStateBeforeEachTool) {
    auto gradient_setup = [] {
        editor.p0[0] = 8, editor.p0[1] = 16, editor.p1[0] = 24, editor.p1[1] = 16;
        editor.profile.count = 2;
        editor.profile.points[0][0] = 0, editor.profile.points[0][1] = 6;
        editor.profile.points[1][0] = 16, editor.profile.points[1][1] = 6;
        editor.strength = 1;
    };
    struct Case {
        const char* name;
        std::vector<int> modes;  // one stroke in each
        int undos;
        int expect;  // index of the snapshot the heights must equal (0 = start)
    } cases[] = {
        {"raise, undo", {EDITOR_RAISE}, 1, 0},
        {"raise, lower, undo", {EDITOR_RAISE, EDITOR_LOWER}, 1, 1},
        {"raise, smooth, undo twice", {EDITOR_RAISE, EDITOR_SMOOTH}, 2, 0},
        {"snap, undo", {EDITOR_SNAP}, 1, 0},
        {"smudge-free raise then gradient paint, undo", {EDITOR_RAISE, EDITOR_GRADIENT_LINEAR_PAINT}, 1, 1},
        {"gradient radial add, undo", {EDITOR_GRADIENT_RADIAL_ADD}, 1, 0},
        {"two gradient strokes, undo twice", {EDITOR_GRADIENT_LINEAR_PAINT, EDITOR_GRADIENT_RADIAL_PAINT}, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        track_free();
        ASSERT_EQ(load("t"), 1);
        std::vector<std::vector<float>> states{heights_now()};
        float x = 15.75f;
        for (int mode : c.modes) {
            editor_set_mode(mode);
            if (mode >= EDITOR_GRADIENT_LINEAR_PAINT) gradient_setup();
            if (mode == EDITOR_SNAP) editor.strength = 4;
            stroke(x, 16, 40);
            x += 0.5f;
            states.push_back(heights_now());
            EXPECT_NE(states.back(), states[states.size() - 2]);
        }
        for (int i = 0; i < c.undos; i++) key(8);
        EXPECT_EQ(std::string(editor.status), "Undo!");
        EXPECT_EQ(heights_now(), states[size_t(c.expect)]);
    }
}

TEST_F(EditorTest, TheRingHoldsEightSnapshots) {
    editor.strength = 1;
    for (int i = 0; i < 9; i++) stroke(15.75f, 16, 1);
    int done = 0;
    for (int i = 0; i < 8; i++) {
        key(8);
        if (std::string(editor.status) == "Undo!") done++;
    }
    EXPECT_EQ(done, 7);
    EXPECT_EQ(std::string(editor.status), "No more undo levels!");
}

TEST_F(EditorTest, RaiseAndLowerFollowTheBrushWeight) {
    const float base = height(8, 8);
    struct Case {
        int mode, submode;
        int i;
        float rise;  // at grid point (i, 8) for the cursor at (15.75, 16)
    } cases[] = {
        {EDITOR_RAISE, EDITOR_ASSIGN, 8, 8},        // within the focus
        {EDITOR_RAISE, EDITOR_ASSIGN, 9, 4},        // half-way: w = 0.5
        {EDITOR_RAISE, EDITOR_ASSIGN, 10, 0},       // at R or beyond
        {EDITOR_LOWER, EDITOR_ASSIGN, 8, -8},
        {EDITOR_RAISE, EDITOR_LOWER_ONLY, 8, 0},    // Raise in "Lower Only" does nothing
        {EDITOR_LOWER, EDITOR_RAISE_ONLY, 9, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.i);
        track_free();
        ASSERT_EQ(load("t"), 1);
        editor_set_mode(c.mode);
        editor.submode = c.submode;
        const float before = height(c.i, 8);
        point_at(15.75f, 16);
        press(KEY_TOOL);
        editor_apply_tool();
        EXPECT_NEAR(height(c.i, 8) - before, c.rise, 1e-4);
        // Held longer without moving: nothing more.
        for (int t = 0; t < 100; t++) editor_apply_tool();
        EXPECT_NEAR(height(c.i, 8) - before, c.rise, 1e-4);
        release(KEY_TOOL);
    }
    EXPECT_GT(base, 0);
}

TEST_F(EditorTest, SmoothSmudgeAndSnap) {
    // Smooth with strength below 1 takes the point and its row neighbours.
    editor_set_mode(EDITOR_SMOOTH);
    editor.strength = 0.5f;
    editor.focus = 1;
    g_terrain->heights[8 * 17 + 9] += 3;
    editor.modified = 1;
    editor_commit();
    const float mean = (height(7, 8) + height(8, 8) + height(9, 8)) / 3;
    stroke(16, 16, 1);
    EXPECT_NEAR(height(8, 8), mean, 1e-5);

    // A smudge that does not move the cursor a unit from its start does nothing.
    editor_set_mode(EDITOR_SMUDGE);
    const std::vector<float> before = heights_now();
    stroke(16.5f, 16, 1);
    EXPECT_EQ(heights_now(), before);

    // Snap with a strength not above the spacing sets the cell's 2 x 2
    // points back to the heights at the stroke's start.
    editor_set_mode(EDITOR_SNAP);
    editor.strength = 2;
    EXPECT_EQ(editor_snap_level(), 0);
    g_terrain->heights[8 * 17 + 8] += 3;  // an edit outside any stroke
    const float corner = start_height(8, 8);
    stroke(16.5f, 16.5f, 1);
    EXPECT_FLOAT_EQ(height(8, 8), corner);
    editor.strength = 5;
    EXPECT_EQ(editor_snap_level(), 2);
}

// Smooth's mean, summed disc by disc cell by cell: for each row offset dy
// the columns within trunc(sqrt(k^2 - dy^2)), every index clamped.
float disc_mean(const std::vector<float>& h, int g, int i, int j, int k) {
    double sum = 0;
    int samples = 0;
    for (int dy = -(k - 1); dy <= k - 1; dy++) {
        const int m = int(std::sqrt(double(k) * k - double(dy) * dy));
        for (int di = -m; di <= m; di++) sum += h[terrain_clamp_index(j + dy, g) * g + terrain_clamp_index(i + di, g)];
        samples += 2 * m + 1;
    }
    return float(sum / samples);
}

// One Smooth step with full weight everywhere under the brush sets each
// point to its disc's mean: small discs, discs as wide as the ground and
// wider, centred inside, at a corner, on an edge and off the ground.
TEST_F(EditorTest, SmoothSetsEachPointToItsDiscsMean) {
    struct Case {
        float strength, x, z;
    } cases[] = {
        {0.5f, 16, 16}, {2, 16, 16}, {2, 16, 2}, {3, 0, 0}, {7, 31, 9},
        {16, 16, 16}, {17, 2, 30}, {40, -3, 20}, {100, 30, 31},
    };
    const int g = g_terrain->grid_size;
    unsigned seed = 12345;
    for (int p = 0; p < g * g; p++) {
        seed = seed * 1103515245u + 12345u;
        g_terrain->heights[p] += float(seed >> 16 & 1023) / 64.0f;
    }
    editor.modified = 1;
    editor_commit();
    const std::vector<float> start = heights_now();
    editor_set_mode(EDITOR_SMOOTH);
    editor.focus = 1;
    editor.zoom = 0.25f;  // the brush 16 ft round the cursor
    for (const Case& c : cases) {
        SCOPED_TRACE(c.strength);
        editor.strength = c.strength;
        stroke(c.x, c.z, 1);
        const int k = std::max(1, int(c.strength));
        int smoothed = 0;
        for (int j = 0; j < g; j++)
            for (int i = 0; i < g; i++) {
                const float r = std::hypot(float(i) * 2 - c.x, float(j) * 2 - c.z);
                const float want = r < 16 ? disc_mean(start, g, i, j, k) : start[j * g + i];
                ASSERT_NEAR(height(i, j), want, 2e-5f * (1 + std::fabs(want))) << i << " " << j;
                smoothed += r < 16;
            }
        EXPECT_GT(smoothed, 20);
        key(8);  // undone for the next case
        ASSERT_TRUE(heights_now() == start);
    }
}

TEST_F(EditorTest, TheThreeHeightQueriesOnAlternatingDiagonals) {
    // Cell (0, 0) is split from (0,0) to (1,1), cell (1, 0) from (2,0) to (1,1).
    for (int i = 0; i < 17 * 17; i++) g_terrain->heights[i] = 0;
    g_terrain->heights[1 * 17 + 1] = 4;  // grid point (1, 1) at (2, 2)
    editor.modified = 1;
    editor_commit();
    struct Case {
        float x, z, expect;
    } cases[] = {
        {1.5f, 0.5f, 1},    // even cell, lower triangle: 4 * fv
        {0.5f, 1.5f, 1},    // even cell, upper triangle: 4 * fu
        {2.5f, 0.5f, 1},    // odd cell (1, 0), triangle (1,0)(2,0)(1,1)
        {3.8f, 0.5f, 0.4f}, // odd cell, triangle (2,1)(1,1)(2,0)
        {2, 2, 4},
        {-5, -5, 0},        // outside: clamped
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_NEAR(editor_height_at(c.x, c.z), c.expect, 1e-5);
        EXPECT_NEAR(editor_height_at_level(g_terrain->size_exp, c.x, c.z), c.expect, 1e-5);
    }
    // One level coarser: nodes of 2 x 2 cells; (1, 1) is no corner of its node.
    EXPECT_NEAR(editor_height_at_level_grid(g_terrain->size_exp - 1, 1, 1), 0, 1e-6);
    EXPECT_NEAR(editor_height_at_level_grid(g_terrain->size_exp, 1, 1), 4, 1e-6);
}

// ---- Gradient profiles ----

void set_profile(std::vector<std::pair<float, float>> points, std::vector<int> flags = {}) {
    GradientProfile& p = editor.profile;
    p.count = int(points.size());
    for (size_t i = 0; i < points.size(); i++) {
        p.points[i][0] = points[i].first;
        p.points[i][1] = points[i].second;
        p.flags[i] = (unsigned char)(i < flags.size() ? flags[i] : 0);
    }
}

TEST_F(EditorTest, ProfileLookupSlopesAndHermiteValues) {
    set_profile({{0, 0}, {10, 10}, {20, 10}, {30, 0}}, {1, 1, 0});
    struct Slope {
        int i;
        float slope;
    } slopes[] = {{0, 1}, {1, 0.5f}, {2, -1}, {3, -1}};
    // At 1 two curves meet: the mean chord slope; at 2 only the segment
    // before is a curve: the chord slope of the line after it.
    for (const Slope& s : slopes) EXPECT_NEAR(editor_profile_slope(s.i), s.slope, 1e-6) << s.i;
    // Hermite at the ends of a segment meets its points.
    EXPECT_NEAR(editor_profile_value(0, 0), 0, 1e-6);
    EXPECT_NEAR(editor_profile_value(1, 0), 10, 1e-6);
    // Segment 1 from (10,10) to (20,10), m0 = 0.5 * 10, m1 = -1 * 10: at f = 0.5
    // 10 + 2.5 + (0 - 10 + 10) * 0.25 + (5 - 10 + 0) * 0.125.
    EXPECT_NEAR(editor_profile_value(1, 0.5f), 10 + 2.5f - 0.625f, 1e-5);
    EXPECT_NEAR(editor_profile_value(3, 0.5f), 0, 1e-6);  // at or past the last point: its height
    struct Lookup {
        float t, h;
    } lookups[] = {{-5, 0}, {25, 5}, {30, 0}, {99, 0}, {15, editor_profile_value(1, 0.5f)}};
    for (const Lookup& l : lookups) EXPECT_NEAR(editor_profile_lookup(l.t), l.h, 1e-5) << l.t;

    // A zero-length segment and profiles too short for slopes evaluate safely.
    set_profile({{5, 1}, {5, 3}}, {1});
    EXPECT_TRUE(std::isfinite(editor_profile_slope(0)));
    EXPECT_TRUE(std::isfinite(editor_profile_value(0, 0.5f)));
    EXPECT_NEAR(editor_profile_lookup(6), 3, 1e-6);
    set_profile({{5, 1}});
    EXPECT_EQ(editor_profile_slope(0), 0);
    EXPECT_NEAR(editor_profile_lookup(0), 1, 1e-6);
    set_profile({});
    EXPECT_EQ(editor_profile_lookup(3), 0);
}

TEST_F(EditorTest, LinearAndRadialValues) {
    editor.p0[0] = 10, editor.p0[1] = 10, editor.p1[0] = 20, editor.p1[1] = 10;
    set_profile({{0, 2}, {10, 12}});
    EXPECT_NEAR(editor_gradient_linear_height(15, 3), 7, 1e-5);
    EXPECT_NEAR(editor_gradient_linear_height(5, 10), 2, 1e-5);  // before p0
    EXPECT_NEAR(editor_gradient_radial_height(10, 15), 7, 1e-5);  // on p1's side: |v| = 5
    EXPECT_NEAR(editor_gradient_radial_height(7, 14), 6, 1e-5);   // behind p0: distance from the line, 4
}

TEST_F(EditorTest, CaptureAndSimplification) {
    struct Case {
        const char* name;
        std::vector<std::pair<float, float>> in;
        std::vector<float> kept;  // distances left
    } cases[] = {
        {"two points", {{0, 0}, {1, 5}}, {0, 1}},
        {"three on a line", {{0, 0}, {1, 1}, {2, 2}}, {0, 1, 2}},
        {"planar slope", {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}}, {0, 4, 5}},
        {"one bend", {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 3}, {5, 6}, {6, 9}}, {0, 3, 5, 6}},
        {"one point", {{0, 1}}, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        float pts[16][2];
        for (size_t i = 0; i < c.in.size(); i++) pts[i][0] = c.in[i].first, pts[i][1] = c.in[i].second;
        const int n = editor_profile_simplify(pts, int(c.in.size()));
        ASSERT_EQ(n, int(c.kept.size()));
        for (int i = 0; i < n; i++) EXPECT_FLOAT_EQ(pts[i][0], c.kept[size_t(i)]);
    }
    // p0 and p1 one spacing apart capture two points.
    editor.p0[0] = 8, editor.p0[1] = 9, editor.p1[0] = 10, editor.p1[1] = 9;
    editor_profile_capture();
    ASSERT_EQ(editor.profile.count, 2);
    EXPECT_FLOAT_EQ(editor.profile.points[1][0], 2);
    EXPECT_NEAR(editor.profile.points[0][1], editor_height_at_level(3, 8, 9), 1e-6);
    EXPECT_NEAR(editor.profile.points[1][1], editor_height_at_level(3, 10, 9), 1e-6);
    // Coincident points capture a zero-length profile that still evaluates.
    editor.p1[0] = 8;
    editor_profile_capture();
    EXPECT_EQ(editor.profile.count, 1);
    EXPECT_TRUE(std::isfinite(editor_gradient_linear_height(3, 3)));
    // Flatten keeps the length at height 0.
    set_profile({{0, 1}, {3, 2}, {6, 5}, {9, 1}});
    key('f');
    ASSERT_EQ(editor.profile.count, 2);
    EXPECT_FLOAT_EQ(editor.profile.points[1][0], 9);
    EXPECT_FLOAT_EQ(editor.profile.points[0][1], 0);
    EXPECT_EQ(editor.profile.selected, -2);
}

TEST_F(EditorTest, GradientEditMovesInsertsAndDeletesPoints) {
    editor_set_mode(EDITOR_GRADIENT_EDIT);
    editor.p0[0] = 4, editor.p0[1] = 20;
    set_profile({{0, 0}, {8, 4}, {16, 0}});
    editor.profile.selected = -1;
    // Dragging the first point only changes its height.
    point_at(4, 20);
    press(KEY_TOOL);
    point_at(6, 18);
    editor_apply_tool();
    release(KEY_TOOL);
    EXPECT_FLOAT_EQ(editor.profile.points[0][0], 0);
    EXPECT_FLOAT_EQ(editor.profile.points[0][1], 2);
    // A press between points inserts one there.
    point_at(8, 19);
    press(KEY_TOOL);
    release(KEY_TOOL);
    ASSERT_EQ(editor.profile.count, 4);
    EXPECT_EQ(editor.profile.selected, 1);
    EXPECT_FLOAT_EQ(editor.profile.points[1][0], 4);
    // Dragged past its left neighbour, it goes.
    point_at(8, 19);
    press(KEY_TOOL);
    point_at(3, 19);
    editor_apply_tool();
    release(KEY_TOOL);
    EXPECT_EQ(editor.profile.count, 3);
    EXPECT_EQ(editor.profile.selected, -1);
}

TEST_F(EditorTest, GradientPaintApproachesItsTargetByTheStepLimit) {
    editor.p0[0] = 0, editor.p0[1] = 16, editor.p1[0] = 32, editor.p1[1] = 16;
    set_profile({{0, 10}, {32, 10}});
    editor_set_mode(EDITOR_GRADIENT_LINEAR_PAINT);
    editor.strength = 0.25f;
    editor.focus = 1;
    const float s0 = height(8, 8);
    point_at(16, 16);
    press(KEY_TOOL);
    for (int step = 1; step <= 4; step++) {
        for (int t = 0; t < 32; t++) editor_apply_tool();
        EXPECT_NEAR(height(8, 8), s0 + (10 - s0) * 0.25f * float(step), 1e-4) << step;
    }
    release(KEY_TOOL);
}

// However often "-", "=" or the menu's zoom row is pressed, the zoom stops
// at its bounds, and a press the other way leaves the bound again.
TEST_F(EditorTest, ZoomStopsAtItsBounds) {
    struct Case {
        const char* name;
        int menu_column;  // -1: the key
        int key;
        float bound;
    } cases[] = {
        {"-", -1, '-', EDITOR_ZOOM_MIN},
        {"=", -1, '=', EDITOR_ZOOM_MAX},
        {"menu left", 2, 0, EDITOR_ZOOM_MIN},
        {"menu right", 8, 0, EDITOR_ZOOM_MAX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        editor.zoom = 1;
        for (int i = 0; i < 400; i++) {
            if (c.menu_column < 0) {
                key(c.key);
            } else {
                editor.input.pointer_x = c.menu_column * 16 + 8;
                editor.input.pointer_y = 18 * 16 + 8;
                key(KEY_TOOL);
            }
            ASSERT_GE(editor.zoom, EDITOR_ZOOM_MIN) << i;
            ASSERT_LE(editor.zoom, EDITOR_ZOOM_MAX) << i;
        }
        EXPECT_EQ(editor.zoom, c.bound);
        EXPECT_TRUE(std::isfinite(editor_pixel_size()) && editor_pixel_size() > 0);
        key(c.key == '-' || c.menu_column == 2 ? '=' : '-');
        EXPECT_NE(editor.zoom, c.bound);
    }
}

// Zoomed out as far as it goes, the pointer reaches far beyond the ground;
// a placement point dragged there stays on the ground's edge, so the
// capture along the placement covers at most the ground's diagonal.
TEST_F(EditorTest, APlacementDraggedOffTheGroundStaysOnIt) {
    for (int i = 0; i < 30; i++) key('-');
    ASSERT_EQ(editor.zoom, EDITOR_ZOOM_MIN);
    editor_set_mode(EDITOR_GRADIENT_PLACEMENT);
    struct Case {
        const char* name;
        int drag;              // 1: p0, 2: p1
        float from_x, from_z;  // on the point to drag
        int to_x, to_y;        // the pointer, in pixels
        float want_x, want_z;
    } cases[] = {
        {"p0 right and down", 1, 16, 16, 1023, 511, 32, 32},
        {"p1 left and up", 2, 19, 16, 0, 0, 0, 0},
        {"p0 left and down", 1, 32, 32, 0, 511, 0, 32},
        {"p1 right and up", 2, 0, 0, 1023, 0, 32, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        point_at(c.from_x, c.from_z);
        press(KEY_TOOL);
        ASSERT_EQ(editor.drag_state, c.drag);
        editor.input.pointer_x = c.to_x;
        editor.input.pointer_y = c.to_y;
        editor_apply_tool();
        const float* moved = c.drag == 1 ? editor.p0 : editor.p1;
        EXPECT_EQ(moved[0], c.want_x);
        EXPECT_EQ(moved[1], c.want_z);
        release(KEY_TOOL);
        const GradientProfile& p = editor.profile;
        ASSERT_GE(p.count, 2);
        const float length = std::hypot(editor.p1[0] - editor.p0[0], editor.p1[1] - editor.p0[1]);
        EXPECT_FLOAT_EQ(p.points[p.count - 1][0], length);
        EXPECT_LE(length, 32 * std::sqrt(2.0f) + 1e-3f);
    }
}

}  // namespace
