/*
 * Carries input events from the window to the game through a ring of time-stamped codes, and notes
 * signals that ask the program to quit. A read pumps the window's messages and tries to pop; if
 * that yields nothing, it polls the devices with bound buttons and tries once more. Pushes and
 * pops through a window share its event_lock, while the plain ring functions leave locking to
 * their caller. Stamps are split into seconds and microseconds, and SDL's millisecond stamps are
 * converted to the layer's clock.
 */
#include <signal.h>

#include "platform/input.h"
#include "platform/log.h"
#include "platform/window_internal.h"

namespace {

// A type a signal handler may write; volatile makes the main loop read it afresh each time.
volatile sig_atomic_t g_quit_requested = 0;

void on_quit_signal(int) { g_quit_requested = 1; }

// Microseconds count only when the seconds are equal: 5 s 900000 us comes before 6 s 0 us.
bool stamp_at_or_before(int s, int us, int seconds, int microseconds) {
    return s < seconds || (s == seconds && us <= microseconds);
}

// One read: what the window's events have pushed, else what polling the
// devices whose buttons are bound pushes.
template <class Pop>
int kobl_event_read(KoblWindow* window, Pop pop) {
    kobl_pump_messages(window);
    {
        // The lock must be dropped before polling, because device polls push through
        // kobl_event_push, which takes the same non-recursive mutex.
        std::lock_guard<std::mutex> hold(window->event_lock);
        if (pop(&window->events)) return 1;
    }
    kobl_devices_poll(window);
    std::lock_guard<std::mutex> hold(window->event_lock);
    return pop(&window->events);
}

}  // namespace

void kobl_event_ring_push(KoblEventRing* ring, uint32_t code, int pressed, int seconds, int microseconds) {
    // When the ring is full the new event is dropped and the older ones are kept.
    if (ring->count >= KOBL_EVENT_RING_SIZE) return;
    // With 256 entries, head 250 and count 10 give 260 % 256, slot 4.
    int slot = (ring->head + ring->count) % KOBL_EVENT_RING_SIZE;
    ring->code[slot] = pressed ? code & ~KOBL_EVENT_RELEASE : code | KOBL_EVENT_RELEASE;
    ring->seconds[slot] = seconds;
    ring->microseconds[slot] = microseconds;
    ++ring->count;
}

int kobl_event_ring_pop(KoblEventRing* ring, int* code, int* pressed, int* seconds, int* microseconds) {
    if (ring->count == 0) return 0;
    int slot = ring->head;
    *code = int(ring->code[slot] & ~KOBL_EVENT_RELEASE);
    *pressed = (ring->code[slot] & KOBL_EVENT_RELEASE) == 0;
    *seconds = ring->seconds[slot];
    *microseconds = ring->microseconds[slot];
    ring->head = (ring->head + 1) % KOBL_EVENT_RING_SIZE;
    --ring->count;
    return 1;
}

int kobl_event_ring_pop_before(KoblEventRing* ring, int* code, int* pressed, int seconds, int microseconds) {
    if (ring->count == 0) return 0;
    int slot = ring->head;
    // Only the oldest event is tested; if it is too late it stays for a later read, and nothing
    // behind it can overtake it.
    if (!stamp_at_or_before(ring->seconds[slot], ring->microseconds[slot], seconds, microseconds)) return 0;
    int s, us;
    return kobl_event_ring_pop(ring, code, pressed, &s, &us);
}

void kobl_event_push(KoblWindow* window, uint32_t code, int pressed, int seconds, int microseconds) {
    std::lock_guard<std::mutex> hold(window->event_lock);
    kobl_event_ring_push(&window->events, code, pressed, seconds, microseconds);
}

void kobl_event_push_now(KoblWindow* window, uint32_t code, int pressed) {
    int s, us;
    kobl_time_now(&s, &us);
    kobl_event_push(window, code, pressed, s, us);
}

void kobl_event_stamp(uint32_t sdl_timestamp, int* seconds, int* microseconds) {
    // Unsigned differences stay right when SDL's 32-bit clock wraps; a stamp
    // "from the future" counts as now.
    uint32_t age_ms = uint32_t(SDL_GetTicks()) - sdl_timestamp;
    // With the clock at 10 just after a wrap and a stamp of 0xFFFFFFF6, the age is 20 ms. Ages
    // over half the range mean the stamp lies ahead.
    if (age_ms > 0x7FFFFFFFu) age_ms = 0;
    int64_t us = kobl_clock_us() - int64_t(age_ms) * 1000;
    if (us < 0) us = 0;
    *seconds = int(us / 1000000);
    *microseconds = int(us % 1000000);
}

int kobl_event_get_before(KoblWindow* window, int* code, int* pressed, int seconds, int microseconds) {
    return kobl_event_read(window, [&](KoblEventRing* ring) {
        return kobl_event_ring_pop_before(ring, code, pressed, seconds, microseconds);
    });
}

int kobl_event_get_timed(KoblWindow* window, int* code, int* pressed, int* seconds, int* microseconds) {
    return kobl_event_read(window, [&](KoblEventRing* ring) {
        return kobl_event_ring_pop(ring, code, pressed, seconds, microseconds);
    });
}

int kobl_event_get(KoblWindow* window, int* code, int* pressed) {
    int s, us;
    return kobl_event_get_timed(window, code, pressed, &s, &us);
}

void kobl_install_quit_signals() {
    kobl_sdl_set_hints();
    struct sigaction action = {};
    action.sa_handler = on_quit_signal;
    sigemptyset(&action.sa_mask);
    // Interrupted system calls are restarted where the system allows it, rather than failing with
    // EINTR.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

int kobl_quit_requested() { return g_quit_requested; }
