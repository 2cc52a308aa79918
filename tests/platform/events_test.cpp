/*
 * Feeds hand-built SDL events to kobl_wnd_proc, or pushes straight into a window's event ring, and
 * checks the codes, pressed flags and time stamps that the getters hand back. The ring lies
 * between the two sides, so a test fills it first and then empties it, often through drain. The
 * fixture puts the layer on a settable clock, which makes the stamps predictable. The quit signal
 * test stands apart from the fixture and runs in a child process.
 */
#include <signal.h>

#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "platform/input.h"
#include "platform_support.h"

namespace {

// Holds no time stamp, so a comparison of drained events says nothing about when they happened.
struct Event {
    int code, pressed;
    bool operator==(const Event& o) const { return code == o.code && pressed == o.pressed; }
};

// Lets googletest print the events of a failed comparison. It goes back to decimal after the code
// because std::hex would otherwise stick to the stream.
std::ostream& operator<<(std::ostream& out, const Event& e) {
    return out << "{0x" << std::hex << e.code << std::dec << ", " << e.pressed << "}";
}

// Reads until the getter reports nothing left, so the ring is empty afterwards. The last, failing
// read finds an empty ring and therefore also polls devices that have a bound button.
std::vector<Event> drain(KoblWindow* window) {
    std::vector<Event> events;
    Event e;
    while (kobl_event_get(window, &e.code, &e.pressed)) events.push_back(e);
    return events;
}

// The fake time in microseconds: 7250000 is read back as 7 s and 250000 us. It keeps its value
// from one test to the next, so a test that checks clock stamps sets it first.
int64_t g_now_us = 0;
int64_t fake_clock() { return g_now_us; }

// The clock source is shared by the whole process, so TearDown has to take the fake one out again.
// The window is built anew for every test.
class EventTest : public ::testing::Test {
protected:
    void SetUp() override { kobl_clock_set_source(fake_clock); }
    void TearDown() override { kobl_clock_set_source(nullptr); }
    FakeWindow w;
};

// The ring holds 256 events. Of the 300 pushed, numbers 0 to 255 come out in order and the last 44
// are lost; nothing already waiting is overwritten.
TEST_F(EventTest, FullRingDropsTheNewestEvents) {
    for (int i = 0; i < 300; ++i) kobl_event_ring_push(&w.window.events, KOBL_CODE_KEY + uint32_t(i), 1, 1, i);
    for (int i = 0; i < 256; ++i) {
        int code, pressed, s, us;
        ASSERT_TRUE(kobl_event_get_timed(&w.window, &code, &pressed, &s, &us)) << i;
        EXPECT_EQ(code, int(KOBL_CODE_KEY) + i);
        EXPECT_EQ(pressed, 1);
        EXPECT_EQ(us, i);
    }
    int code, pressed;
    EXPECT_FALSE(kobl_event_get(&w.window, &code, &pressed));
    // The ring works on after wrapping round.
    kobl_event_ring_push(&w.window.events, 0x2000, 0, 2, 0);
    EXPECT_EQ(drain(&w.window), (std::vector<Event>{{0x2000, 0}}));
}

// In the ring a release is the same code with KOBL_EVENT_RELEASE set, and the getter turns that
// bit into pressed = 0. Slot 1 can still be looked at after the drain because reading does not
// clear it.
TEST_F(EventTest, ReleaseBitIsNotPartOfTheCode) {
    kobl_event_ring_push(&w.window.events, 0x101D, 1, 0, 0);
    kobl_event_ring_push(&w.window.events, 0x101D, 0, 0, 0);
    EXPECT_EQ(drain(&w.window), (std::vector<Event>{{0x101D, 1}, {0x101D, 0}}));
    EXPECT_EQ(w.window.events.code[1], 0x101Du | KOBL_EVENT_RELEASE);
}

// Seconds are compared first and microseconds second, and an equal time counts as reached. A
// refused read leaves the event in the ring, so the same event can be asked for again with a later
// time.
TEST_F(EventTest, GetBeforeTakesEventsStampedNoLaterThanTheTime) {
    kobl_event_ring_push(&w.window.events, 0x1001, 1, 10, 500000);
    kobl_event_ring_push(&w.window.events, 0x1002, 1, 11, 0);
    int code, pressed;
    EXPECT_FALSE(kobl_event_get_before(&w.window, &code, &pressed, 10, 499999));
    // 999999 us is more than the event's 500000, but second 9 lies before second 10, so the event
    // is still in the future.
    EXPECT_FALSE(kobl_event_get_before(&w.window, &code, &pressed, 9, 999999));
    ASSERT_TRUE(kobl_event_get_before(&w.window, &code, &pressed, 10, 500000));
    EXPECT_EQ(code, 0x1001);
    // The later event waits even behind an earlier time in the next second.
    EXPECT_FALSE(kobl_event_get_before(&w.window, &code, &pressed, 10, 999999));
    ASSERT_TRUE(kobl_event_get_before(&w.window, &code, &pressed, 12, 0));
    EXPECT_EQ(code, 0x1002);
}

SDL_Event key(Uint32 type, SDL_Scancode scancode, int repeat = 0) {
    SDL_Event e = {};
    e.type = type;
    e.key.type = type;
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = Uint8(repeat);
    e.key.keysym.scancode = scancode;
    return e;
}

// Copies at most one byte less than the field holds, which leaves room for the terminator; a
// longer text is cut.
SDL_Event text(const char* utf8) {
    SDL_Event e = {};
    e.type = SDL_TEXTINPUT;
    strncpy(e.text.text, utf8, sizeof e.text.text - 1);
    return e;
}

SDL_Event mouse_button(Uint32 type, Uint8 button) {
    SDL_Event e = {};
    e.type = type;
    e.button.type = type;
    e.button.button = button;
    return e;
}

SDL_Event window_event(Uint8 what) {
    SDL_Event e = {};
    e.type = SDL_WINDOWEVENT;
    e.window.event = what;
    return e;
}

// A key gives its set 1 code plus 0x1000, so A (0x1E) becomes 0x101E, while a typed character is
// queued as its bare value. Tab, Enter, Backspace and Esc give both on a press, key code first. In
// the text case C3 A9 decodes to 0xE9 and is kept, but E2 82 AC decodes to 0x20AC and is dropped.
TEST_F(EventTest, SdlEventsBecomeInputCodes) {
    struct Case {
        const char* what;
        std::vector<SDL_Event> in;
        // The pairs expected from the whole input list, in order. An empty list means that the
        // input must leave nothing in the ring.
        std::vector<Event> out;
    } cases[] = {
        {"key press and release", {key(SDL_KEYDOWN, SDL_SCANCODE_A), key(SDL_KEYUP, SDL_SCANCODE_A)},
         {{0x101E, 1}, {0x101E, 0}}},
        {"repeats are presses", {key(SDL_KEYDOWN, SDL_SCANCODE_UP), key(SDL_KEYDOWN, SDL_SCANCODE_UP, 1)},
         {{0x1148, 1}, {0x1148, 1}}},
        {"Tab types 9 on the press only", {key(SDL_KEYDOWN, SDL_SCANCODE_TAB), key(SDL_KEYUP, SDL_SCANCODE_TAB)},
         {{0x100F, 1}, {9, 1}, {0x100F, 0}}},
        {"Backspace, Enter, keypad Enter, Esc type their characters",
         {key(SDL_KEYDOWN, SDL_SCANCODE_BACKSPACE), key(SDL_KEYDOWN, SDL_SCANCODE_RETURN),
          key(SDL_KEYDOWN, SDL_SCANCODE_KP_ENTER), key(SDL_KEYDOWN, SDL_SCANCODE_ESCAPE)},
         {{0x100E, 1}, {8, 1}, {0x101C, 1}, {13, 1}, {0x111C, 1}, {13, 1}, {0x1001, 1}, {27, 1}}},
        {"a key with no scan code", {key(SDL_KEYDOWN, SDL_SCANCODE_AUDIOMUTE)}, {}},
        {"text below 0x100 only", {text("a\xC3\xA9\xE2\x82\xAC" "Z")}, {{'a', 1}, {0xE9, 1}, {'Z', 1}}},
        {"broken UTF-8 is skipped", {text("\x80" "b\xC3")}, {{'b', 1}}},
        {"mouse buttons",
         {mouse_button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT), mouse_button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT),
          mouse_button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_MIDDLE), mouse_button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT),
          mouse_button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_X1)},
         {{0x2000, 1}, {0x2000, 0}, {0x2001, 1}, {0x2002, 1}}},
        {"close box and quit", {window_event(SDL_WINDOWEVENT_CLOSE), SDL_Event{SDL_QUIT}},
         {{0xDEAD, 1}, {0xDEAD, 1}}},
    };
    for (const Case& c : cases) {
        // One window serves every case: the drain below empties the ring, so a case does not see
        // the events of the one before.
        for (const SDL_Event& e : c.in) kobl_wnd_proc(&w.window, &e);
        EXPECT_EQ(drain(&w.window), c.out) << c.what;
    }
}

