// The HUD drawn off-screen over a plain frame: the tachometer needle turns
// with the rpm, the gear shows its cell of the shifter picture, the results
// table has one row per finished rider, and the points-series event being
// raced is named at the start.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "files/message.h"
#include "files/vfs.h"
#include "frontend/app.h"
#include "frontend/console.h"
#include "frontend/hud.h"
#include "frontend/settings.h"
#include "race/laps.h"
#include "race/race.h"
#include "race/series.h"
#include "render/font.h"
#include "render/gl_fixture.h"
#include "render/render_state.h"
#include "render/texture.h"
#include "render/view.h"
#include "sim/bike.h"
#include "sim/bike_build.h"
#include "sim/bike_settings.h"
#include "sim/physics.h"
#include "sim/terrain.h"
#include "sim/track.h"
#include <ode/ode.h>
#include "support/tmpdir.h"

namespace {

// The HUD over a dark frame, with the generated data set's fonts; a home
// folder of its own so nothing of the user's is read.
// The shifter picture's nine cells, each its own colour.
const unsigned char kCells[9][3] = {{255, 0, 0},   {0, 255, 0},   {0, 0, 255},   {255, 255, 0}, {0, 255, 255},
                                    {255, 0, 255}, {128, 64, 0},  {0, 128, 64},  {64, 0, 128}};

class HudGl : public GlTest {
protected:
    HudGl() { width_ = 640, height_ = 480; }
    Bike bikes[4]{};
    MenuChoice saved_lean = setting_lean_indicator;
    unsigned shifter = 0;

    TempDir home;

