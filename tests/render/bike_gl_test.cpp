// A bike and rider of the generated data set drawn by the scene: standing at
// rest in front of the camera the bike covers the pixels its posed models
// project to, and nothing outside them; its reflection pass only adds light;
// the very first frame of a fresh context lights it as every later one does;
// online, a remote rider silent for a second is left out of the frame; its
// number plate's digits are still there a few bike lengths away; seen from
// the seat in slow, leaned turns and dabs, the rider's own body stays out of
// the top of the view.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "files/vfs.h"
#include "race/race.h"
#include "race/race_hooks.h"
#include "render/bike_draw.h"
#include "render/camera_state.h"
#include "render/font.h"
#include "render/render_state.h"
#include "render/gl_fixture.h"
#include "render/model.h"
#include "render/render_hooks.h"
#include "render/texture.h"
#include "render/view.h"
#include "sim/bike.h"
#include "sim/bike_build.h"
#include "sim/bike_dynamics.h"
#include "sim/bike_settings.h"
#include "sim/physics.h"
#include "sim/sim_hooks.h"
#include "sim/terrain.h"
#include "sim/track.h"

namespace {

// Online with the own rider in another slot; every remote rider's newest
// state is at state_tick.
int state_tick = 0;
const RaceHooks online_hooks = [] {
    RaceHooks h{};
    h.net_online = [](void*) { return 1; };
    h.net_own_slot = [](void*) { return 7; };
    h.net_state_tick = [](void*, int) { return state_tick; };
    return h;
}();

GLuint solid(unsigned char r, unsigned char g, unsigned char b) {
    std::vector<unsigned char> chain(tex_chain_bytes(4, 4, 3));
    for (size_t i = 0; i < chain.size(); i += 3) chain[i] = r, chain[i + 1] = g, chain[i + 2] = b;
    return tex_create(chain.data(), 4, 4, 3, 0, 0);
}

}  // namespace

