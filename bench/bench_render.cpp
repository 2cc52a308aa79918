// The frame of "rabbithill" off screen at 1280 x 720 on the software
// rasteriser, seen from a rider's place behind the starting gates: with no
// bike and with 8 bikes and riders in front of the eye. Each frame is the
// scene as the game draws it, finished before the clock stops; the parts
// (the terrain mesh, the ground textures' update, the bikes) are timed on
// their own with the frame's matrices, the rest is the frame less those.
// Reported: milliseconds per frame and per part, triangles per frame, and
// the 8-bike frame against the empty one (the goal: within 2 times).
#include <benchmark/benchmark.h>

#include <GL/gl.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "files/vfs.h"
#include "race/race.h"
#include "render/bike_draw.h"
#include "render/camera_state.h"
#include "render/gl_fixture.h"
#include "render/ground_textures.h"
#include "render/render_hooks.h"
#include "render/render_state.h"
#include "render/terrain_lod.h"
#include "render/view.h"
#include "sim/bike.h"
#include "sim/bike_build.h"
#include "sim/ground.h"
#include "sim/physics.h"
#include "sim/terrain.h"
#include "sim/track.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int BIKES = 8;

double since(Clock::time_point a) { return std::chrono::duration<double>(Clock::now() - a).count(); }

// The off-screen context of the gl tests, opened once for the run.
class OffScreen : public GlTest {
public:
    OffScreen() { width_ = 1280, height_ = 720; }
    void open() { SetUp(); }
    void TestBody() override {}
};

struct World {
    OffScreen gl;
    Bike* bikes[BIKES] = {};
    float eye[3], target[3];

    World() {
        gl.open();
        setenv("RL_HOME", RL_GAME_DIR_PATH, 1);
        vfs_reset();
        render_fill_sim_hooks();
        static bool ode_ready = dInitODE2(0) != 0;
        (void)ode_ready;
        physics_world_create();
        g_track.name = "rabbithill";
        if (track_load() != 1) abort();
        race_session.track_loaded = 1;
        view_set_projection(1280.0f, 720.0f);
        // The eye 12 ft behind the first gate and 5 ft up, looking down the
        // start straight (-z, the way the bikes face); the field in two rows.
        const StartGate& g = g_track.start_gates[0];
        const float ground = terrain_height_at(g_terrain, g.x, g.z + 12.0f);
        eye[0] = g.x, eye[1] = ground + 5.0f, eye[2] = g.z + 12.0f;
        target[0] = g.x, target[1] = ground + 2.0f, target[2] = g.z - 30.0f;
        for (int i = 0; i < BIKES; i++) {
            bikes[i] = bike_create("crf250(2009)", i, "12", nullptr, nullptr, nullptr, nullptr);
            const float x = g.x + float(i % 4 - 1.5f) * 4.0f, z = g.z - float(i / 4) * 10.0f;
            bike_translate(bikes[i], x, terrain_height_at(g_terrain, x, z - 3.6f), z - 3.6f);
            race_session.kinds[i] = RIDER_ROBOT;
        }
        // The ground textures fill in over the first frames.
        for (int n = 0; n < 40; n++) render_view_from_to(eye, target);
    }
    void show_bikes(bool on) {
        for (int i = 0; i < BIKES; i++) race_session.bikes[i] = on ? bikes[i] : nullptr;
    }
    // The modelview of the frame: the camera's rotation, then the eye.
    void camera_matrix() {
        const float* R = camera_state.rotation;
        const GLfloat m[16] = {R[0], R[1], R[2], 0, R[3], R[4], R[5], 0, R[6], R[7], R[8], 0, 0, 0, 0, 1};
        glMatrixMode(GL_MODELVIEW);
        glLoadMatrixf(m);
        glTranslatef(-eye[0], -eye[1], -eye[2]);
    }
};

World& world() {
    static World w;
    return w;
}

struct Parts {
    double frame = 0, terrain = 0, textures = 0, bikes = 0;
    int triangles = 0;
};

Parts measure(bool with_bikes) {
    World& w = world();
    w.show_bikes(with_bikes);
    Parts p;
    auto t = Clock::now();
    render_view_from_to(w.eye, w.target);
    glFinish();
    p.frame = since(t);
    p.triangles = render_stats.model_polygons + render_stats.ground_polygons;
    t = Clock::now();
    groundtex_update(g_terrain);
    glFinish();
    p.textures = since(t);
    w.camera_matrix();
    t = Clock::now();
    terrain_draw(g_terrain);
    glFinish();
    p.terrain = since(t);
    if (with_bikes) {
        w.camera_matrix();
        glEnable(GL_LIGHTING);
        glEnable(GL_LIGHT0);
        t = Clock::now();
        for (Bike* b : w.bikes) draw_bike_and_rider(b, BIKE_DRAW_NORMAL, w.eye);
        glFinish();
        p.bikes = since(t);
    }
    return p;
}

void report(benchmark::State& state, const Parts& sum, int frames) {
    const double n = frames;
    state.counters["frame_ms"] = 1000 * sum.frame / n;
    state.counters["terrain_ms"] = 1000 * sum.terrain / n;
    state.counters["ground_textures_ms"] = 1000 * sum.textures / n;
    state.counters["bikes_ms"] = 1000 * sum.bikes / n;
    state.counters["rest_ms"] = 1000 * std::fmax(sum.frame - sum.terrain - sum.textures - sum.bikes, 0.0) / n;
    state.counters["triangles"] = double(sum.triangles) / n;
}

Parts add(Parts a, const Parts& b) {
    a.frame += b.frame, a.terrain += b.terrain, a.textures += b.textures, a.bikes += b.bikes;
    a.triangles += b.triangles;
    return a;
}

void BM_RabbithillFrame(benchmark::State& state) {
    const bool with_bikes = state.range(0) > 0;
    Parts sum;
    int frames = 0;
    for (auto _ : state) sum = add(sum, measure(with_bikes)), frames++;
    report(state, sum, frames);
}
BENCHMARK(BM_RabbithillFrame)->Arg(0)->Arg(BIKES)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Both frames in turn in one run: the 8-bike frame over the empty one.
void BM_EightBikesOverEmptyTrack(benchmark::State& state) {
    double empty = 0, full = 0;
    for (auto _ : state) {
        empty += measure(false).frame;
        full += measure(true).frame;
    }
    state.counters["ratio"] = full / empty;
    state.counters["goal_ratio"] = 2.0;
}
BENCHMARK(BM_EightBikesOverEmptyTrack)->Unit(benchmark::kMillisecond)->MinTime(3.0);

}  // namespace

BENCHMARK_MAIN();
