// The projection numbers, the overlay mapping, the camera bases, the
// billboard order and the flaggers' and flares' arithmetic, without GL.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "render/billboards.h"
#include "render/scene.h"
#include "render/statues.h"
#include "render/view.h"
#include "sim/track_objects.h"

namespace {

float column_dot(const float r[9], int a, int b) { return r[a] * r[b] + r[3 + a] * r[3 + b] + r[6 + a] * r[6 + b]; }

// The rotation's columns are unit length, orthogonal and right-handed.
void expect_frame(const float r[9]) {
    for (int a = 0; a < 3; a++)
        for (int b = 0; b < 3; b++) EXPECT_NEAR(column_dot(r, a, b), a == b ? 1.0f : 0.0f, 1e-5) << a << b;
    const float cross_z = r[0] * r[4] - r[3] * r[1];  // (right x up).z = back.z
    EXPECT_NEAR(cross_z, r[8], 1e-5);
}

}  // namespace

TEST(ViewProjection, WideWindowsKeepTheVerticalExtentOfAFourByThreeView) {
    const float t = std::tan(55.0f * float(M_PI) / 180.0f);
    float w, h;
    view_half_extents(1920, 1080, 110, &w, &h);
    EXPECT_NEAR(h, t * 0.75f, 1e-5);
    EXPECT_NEAR(w, h * 1920.0f / 1080.0f, 1e-5);
    view_half_extents(640, 480, 110, &w, &h);
    EXPECT_NEAR(w, t, 1e-5);
    EXPECT_NEAR(h, t * 0.75f, 1e-5);
    view_half_extents(1280, 1024, 110, &w, &h);  // 5:4 keeps the width, grows taller
    EXPECT_NEAR(w, t, 1e-5);
    EXPECT_NEAR(h, t * 0.8f, 1e-5);
    view_half_extents(640, 480, 90, &w, &h);
    EXPECT_NEAR(w, 1.0f, 1e-5);
}

TEST(ViewOverlay, MapsUnitsToPixelsOfTheCentredFourByThreeArea) {
    float origin[2], scale[2];
    // 1600 x 900: the area is 1200 wide, 200 pixels in from each side.
    view_window_w = 1600, view_window_h = 900;
    view_overlay_mapping(25, 16.666666f, -10, origin, scale);
    EXPECT_NEAR(scale[0], 36.0f, 1e-4);
    EXPECT_NEAR(scale[1], -36.0f, 1e-4);
    EXPECT_NEAR(origin[0], 16.666666f + 200.0f / 36.0f, 1e-4);
    EXPECT_NEAR(origin[1], -10.0f, 1e-4);
    // The area's top-left corner (overlay 0, 0 before the shift) is at pixel (200, 0).
    EXPECT_NEAR(scale[0] * (-16.666666f + origin[0]), 200.0f, 1e-2);
    EXPECT_NEAR(scale[1] * (10.0f + origin[1]), 0.0f, 1e-2);
    // 800 x 800: 600 tall, 100 pixels down from the top.
    view_window_w = 800, view_window_h = 800;
    view_overlay_mapping(25, 0, 0, origin, scale);
    EXPECT_NEAR(scale[0], 800.0f / (25.0f * 4.0f / 3.0f), 1e-4);
    EXPECT_NEAR(origin[0], 0.0f, 1e-5);
    EXPECT_NEAR(scale[1] * origin[1], 100.0f, 1e-2);
    // The bottom of the area (25 units down) is 700 pixels from the top.
    EXPECT_NEAR(scale[1] * (-25.0f + origin[1]), 700.0f, 1e-2);
    view_window_w = 640, view_window_h = 480;
}

TEST(ViewCameras, LookAtLooksAtTheTarget) {
    const float cases[][6] = {
        {0, 0, 0, 0, 0, -10}, {5, 2, 5, 0, 0, 0}, {-3, 10, 4, 1, 0, -2}, {0, 5, 0, 3, 5, 0},
    };
    for (const auto& c : cases) {
        float r[9];
        view_look_at(c, c + 3, r);
        expect_frame(r);
        float d[3] = {c[3] - c[0], c[4] - c[1], c[5] - c[2]};
        const float l = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        EXPECT_NEAR(-r[2], d[0] / l, 1e-5);
        EXPECT_NEAR(-r[5], d[1] / l, 1e-5);
        EXPECT_NEAR(-r[8], d[2] / l, 1e-5);
        EXPECT_NEAR(r[3], 0.0f, 1e-6);  // the right axis stays level
        EXPECT_GE(r[4], 0.0f);          // up is up
    }
    float r[9];
    const float eye[3] = {0, 10, 0}, below[3] = {0, 0, 0};
    view_look_at(eye, below, r);  // straight down: still a frame
    expect_frame(r);
    EXPECT_NEAR(r[5], 1.0f, 1e-6);
}