class BikeGl : public GlTest {
protected:
    BikeGl() { width_ = 320, height_ = 240; }
    void SetUp() override {
        GlTest::SetUp();
        static bool ode_ready = dInitODE2(0) != 0;
        ASSERT_TRUE(ode_ready);
        race_session = RaceSession{};
        physics_world_create();
        setenv("RL_HOME", RL_GAME_DIR_PATH, 1);
        vfs_reset();
        render_fill_sim_hooks();
        TrackLighting& l = g_track.lighting;
        const float sun[3] = {0.5f, 0.7f, 0.5f};
        for (int k = 0; k < 3; k++) {
            l.sun_vector[k] = sun[k];
            l.sun_colour[k] = 0.7f;
            l.ambient[k] = 0.35f;
            l.global_ambient[k] = 0.1f;
        }
        font_load_all();  // the number plates' digits
        bike = bike_create("crf250(2009)", 0, "7", nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(bike, nullptr);
        ASSERT_NE(bike->frame_model, nullptr);
        ASSERT_NE(bike->rider_body_model, nullptr);
        ASSERT_NE(bike->head_model, nullptr);
        view_set_projection(float(width_), float(height_));
    }
    void TearDown() override {
        race_session.bikes[0] = nullptr;
        if (bike) bike_free(bike);
        g_track.lighting = TrackLighting{};
        dJointGroupDestroy(contact_group);
        dWorldDestroy(physics_world);
        contact_group = nullptr, physics_world = nullptr;
        race_session = RaceSession{};
        sim_render_hooks = SimRenderHooks{};
        vfs_reset();
        GlTest::TearDown();
    }
    // The frame seen from the bike's right, with or without the bike.
    std::vector<unsigned char> draw(bool with_bike, const char* name) {
        race_session.bikes[0] = with_bike ? bike : nullptr;
        race_session.kinds[0] = RIDER_ROBOT;
        render_view_from_to(eye, target);
        capture(name);
        return frame_;
    }
    // Where a world point lands in the frame (pixels from the lower left).
    void project(const float p[3], float* x, float* y) {
        GLfloat P[16];
        glGetFloatv(GL_PROJECTION_MATRIX, P);
        const float* R = camera_state.rotation;
        float d[3], e[3];
        for (int k = 0; k < 3; k++) d[k] = p[k] - eye[k];
        for (int k = 0; k < 3; k++) e[k] = R[k] * d[0] + R[3 + k] * d[1] + R[6 + k] * d[2];
        float c[4];
        for (int r = 0; r < 4; r++) c[r] = P[r] * e[0] + P[4 + r] * e[1] + P[8 + r] * e[2] + P[12 + r];
        *x = (c[0] / c[3] + 1) / 2 * float(width_);
        *y = (c[1] / c[3] + 1) / 2 * float(height_);
    }
    // The box of every drawn vertex: the parts at their bodies, the skinned
    // body as last posed.
    void model_box(float box[4]) {
        box[0] = box[1] = 1e9f, box[2] = box[3] = -1e9f;
        auto add = [&](const float w[3]) {
            float x, y;
            project(w, &x, &y);
            box[0] = std::fmin(box[0], x), box[1] = std::fmin(box[1], y);
            box[2] = std::fmax(box[2], x), box[3] = std::fmax(box[3], y);
        };
        const struct {
            Mesh* m;
            int body;
        } parts[] = {{bike->frame_model, BIKE_BODY_FRAME},          {bike->fork_upper_model, BIKE_BODY_FORK_UPPER},
                     {bike->fork_lower_model, BIKE_BODY_FORK_LOWER}, {bike->swingarm_model, BIKE_BODY_SWINGARM},
                     {bike->front_wheel_model, BIKE_BODY_FRONT_WHEEL}, {bike->rear_wheel_model, BIKE_BODY_REAR_WHEEL}};
        for (const auto& part : parts) {
            const BodyFrame f = body_frame(bike->bodies[part.body]);
            for (Mesh* b = part.m; b; b = b->next)
                for (int i = 0; i < b->vertex_count; i++) {
                    const float* q = b->positions + 3 * i;
                    float w[3];
                    for (int k = 0; k < 3; k++)
                        w[k] = f.position[k] + f.rotation[3 * k] * q[0] + f.rotation[3 * k + 1] * q[1] +
                               f.rotation[3 * k + 2] * q[2];
                    add(w);
                }
        }
        for (Mesh* b = bike->rider_body_model; b; b = b->next)
            for (int i = 0; i < b->vertex_count; i++) add(b->positions + 3 * i);
        float neck[3], R[9];
        rider_head_pose(bike, neck, R);
        for (Mesh* b = bike->head_model; b; b = b->next)
            for (int i = 0; i < b->vertex_count; i++) {
                const float* q = b->positions + 3 * i;
                float w[3];
                for (int k = 0; k < 3; k++) w[k] = neck[k] + R[3 * k] * q[0] + R[3 * k + 1] * q[1] + R[3 * k + 2] * q[2];
                add(w);
            }
    }
    bool differs(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b, int x, int y) const {
        const size_t i = (size_t(y) * size_t(width_) + size_t(x)) * 3;
        return std::abs(a[i] - b[i]) + std::abs(a[i + 1] - b[i + 1]) + std::abs(a[i + 2] - b[i + 2]) > 6;
    }
    Bike* bike = nullptr;
    float eye[3] = {5.5f, 3.4f, 3.4f};
    float target[3] = {0.0f, 2.8f, 3.4f};
};

TEST_F(BikeGl, ABikeAtRestCoversThePixelsItsModelsProjectTo) {
    const std::vector<unsigned char> empty = draw(false, ".empty");
    const std::vector<unsigned char> full = draw(true, "");
    EXPECT_GT(render_stats.model_polygons, 500);
    float box[4];
    model_box(box);
    int inside = 0, outside = 0;
    for (int y = 0; y < height_; y++)
        for (int x = 0; x < width_; x++) {
            if (!differs(empty, full, x, y)) continue;
            if (x >= box[0] - 1 && x <= box[2] + 1 && y >= box[1] - 1 && y <= box[3] + 1) inside++;
            else outside++;
        }
    EXPECT_EQ(outside, 0);
    const float area = (box[2] - box[0]) * (box[3] - box[1]);
    EXPECT_GT(float(inside), 0.3f * area) << "the bike fills much of its box";
    // Solid places: the engine, both hubs, the rider's chest and helmet.
    const float* fw = bike->model.front_wheel.position;
    const float* rw = bike->model.rear_wheel.position;
    const float engine[3] = {0.3f, 1.68f, 3.35f};
    float helmet[3], R[9];
    rider_head_pose(bike, helmet, R);
    for (int k = 0; k < 3; k++) helmet[k] += R[3 * k + 1] * 0.45f;
    const float torso[3] = {0.5f, float(dBodyGetPosition(bike->bodies[BIKE_BODY_RIDER])[1]), 
                            float(dBodyGetPosition(bike->bodies[BIKE_BODY_RIDER])[2])};
    for (const float* p : {fw, rw, engine, static_cast<const float*>(helmet), torso}) {
        float x, y;
        project(p, &x, &y);
        EXPECT_TRUE(differs(empty, full, int(x), int(y))) << x << " " << y;
    }
}

TEST_F(BikeGl, TheReflectionPassOnlyBrightens) {
    g_track.lighting.sky_env = solid(0, 0, 0);
    const std::vector<unsigned char> dark = draw(true, ".black_sky");
    g_track.lighting.sky_env = solid(255, 255, 255);
    const std::vector<unsigned char> bright = draw(true, ".white_sky");
    int brighter = 0;
    for (size_t i = 0; i < dark.size(); i++) {
        ASSERT_GE(int(bright[i]) + 1, int(dark[i])) << i;
        brighter += bright[i] > dark[i] + 20;
    }
    EXPECT_GT(brighter, 100) << "the tank, the fork tubes and the helmet shine";
}

// The sun is on before the bikes in every frame, not only after the statue
// pass of the frame before: the first frame drawn in a fresh context (the
// first frame of a run) shows the bike lit as the next one does.
class FirstFrameGl : public BikeGl, public ::testing::WithParamInterface<int> {};

TEST_P(FirstFrameGl, LightsTheBikeAsTheSecondFrameDoes) {
    if (GetParam()) {
        ASSERT_EQ(use_shaders(), 1);
    }
    g_track.lighting.sky_env = solid(0, 0, 0);  // the lit pass alone
    const std::vector<unsigned char> first = draw(true, ".first");
    const std::vector<unsigned char> second = draw(true, ".second");
    const std::vector<unsigned char> empty = draw(false, ".empty");
    // The bike's pixels are those it changes in the second frame.
    long first_sum = 0, second_sum = 0;
    int bike_pixels = 0, unlike = 0;
    for (int y = 0; y < height_; y++)
        for (int x = 0; x < width_; x++) {
            unlike += differs(first, second, x, y);
            if (!differs(empty, second, x, y)) continue;
            const size_t i = (size_t(y) * size_t(width_) + size_t(x)) * 3;
            bike_pixels++;
            first_sum += first[i] + first[i + 1] + first[i + 2];
            second_sum += second[i] + second[i + 1] + second[i + 2];
        }
    ASSERT_GT(bike_pixels, 1000);
    const double first_mean = double(first_sum) / (3.0 * bike_pixels);
    const double second_mean = double(second_sum) / (3.0 * bike_pixels);
    EXPECT_NEAR(first_mean, second_mean, 1.0) << "mean brightness of the bike";
    EXPECT_LE(unlike, bike_pixels / 100) << "pixels unlike between the first and second frames";
}

INSTANTIATE_TEST_SUITE_P(ShadersOffAndOn, FirstFrameGl, ::testing::Values(0, 1));

TEST_F(BikeGl, OnlineARemoteRiderSilentForASecondIsLeftOut) {
    // A white environment over a black sky box: the reflection pass adds
    // light to what it covers, which nothing else may hide or outshine.
    g_track.lighting.sky_env = solid(255, 255, 255);
    const GLuint black = solid(0, 0, 0);
    for (unsigned& face : g_track.lighting.sky) face = black;
    const std::vector<unsigned char> empty = draw(false, ".online_empty");
    race_hooks_install(&online_hooks);
    race_session.tick = 5000;
    auto remote = [&](int heard, const char* name) {
        state_tick = heard;
        race_session.bikes[0] = bike;
        race_session.kinds[0] = RIDER_REPLAYED;
        render_view_from_to(eye, target);
        capture(name);
        int changed = 0;
        for (int y = 0; y < height_; y++)
            for (int x = 0; x < width_; x++) changed += differs(empty, frame_, x, y);
        return changed;
    };
    const int fresh = remote(5000 - 127, ".heard");
    const int silent = remote(5000 - 128, ".silent");
    const int never = remote(0, ".never_heard");
    race_hooks_install(nullptr);
    EXPECT_GT(fresh, 1000);
    EXPECT_EQ(silent, 0);
    EXPECT_EQ(never, 0);
}

// Offline, a ghost within half the fade distance of the local rider is
// invisible, reflections and all; beyond the fade distance it is solid.
TEST_F(BikeGl, AGhostFadedOutLeavesNoReflection) {
    g_track.lighting.sky_env = solid(255, 255, 255);
    const GLuint black = solid(0, 0, 0);
    for (unsigned& face : g_track.lighting.sky) face = black;
    render_options.ghost_fade_distance = 10;
    struct Case {
        const char* name;
        float local_offset;  // feet to the side of the ghost
        bool shown;
    } cases[] = {{".near", 3, false}, {".beyond", 12, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bike* local = bike_create("crf250(2009)", 0, "8", nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(local, nullptr);
        bike_translate(local, 0, 0, c.local_offset);
        race_session.bikes[1] = local;
        race_session.kinds[1] = RIDER_LOCAL;
        race_session.bikes[0] = nullptr;
        render_view_from_to(eye, target);
        capture((std::string(c.name) + "_alone").c_str());
        const std::vector<unsigned char> alone = frame_;
        race_session.bikes[0] = bike;
        race_session.kinds[0] = RIDER_REPLAYED;
        render_view_from_to(eye, target);
        capture(c.name);
        race_session.bikes[0] = race_session.bikes[1] = nullptr;
        race_session.kinds[1] = RIDER_ROBOT;
        bike_free(local);
        int changed = 0;
        for (int y = 0; y < height_; y++)
            for (int x = 0; x < width_; x++) changed += differs(alone, frame_, x, y);
        if (c.shown)
            EXPECT_GT(changed, 1000);
        else
            EXPECT_EQ(changed, 0);
    }
}

// From the seat the back of the front plate sits at the bottom of the view:
// it shows the plate's plastic (the crf's white), and the sun lights it when
// it shines onto that back, so its normals face the rider.
TEST_F(BikeGl, FromTheSeatTheFrontPlatesBackIsLitPlastic) {
    g_track.lighting.sky_env = solid(0, 0, 0);  // the lit pass alone
    const BodyFrame f = body_frame(bike->bodies[BIKE_BODY_FORK_UPPER]);
    // The plate's middle and its back's normal (back and down, square to
    // the raked fork), in the world.
    const float local[3] = {0, 0.3f - 0.45f * 0.03f, -0.45f + 0.893f * 0.03f}, back[3] = {0, -0.45f, 0.893f};
    float middle[3], normal[3];
    for (int k = 0; k < 3; k++) {
        middle[k] = f.position[k], normal[k] = 0;
        for (int j = 0; j < 3; j++) middle[k] += f.rotation[3 * k + j] * local[j], normal[k] += f.rotation[3 * k + j] * back[j];
    }
    race_session.bikes[0] = bike;
    race_session.kinds[0] = RIDER_LOCAL;
    render_options.hide_first_person_rider = 1;
    auto patch = [&](float sun, const char* name) {
        for (int k = 0; k < 3; k++) g_track.lighting.sun_vector[k] = normal[k], g_track.lighting.sun_colour[k] = sun;
        render_rider_view(bike->bodies[BIKE_BODY_RIDER], 0);
        read_frame();
        save_frame(name);
        for (int k = 0; k < 3; k++) eye[k] = camera_state.eye[k];
        float x, y;
        project(middle, &x, &y);
        EXPECT_TRUE(x > 3 && x < float(width_ - 4) && y > 3 && y < float(height_ - 4)) << x << " " << y;
        double sum[3] = {0, 0, 0};
        for (int j = int(y) - 2; j <= int(y) + 2; j++)
            for (int i = int(x) - 2; i <= int(x) + 2; i++)
                for (int c = 0; c < 3; c++) sum[c] += frame_[(size_t(j) * size_t(width_) + size_t(i)) * 3 + size_t(c)];
        for (double& c : sum) c /= 25;
        return std::vector<double>(sum, sum + 3);
    };
    const std::vector<double> sunny = patch(0.7f, ".seat_sun_on_plate"), shade = patch(0, ".seat_no_sun");
    render_options = RenderOptions{};
    if (HasFailure()) return;
    for (int c = 0; c < 3; c++) {
        EXPECT_GT(sunny[c], 150) << "channel " << c << ": the white plastic in the sun";
        EXPECT_GT(sunny[c], shade[c] + 60) << "channel " << c << ": the sun lights the plate's back";
        EXPECT_GT(shade[c], 40) << "channel " << c << ": the plastic in the shade";
    }
    EXPECT_LT(std::fabs(sunny[0] - sunny[2]), 25) << "white, not a tint";
}

// A rider's number seen in a 640 x 480 window from the front, up close and a
// few bike lengths away: the digits are what differs between the frame with
// the number and the frame with a blank plate. Their ink, taken per unit of
// the plate's area on screen, stays about what it is up close, where the
// plate shows its top texture levels.
class PlateGl : public BikeGl {
protected:
    PlateGl() { width_ = 640, height_ = 480; }
    // The summed colour difference the digits make, seen from `distance`
    // feet straight out in front of the front plate, times the distance
    // squared (the plate's area on screen goes as its inverse).
    double ink_at(float distance, unsigned blank) {
        const BodyFrame f = body_frame(bike->bodies[BIKE_BODY_FORK_UPPER]);
        // The plate's middle on the fork, and its face: forward and up, square
        // to the raked fork.
        const float local[3] = {0, 0.3f, -0.45f}, face[3] = {0, 0.45f, -0.893f};
        float middle[3], out[3];
        for (int k = 0; k < 3; k++) {
            middle[k] = f.position[k], out[k] = 0;
            for (int j = 0; j < 3; j++) middle[k] += f.rotation[3 * k + j] * local[j], out[k] += f.rotation[3 * k + j] * face[j];
        }
        for (int k = 0; k < 3; k++) eye[k] = middle[k] + out[k] * distance, target[k] = middle[k];
        const std::string name = "." + std::to_string(int(distance * 10)) + "tenths_ft";
        const std::vector<unsigned char> numbered = draw(true, name.c_str());
        const unsigned plate = bike->plate_texture;
        bike->plate_texture = blank;
        const std::vector<unsigned char> plain = draw(true, (name + "_blank").c_str());
        bike->plate_texture = plate;
        double ink = 0;
        for (size_t i = 0; i < plain.size(); i++) ink += std::abs(int(numbered[i]) - int(plain[i]));
        return ink * double(distance) * double(distance);
    }
};

TEST_F(PlateGl, TheDigitsStayOnThePlateAFewBikeLengthsAway) {
    g_track.lighting.sky_env = solid(0, 0, 0);  // no reflection over the plates
    bike_free(bike);
    bike = bike_create("crf250(2009)", 0, "42", nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(bike, nullptr);
    const unsigned blank = tex_create_text("", 128, 128);
    ASSERT_NE(blank, 0u);
    const double near = ink_at(1.25f, blank);
    ASSERT_GT(near, 0.0);
    // The wheelbase is about 4.8 feet: 12, 18 and 24 feet are 2.5, 3.75 and
    // 5 bike lengths, where the plate shows its levels 3 and 4.
    for (const float far : {12.0f, 18.0f, 24.0f}) {
        const double ink = ink_at(far, blank);
        EXPECT_GT(ink, 0.6 * near) << far << " feet: the digits thin out";
        EXPECT_LT(ink, 1.6 * near) << far << " feet: the digits swell";
    }
    glDeleteTextures(1, &blank);
}

struct WindowShape {
    const char* name;
    int width, height;
};

// The bike ridden on level ground (no track is loaded, so none is drawn),
// seen from the rider's seat.
class SeatViewGl : public BikeGl, public ::testing::WithParamInterface<WindowShape> {
protected:
    SeatViewGl() { width_ = GetParam().width, height_ = GetParam().height; }
    void SetUp() override {
        BikeGl::SetUp();
        if (HasFatalFailure()) return;
        sim_race_hooks.tick = [] { return race_session.tick; };
        saved_terrain = g_terrain;
        ASSERT_TRUE(terrain_create(&ground, 8, 2));
        for (int i = 0; i < ground.grid_size * ground.grid_size; i++) ground.heights[i] = 0;
        g_terrain = &ground;
        render_options = RenderOptions{};
        bike_translate(bike, 256, 0, 300);
        bike_set_auto_dab(bike, 1);
        bike_set_auto_shift(bike, 1);
        for (int i = 0; i < 128; i++) tick();  // settled on its wheels
    }
    void TearDown() override {
        g_terrain = saved_terrain;
        terrain_free(&ground);
        render_options = RenderOptions{};
        sim_race_hooks = SimRaceHooks{};
        BikeGl::TearDown();
    }
    void tick() {
        race_session.bikes[0] = bike;
        race_session.kinds[0] = RIDER_LOCAL;
        race_tick();
    }
    // The view from the seat with the rider hidden or drawn with the
    // first-person body.
    std::vector<unsigned char> seat_view(int hide_rider) {
        render_options.hide_first_person_rider = hide_rider;
        render_rider_view(bike->bodies[BIKE_BODY_RIDER], 0);
        read_frame();
        return frame_;
    }
    Terrain ground{};
    Terrain* saved_terrain = nullptr;
};

TEST_P(SeatViewGl, SlowLeanedTurnsAndDabsKeepTheRiderOutOfTheTopOfTheView) {
    // Two-second legs turning left and right at part throttle; every fourth
    // leg brakes, the foot going down as the bike slows in its turn.
    const int leg = 2 * 128, legs = 8;
    const int top_row = height_ * 2 / 3;  // rows from the bottom: the top third at and above it
    const int top_area = width_ * (height_ - top_row);
    int worst_top = -1, most_rider = 0;
    float most_lean = 0.0f, most_dab_lean = 0.0f, top_speed = 0.0f;
    std::vector<unsigned char> worst_frame, arms_frame;
    for (int t = 0; t < leg * legs; t++) {
        const bool braking = t / leg % 4 == 3;
        bike_set_clutch(bike, 1);
        bike_set_throttle(bike, braking ? 0.0f : 0.4f);
        bike_set_front_brake(bike, braking ? 0.6f : 0.0f);
        bike_set_steer(bike, t / leg % 2 ? -0.2f : 0.2f);
        tick();
        ASSERT_EQ(bike->crash_timer, 0) << "tick " << t;
        const dBodyID frame = bike->bodies[BIKE_BODY_FRAME];
        const dReal* v = dBodyGetLinearVel(frame);
        const float speed = float(std::sqrt(v[0] * v[0] + v[2] * v[2]));
        const float lean = std::fabs(bike_lean_angle(frame));
        top_speed = std::fmax(top_speed, speed);
        most_lean = std::fmax(most_lean, lean);
        if (bike->foot_down > 0.5f && speed > 5.0f) most_dab_lean = std::fmax(most_dab_lean, lean);
        if (t % 16) continue;
        const std::vector<unsigned char> hidden = seat_view(1), drawn = seat_view(0);
        int top = 0, rider = 0;
        for (int y = 0; y < height_; y++)
            for (int x = 0; x < width_; x++) {
                if (!differs(hidden, drawn, x, y)) continue;
                rider++;
                top += y >= top_row;
            }
        if (top > worst_top) worst_top = top, worst_frame = drawn;
        if (rider > most_rider) most_rider = rider, arms_frame = drawn;
    }
    frame_ = worst_frame;
    save_frame(".most_in_top");
    frame_ = arms_frame;
    save_frame(".most_rider");
    // The ride was what the view is tested in.
    EXPECT_LT(top_speed, 25.0f) << "slow";
    EXPECT_GT(most_lean, 0.5f) << "leaned";
    EXPECT_GT(most_dab_lean, 0.3f) << "a foot down in a leaned turn";
    // Nothing of the rider in the top third, within a trace; his arms below.
    EXPECT_LE(worst_top, top_area / 1000) << "of " << top_area;
    EXPECT_GT(most_rider, 300) << "the arms reaching for the bars";
}

INSTANTIATE_TEST_SUITE_P(WideAndFourByThree, SeatViewGl,
                         ::testing::Values(WindowShape{"wide", 320, 180}, WindowShape{"four_by_three", 240, 180}),
                         [](const ::testing::TestParamInfo<WindowShape>& i) { return std::string(i.param.name); });
