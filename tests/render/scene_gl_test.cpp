// The scene on the software rasteriser: the sky's faces, statues lit with
// and without shader programs and in their reflection pass, billboards near
// over far, and lens flares against the sky and behind a statue.
#include <cmath>
#include <cstring>

#include "files/message.h"
#include "rabbithill.h"
#include "race/race.h"
#include "render/font.h"
#include "render/gl_caps.h"
#include "render/gl_data_fixture.h"
#include "render/model_data.h"
#include "render/render_hooks.h"
#include "render/scene.h"
#include "render/shaders.h"
#include "render/view.h"
#include "sim/ground.h"
#include "sim/shape.h"
#include "sim/terrain.h"
#include "sim/track.h"
#include "sim/track_hooks.h"
#include "sim/sim_hooks.h"
#include "sim/track_objects.h"

namespace {

const GlRgb CLEAR{50, 153, 204};

GLuint solid(unsigned char r, unsigned char g, unsigned char b, int side = 4) {
    std::vector<unsigned char> chain(tex_chain_bytes(side, side, 3));
    for (size_t i = 0; i < chain.size(); i += 3) chain[i] = r, chain[i + 1] = g, chain[i + 2] = b;
    return tex_create(chain.data(), side, side, 3, 0, 0);
}

}  // namespace

// An empty track: no terrain, no statues, no billboards, no flares, the
// given sky; the window is the frame.
class SceneGl : public GlDataTest {
protected:
    void SetUp() override {
        GlDataTest::SetUp();
        race_session.track_loaded = 0;
        race_session.tick = 0;
        TrackLighting& l = g_track.lighting;
        const float sun[3] = {0.6f, 0.0f, 0.8f};
        for (int k = 0; k < 3; k++) {
            l.sun_vector[k] = sun[k];
            l.sun_colour[k] = 0.6f;
            l.ambient[k] = 0.2f;
            l.global_ambient[k] = 0.1f;
        }
        l.fog_density = 0.0f;
        view_set_projection(float(width_), float(height_));
    }
    void TearDown() override {
        grow_array_free(&g_track.objects.statues);
        grow_array_free(&g_track.objects.billboards);
        grow_array_free(&g_track.objects.billboard_sort);
        grow_array_free(&g_track.lighting.flares);
        g_track.lighting = TrackLighting{};
        GlDataTest::TearDown();
    }
    void look(const float eye[3], float dx, float dy, float dz) {
        const float target[3] = {eye[0] + dx, eye[1] + dy, eye[2] + dz};
        render_view_from_to(eye, target);
    }
    Statue& add_statue(Mesh* model, unsigned texture, float x, float y, float z) {
        Statue s{};
        s.model = model;
        s.texture = texture;
        s.x = x, s.y = y, s.z = z;
        const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        memcpy(s.orientation, identity, sizeof identity);
        const int i = grow_array_push(&g_track.objects.statues, s);
        return g_track.objects.statues[i];
    }
    const float origin_[3] = {0, 0, 0};
};

TEST_F(SceneGl, TheSkysFiveFacesInTheirPlaces) {
    const GlRgb colours[5] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}, {255, 255, 255}};
    for (int f = 0; f < 5; f++)
        g_track.lighting.sky[f] = solid((unsigned char)colours[f].r, (unsigned char)colours[f].g, (unsigned char)colours[f].b);
    const float directions[5][3] = {{0, 0, -1}, {1, 0, 0}, {0, 0, 1}, {-1, 0, 0}, {0, 1, 0}};
    const char* names[5] = {"-north", "-east", "-south", "-west", "-up"};
    for (int f = 0; f < 5; f++) {
        look(origin_, directions[f][0], directions[f][1], directions[f][2]);
        capture(names[f]);
        EXPECT_TRUE(rgb_near(mean(56, 56, 72, 72), colours[f], 2)) << names[f];
    }
    // Looking north with the horizon across the middle: sky above, and below
    // it, where there is no terrain, the clear colour rather than what the
    // frame held before.
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glClearColor(0.196078f, 0.6f, 0.8f, 0.0f);
    look(origin_, 0, -1, -1);
    capture("-down");
    EXPECT_TRUE(rgb_near(pixel(64, 2), CLEAR, 1));
    EXPECT_TRUE(rgb_near(pixel(64, 125), colours[0], 2));
}