TEST(ViewCameras, FirstPersonEyeAndTilt) {
    const float p[3] = {10, 20, 30};
    const float R[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    float eye[3], r[9];
    view_first_person(p, R, 0.0f, 0.0f, eye, r);
    EXPECT_FLOAT_EQ(eye[1], 20.5f);
    EXPECT_FLOAT_EQ(eye[2], 29.6f);
    view_first_person(p, R, 1.0f, 30.0f, eye, r);
    EXPECT_NEAR(eye[1], 21.058383f, 1e-5);
    EXPECT_NEAR(eye[2], 30.0f - 1.1933695f, 1e-5);
    expect_frame(r);
    EXPECT_NEAR(-r[5], -0.5f, 1e-5);  // looking 30 degrees down
}

namespace {

Billboard board(float x, float z, unsigned texture, unsigned char alpha = 255, float size = 2) {
    Billboard b{};
    b.x = x, b.z = z, b.size = size, b.width_factor = 1, b.texture = texture, b.a = alpha;
    return b;
}

// Billboards after the 2000 dirt particles, which the sort treats apart.
std::vector<Billboard> scenery(std::vector<Billboard> boards) {
    std::vector<Billboard> all(BILLBOARD_PARTICLES);
    all.insert(all.end(), boards.begin(), boards.end());
    return all;
}

std::vector<int> sorted(std::vector<Billboard>& all, const float back[3], const float eye[3]) {
    std::vector<int> order(2 * all.size() + 1);
    const int n = billboard_sort(all.data(), int(all.size()), back, eye, order.data());
    EXPECT_EQ(order[size_t(n)], -1);
    std::vector<int> out;
    for (int i = 0; i < n; i++) out.push_back(order[size_t(i)] - BILLBOARD_PARTICLES);
    return out;
}

}  // namespace

TEST(Billboards, KeysInStepsOfA1024thOfAFoot) {
    EXPECT_EQ(billboard_key(0.0f), 1 << 24);
    EXPECT_EQ(billboard_key(1.0f), (1 << 24) + 1024);
    EXPECT_EQ(billboard_key(-0.0005f), (1 << 24) - 1);
    EXPECT_EQ(billboard_key(-20000.0f), (1 << 24) - 20000 * 1024);  // negative, still in order
    EXPECT_EQ(billboard_key(1e12f), INT_MAX);
    EXPECT_EQ(billboard_key(std::nanf("")), INT_MIN);
}

TEST(Billboards, SortedFarthestFirstLeavingOutTheUnseen) {
    const float back[3] = {0, 0, 1}, eye[3] = {0, 0, 0};  // looking along -z
    std::vector<Billboard> all = scenery({board(0, -10, 1), board(0, -30, 1), board(0, 5, 1), board(0, -20, 0),
                                          board(0, -20, 1, 0), board(0, -20, 2), board(0, 0, 1)});
    // Behind the eye (5), no texture (3), no alpha (4) and level with the eye (6) are out.
    EXPECT_EQ(sorted(all, back, eye), (std::vector<int>{1, 5, 0}));
}

TEST(Billboards, FarFromTheOriginTheOrderHolds) {
    // Keys below 0 (more than 16384 feet along the back axis) sort before
    // the positive ones, as their distances do.
    const float back[3] = {0, 0, 1}, eye[3] = {0, 0, 0};
    std::vector<Billboard> all = scenery({board(0, -100, 1), board(0, -30000, 1), board(0, -17000, 1)});
    EXPECT_EQ(sorted(all, back, eye), (std::vector<int>{1, 2, 0}));
}

TEST(Billboards, DirtParticlesSortByTheirFarEdge) {
    const float back[3] = {0, 0, 1}, eye[3] = {0, 0, 0};
    std::vector<Billboard> all(2);
    all[0] = board(0, -10, 1, 255, 4);   // a particle: its key moves 4 feet nearer
    all[1] = board(0, -7, 1, 255, 1);    // also a particle: 1 foot
    std::vector<int> order(5);
    ASSERT_EQ(billboard_sort(all.data(), 2, back, eye, order.data()), 2);
    EXPECT_EQ(order[0], 0);
    EXPECT_EQ(all[0].sort_key, billboard_key(-6.0f));
}

TEST(Billboards, OverlapAsTheEyeSeesThem) {
    const float right[3] = {1, 0, 0}, eye[3] = {0, 0, 0};
    EXPECT_TRUE(billboards_overlap(board(0, -10, 1), board(0, -20, 1), right, eye));   // one behind the other
    EXPECT_TRUE(billboards_overlap(board(0.5f, -10, 1), board(0, -20, 1), right, eye));
    EXPECT_FALSE(billboards_overlap(board(-5, -10, 1), board(5, -10, 1), right, eye));  // side by side
    EXPECT_FALSE(billboards_overlap(board(5, -10, 1), board(-5, -10, 1), right, eye));
}

TEST(Billboards, BatchingMovesASameTextureBillboardUpOnlyPastNonOverlappingOnes) {
    const float right[3] = {1, 0, 0}, eye[3] = {0, 0, 0};
    // Texture 1 far left, texture 2 far right, texture 1 again far left.
    std::vector<Billboard> b = {board(-20, -40, 1), board(20, -30, 2), board(-20, -20, 1)};
    std::vector<int> order = {0, 1, 2, -1};
    billboard_batch(b.data(), order.data(), 3, right, eye, 8);
    EXPECT_EQ(order, (std::vector<int>{0, 2, 1, -1}));
    // The same with the middle one in the way: unchanged.
    b[1] = board(-30, -30, 2);
    order = {0, 1, 2, -1};
    billboard_batch(b.data(), order.data(), 3, right, eye, 8);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, -1}));
    // A look-ahead of 1 or 0 keeps the sorted order; 2 cannot reach two ahead.
    b[1] = board(20, -30, 2);
    for (int lookahead : {0, 1, 2}) {
        order = {0, 1, 2, -1};
        billboard_batch(b.data(), order.data(), 3, right, eye, lookahead);
        EXPECT_EQ(order, (std::vector<int>{0, 1, 2, -1})) << lookahead;
    }
}

