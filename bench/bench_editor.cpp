// One brush step of the track editor on "rabbithill" (513 x 513 points, 2 ft
// apart) in a 1280 x 720 window, at the largest strength (the ground's
// extent: Smooth's disc is 1024 cells across each way) and the largest
// radius (64 pixels): at the start view (zoom 1, the brush 91 ft round the
// cursor) and zoomed out as far as the editor goes (the brush over the whole
// ground). The steps are those a held button repeats every 32 ticks: every
// target is worked out again, the ground already where the stroke took it.
// Reported: milliseconds per step, nanoseconds per point under the brush,
// and Smooth against Raise over the same points, in one run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>

#include "bench_world.h"
#include "editor/editor.h"
#include "sim/terrain.h"
#include "sim/track.h"

namespace {

using Clock = std::chrono::steady_clock;

struct World {
    World() {
        bench_world_create();
        race_install_sim_hooks();
        g_track.name = "rabbithill";
        if (!track_load()) abort();
        editor.input = EditorInput{640, 360, 1280, 720, 0, 0, 0, 0, 0, 0};
        editor_init(g_terrain);
        editor.strength = g_terrain->extent;
        editor.radius = 64;
    }
};

World& world() {
    static World w;
    return w;
}

const float kZooms[2] = {1.0f, EDITOR_ZOOM_MIN};

// Seconds for one step of the mode at the zoom.
double step(int mode, float zoom) {
    editor.mode = mode;
    editor.zoom = zoom;
    const Clock::time_point start = Clock::now();
    editor_brush_step();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Grid points in the rectangle the brush visits.
double points_under_brush(float zoom) {
    editor.zoom = zoom;
    const Terrain* t = g_terrain;
    float cx, cz;
    editor_cursor(&cx, &cz);
    const float r = editor.radius * editor_pixel_size(), sp = t->spacing;
    auto span = [&](float c) {
        const int lo = std::max(0, int(std::floor((c - r) / sp)));
        const int hi = std::min(t->grid_size - 1, int(std::ceil((c + r) / sp)));
        return double(hi - lo + 1);
    };
    return span(cx) * span(cz);
}

void BM_BrushStep(benchmark::State& state) {
    world();
    const int mode = int(state.range(0));
    const float zoom = kZooms[state.range(1)];
    double seconds = 0;
    int steps = 0;
    for (auto _ : state) seconds += step(mode, zoom), steps++;
    state.counters["ms_per_step"] = 1000 * seconds / steps;
    state.counters["ns_per_point"] = 1e9 * seconds / steps / points_under_brush(zoom);
    state.counters["points"] = points_under_brush(zoom);
}
BENCHMARK(BM_BrushStep)
    ->ArgNames({"mode", "zoomed_out"})
    ->Args({EDITOR_RAISE, 0})
    ->Args({EDITOR_SMOOTH, 0})
    ->Args({EDITOR_RAISE, 1})
    ->Args({EDITOR_SMOOTH, 1})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);

// Both steps in turn in one run: Smooth over Raise on the same points.
void BM_SmoothOverRaise(benchmark::State& state) {
    world();
    const float zoom = kZooms[state.range(0)];
    double raise = 0, smooth = 0;
    for (auto _ : state) {
        raise += step(EDITOR_RAISE, zoom);
        smooth += step(EDITOR_SMOOTH, zoom);
    }
    state.counters["ratio"] = smooth / raise;
}
BENCHMARK(BM_SmoothOverRaise)->ArgName("zoomed_out")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

BENCHMARK_MAIN();