class StatueScene : public SceneGl {
protected:
    // A cube statue ten feet in front of the eye, white.
    GlRgb lit_cube(const char* suffix) {
        write("cube.vk", cube_vk());
        Mesh* cube = model_get("@cube.vk");
        EXPECT_NE(cube, nullptr);
        add_statue(cube, solid(255, 255, 255), 0, 0, -10);
        look(origin_, 0, 0, -1);
        capture(suffix);
        return mean(60, 60, 68, 68);
    }
};

// Ambient 0.2 + global 0.1 and the sun 0.6 at 0.8 on the face toward the eye.
constexpr int LIT_FACE = 199;

TEST_F(StatueScene, ALitBoxMatchesTheLightingWithFixedFunction) {
    EXPECT_TRUE(rgb_near(lit_cube(""), GlRgb{LIT_FACE, LIT_FACE, LIT_FACE}, 4));
    EXPECT_EQ(render_stats.model_polygons, 12);
}

TEST_F(StatueScene, ALitBoxMatchesTheLightingWithShaders) {
    ASSERT_EQ(use_shaders(), 1);
    EXPECT_TRUE(rgb_near(lit_cube(""), GlRgb{LIT_FACE, LIT_FACE, LIT_FACE}, 4));
    EXPECT_EQ(gl_caps.current_program, SHADER_FIXED);
}

class ReflectiveScene : public StatueScene, public ::testing::WithParamInterface<int> {};

TEST_P(ReflectiveScene, AReflectiveBlockIsBrighterThanTheSameBlockLit) {
    if (GetParam()) {
        ASSERT_EQ(use_shaders(), 1);
    }
    // The same cube twice: lit, and as a reflective block of strength 1
    // over a bright environment.
    std::string body = cube_vk().substr(4);
    const std::string reflective = "-1 1 0.8 0.8 0.8" + body.substr(body.find(" 24 12"));
    write("lit.vk", "VK1\n" + body);
    write("shiny.vk", "VK1\n" + body + reflective);
    const GLuint grey = solid(128, 128, 128);
    g_track.lighting.sky_env = solid(230, 230, 230);
    for (int f = 0; f < 5; f++) g_track.lighting.sky[f] = solid(40, 60, 90);
    add_statue(model_get("@lit.vk"), grey, -2.5f, 0, -10);
    add_statue(model_get("@shiny.vk"), grey, 2.5f, 0, -10);
    look(origin_, 0, 0, -1);
    capture(GetParam() ? "-shaders" : "-fixed");
    // 2.5 feet at 10 feet: 11 pixels either side of the centre.
    const GlRgb lit = mean(51, 62, 55, 66), shiny = mean(73, 62, 77, 66);
    EXPECT_TRUE(rgb_near(lit, GlRgb{100, 100, 100}, 4));  // 0.78 of the grey
    EXPECT_GT(shiny.r, lit.r + 40) << lit.r << " " << shiny.r;
}

INSTANTIATE_TEST_SUITE_P(ShadersOffAndOn, ReflectiveScene, ::testing::Values(0, 1));

TEST_F(SceneGl, TheOverlayTransformPutsUnitsWhereItsMappingSays) {
    // A 16:9 frame would need another size; the square one has its 4:3 area
    // 96 pixels tall, 16 pixels down from the top.
    float origin[2], scale[2];
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_TEXTURE_2D);
    view_overlay_begin(25, 2, -3, origin, scale);
    glColor4f(1, 0, 0, 1);
    glRectf(0, -5, 5, 0);  // y up: five units down from the shifted origin
    glPopMatrix();
    capture();
    auto to_pixel = [&](float x, float y, int* px, int* py) {
        *px = int(std::lround(scale[0] * (x + origin[0])));
        *py = int(std::lround(scale[1] * (y + origin[1])));
    };
    int x0, y0, x1, y1;
    to_pixel(0, 0, &x0, &y0);
    to_pixel(5, -5, &x1, &y1);
    EXPECT_EQ(y0, 16 + int(std::lround(3 * 96.0 / 25)));
    // Inside the rectangle red, just outside it not (rows counted from the top).
    EXPECT_TRUE(rgb_near(pixel((x0 + x1) / 2, height_ - 1 - (y0 + y1) / 2), GlRgb{255, 0, 0}, 1));
    EXPECT_TRUE(rgb_near(pixel(x0 + 1, height_ - 1 - (y0 + 1)), GlRgb{255, 0, 0}, 1));
    EXPECT_FALSE(rgb_near(pixel(x0 - 2, height_ - 1 - (y0 + 1)), GlRgb{255, 0, 0}, 1));
    EXPECT_FALSE(rgb_near(pixel(x1 + 1, height_ - 1 - (y1 - 2)), GlRgb{255, 0, 0}, 1));
    EXPECT_FALSE(rgb_near(pixel(x0 + 1, height_ - 1 - (y1 + 1)), GlRgb{255, 0, 0}, 1));
}

