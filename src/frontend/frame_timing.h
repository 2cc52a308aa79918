// The main loop's clock: how long a frame advances the game (real time
// clamped to 1/8 s, at least one tick, or fixed by "--lock-fps" and "--warp"),
// the online speed-up or slow-down that keeps the local ticks near the
// server's, and which of a frame's ticks takes which queued input event.
#pragma once
#include "race/race.h"

struct KoblWindow;

constexpr double TICK_DT = 1.0 / TICKS_PER_SECOND;
constexpr double FRAME_STEP_MAX = 0.125;
constexpr int WARP_TICKS_PER_FRAME = 100;
// "--lock-fps" is held to rates whose frame period a sleep and a run of
// ticks can cover: at least one frame a second, at most 1000.
constexpr float LOCK_FPS_MIN = 1.0f;
constexpr float LOCK_FPS_MAX = 1000.0f;

// Seconds since system start, from the platform's time pair.
double frame_clock_now();

// Measures the frame (sleeping while less than one tick has passed, or up to
// the locked period) and returns its time step. *now receives the time of the
// last measurement; frame_time_max is raised to longer intervals.
double frame_timing_step(double last_time, int warp, float lock_fps, double* frame_time_max, double* now);

// The online factor on the time step, from the lag behind the server's tick.
double online_clock_factor(int server_tick_estimate, int tick_counter, int drop_tick);

// The loop's sums: the last measured time, the sum of all time steps and the
// sum of dt over all ticks run. A tick's due time is the moment in the frame
// that its share of the time step ends.
struct FrameClock {
    double last_time;
    double accumulated;
    double tick_time;
};
double tick_due_time(const FrameClock& clock);

// Where a tick's events come from: the window's ring through the platform's
// readers (tests put their own queue here).
struct TickEventSource {
    KoblWindow* window;
    int (*get_before)(KoblWindow* window, int* code, int* pressed, int seconds, int microseconds);
    int (*get)(KoblWindow* window, int* code, int* pressed);
};
// The next event for a tick: one stamped no later than the due time, or, in
// the frame's last tick (due time not earlier than the last time), any event.
int tick_next_event(const TickEventSource& source, double due_time, double last_time, int* code, int* pressed);