    void SetUp() override {
        GlTest::SetUp();
        setenv("RL_HOME", RL_GAME_DIR_PATH, 1);
        setenv("XDG_DATA_HOME", home.file("xdg").c_str(), 1);
        vfs_reset();
        font_load_all();
        msg_clear_all();
        msg_ring.visible_count = 0;
        view_set_projection(float(width_), float(height_));
        setting_lean_indicator.index = 0;
        glGenTextures(1, &shifter);
        glBindTexture(GL_TEXTURE_2D, shifter);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 3, 3, 0, GL_RGB, GL_UNSIGNED_BYTE, kCells);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        app_context.textures[APP_TEX_SHIFTER] = int(shifter);
        for (int i = 0; i < 4; i++) {
            snprintf(bikes[i].plate_text, sizeof bikes[i].plate_text, "%d", 11 * (i + 1));
            race_session.bikes[i] = &bikes[i];
        }
    }
    void TearDown() override {
        for (int i = 0; i < 4; i++) race_session.bikes[i] = nullptr;
        race_session.running_count = 0;
        race_session.results_final = 0;
        app_context.textures[APP_TEX_SHIFTER] = 0;
        setting_lean_indicator = saved_lean;
        for (FontRecord* f : {&font_text, &font_digits, &font_digits_condensed}) font_reset(f);
        vfs_reset();
        unsetenv("XDG_DATA_HOME");
        unsetenv("RL_HOME");
        GlTest::TearDown();
    }
    void clear() {
        glClearColor(0.2f, 0.2f, 0.2f, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    // The dial's centre and unit in pixels (x from the left, y from the bottom).
    void dial(float* x, float* y, float* unit) const {
        const float s = 0.2334025f * view_half_h;
        *x = ((view_half_w - s) / view_half_w + 1) * 0.5f * float(width_);
        *y = ((-view_half_h + s) / view_half_h + 1) * 0.5f * float(height_);
        *unit = s / view_half_h * 0.5f * float(height_);
    }
    // The results row k's band on the overlay (pixels from the bottom), and
    // what it shows: text pixels in its plate column, or one pixel `x` units in.
    void row_band(int k, int* y0, int* y1) const {
        const float u = 2 * view_half_h / 35;
        const float low = view_half_h - u - 0.25f * u - float(2 + k) * u;
        *y0 = int((low / view_half_h + 1) * 0.5f * float(height_)) + 1;
        *y1 = int(((low + u) / view_half_h + 1) * 0.5f * float(height_)) - 1;
    }
    int x_pixel(float units) const {
        const float u = 2 * view_half_h / 35;
        return int(((-view_half_w + (0.25f + units) * u) / view_half_w + 1) * 0.5f * float(width_));
    }
    int row_text(int k) const {
        int y0, y1, n = 0;
        row_band(k, &y0, &y1);
        for (int y = y0; y < y1; y++)
            for (int x = x_pixel(0); x < x_pixel(2); x++) n += pixel(x, y).r > 150;
        return n;
    }
    GlRgb row_pixel(int k, float units) const {
        int y0, y1;
        row_band(k, &y0, &y1);
        return pixel(x_pixel(units), (y0 + y1) / 2);
    }
    // Whether the needle's red lies at the angle (clockwise from up), within a
    // pixel of the point at that radius in dial units.
    bool needle_at(float degrees, float radius_units) const {
        float x, y, unit;
        dial(&x, &y, &unit);
        const float a = degrees * float(M_PI) / 180;
        const int px = int(std::lround(x + radius_units * unit * std::sin(a)));
        const int py = int(std::lround(y + radius_units * unit * std::cos(a)));
        for (int dy = -1; dy <= 1; dy++)
            for (int dx = -1; dx <= 1; dx++)
                if (rgb_near(pixel(px + dx, py + dy), GlRgb{191, 0, 0}, 24)) return true;
        return false;
    }
};

TEST_F(HudGl, TheNeedleFollowsTheRpmAndTheGearShowsItsCell) {
    struct Case {
        float rpm;
        float degrees;  // clockwise from straight up
        int gear;
    } cases[] = {{0, -135, 0}, {8000, 0, 4}, {12000, 67.5f, 2}, {16000, 135, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rpm);
        bikes[0].engine_speed = float(c.rpm / BIKE_RPM_PER_RAD_S);
        bikes[0].gear = c.gear;
        clear();
        hud_draw_player(0);
        capture(("_" + std::to_string(int(c.rpm))).c_str());
        // Beyond the gear square, which covers the needle's root.
        EXPECT_TRUE(needle_at(c.degrees, 0.55f));
        EXPECT_FALSE(needle_at(c.degrees + 90, 0.55f));
        EXPECT_FALSE(needle_at(c.degrees - 90, 0.55f));
        const unsigned char* cell = kCells[c.gear];
        float x, y, unit;
        dial(&x, &y, &unit);
        EXPECT_TRUE(rgb_near(pixel(int(x), int(y) - 3), GlRgb{cell[0], cell[1], cell[2]}, 8)) << "gear " << c.gear;
    }
}

TEST_F(HudGl, TheResultsTableHasOneRowPerFinishedRider) {
    RaceSession& r = race_session;
    r.running_count = 4;
    for (int i = 0; i < 4; i++) {
        r.running_order[i] = RaceOrderEntry{i, 10 - i, 1000 + 100 * i};
        r.final_order[i] = r.running_order[i];
        bikes[i].finished = i < 3;  // the last one still rides
    }
    clear();
    hud_draw_overlay(1);
    capture();
    for (int k = 0; k < 3; k++) EXPECT_GT(row_text(k), 10) << "row " << k;
    EXPECT_EQ(row_text(3), 0);
    // The second row drawn is striped: lighter than the frame between its texts.
    EXPECT_GT(row_pixel(1, 9.4f).r, 80);
    EXPECT_LT(row_pixel(0, 9.4f).r, 60);

    // Before the leader finishes there is no table.
    bikes[0].finished = 0;
    clear();
    hud_draw_overlay(1);
    read_frame();
    EXPECT_EQ(row_text(0), 0);
}

TEST_F(HudGl, TheInstrumentsWithTheirPictures) {
    for (int k = 0; k < APP_TEX_TITLE; k++) app_context.textures[k] = 0;
    app_context.textures[APP_TEX_TACH] = int(tex_load("!@tach.png"));
    app_context.textures[APP_TEX_SHIFTER] = int(tex_load("!@shifter.png"));
    app_context.textures[APP_TEX_PITBOARD] = int(tex_load("!@pitboard.png"));
    ASSERT_NE(app_context.textures[APP_TEX_PITBOARD], 0);
    bikes[0].engine_speed = float(6000 / BIKE_RPM_PER_RAD_S);
    bikes[0].gear = 2;
    race_session.running_count = 2;
    race_session.running_order[0] = RaceOrderEntry{1, 3, 900};
    race_session.running_order[1] = RaceOrderEntry{0, 3, 950};
    clear();
    hud_draw_player(0);
    msg_print("Spy mode ON");
    run_options.draw_fps = 1;
    app_context.frame_time_max = 1.0 / 50;
    hud_draw_overlay(0);
    run_options.draw_fps = 0;
    capture();
    // The pit board's light face in the lower left, the dial's dark one in
    // the lower right.
    EXPECT_GT(mean(30, 40, 130, 80).r, 150);
    EXPECT_LT(mean(width_ - 70, 20, width_ - 40, 40).r, 40);
    for (int k : {APP_TEX_TACH, APP_TEX_SHIFTER, APP_TEX_PITBOARD}) {
        const unsigned id = unsigned(app_context.textures[k]);
        glDeleteTextures(1, &id);
        app_context.textures[k] = 0;
    }
}

TEST_F(HudGl, StatusLinesKeepTheRenderMaximaAndTakeTheFrameInterval) {
    run_options.draw_render_stats = 1;
    hud_render_stats_max = RenderStatsMax{};
    render_stats.billboards = 7;
    render_stats.ground_polygons = 100;
    app_context.frame_time_max = 0.02;
    clear();
    hud_draw_overlay(0);
    EXPECT_EQ(app_context.frame_time_max, 0.0);  // read and started again
    render_stats.billboards = 3;
    hud_draw_overlay(0);
    capture();
    EXPECT_EQ(hud_render_stats_max.billboards, 7);
    EXPECT_EQ(hud_render_stats_max.ground_polygons, 100);
    // Six lines of text down the left edge.
    EXPECT_GT(mean(0, height_ - 6 * 14, 120, height_).r, 60);
    run_options.draw_render_stats = 0;
    render_stats = RenderStats{};
}

TEST_F(HudGl, FinalResultsWithAPenaltyThenTheStatusLinesBelow) {
    RaceSession& r = race_session;
    r.running_count = 3;
    for (int i = 0; i < 3; i++) {
        bikes[i].finished = 1;
        for (int e = 0; e < 8; e++) lap_record_gate(&bikes[i], e, 200 + 100 * e + 10 * i);
        bikes[i].gates_passed = 8;
        r.running_order[i] = r.final_order[i] = RaceOrderEntry{i, 8, 900 + 10 * i};
    }
    r.final_order[2].tick += 2 * TICKS_PER_SECOND;  // a cut of the track costs the third 2 s
    r.results_final = 1;
    r.gate_drop_tick = 100;
    run_options.draw_fps = 1;
    app_context.frame_time_max = 1.0 / 40;
    clear();
    hud_draw_overlay(0);
    capture();
    for (int k = 0; k < 4; k++) EXPECT_GT(row_text(k), 10) << "row " << k;  // three riders, the total time
    // The penalty line (half size) and then "FPS - 40" lie below the table.
    int below = 0;
    for (int k = 5; k < 9; k++) below += row_text(k);
    EXPECT_GT(below, 20);
    run_options.draw_fps = 0;
    r.results_final = 0;
    r.gate_drop_tick = 0;
    for (Bike& bike : bikes) grow_array_free(&bike.gate_ticks);
}

// The map at twice the size, so that the arrow's few pixels show its shape.
class HudMapGl : public HudGl {
protected:
    HudMapGl() { width_ = 1280, height_ = 960; }
};

// A bike turned to a heading rolls forward (towards its front wheel) for one
// tick; on the map +x is right and +z down. The arrow's tip lies ahead of the
// rider's point along that displacement, its red body behind it.
TEST_F(HudMapGl, TheMapArrowPointsWhereTheRiderGoes) {
    static const bool ode_ready = dInitODE2(0) != 0;
    ASSERT_TRUE(ode_ready);
    physics_world_create();
    const float saved_extent = g_terrain->extent;
    g_terrain->extent = 100;
    const unsigned char green[4 * 3] = {0, 160, 0, 0, 160, 0, 0, 160, 0, 0, 160, 0};
    glGenTextures(1, &g_track.map_texture);
    glBindTexture(GL_TEXTURE_2D, g_track.map_texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 2, 2, 0, GL_RGB, GL_UNSIGNED_BYTE, green);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    race_session.bikes[0] = race_session.bikes[1] = race_session.bikes[2] = race_session.bikes[3] = nullptr;
    app_context.viewed_slot = 0;
    const float unit = 0.4668050f * view_half_h;
    const float px_per_map = unit / view_half_h * 0.5f * float(height_);
    for (float turn : {0.0f, 0.6f, float(M_PI / 2), 2.0f, float(M_PI), -2.5f, float(-M_PI / 2)}) {
        SCOPED_TRACE(turn);
        Bike* bike = bike_create("crf250(2009)", 0, "1", nullptr, nullptr, nullptr, nullptr);
        bike_rotate(bike, 0, 1, 0, turn);
        const dReal* at = dBodyGetPosition(bike_get_frame_body(bike));
        bike_translate(bike, 60 - float(at[0]), 0, 30 - float(at[2]));
        const dReal* front = dBodyGetPosition(bike->bodies[BIKE_BODY_FRONT_WHEEL]);
        const dReal* rear = dBodyGetPosition(bike->bodies[BIKE_BODY_REAR_WHEEL]);
        const double ahead[3] = {front[0] - rear[0], 0, front[2] - rear[2]};
        for (dBodyID body : bike->bodies)
            if (body) dBodySetLinearVel(body, 40 * ahead[0], 0, 40 * ahead[2]);
        const double x0 = at[0], z0 = at[2];
        dWorldQuickStep(physics_world, SIM_DT);
        dJointGroupEmpty(contact_group);
        double dx = at[0] - x0, dz = at[2] - z0;
        const double moved = std::sqrt(dx * dx + dz * dz);
        ASSERT_GT(moved, 0.01);
        dx /= moved, dz /= moved;
        // The map point (pixels from the lower left) and the displacement on the screen.
        const float cx = ((view_half_w - unit + float(at[0]) / 100 * unit) / view_half_w + 1) * 0.5f * float(width_);
        const float cy = ((view_half_h - float(at[2]) / 100 * unit) / view_half_h + 1) * 0.5f * float(height_);
        const float sx = float(dx), sy = float(-dz);
        race_session.bikes[0] = bike;
        clear();
        hud_draw_player(0);
        capture(("_" + std::to_string(int(std::lround(turn * 100)))).c_str());
        race_session.bikes[0] = nullptr;
        bike_free(bike);
        // Red pixels around the point: their mean lies behind it, the farthest
        // ahead lies about the tip's 0.0234 map units ahead.
        int n = 0;
        float along = 0, across = 0, tip = -1e9f;
        for (int y = int(cy) - 25; y <= int(cy) + 25; y++)
            for (int x = int(cx) - 25; x <= int(cx) + 25; x++) {
                const GlRgb p = pixel(x, y);
                if (p.r < 200 || p.g > 60) continue;
                const float u = (float(x) + 0.5f - cx) * sx + (float(y) + 0.5f - cy) * sy;
                const float v = -(float(x) + 0.5f - cx) * sy + (float(y) + 0.5f - cy) * sx;
                n++, along += u, across += v;
                tip = std::max(tip, u);
            }
        ASSERT_GT(n, 20) << "no arrow";
        along /= float(n), across /= float(n);
        EXPECT_LT(along, -1.5f);
        EXPECT_LT(std::fabs(across), 1.5f);
        EXPECT_NEAR(tip, 0.0234375f * px_per_map, 2.0f);
    }
    glDeleteTextures(1, &g_track.map_texture);
    g_track.map_texture = 0;
    g_terrain->extent = saved_extent;
    dJointGroupDestroy(contact_group);
    dWorldDestroy(physics_world);
    contact_group = nullptr;
    physics_world = nullptr;
}

// The text above the screen centre: its brightest pixel, how many pixels
// are lit, and their mean column.
struct CentreText {
    int brightest, lit;
    float column;
};

TEST_F(HudGl, TheSeriesEventNameFadesOutOverTheFirstThreeSeconds) {
    SeriesEvent events[2]{};
    events[0].name = "Opening Moto";
    events[1].name = "Rabbithill Sprint Moto 2";
    SeriesRecord series{};
    series.name = "Sprint";
    series.event_count = 2;
    series.events = events;
    const SeriesState saved = series_state;
    series_state = SeriesState{&series, 1, 0, 0, 1};
    // No bike in the viewed slot: the name is drawn all the same.
    for (int i = 0; i < 4; i++) race_session.bikes[i] = nullptr;
    // The glyphs stand one text line (0.1 of the centre's unit) above the centre.
    const int line = int(0.1f * 0.9336100f * 0.5f * float(height_));
    auto centre_text = [&]() {
        CentreText t{0, 0, 0};
        for (int y = height_ / 2; y < height_ / 2 + line; y++)
            for (int x = 0; x < width_; x++) {
                const int v = pixel(x, y).r;
                t.brightest = std::max(t.brightest, v);
                if (v > 90) t.lit++, t.column += float(x);
            }
        if (t.lit) t.column /= float(t.lit);
        return t;
    };
    struct Case {
        const char* name;
        int tick, raced;
        int min_bright, max_bright;  // of the frame's 51 grey under white text
    } cases[] = {
        {"start", 0, 1, 230, 255},
        {"two_seconds", 2 * TICKS_PER_SECOND, 1, 230, 255},
        {"half_faded", TICKS_PER_SECOND * 5 / 2, 1, 120, 175},
        {"three_seconds", 3 * TICKS_PER_SECOND, 1, 0, 60},
        {"not_raced", 0, 0, 0, 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        race_session.tick = c.tick;
        series_state.raced = c.raced ? 0 : -1;
        clear();
        hud_draw_player(0);
        capture((std::string("_") + c.name).c_str());
        const CentreText t = centre_text();
        EXPECT_GE(t.brightest, c.min_bright);
        EXPECT_LE(t.brightest, c.max_bright);
        if (c.min_bright > 100) {
            // The second event's name, centred on the screen; nothing below the centre.
            const float width = text_width(events[1].name) * 0.1f * 0.9336100f * 0.5f * float(height_);
            EXPECT_GT(float(t.lit), width * float(line) * 0.1f);
            EXPECT_NEAR(t.column, float(width_) / 2, 0.1f * width);
            EXPECT_LT(mean(0, height_ / 2 - line, width_, height_ / 2 - 4).r, 60);
        }
    }
    race_session.tick = 0;
    series_state = saved;
}

TEST_F(HudGl, TheLeanIndicatorTurnsRedPastAFifthOfPi) {
    static const bool ode_ready = dInitODE2(0) != 0;
    ASSERT_TRUE(ode_ready);
    physics_world_create();
    // A flat ground of 3 x 3 points 50 feet apart.
    Terrain saved = *g_terrain;
    float heights[9] = {};
    g_terrain->heights = heights;
    g_terrain->grid_size = 3;
    g_terrain->spacing = 50;
    g_terrain->extent = 100;
    setting_lean_indicator.index = 1;
    // Red and dark arc pixels on the frame's outer ring around the centre.
    auto arcs = [&](int* red, int* dark) {
        *red = *dark = 0;
        const float unit = 0.9336100f * 0.5f * float(height_);
        for (int a = 0; a < 360; a += 2)
            for (float rr : {0.9f, 0.95f}) {
                const float t = float(a) * float(M_PI) / 180;
                const GlRgb p = pixel(width_ / 2 + int(rr * unit * std::sin(t)), height_ / 2 + int(rr * unit * std::cos(t)));
                *red += p.r > p.g + 30;
                *dark += p.r < 45 && p.g < 45;
            }
    };
    struct Case {
        float roll_degrees;
        bool red;
    } cases[] = {{20, false}, {-20, false}, {45, true}, {-45, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.roll_degrees);
        Bike* bike = bike_create("crf250(2009)", 0, "1", nullptr, nullptr, nullptr, nullptr);
        bike_rotate(bike, 0, 0, 1, c.roll_degrees * float(M_PI) / 180);
        const dReal* at = dBodyGetPosition(bike_get_frame_body(bike));
        bike_translate(bike, 50 - float(at[0]), 0, 50 - float(at[2]));
        race_session.bikes[0] = bike;
        clear();
        hud_draw_player(0);
        capture(("_" + std::to_string(int(c.roll_degrees))).c_str());
        race_session.bikes[0] = nullptr;
        bike_free(bike);
        int red, dark;
        arcs(&red, &dark);
        if (c.red) {
            EXPECT_GT(red, 10);
        } else {
            EXPECT_EQ(red, 0);
            EXPECT_GT(dark, 10);
        }
    }
    *g_terrain = saved;
    dJointGroupDestroy(contact_group);
    dWorldDestroy(physics_world);
    contact_group = nullptr;
    physics_world = nullptr;
}

}  // namespace