TEST_F(SceneGl, BillboardsNearOverFar) {
    // A red one far behind a green one, both straight ahead, and a blue one
    // off to the side that is not in the way.
    auto add = [](float x, float z, float size, unsigned texture) {
        Billboard b{};
        b.x = x, b.y = -size / 2, b.z = z, b.size = size, b.width_factor = 1, b.texture = texture;
        b.r = b.g = b.b = b.a = 255;
        grow_array_push(&g_track.objects.billboards, b);
    };
    // Past the 2000 dirt particles, which are empty here.
    for (int i = 0; i < 2000; i++) add(0, 0, 1, 0);
    const GLuint red = solid(255, 0, 0), green = solid(0, 255, 0), blue = solid(0, 0, 255);
    add(0, -10, 2, green);  // drawn first in the list: the sort must put it last
    add(0, -40, 20, red);
    add(-30, -40, 20, blue);
    look(origin_, 0, 0, -1);
    capture();
    EXPECT_TRUE(rgb_near(pixel(64, 64), GlRgb{0, 255, 0}, 2));   // the near one in front
    EXPECT_TRUE(rgb_near(pixel(64, 72), GlRgb{255, 0, 0}, 2));  // the far one around it
    EXPECT_TRUE(rgb_near(pixel(34, 64), GlRgb{0, 0, 255}, 2));
    EXPECT_EQ(render_stats.billboards, 3);
    // Looking straight down nothing is drawn.
    render_stats = RenderStats{};
    look(origin_, 0, -1, 0);
    EXPECT_EQ(render_stats.billboards, 0);
}

class FlareScene : public SceneGl {
protected:
    void SetUp() override {
        SceneGl::SetUp();
        for (int f = 0; f < 5; f++) g_track.lighting.sky[f] = solid(230, 230, 230);
        // The sun a little right of straight ahead; one red element mirrored
        // through the view centre.
        LensFlare flare{};
        flare.kind = 1;
        flare.point[0] = 0.2f, flare.point[2] = -1.0f;
        flare.element_count = 1;
        LensFlareElement& e = flare.elements[0];
        e.placement[1] = -1.0f;
        e.colour[0] = 1.0f;
        e.size = 0.1f;
        e.texture = solid(255, 255, 255);
        grow_array_init(&g_track.lighting.flares);
        grow_array_push(&g_track.lighting.flares, flare);
    }
    // Where the element lands: screen x -0.2 of the half width tan 55 degrees.
    GlRgb element() const {
        const float w = std::tan(55.0f * float(M_PI) / 180.0f);
        return pixel(int((-0.2f + w) / (2 * w) * 128), 64);
    }
};

TEST_F(FlareScene, SeenAgainstTheSky) {
    look(origin_, 0, 0, -1);
    capture();
    EXPECT_TRUE(rgb_near(element(), GlRgb{255, 230, 230}, 2));
    EXPECT_TRUE(rgb_near(pixel(20, 110), GlRgb{230, 230, 230}, 2));  // the plain sky
}

TEST_F(FlareScene, HiddenByAStatueInFrontOfTheSun) {
    write("cube.vk", cube_vk());
    add_statue(model_get("@cube.vk"), solid(80, 80, 80), 2.0f, 0.0f, -10.0f);
    look(origin_, 0, 0, -1);
    capture();
    EXPECT_TRUE(rgb_near(element(), GlRgb{230, 230, 230}, 2));
}

TEST_F(FlareScene, NoneWhenTheSettingIsOff) {
    render_options.lens_flares = 0;
    look(origin_, 0, 0, -1);
    capture();
    EXPECT_TRUE(rgb_near(element(), GlRgb{230, 230, 230}, 2));
}

