/*
 * Checks how a terrain answers questions about height, normal, tile and light, and how dithering
 * and brushing change it, on a grid small enough to work the answers out by hand. The fixture
 * creates the terrain and sets the light before a test; the test then writes heights straight into
 * the grid and calls the terrain functions on it. Light and hooks are globals shared with the code
 * under test, so they are set again for each test and a test may leave the light altered. The tick
 * is also global, but is not reset.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>

#include "sim/ground.h"
#include "sim/sim_hooks.h"
#include "sim/terrain.h"
#include "sim/track.h"
#include "sim/track_hooks.h"

namespace {

// The dithering test uses this as its loop counter and leaves it at 400. SetUp does not touch it,
// so a test that depends on the tick has to set it first.
int fake_tick = 0;
int current_tick() { return fake_tick; }

// A 17 x 17 ground (n = 3) of spacing 2 shaped by a function of the world
// position, lit by the default track light with the sun straight overhead.
class Ground : public ::testing::Test {
protected:
    // Has to be declared before t: members are initialised in declaration order, and t takes its
    // address from here.
    std::unique_ptr<Terrain> owned = std::make_unique<Terrain>();
    Terrain* t = owned.get();
    // Distance between grid points. The 17 points span 16 cells, so the ground runs from 0 to 32
    // along both axes.
    const float s = 2.0f;

    void SetUp() override {
        // A fatal failure here makes gtest skip the test body, so no test writes heights into a
        // terrain that was not created.
        ASSERT_EQ(terrain_create(t, 3, s), 1);
        // This is the global track's light, not a copy. The shading test leaves a tilted sun
        // behind, and these writes put it overhead again for the next test.
        TrackLighting& l = g_track.lighting;
        const float up[3] = {0, 1, 0}, white[3] = {1, 1, 1}, half[3] = {0.5f, 0.5f, 0.5f};
        memcpy(l.sun_vector, up, sizeof up);
        memcpy(l.sun_colour, white, sizeof white);
        memcpy(l.ambient, half, sizeof half);
        sim_race_hooks.tick = current_tick;
        track_hooks = TrackHooks{};
    }
    void TearDown() override {
        terrain_free(t);
        sim_race_hooks.tick = nullptr;
        track_hooks = TrackHooks{};
    }
    // Calls f with world positions, not grid indices: column 3, row 5 is f(6, 10). Only heights
    // are written, so shading, shadows and the stored height bounds keep their old values.
    void shape(const std::function<float(float, float)>& f) {
        for (int r = 0; r < t->grid_size; r++)
            for (int c = 0; c < t->grid_size; c++) h(c, r) = f(c * s, r * s);
    }
    // Rows follow z and columns follow x, row by row, so h(5, 5) is element 5 * 17 + 5 = 90. It
    // returns a reference so that tests can raise single points, and does not check the range.
    float& h(int c, int r) { return t->heights[r * t->grid_size + c]; }
    unsigned char* shade(int c, int r) { return t->shading + (r * t->grid_size + c) * 3; }
};

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// On level ground it makes no difference which border point an outside position is moved to. This
// test therefore shows only that far, infinite and NaN positions still give a finite answer; the
// tilted plane below shows which point is taken.
TEST_F(Ground, LevelGroundAnswersItsHeightEverywhere) {
    shape([](float, float) { return 7.5f; });
    const float points[][2] = {{0, 0},    {3.3f, 9.1f}, {32, 32}, {-50, 4}, {40, -3},
                               {1e30f, -1e30f}, {kNaN, 5}, {5, kInf}, {-kInf, kNaN}};
    for (const auto& p : points) {
        SCOPED_TRACE(::testing::Message() << p[0] << "," << p[1]);
        EXPECT_FLOAT_EQ(terrain_height_at(t, p[0], p[1]), 7.5f);
        float n[3];
        terrain_ground_normal(t, p[0], p[1], n);
        EXPECT_FLOAT_EQ(n[0], 0);
        // The normal is not of unit length: its upward part is the area of a grid square, 2 * 2 =
        // 4. Callers that need a direction must normalise it.
        EXPECT_FLOAT_EQ(n[1], s * s);
        EXPECT_FLOAT_EQ(n[2], 0);
        EXPECT_FLOAT_EQ(terrain_height_smoothed(t, p[0], p[1], 3), 7.5f);
    }
    EXPECT_FLOAT_EQ(terrain_height_smoothed(t, 5, 5, kNaN), 7.5f);
    EXPECT_NEAR(terrain_height_smoothed(t, 5, 5, 1e30f), 7.5f, 1e-4);
}

// Interpolating in a triangle reproduces a plane exactly whichever way the cell is split, so the
// diagonals play no part here. Outside, a coordinate is clamped on its own: (-10, 6) answers as
// (0, 6), which is 3 - 1.5 = 1.5. A NaN coordinate counts as 0.
TEST_F(Ground, ATiltedPlaneIsAnsweredExactlyAndExtendedAtTheBorders) {
    auto plane = [](float x, float z) { return 3 + 0.5f * x - 0.25f * z; };
    shape(plane);
    const float e = t->extent;
    struct Case {
        float x, z, expected;
    } cases[] = {
        {0, 0, plane(0, 0)},           {2, 2, plane(2, 2)},          {1.5f, 0.5f, plane(1.5f, 0.5f)},
        {2.5f, 0.5f, plane(2.5f, 0.5f)}, {7.9f, 13.3f, plane(7.9f, 13.3f)}, {e, e, plane(e, e)},
        {4, 5, plane(4, 5)},           {-10, 6, plane(0, 6)},        {e + 10, 6, plane(e, 6)},
        {6, -4, plane(6, 0)},          {-1e20f, 1e20f, plane(0, e)},  {kNaN, 6, plane(0, 6)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.x << "," << c.z);
        EXPECT_NEAR(terrain_height_at(t, c.x, c.z), c.expected, 1e-4);
    }
    // Inside, the normal is the plane's (-dh/dx, 1, -dh/dz) scaled by s^2.
    for (float x = 0.3f; x < e; x += 3.1f)
        for (float z = 0.2f; z < e; z += 2.7f) {
            float n[3];
            terrain_ground_normal(t, x, z, n);
            // With a spacing of 2 the expected normal is (-2, 4, 1).
            EXPECT_NEAR(n[0], -0.5f * s * s, 1e-4);
            EXPECT_NEAR(n[1], s * s, 1e-4);
            EXPECT_NEAR(n[2], 0.25f * s * s, 1e-4);
        }
}

// The split alternates between neighbouring cells. Cell (0, 0) is cut from (0, 0) to (1, 1), so
// the point (0.75, 0.25) weighs corner (1, 0) by 0.75 - 0.25 = 0.5 and ignores (0, 1). Cell (1, 0)
// is cut from (2, 0) to (1, 1), so (1.25, 0.25) ignores (2, 1). The cases of weight 0 are what
// tell the two cuts apart.
TEST_F(Ground, EachCellIsSplitAlongItsOwnDiagonal) {
    // Raising one corner shows which triangle holds the query point.
    struct Case {
        float x, z;     // in cells
        int c, r;       // corner raised
        float weight;   // its share of the height at the point
    } cases[] = {
        {0.75f, 0.25f, 1, 0, 0.5f},  {0.75f, 0.25f, 0, 1, 0},     {0.75f, 0.25f, 1, 1, 0.25f},
        {0.75f, 0.25f, 0, 0, 0.25f}, {1.25f, 0.25f, 1, 1, 0.25f}, {1.25f, 0.25f, 2, 1, 0},
        {1.25f, 0.25f, 2, 0, 0.25f}, {1.25f, 0.25f, 1, 0, 0.5f},  {1.75f, 0.75f, 2, 1, 0.5f},
        {1.75f, 0.75f, 1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.x << "," << c.z << " corner " << c.c << "," << c.r);
        // Flattens the ground again, or the corner raised by the case before would add to this
        // one.
        shape([](float, float) { return 0.0f; });
        h(c.c, c.r) = 8;
        EXPECT_NEAR(terrain_height_at(t, c.x * s, c.z * s), 8 * c.weight, 1e-5);
        float n[3];
        terrain_ground_normal(t, c.x * s, c.z * s, n);
        EXPECT_GE(n[1], 0);
    }
}

TEST_F(Ground, NormalsPointUpOnSteepAndOverhangingSlopes) {
    shape([](float x, float z) { return 40 * std::sin(x) - 30 * std::cos(z * 1.3f); });
    // Starts below 0 and runs past 32, so the clamped borders are sampled too.
    for (float x = -1; x < 34; x += 0.77f)
        for (float z = -1; z < 34; z += 0.61f) {
            float n[3];
            terrain_ground_normal(t, x, z, n);
            ASSERT_GT(n[1], 0) << x << "," << z;
        }
}

TEST_F(Ground, SmoothedHeightsWeightTheRimAndKeepAPlaneOnASymmetricDisc) {
    shape([](float x, float z) { return 3 + 0.5f * x - 0.25f * z; });
    // The disc is centred on a grid point, so points on opposite sides have equal weights and the
    // slopes cancel, leaving the height at the centre: 3 + 4 - 2 = 5.
    EXPECT_NEAR(terrain_height_smoothed(t, 8, 8, 3), 3 + 0.5f * 8 - 0.25f * 8, 1e-4);
    // A tiny disc between four grid points still weights them by (s + r - d) / s.
    shape([](float, float) { return 0.0f; });
    h(0, 0) = 4;
    h(1, 0) = 8;
    h(0, 1) = 12;
    h(1, 1) = 16;
    // The four corners are all 1.414 from the centre and weigh the same, giving the mean of 4, 8,
    // 12 and 16. The next grid points are over 3 away, beyond s + r = 2.1, so their zeros do not
    // pull the result down.
    EXPECT_NEAR(terrain_height_smoothed(t, 1, 1, 0.1f), 10, 1e-4);
    // Off centre the nearer points weigh more, and (1, 1) at 2.12 ft lies
    // beyond s + r.
    float w0 = (s + 0.1f - std::hypot(0.5f, 0.5f)) / s, w1 = (s + 0.1f - std::hypot(1.5f, 0.5f)) / s;
    // The weights come to about 0.696 and 0.259, and the height to about 6.56. Dividing by their
    // sum keeps the result an average, however many points the disc reaches.
    float expected = (4 * w0 + 8 * w1 + 12 * w1) / (w0 + 2 * w1);
    EXPECT_NEAR(terrain_height_smoothed(t, 0.5f, 0.5f, 0.1f), expected, 1e-4);
}

TEST_F(Ground, TheTileUnderAPointIsClampedIntoTheMap) {
    // Gives each map square its own index as tile number, so the offset of the returned pointer
    // reads directly as row * 8 + column. A square is 32 / 8 = 4 wide.
    for (int i = 0; i < 64; i++) t->tile_map[i] = (unsigned char)i;
    t->tile_count = 64;
    auto tile = [&](float x, float z) { return int(terrain_tile_at(t, x, z) - t->tiles); };
    EXPECT_EQ(tile(0, 0), 0);
    EXPECT_EQ(tile(3.99f, 0), 0);
    EXPECT_EQ(tile(4, 0), 1);
    EXPECT_EQ(tile(9, 13), 3 * 8 + 2);
    // The axes are clamped separately: x = -100 gives column 0 and z = 100 gives row 7, hence 56.
    EXPECT_EQ(tile(-100, 100), 7 * 8);
    EXPECT_EQ(tile(kNaN, 1e30f), 7 * 8);
    EXPECT_EQ(tile(kInf, -kInf), 7);
}

TEST_F(Ground, ShadingFollowsTheSunTheSlopeAndTheShadows) {
    shape([](float, float) { return 0.0f; });
    unsigned char out[3];
    terrain_shade_cell(t, 4, 4, out);
    EXPECT_EQ(out[0], 191);  // (1 + 0.5) x 0.5 x 255 = 191.25
    // A shadow byte of 255 takes the sun away completely. What remains is 0.5 x 0.5 x 255 = 63.75,
    // and the expected 63 shows that the fraction is dropped, not rounded.
    t->shadows[4 * 17 + 4] = 255;
    terrain_shade_cell(t, 4, 4, out);
    EXPECT_EQ(out[1], 63);  // ambient only
    t->shadows[4 * 17 + 4] = 0;

    const float sun[3] = {0.6f, 0.8f, 0};
    memcpy(g_track.lighting.sun_vector, sun, sizeof sun);
    // A ridge along x = 16 with equal slopes on both sides. The sun leans toward +x, so column 10
    // faces it and column 6, at x = 12, does not.
    shape([](float x, float) { return x < 16 ? 0.5f * x : 8 - 0.5f * (x - 16); });
    unsigned char facing[3], turned_away[3];
    terrain_shade_cell(t, 10, 5, facing);  // x = 20: sloping down toward the sun
    terrain_shade_cell(t, 6, 5, turned_away);
    EXPECT_GT(facing[0], turned_away[0]);
    // Points outside the grid are shaded as the border point.
    unsigned char border[3], outside[3];
    terrain_shade_cell(t, 0, 0, border);
    terrain_shade_cell(t, -5, -9, outside);
    EXPECT_EQ(memcmp(border, outside, 3), 0);
    // Light beyond the byte's range, or no number at all, stays in it.
    g_track.lighting.sun_colour[0] = 100;
    g_track.lighting.sun_colour[1] = kNaN;
    terrain_shade_cell(t, 4, 4, out);
    EXPECT_EQ(out[0], 255);
    EXPECT_EQ(out[1], 0);
    g_track.lighting.sun_colour[0] = g_track.lighting.sun_colour[1] = 1;
}

TEST_F(Ground, ReshadingARectangleWritesOnlyIt) {
    shape([](float x, float z) { return std::sin(x) + std::cos(z); });
    memset(t->shading, 7, 17 * 17 * 3);
    // The arguments are first column, first row, last column and last row, with both ends
    // included. The columns -5 to 100 are cut to the 17 that exist.
    terrain_reshade_rect(t, -5, 3, 100, 4);
    for (int r = 0; r < 17; r++)
        for (int c = 0; c < 17; c++) {
            unsigned char fresh[3];
            terrain_shade_cell(t, c, r, fresh);
            if (r == 3 || r == 4)
                ASSERT_EQ(memcmp(shade(c, r), fresh, 3), 0) << c << "," << r;
            else
                ASSERT_EQ(shade(c, r)[0], 7);
        }
}

TEST_F(Ground, DitheringReachesAnIntegerTargetExactlyAndStaysInRange) {
    shape([](float x, float) { return 0.3f * x; });
    unsigned char fresh[3];
    terrain_shade_cell(t, 5, 6, fresh);
    // Offsets added to the freshly computed shade, not colours to arrive at.
    const int target[3] = {-20, 0, 30};
    for (fake_tick = 0; fake_tick < 50; fake_tick += 7) {
        // An old value far from the result: at factor 1 none of it may remain, whatever the tick.
        memset(shade(5, 6), 200, 3);
        terrain_dither_shade_cell(t, 5, 6, 1.0f, target);
        for (int k = 0; k < 3; k++) EXPECT_EQ(shade(5, 6)[k], std::clamp(fresh[k] + target[k], 0, 255));
    }
    const int far[3] = {-100000, 100000, 5};
    // The factor 1.0 has to come last. It lands on the clamped target, which the checks for 0 and
    // 255 after the loop depend on.
    for (float factor : {kNaN, -kInf, 0.3f, 1e30f, 1.0f}) {
        terrain_dither_shade_cell(t, 30, -2, factor, far);  // clamped to (16, 0)
        terrain_dither_shade_cell(t, 5, 6, factor, far);
    }
    EXPECT_EQ(shade(5, 6)[0], 0);
    EXPECT_EQ(shade(5, 6)[1], 255);
    // A fraction is rounded up or down with the tick: over many ticks it averages out.
    int sum = 0;
    const int half[3] = {1, 1, 1};
    for (fake_tick = 0; fake_tick < 400; fake_tick++) {
        // Starts again from the fresh shade, so a pass adds only its own rounding of 0.5 to 0 or
        // 1. Over 400 ticks the sum should be near 200, and the limits below leave 80 either way.
        terrain_shade_cell(t, 5, 6, shade(5, 6));
        terrain_dither_shade_cell(t, 5, 6, 0.5f, half);
        sum += shade(5, 6)[2] - fresh[2];
    }
    EXPECT_GT(sum, 120);
    EXPECT_LT(sum, 280);
}

TEST_F(Ground, BrushingMovesTheGroundByTheAmountAndDarkensIt) {
    shape([](float, float) { return 1.0f; });
    for (int r = 0; r < 17; r++)
        for (int c = 0; c < 17; c++) terrain_shade_cell(t, c, r, shade(c, r));
    // shape writes heights without updating these bounds, so they are set by hand before the brush
    // is expected to raise the upper one.
    t->max_height = t->min_height = 1;
    std::vector<unsigned char> before(t->shading, t->shading + 17 * 17 * 3);
    terrain_brush_heights(t, 10.5f, 11, 2.0f);
    float added = 0;
    for (int i = 0; i < 17 * 17; i++) added += t->heights[i] - 1;
    // The amount is the total over the points touched, not the rise at the centre.
    EXPECT_NEAR(added, 2.0f, 1e-4);
    EXPECT_GT(h(5, 5), 1);
    EXPECT_FLOAT_EQ(h(0, 0), 1);
    EXPECT_EQ(t->modified, 1);
    EXPECT_GT(t->max_height, 1);
    EXPECT_LT(shade(5, 5)[2], before[(5 * 17 + 5) * 3 + 2]);  // churned: darker and browner

    // Read-only ground keeps its heights but still shows the churn.
    std::vector<float> heights(t->heights, t->heights + 17 * 17);
    t->read_only = 1;
    t->modified = 0;
    unsigned char old = shade(12, 3)[1];
    // World (24, 6) is grid point (12, 3). The strokes add up, so the darkening shows in a byte.
    for (int i = 0; i < 20; i++) terrain_brush_heights(t, 24, 6, -1.0f);
    EXPECT_TRUE(std::equal(heights.begin(), heights.end(), t->heights));
    EXPECT_EQ(t->modified, 0);
    EXPECT_LT(shade(12, 3)[1], old);

    // No amount, or no number, changes nothing; far outside only the border is churned.
    t->read_only = 0;
    std::vector<unsigned char> shading(t->shading, t->shading + 17 * 17 * 3);
    terrain_brush_heights(t, 8, 8, 0);
    terrain_brush_heights(t, 8, 8, kNaN);
    EXPECT_TRUE(std::equal(shading.begin(), shading.end(), t->shading));
    terrain_brush_heights(t, -1e30f, kNaN, 5);
    terrain_brush_heights(t, 1000, 1000, 5);
    // The copy of the heights was taken after the first stroke, so this covers the read-only
    // strokes, the empty ones and those far outside together.
    EXPECT_TRUE(std::equal(heights.begin(), heights.end(), t->heights));
}

}  // namespace
