/*
 * Turns clock time into the game's time step and gives each tick the input events that belong to
 * it. frame_timing_step measures or sleeps out the frame from the previous measurement, and
 * online_clock_factor yields a multiplier for its step. tick_due_time and tick_next_event then
 * spread queued events over the ticks that the step pays for.
 */
#include "frontend/frame_timing.h"

#include <cmath>

#include "platform/log.h"
#include "sim/vec.h"

double frame_clock_now() {
    int s = 0, us = 0;
    kobl_time_now(&s, &us);
    return double(s) + double(us) * 1e-6;
}

static void sleep_for(double seconds) {
    if (seconds <= 0.0) return;
    double whole = std::floor(seconds);
    kobl_sleep(int(whole), int((seconds - whole) * 1000000.0));
}

double frame_timing_step(double last_time, int warp, float lock_fps, double* frame_time_max, double* now) {
    if (lock_fps > 0.0f) {
        double period = 1.0 / lock_fps;
        double elapsed = frame_clock_now() - last_time;
        if (elapsed < period) sleep_for(period - elapsed);
        *now = frame_clock_now();
        if (*now - last_time > *frame_time_max) *frame_time_max = *now - last_time;
        // The fixed period is returned even when the frame took longer, so game time falls behind
        // real time instead of taking a larger step.
        return period;
    }
    for (;;) {
        *now = frame_clock_now();
        double elapsed = *now - last_time;
        if (elapsed > *frame_time_max) *frame_time_max = elapsed;
        if (warp) return WARP_TICKS_PER_FRAME * TICK_DT;
        if (elapsed >= TICK_DT) return elapsed < FRAME_STEP_MAX ? elapsed : FRAME_STEP_MAX;
        sleep_for(TICK_DT - elapsed);
    }
}

double online_clock_factor(int server_tick_estimate, int tick_counter, int drop_tick) {
    // With an estimate of 110 and a counter of 100, d is 9 ticks in seconds. Before drop_tick a
    // lag of 1 s gives the factor 4; afterwards 1/8 s already reaches the cap of 1.125.
    double d = (double(server_tick_estimate) - double(tick_counter) - 1.0) * TICK_DT;
    if (d >= 0.0) {
        if (tick_counter < drop_tick) return 1.0 + 3.0 * clampv(d, 0.0, 1.0);
        return 1.0 + 0.125 * clampv(8.0 * d, 0.0, 1.0);
    }
    return 0.5 + 0.5 * clampv(d + 1.0, 0.0, 1.0);
}

double tick_due_time(const FrameClock& c) { return c.last_time - (c.accumulated - c.tick_time); }

int tick_next_event(const TickEventSource& source, double due_time, double last_time, int* code, int* pressed) {
    if (due_time < last_time) {
        // Stamps are whole microseconds; rounding keeps an event stamped at
        // the due time itself in this tick.
        long long us = std::llround(due_time * 1e6);
        return source.get_before(source.window, code, pressed, int(us / 1000000), int(us % 1000000));
    }
    return source.get(source.window, code, pressed);
}