// The generated first track as the scene draws it: sky, ground, statues and
// billboards, every texture and model it names found.
class RabbithillScene : public GlTest, public ::testing::WithParamInterface<int> {
protected:
    RabbithillScene() { width_ = 320, height_ = 240; }
    // The drawing path the parameter names, and the generated track loaded
    // as a race would load it.
    void SetUp() override {
        GlTest::SetUp();
        if (GetParam()) {
            ASSERT_EQ(use_shaders(), 1);
        }
        setenv("RL_HOME", RL_GAME_DIR_PATH, 1);
        vfs_reset();
        msg_clear_all();
        render_fill_sim_hooks();
        g_track.name = "rabbithill";
        ASSERT_EQ(track_load(), 1);
        race_session.track_loaded = 1;
    }
    void TearDown() override {
        if (g_track.name) track_free();
        terrain_free(g_terrain);
        race_session.track_loaded = 0;
        sim_render_hooks = SimRenderHooks{};
        track_hooks = TrackHooks{};
        vfs_reset();
        GlTest::TearDown();
    }
};

TEST_P(RabbithillScene, DrawsItsWorldWithNothingMissing) {
    for (int i = 1; i <= MSG_RING_LINES; i++) {
        const std::string line = msg_line_back(i);
        EXPECT_EQ(line.find("Can't"), std::string::npos) << line;
    }
    EXPECT_GT(g_track.objects.statues.count, 0);
    view_set_projection(float(width_), float(height_));
    // Above the first starting gate, looking along its heading.
    const StartGate& g = g_track.start_gates[0];
    const float ground = terrain_height_at(g_terrain, g.x, g.z);
    const float eye[3] = {g.x, ground + 6.0f, g.z};
    const float target[3] = {g.x - std::sin(g.heading) * 40.0f, ground + 2.0f, g.z - std::cos(g.heading) * 40.0f};
    for (int n = 0; n < 30; n++) render_view_from_to(eye, target);  // the ground textures fill in over frames
    capture(GetParam() ? "-shaders" : "-fixed");
    EXPECT_GT(render_stats.model_polygons, 0);
    const GlRgb sky = mean(0, height_ - 20, width_, height_);
    EXPECT_GT(sky.b, sky.r) << "sky above";
    // The ground covers the bottom of the view: nowhere the clear colour.
    for (int x = 0; x < width_; x += 8) EXPECT_FALSE(rgb_near(pixel(x, 2), GlRgb{50, 153, 204}, 1)) << x;
}

// The painted grate of the starting gate in the middle of the frame: its
// yellow pixels in a band of columns, and the highest and lowest rows they
// reach (from the bottom).
struct GatePaint {
    int pixels = 0, top = -1, bottom = 1 << 30;
};

TEST_P(RabbithillScene, TheStartingGateLeansUpBeforeTheRiderAndFallsFlat) {
    const StartGate& g = g_track.start_gates[0];
    Statue& gate = g_track.objects.statues[g.statue];
    ASSERT_NE(gate.model, nullptr);
    ASSERT_NE(gate.shape, nullptr);

    // At rest the model lies where its collision shape does: flat, from
    // the hinge toward the riders (+z).
    float model_max[3] = {-1e9f, -1e9f, -1e9f}, shape_max[3] = {-1e9f, -1e9f, -1e9f};
    for (const Mesh* b = gate.model; b; b = b->next)
        for (int v = 0; v < b->vertex_count; v++)
            for (int k = 0; k < 3; k++) model_max[k] = std::fmax(model_max[k], b->positions[v * 3 + k]);
    const CollisionShape* shape = gate.shape->template_shape;
    for (int i = 0; i < shape->count; i++)
        for (int k = 0; k < 3; k++)
            shape_max[k] = std::fmax(shape_max[k], shape->spheres[i].centre[k] + shape->spheres[i].radius);
    EXPECT_NEAR(model_max[2], shape_max[2], 0.1f) << "as far toward the riders";
    EXPECT_NEAR(model_max[0], shape_max[0], 0.3f) << "as wide";
    EXPECT_LE(model_max[1], shape_max[1]);
    EXPECT_LT(shape_max[1], 0.5f) << "lying flat";

    // From the rider's seat on the gate: raised as race control turns it
    // before the drop, then fallen.
    view_set_projection(float(width_), float(height_));
    const float ground = terrain_height_at(g_terrain, g.x, g.z);
    const float eye[3] = {g.x, ground + 3.5f, g.z};
    const float target[3] = {gate.x, ground, gate.z};
    float frame[9];
    terrain_ground_frame(frame, gate.x, gate.z, gate.heading);
    auto seen = [&](double tilt, const char* name) {
        const float c = float(std::cos(tilt)), s = float(std::sin(tilt));
        const float turn[9] = {1, 0, 0, 0, c, s, 0, -s, c};
        for (int r = 0; r < 3; r++)
            for (int col = 0; col < 3; col++) {
                float v = 0;
                for (int k = 0; k < 3; k++) v += frame[r * 3 + k] * turn[k * 3 + col];
                gate.orientation[r * 3 + col] = v;
            }
        for (int n = 0; n < 10; n++) render_view_from_to(eye, target);
        capture(name);
        GatePaint p;
        for (int y = 0; y < height_; y++)
            for (int x = width_ / 2 - 30; x < width_ / 2 + 30; x++) {
                const GlRgb q = pixel(x, y);
                if (q.r > 150 && q.g > 100 && q.b < 70 && q.r > q.b + 100)
                    p.pixels++, p.top = std::max(p.top, y), p.bottom = std::min(p.bottom, y);
            }
        return p;
    };
    // The hinge stays where it is; the free end rises toward the front
    // wheel, so from the seat the face shows shorter, its near edge higher.
    const GatePaint up = seen(3 * M_PI / 16, "-raised"), down = seen(0, "-fallen");
    EXPECT_GT(up.pixels, 200) << "the painted face seen from the seat";
    EXPECT_GT(down.pixels, up.pixels);
    EXPECT_NEAR(up.top, down.top, 8) << "the hinge end";
    EXPECT_GT(up.bottom, down.bottom + 10) << "the near end lifted off the ground";
}