// Keys, characters and mouse buttons carry SDL's own time of the input,
// carried over to the layer's clock: an event 300 ms old when it is handled
// is stamped 300 ms before now, not when it was pumped.
TEST_F(EventTest, InputEventsCarryTheTimeTheyHappened) {
    g_now_us = 50000000;
    SDL_Event press = key(SDL_KEYDOWN, SDL_SCANCODE_ESCAPE);
    SDL_Event typed = text("q");
    SDL_Event click = mouse_button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT);
    SDL_Event future = key(SDL_KEYUP, SDL_SCANCODE_ESCAPE);
    // Read once, so that the ages below are measured from the same moment. An age of 300 ms at
    // clock time 50 s gives the stamp 49.7.
    const uint32_t sdl_now = SDL_GetTicks();
    press.common.timestamp = sdl_now - 300;
    typed.common.timestamp = sdl_now - 200;
    click.common.timestamp = sdl_now - 100;
    future.common.timestamp = sdl_now + 5000;  // later than now: stamped now
    for (const SDL_Event* e : {&press, &typed, &click, &future}) kobl_wnd_proc(&w.window, e);
    // Four inputs give five events: the Esc press queues its key code and the character 27, both
    // with the time of the press.
    struct Stamped {
        int code;
        double seconds;
    } expected[] = {{0x1001, 49.7}, {27, 49.7}, {'q', 49.8}, {0x2000, 49.9}, {0x1001, 50.0}};
    for (const Stamped& x : expected) {
        int code, pressed, s, us;
        ASSERT_TRUE(kobl_event_get_timed(&w.window, &code, &pressed, &s, &us));
        EXPECT_EQ(code, x.code);
        // SDL's clock may tick on by a millisecond or two while the test runs.
        EXPECT_NEAR(s + us * 1e-6, x.seconds, 0.003) << std::hex << code;
        // The tolerance above would let a stamp lie slightly in the future; this bound does not,
        // and it also holds for the event dated 5 s ahead.
        EXPECT_LE(s + us * 1e-6, 50.0) << std::hex << code;
    }
}

