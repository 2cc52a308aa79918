/*
 * Builds small terrains in memory, works out their split metric, walks the level-of-detail tree
 * from a chosen eye and checks the triangle fans that come out. The order matters throughout:
 * heights are written first, then terrain_lod_error_step runs until it returns nonzero, and then
 * walk() places the camera and gathers the fans. Mesh checks use integer grid corners, so shared
 * edges compare exactly, while culling and draw order are checked on the fans' float positions.
 * The remaining tests read the metric array itself or ask which ground texture a node gets.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include "render/terrain_lod.h"
#include "sim/ground_blocks.h"
#include "sim/terrain.h"

namespace {

// Corners in whole grid steps, [0] along x and [1] along z.
struct Triangle {
    int p[3][2];
};

// The fans of one walk as triangles on the grid.
struct Collected {
    std::vector<Triangle> triangles;
    std::vector<TerrainFan> fans;
    // Static so that it fits the sink's plain function pointer; the Collected arrives through
    // `context`. Point 0 is shared by all triangles of the fan, so a fan of 6 points gives the 4
    // triangles (0,1,2) to (0,4,5).
    static void take(void* context, const TerrainFan& f) {
        auto* c = static_cast<Collected*>(context);
        c->fans.push_back(f);
        for (int i = 1; i + 1 < f.count; i++)
            c->triangles.push_back({{{f.grid[0][0], f.grid[0][1]},
                                     {f.grid[i][0], f.grid[i][1]},
                                     {f.grid[i + 1][0], f.grid[i + 1][1]}}});
    }
};

// The destructor body runs before `owned` is destroyed, so terrain_free still sees a live Terrain.
// `t` must stay declared after `owned`, since members are initialised in that order.
struct TerrainOwner {
    std::unique_ptr<Terrain> owned = std::make_unique<Terrain>();
    Terrain* t = owned.get();
    ~TerrainOwner() { terrain_free(t); }
};

// Rolling ground with bumps of a few feet, the same for a seed.
void make_hills(Terrain* t, int size_exp, unsigned seed) {
    ASSERT_TRUE(terrain_create(t, size_exp, 2.0f));
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> jitter(-0.5f, 0.5f);
    const int g = t->grid_size;
    for (int r = 0; r < g; r++)
        for (int c = 0; c < g; c++)
            t->heights[r * g + c] = 6 * std::sin(c * 0.13f) * std::cos(r * 0.07f) + jitter(rng);
    // The heights are written directly, so the bounds are set by hand: 6 from the waves plus 0.5
    // of jitter is 6.5 at most, inside 7 either way.
    t->min_height = -7, t->max_height = 7;
    t->detail = 0.125f / 50;
}

Collected walk(Terrain* t, float x, float y, float z, const float dir[3]) {
    t->camera_eye[0] = x, t->camera_eye[1] = y, t->camera_eye[2] = z;
    for (int i = 0; i < 3; i++) t->view_dir[i] = dir[i];
    // Comes after the eye and the direction are stored and before the walk.
    terrain_lod_prepare(t);
    Collected c;
    terrain_lod_walk(t, TerrainFanSink{&c, Collected::take});
    return c;
}

// Cross product of two sides, doubled area so that it stays a whole number; the winding does not
// matter. Corners (0,0), (2,0), (0,2) give 2 * 2 - 0 * 0 = 4.
long twice_area(const Triangle& tr) {
    const long ax = tr.p[1][0] - tr.p[0][0], az = tr.p[1][1] - tr.p[0][1];
    const long bx = tr.p[2][0] - tr.p[0][0], bz = tr.p[2][1] - tr.p[0][1];
    return std::labs(ax * bz - az * bx);
}

// Every edge inside the terrain is shared by exactly two triangles (no crack,
// no T-junction, no overlap), edges on its border by one, and the triangles
// cover the terrain's area once.
void expect_watertight(const Collected& c, int cells) {
    std::map<std::pair<std::pair<int, int>, std::pair<int, int>>, int> edges;
    long area = 0;
    for (const Triangle& tr : c.triangles) {
        area += twice_area(tr);
        for (int e = 0; e < 3; e++) {
            std::pair<int, int> a{tr.p[e][0], tr.p[e][1]}, b{tr.p[(e + 1) % 3][0], tr.p[(e + 1) % 3][1]};
            // Neighbouring triangles may run along an edge in opposite directions; ordering the
            // ends makes both count under one key. A T-junction shows up because the long edge
            // (0,0)-(2,0) and its halves are three different keys, each used once.
            if (b < a) std::swap(a, b);
            edges[{a, b}]++;
        }
    }
    // Each grid square counts 2 in doubled area. This also catches an empty mesh, which has no
    // edge to fail below.
    EXPECT_EQ(area, 2L * cells * cells);
    int bad = 0;
    for (const auto& [edge, count] : edges) {
        const auto& [a, b] = edge;
        // Both ends must lie on the same side of the terrain; an edge cutting a corner, such as
        // (0,1)-(1,0), is an inside edge and needs two triangles.
        const bool border = (a.first == b.first && (a.first == 0 || a.first == cells)) ||
                            (a.second == b.second && (a.second == 0 || a.second == cells));
        // Only wrong edges advance `bad`, and after five of them the rest are not printed.
        if (count != (border ? 1 : 2) && bad++ < 5)
            ADD_FAILURE() << "edge (" << a.first << "," << a.second << ")-(" << b.first << "," << b.second
                          << ") used " << count << " times";
    }
}

const float kDown[3] = {0, -1, 0};

TEST(TerrainLod, MeshIsWatertightForRandomEyes) {
    for (int n : {1, 3, 6, 7}) {
        TerrainOwner o;
        make_hills(o.t, n, 11);
        // A budget of -1 completes the metric in a single call.
        ASSERT_EQ(terrain_lod_error_step(o.t, -1), 1);
        std::mt19937 rng(5 + n);
        const float e = o.t->extent;
        // Eyes also fall up to half an extent outside the terrain.
        std::uniform_real_distribution<float> pos(-0.5f * e, 1.5f * e), up(1, 300);
        for (int i = 0; i < 30; i++) {
            // x and z are drawn in a fixed order here; call arguments have no set order of
            // evaluation, so only one draw is left inside the call below.
            const float x = pos(rng), z = pos(rng);
            SCOPED_TRACE(::testing::Message() << "n " << n << " eye " << x << "," << z);
            Collected c = walk(o.t, x, up(rng), z, kDown);
            expect_watertight(c, 2 << n);
            int ring = 0;
            // Counts the points other than the first, one more than the triangles take() makes: a
            // fan of 10 points adds 9 here but gives 8 triangles.
            for (const TerrainFan& f : c.fans) ring += f.count - 1;
            EXPECT_EQ(o.t->ground_polygons, ring);
        }
    }
}

// Flat ground at the game's own detail splits little by its metric, so the
// texture windows decide most splits: on a track of 64 tiles a side or less
// the window of the coarsest split level must be split too, or its nodes meet
// twice-split ones.
TEST(TerrainLod, FlatSmallTracksAreWatertightForRandomEyes) {
    for (int n : {4, 5, 6}) {
        TerrainOwner o;
        ASSERT_TRUE(terrain_create(o.t, n, 2.0f));
        o.t->detail = 0.125f;
        ASSERT_EQ(terrain_lod_error_step(o.t, -1), 1);
        std::mt19937 rng(17 + n);
        const float e = o.t->extent;
        std::uniform_real_distribution<float> pos(-0.25f * e, 1.25f * e), up(2, 60);
        for (int i = 0; i < 60; i++) {
            const float x = pos(rng), z = pos(rng);
            SCOPED_TRACE(::testing::Message() << "n " << n << " eye " << x << "," << z);
            expect_watertight(walk(o.t, x, up(rng), z, kDown), 2 << n);
        }
    }
}

TEST(TerrainLod, NearerGroundIsFinerAndFlatGroundStillSplitsNearTheEye) {
    for (bool flat : {false, true}) {
        TerrainOwner o;
        make_hills(o.t, 7, 3);
        if (flat)
            for (int i = 0; i < o.t->grid_size * o.t->grid_size; i++) o.t->heights[i] = 1;
        o.t->detail = 0.125f;  // the coarsest "Ground Geometric Detail"
        // Must follow the flattening above, so that the metric belongs to the heights in use.
        terrain_lod_error_step(o.t, -1);
        const float e = o.t->extent;
        Collected c = walk(o.t, 0.1f * e, 20, 0.1f * e, kDown);
        double near_area = 0, far_area = 0;
        int near_count = 0, far_count = 0;
        for (const Triangle& tr : c.triangles) {
            // A triangle is placed by its fan's first point, so a whole fan falls on one side of
            // the near limit.
            const float cx = float(tr.p[0][0]) * o.t->spacing, cz = float(tr.p[0][1]) * o.t->spacing;
            const bool near = std::hypot(cx - 0.1f * e, cz - 0.1f * e) < 0.15f * e;
            (near ? near_area : far_area) += double(twice_area(tr));
            (near ? near_count : far_count)++;
        }
        // Both counts are divisors below.
        ASSERT_GT(near_count, 0);
        ASSERT_GT(far_count, 0);
        // A quarter of the mean area corresponds to half the side length. Both sums are doubled
        // areas, so the factor cancels.
        EXPECT_LT(near_area / near_count, far_area / far_count / 4) << "flat " << flat;
    }
}

TEST(TerrainLod, MetricResumedWithinABudgetEqualsTheUnlimitedOne) {
    TerrainOwner whole, parts;
    make_hills(whole.t, 6, 7);
    make_hills(parts.t, 6, 7);
    ASSERT_EQ(terrain_lod_error_step(whole.t, -1), 1);
    // Starts at 1 because the loop does not count the last call, the one that returns nonzero.
    int calls = 1;
    while (!terrain_lod_error_step(parts.t, 1000)) calls++;
    EXPECT_GT(calls, 10);
    // A terrain of size 6 has its deepest nodes on level 6, so the offset of level 7 serves as the
    // node count.
    const int nodes = terrain_lod_offset(7);
    for (int i = 0; i < nodes; i++) ASSERT_EQ(whole.t->lod_metric[i], parts.t->lod_metric[i]) << i;
    EXPECT_EQ(terrain_lod_error_step(parts.t, 1000), 1) << "current: returns at once";

    // An edit: the old metric stays in use until the new one is complete.
    std::vector<float> before(parts.t->lod_metric, parts.t->lod_metric + nodes);
    // Raises grid column 40 by 30 in every row, a ridge across the whole terrain.
    for (int i = 0; i < parts.t->grid_size; i++) parts.t->heights[i * parts.t->grid_size + 40] += 30;
    // Marks the metric as out of date; with an unchanged counter the step returns 1 at once, as
    // checked above.
    parts.t->modification_counter++;
    ASSERT_EQ(terrain_lod_error_step(parts.t, 1000), 0);
    ASSERT_EQ(terrain_lod_error_step(parts.t, 1000), 0);
    for (int i = 0; i < nodes; i++) ASSERT_EQ(parts.t->lod_metric[i], before[i]) << i;
    while (!terrain_lod_error_step(parts.t, 1000)) {
    }
    EXPECT_GT(parts.t->lod_metric[0], before[0]);
}

TEST(TerrainLod, SplitDistanceExceedsTheRingNeighboursOfTheChildrenByTheMargin) {
    TerrainOwner o;
    make_hills(o.t, 5, 1);
    terrain_lod_error_step(o.t, -1);
    const Terrain* t = o.t;
    // The eight nodes of the child level that share an edge with the 2 x 2 block of children, as
    // offsets from child (2x, 2z). Those touching only at a corner are not included.
    const int ring[8][2] = {{0, -1}, {1, -1}, {2, 0}, {2, 1}, {1, 2}, {0, 2}, {-1, 1}, {-1, 0}};
    for (int d = 0; d < t->size_exp; d++)
        for (int z = 0; z < (1 << d); z++)
            for (int x = 0; x < (1 << d); x++) {
                // The metric holds squared distances, hence the roots.
                const float own = std::sqrt(t->lod_metric[terrain_lod_index(d, x, z)]);
                // Bit 0 of c picks the column and bit 1 the row, so c = 3 is child (1, 1).
                for (int c = 0; c < 4; c++)
                    ASSERT_GE(own, std::sqrt(t->lod_metric[terrain_lod_index(d + 1, 2 * x + (c & 1), 2 * z + (c >> 1))]));
                for (const auto& r : ring) {
                    const int cx = 2 * x + r[0], cz = 2 * z + r[1];
                    // The child level has 2 << d nodes a side. For the root all eight ring places
                    // fall outside, so only its children are compared.
                    if (cx < 0 || cz < 0 || cx >= (2 << d) || cz >= (2 << d)) continue;
                    // The margin scales with the child's width: at d = 1 a child is a quarter of
                    // the extent wide, so the margin is 0.395 of the extent.
                    ASSERT_GE(own, std::sqrt(t->lod_metric[terrain_lod_index(d + 1, cx, cz)]) +
                                       1.58f * std::ldexp(t->extent, -(d + 1)));
                }
            }
}

TEST(TerrainLod, NodesBehindTheEyeAreCulled) {
    TerrainOwner o;
    make_hills(o.t, 6, 2);
    terrain_lod_error_step(o.t, -1);
    const float e = o.t->extent;
    const float east[3] = {1, -0.2f, 0};
    Collected c = walk(o.t, 0.5f * e, 10, 0.5f * e, east);
    ASSERT_FALSE(c.fans.empty());
    for (const TerrainFan& f : c.fans) {
        // The fan's easternmost point decides, so a fan straddling the eye passes and only one
        // wholly behind it fails.
        float far_x = -1e9f;
        for (int i = 0; i < f.count; i++) far_x = std::max(far_x, f.position[i][0]);
        ASSERT_GE(far_x, 0.5f * e - 1e-3f);
    }
    // Looking straight down from above culls nothing: all the ground.
    Collected down = walk(o.t, 0.5f * e, 10, 0.5f * e, kDown);
    expect_watertight(down, 2 << 6);
}

TEST(TerrainLod, TheNearestGroundIsDrawnLast) {
    TerrainOwner o;
    make_hills(o.t, 6, 4);
    terrain_lod_error_step(o.t, -1);
    const float e = o.t->extent;
    for (float fx : {0.3f, 0.55f, 0.8f}) {
        Collected c = walk(o.t, fx * e, 10, 0.6f * e, kDown);
        ASSERT_FALSE(c.fans.empty());
        const TerrainFan& last = c.fans.back();
        const TerrainFan& first = c.fans.front();
        // Horizontal distance from the eye to the fan's first point; height is left out.
        auto distance = [&](const TerrainFan& f) {
            return std::hypot(f.position[0][0] - fx * e, f.position[0][2] - 0.6f * e);
        };
        EXPECT_LT(distance(last), 4 * o.t->spacing);
        EXPECT_GT(distance(first), 0.25f * e);
    }
}

TEST(TerrainLod, TextureLevelFallsBackToReadyWindowsThenTheCoarseTexture) {
    for (int n : {3, 7}) {
        TerrainOwner o;
        Terrain* t = o.t;
        make_hills(t, n, 9);
        // ground_options is global, so the level is set here instead of depending on what ran
        // earlier.
        ground_options.texture_min_level = 0;
        // The made-up numbers tell which slot was picked: near slot [1][0][0] holds 100 * 2 + 0 +
        // 0 = 200.
        for (int i = 0; i < t->coarse_count * t->coarse_count; i++) t->coarse_textures[i] = 500 + i;
        for (int k = 0; k < GROUND_NEAR_LEVELS; k++)
            for (int j = 0; j < 4; j++)
                for (int i = 0; i < 4; i++) t->near_textures[k][j][i] = 100 * (k + 1) + 4 * j + i;
        // Half of the 2 << n cells a side: 128 of 256 for n = 7.
        t->camera_cell[0] = t->camera_cell[1] = 2 << (n - 1);  // the middle
        unsigned texture = 0;
        EXPECT_EQ(terrain_node_texture_level(t, n, 1 << (n - 1), 1 << (n - 1), &texture), 6);
        EXPECT_EQ(texture, 500u + (n >= 6 ? 3 : 0)) << "nothing ready: the coarse texture of its square";
        // The window origin counts in steps of level 1, two nodes of tree level n each, so the
        // shift gives the first node under slot [0][0]. With just that slot marked ready, the
        // choice must pass over level 0 and stop at 1.
        const int u1 = terrain_near_origin(t, 1, t->camera_cell[0]);
        t->near_ready[1][0][0] = 1;
        const int tx = u1 << 1;
        EXPECT_EQ(terrain_node_texture_level(t, n, tx, tx, &texture), 1);
        EXPECT_EQ(texture, 200u);
        // A node too large for level 1 does not take it.
        EXPECT_EQ(terrain_node_texture_level(t, n - 2, tx >> 2, tx >> 2, &texture), 6);
    }
}

}  // namespace