TEST_P(RabbithillScene, FromTheTrackAndFromTheFenceTheGroundEndsOutOfSight) {
    view_set_projection(float(width_), float(height_));
    const std::string mode = GetParam() ? "-shaders" : "-fixed";
    auto ground = [](float x, float z) { return terrain_height_at(g_terrain, x, z); };
    // Pixels of the frame's clear colour: where neither sky nor ground was
    // drawn, as past the ground's edge.
    auto clear_pixels = [&] {
        int n = 0;
        for (int y = 0; y < height_; y++)
            for (int x = 0; x < width_; x++) n += bool(rgb_near(pixel(x, y), GlRgb{50, 153, 204}, 1));
        return n;
    };
    // Whether the ground rises above the eye's height before it ends, every
    // way within 60 degrees of (dx, dz): a line of sight below the horizon
    // then meets the ground before its edge.
    auto edge_hidden = [&](const float eye[3], float dx, float dz) {
        const float e = g_terrain->extent;
        for (int k = -12; k <= 12; k++) {
            const float a = std::atan2(dz, dx) + float(k) * float(M_PI) / 36;
            float r = 0, x = eye[0], z = eye[2];
            for (; x > 0 && z > 0 && x < e && z < e; r += 2, x = eye[0] + std::cos(a) * r, z = eye[2] + std::sin(a) * r)
                if (ground(x, z) > eye[1]) break;
            if (!(x > 0 && z > 0 && x < e && z < e)) return false;
        }
        return true;
    };
    // From the seat (3.5 ft up) and from the chase camera (15 ft behind and
    // 6 ft above it), looking along (dx, dz).
    auto views = [&](float x, float z, float dx, float dz, const std::string& name) {
        const float n = std::hypot(dx, dz);
        dx /= n, dz /= n;
        const float seat[3] = {x, ground(x, z) + 3.5f, z};
        const float ahead[3] = {x + dx * 40, ground(x + dx * 40, z + dz * 40) + 2.0f, z + dz * 40};
        const float cx = x - dx * 15, cz = z - dz * 15;
        const float chase[3] = {cx, std::fmax(ground(cx, cz), seat[1]) + 6.0f, cz};
        for (int n = 0; n < 30; n++) render_view_from_to(seat, ahead);
        capture((name + "-seat" + mode).c_str());
        EXPECT_EQ(clear_pixels(), 0) << name << " from the seat";
        EXPECT_TRUE(edge_hidden(seat, dx, dz)) << name << " from the seat";
        for (int n = 0; n < 30; n++) render_view_from_to(chase, seat);
        capture((name + "-chase" + mode).c_str());
        EXPECT_EQ(clear_pixels(), 0) << name << " from the chase camera";
        EXPECT_TRUE(edge_hidden(chase, dx, dz)) << name << " from the chase camera";
    };
    const StartGate& g = g_track.start_gates[0];
    views(g.x, g.z, -std::sin(g.heading), -std::cos(g.heading), "start");
    const TimingGate& straight = g_track.gates[1];
    views(straight.centre[0], straight.centre[2], straight.vector[0], straight.vector[2], "straight");
    // Inside the fence on each side of the riding area, as far as a rider
    // gets, looking out over it: 25 ft short of where it stands beyond the
    // loop's outermost point that way.
    const RabbitHill& d = rabbithill_design();
    const float sides[4][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
    for (int k = 0; k < 4; k++) {
        const float dx = sides[k][0], dz = sides[k][1];
        size_t out = 0;
        for (size_t i = 0; i < d.x.size(); i++)
            if (d.x[i] * dx + d.z[i] * dz > d.x[out] * dx + d.z[out] * dz) out = i;
        const float reach = RABBITHILL_FENCE_GAP - 25;
        views(d.x[out] + dx * reach, d.z[out] + dz * reach, dx, dz, "fence" + std::to_string(k));
    }
}

INSTANTIATE_TEST_SUITE_P(ShadersOffAndOn, RabbithillScene, ::testing::Values(0, 1));

TEST_F(SceneGl, TheLoadingScreenShowsTheTitleUprightOnBlack) {
    // The title's top half red, its bottom half green (rows top first).
    const int n = 8;
    std::vector<unsigned char> chain(tex_chain_bytes(n, n, 3), 0);
    for (int y = 0; y < n; y++)
        for (int x = 0; x < n; x++) chain[(size_t(y) * n + x) * 3 + (y < n / 2 ? 0 : 1)] = 255;
    render_title_texture = tex_create(chain.data(), n, n, 3, 0, 0);
    glClearColor(1, 1, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    render_loading_screen("Loading bikes...");
    capture();
    EXPECT_TRUE(rgb_near(pixel(8, 8), GlRgb{0, 0, 0}, 1));
    EXPECT_TRUE(rgb_near(pixel(120, 120), GlRgb{0, 0, 0}, 1));
    // A square of side half the view's height, in the middle.
    EXPECT_TRUE(rgb_near(pixel(64, 88), GlRgb{255, 0, 0}, 2));
    EXPECT_TRUE(rgb_near(pixel(64, 40), GlRgb{0, 255, 0}, 2));
    EXPECT_TRUE(rgb_near(pixel(28, 64), GlRgb{0, 0, 0}, 1));
    EXPECT_TRUE(rgb_near(pixel(36, 80), GlRgb{255, 0, 0}, 2));
    render_title_texture = 0;
}

class LoadingText : public SceneGl {
protected:
    LoadingText() { width_ = 400, height_ = 300; }
    void TearDown() override {
        for (FontRecord* f : {&font_text, &font_digits, &font_digits_condensed}) font_reset(f);
        SceneGl::TearDown();
    }
    // Pixels of the rows y0 <= y < y1 (from the top) brighter than grey.
    int bright(int x0, int x1, int y0, int y1, int above) const {
        int n = 0;
        for (int y = y0; y < y1; y++)
            for (int x = x0; x < x1; x++) n += pixel(x, height_ - 1 - y).r > above;
        return n;
    }
};

TEST_F(LoadingText, TheMessageTopLeftAndTheBuildLineBottomRight) {
    setenv("RL_HOME", RL_GAME_DIR_PATH, 1);
    vfs_reset();
    font_load_all();
    ASSERT_NE(font_text.texture, 0u);
    view_set_projection(float(width_), float(height_));
    render_loading_screen("Loading track...");
    capture();
    // The message: a line of 4% of the height (12 pixels), its pen one line
    // down from the top-left corner.
    EXPECT_GT(bright(0, 150, 0, 12, 200), 40);
    EXPECT_EQ(bright(0, 400, 13, 60, 200), 0);
    EXPECT_EQ(bright(200, 400, 0, 12, 200), 0);
    // The build line: grey, at the bottom right.
    EXPECT_GT(bright(250, 400, 285, 300, 150), 20);
    EXPECT_EQ(bright(0, 150, 285, 300, 150), 0);
}

// The loading screen binds the title picture, then the font once for the
// message and the build line together.
TEST_F(LoadingText, TheTitleAndTheFontCountTheirBinds) {
    setenv("RL_HOME", RL_GAME_DIR_PATH, 1);
    vfs_reset();
    font_load_all();
    ASSERT_NE(font_text.texture, 0u);
    view_set_projection(float(width_), float(height_));
    render_title_texture = solid(255, 0, 0);
    tex_bind(render_title_texture);  // bound already: the title costs nothing
    render_stats = RenderStats{};
    render_loading_screen("Loading track...");
    EXPECT_EQ(render_stats.texture_changes, 1);
    tex_bind(0);
    render_stats = RenderStats{};
    render_loading_screen("Loading track...");
    capture();
    EXPECT_EQ(render_stats.texture_changes, 2);
    render_title_texture = 0;
}

TEST_F(StatueScene, StatuesInARowWithOneTextureBindItOnce) {
    write("cube.vk", cube_vk());
    Mesh* cube = model_get("@cube.vk");
    const GLuint white = solid(255, 255, 255), grey = solid(128, 128, 128);
    add_statue(cube, white, -3, 0, -10);
    add_statue(cube, white, 0, 0, -10);
    add_statue(cube, grey, 3, 0, -10);
    look(origin_, 0, 0, -1);
    // The sky's faces (no picture, as bound before the frame) change nothing;
    // the statues bind white, then grey; the reflection pass the sky's
    // environment (none).
    EXPECT_EQ(render_stats.texture_changes, 3);
    EXPECT_EQ(render_stats.model_polygons, 36);
}

// Every bind of the frame counts once it changes what is bound, whichever
// pass makes it: the sky's faces, the statues, their reflection pass's
// environment, the billboards; and the title and the font of the loading
// screen.
TEST_F(StatueScene, EveryPassCountsTheTexturesItChanges) {
    write("cube.vk", cube_vk());
    Mesh* cube = model_get("@cube.vk");
    ASSERT_NE(cube, nullptr);
    const GLuint a = solid(200, 40, 40), b = solid(40, 200, 40), c = solid(40, 40, 200), d = solid(90, 90, 90),
                 e = solid(230, 230, 230), env = solid(10, 10, 10);
    struct Case {
        const char* name;
        GLuint sky[5], sky_env;
        std::vector<GLuint> statues, billboards;  // billboards farthest first
        int changes;
    } cases[] = {
        {"five_faces", {a, b, c, d, e}, a, {}, {}, 6},  // five faces, then the environment
        {"one_picture", {a, a, a, a, a}, a, {}, {}, 1},
        {"statues_as_the_sky", {a, a, a, a, a}, a, {a, a, b}, {}, 3},  // a, b, then the environment a
        {"billboards_as_the_environment", {a, a, a, a, a}, env, {}, {env, env}, 2},
        {"billboards_of_two", {a, a, a, a, a}, env, {}, {b, b, c, b}, 5},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        for (int f = 0; f < 5; f++) g_track.lighting.sky[f] = k.sky[f];
        g_track.lighting.sky_env = k.sky_env;
        grow_array_clear(&g_track.objects.statues);
        grow_array_clear(&g_track.objects.billboards);
        for (size_t i = 0; i < k.statues.size(); i++) add_statue(cube, k.statues[i], -3.0f + 3.0f * float(i), 0, -10);
        for (size_t i = 0; i < k.billboards.size(); i++) {
            Billboard bb{};
            bb.z = -40.0f + 5.0f * float(i), bb.y = -1, bb.size = 2, bb.width_factor = 1, bb.texture = k.billboards[i];
            bb.r = bb.g = bb.b = bb.a = 255;
            grow_array_push(&g_track.objects.billboards, bb);
        }
        tex_bind(0);  // each frame starts with no picture bound
        look(origin_, 0, 0, -1);
        capture((std::string("_") + k.name).c_str());
        EXPECT_EQ(render_stats.texture_changes, k.changes);
    }
}

TEST_F(SceneGl, WithoutTimingGatesTheFlaggersStayAsTheyAre) {
    Billboard b{};
    b.x = 5, b.texture = 77;
    grow_array_push(&g_track.objects.billboards, b);
    g_track.start_flagger.billboard = 0;
    for (unsigned& t : g_track.start_flagger.textures) t = 9;
    g_track.lap_flagger.billboard = -1;
    g_track.gate_count = 0;
    g_track.first_lap_length = g_track.normal_lap_length = 0;
    render_update_flaggers(10000);
    EXPECT_EQ(g_track.objects.billboards[0].texture, 77u);
    EXPECT_FLOAT_EQ(g_track.objects.billboards[0].x, 5.0f);
    g_track.start_flagger = StartFlagger{};
}