// The stamp is the clock's reading at the moment of the kobl_wnd_proc call, split into whole
// seconds and the microseconds left over.
TEST_F(EventTest, TheCloseBoxIsStampedWhenPumped) {
    g_now_us = 7250000;
    SDL_Event close = window_event(SDL_WINDOWEVENT_CLOSE);
    kobl_wnd_proc(&w.window, &close);
    int code, pressed, s, us;
    ASSERT_TRUE(kobl_event_get_timed(&w.window, &code, &pressed, &s, &us));
    EXPECT_EQ(code, 0xDEAD);
    EXPECT_EQ(s, 7);
    EXPECT_EQ(us, 250000);
}

// Once close_flag is set, a key press that would otherwise be queued leaves no event.
TEST_F(EventTest, ClosingWindowIgnoresEvents) {
    w.window.close_flag = 1;
    SDL_Event press = key(SDL_KEYDOWN, SDL_SCANCODE_A);
    kobl_wnd_proc(&w.window, &press);
    EXPECT_TRUE(drain(&w.window).empty());
}

// Relative motion is added up in the window and not queued: two moves of (3, -2) leave (6, -4) and
// an empty ring.
TEST_F(EventTest, MouseMotionAccumulatesForTheMouseDevice) {
    SDL_Event motion = {};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.xrel = 3;
    motion.motion.yrel = -2;
    kobl_wnd_proc(&w.window, &motion);
    kobl_wnd_proc(&w.window, &motion);
    EXPECT_EQ(w.window.mouse_motion[0], 6);
    EXPECT_EQ(w.window.mouse_motion[1], -4);
    EXPECT_TRUE(drain(&w.window).empty());
}

// Device buttons are polled only once one of them is bound, and only when the
// window has nothing else waiting.
TEST_F(EventTest, DevicesWithBoundButtonsArePolledWhenTheRingIsEmpty) {
    FakeDevice& pad = w.add_device("Pad", 2, 4);
    // What the fake pad pushes when it is polled. A device button's code is the device's id
    // combined with the button's number.
    pad.pushed_on_poll = {pad.record.id | 3};
    EXPECT_TRUE(drain(&w.window).empty());
    EXPECT_EQ(pad.poll_calls, 0);

    int code;
    // Looking the name up is what binds the button; the drain above came before it and did not
    // poll the pad.
    ASSERT_TRUE(kobl_input_code_from_name(&w.window, &code, "Pad.key[3]"));
    kobl_event_ring_push(&w.window.events, 0x1001, 1, 0, 0);
    int pressed;
    ASSERT_TRUE(kobl_event_get(&w.window, &code, &pressed));
    EXPECT_EQ(code, 0x1001);
    EXPECT_EQ(pad.poll_calls, 0);
    // The ring is empty now, so this one call polls the pad and returns the event that the poll
    // has just pushed.
    ASSERT_TRUE(kobl_event_get(&w.window, &code, &pressed));
    EXPECT_EQ(uint32_t(code), pad.record.id | 3);
    EXPECT_EQ(pad.poll_calls, 1);
}

// In a child process: a quit request is never taken back, and every later
// wait of the process (kobl_sleep among them) would end at once.
TEST(QuitSignals, TermAndIntAskToQuit) {
    // Each failed check sets its own bit, so the exit code names the failure: 2 means that SIGTERM
    // did not register as a quit request. SIGINT is not raised, because the request is already set
    // by then and would prove nothing; its handler is compared with SIGTERM's instead.
    EXPECT_EXIT(
        {
            kobl_install_quit_signals();
            int wrong = kobl_quit_requested() != 0;
            raise(SIGTERM);
            wrong |= (kobl_quit_requested() != 1) << 1;
            struct sigaction current;
            sigaction(SIGINT, nullptr, &current);
            struct sigaction term;
            sigaction(SIGTERM, nullptr, &term);
            wrong |= (current.sa_handler != term.sa_handler) << 2;
            wrong |= (current.sa_handler == SIG_DFL) << 3;
            exit(wrong);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