TEST(Flaggers, StartAndLapPictures) {
    struct Start {
        float t;
        int picture;
    } starts[] = {{4.0f, 0}, {5.05f, 0}, {5.1f, 1}, {5.39f, 1}, {5.4f, 2}, {5.99f, 2}, {6.0f, 3}, {6.9f, 3}, {7.0f, 4}};
    for (const Start& s : starts) EXPECT_EQ(render_start_flagger_picture(s.t, 5.0f, 1.0f), s.picture) << s.t;
    // First lap of 3 entries, 4 per lap, 5 laps, half way at lap 3.
    struct Lap {
        int gates, picture;
    } laps[] = {{0, 0}, {1, 0}, {2, 0}, {6, 0}, {10, 1}, {13, 1}, {14, 2}, {17, 2}, {18, 3}, {40, 3}};
    for (const Lap& l : laps) EXPECT_EQ(render_lap_flagger_picture(l.gates, 3, 4, 5, 3), l.picture) << l.gates;
}

TEST(LensFlares, FadeAtTheEdgesOfTheView) {
    const float w = 1.6f, h = 1.2f, L = 1.2f / 32;
    EXPECT_FLOAT_EQ(render_flare_edge_fade(0, 0, w, h), 1.0f);
    EXPECT_FLOAT_EQ(render_flare_edge_fade(-w, 0, w, h), 0.0f);
    EXPECT_FLOAT_EQ(render_flare_edge_fade(w, 0, w, h), 0.0f);
    EXPECT_FLOAT_EQ(render_flare_edge_fade(0, h, w, h), 0.0f);
    EXPECT_NEAR(render_flare_edge_fade(-w + L, 0, w, h), 1.0f, 1e-5);
    EXPECT_NEAR(render_flare_edge_fade(w - L / 2, 0, w, h), 0.5f, 1e-4);
    EXPECT_NEAR(render_flare_edge_fade(w - L / 2, -h + L / 4, w, h), 0.25f, 1e-4);
}

TEST(LensFlares, DepthAsALinearDistance) {
    EXPECT_NEAR(render_depth_to_linear(0.0f), 0.0f, 1e-6);
    EXPECT_NEAR(render_depth_to_linear(1.0f), 1.0f, 1e-3);
    // A point 2000 feet away: its window depth for near 0.25 and far 5000.
    const double z = 2000, n = 0.25, f = 5000;
    const double d = (f + n) / (f - n) / 2 - f * n / (f - n) / z + 0.5;
    EXPECT_NEAR(render_depth_to_linear(float(d)), (2000 - 0.25) * 0.00020001, 1e-3);
}

TEST(Statues, FarOnesAreLeftOutAtLowDetail) {
    EXPECT_TRUE(render_statue_in_range(1e12f, 11));
    EXPECT_TRUE(render_statue_in_range(1999.0f * 1999.0f, 10));
    EXPECT_FALSE(render_statue_in_range(2001.0f * 2001.0f, 10));
    EXPECT_FALSE(render_statue_in_range(1.0f, 0));
    EXPECT_TRUE(render_statue_in_range(0.0f, 0));
}

TEST(GhostFade, ClearWithinHalfTheDistanceSolidBeyondItAndNeverAtZero) {
    struct Case {
        float distance, fade_distance, fade;
    } cases[] = {{0, 10, 0},   {5, 10, 0},  {7.5f, 10, 0.5f}, {10, 10, 1}, {50, 10, 1},
                 {0, 0, 1},    {3, 0, 1},   {0, -4, 1},       {1, 2, 0},   {1.5f, 2, 0.5f}};
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(render_ghost_fade(c.distance, c.fade_distance), c.fade) << c.distance << " " << c.fade_distance;
    EXPECT_EQ(render_ghost_fade(4, std::nanf("")), 1.0f);
}
