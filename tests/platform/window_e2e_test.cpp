// The window on a real X server: a GL context, frames of the client size,
// SDL's own event queue turned into input codes, the pointer axes, a display
// mode switch, and the close.
#include <SDL_opengl.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "platform/input.h"
#include "platform/window.h"
#include "platform_support.h"

namespace {

// A time in two parts, joined below as seconds * 1000000 + microseconds.
struct Event {
    int code, pressed, seconds, microseconds;
};

// Reads until the queue reports no more events. Many callers ignore the list and call it for the
// side effect: pending SDL events are handled during the reading, so mode requests and focus
// changes take effect here.
std::vector<Event> drain(KoblWindow* window) {
    std::vector<Event> events;
    Event e;
    while (kobl_event_get_timed(window, &e.code, &e.pressed, &e.seconds, &e.microseconds)) events.push_back(e);
    return events;
}

// Pumps and draws frames until the frame satisfies the test (at most about 5 s).
bool frame_until(KoblWindow* window, const std::function<bool(const KoblFrameInfo&)>& wanted) {
    // 80 tries with a sleep of 62500 microseconds after each unsuccessful one make 5 seconds, plus
    // the time spent drawing.
    for (int tries = 0; tries < 80; ++tries) {
        drain(window);
        // A null frame is no failure here: the try is spent, and the loop sleeps and pumps again.
        if (KoblFrameInfo* frame = kobl_gl_begin_frame(window)) {
            // The answer is taken while the frame is open, but returned only after the frame has
            // been drawn and ended, so that every begin has its end.
            bool done = wanted(*frame);
            glClearColor(0.2f, 0.4f, 0.1f, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT);
            EXPECT_EQ(kobl_gl_end_frame(window), 1);
            if (done) return true;
        }
        kobl_sleep(0, 62500);
    }
    return false;
}

// The frame has the size, and the window has heard of it from the system too.
bool frame_is(KoblWindow* window, int width, int height) {
    return frame_until(window, [&](const KoblFrameInfo& f) {
        return f.client_width == width && f.client_height == height && window->client_width == width &&
               window->client_height == height;
    });
}

// Only the scancode names the key; the keysym's sym stays 0, so the codes a test expects must
// follow from the scancode alone.
SDL_Event key(KoblWindow* window, Uint32 type, SDL_Scancode scancode) {
    SDL_Event e = {};
    e.type = type;
    e.key.windowID = SDL_GetWindowID(static_cast<SDL_Window*>(kobl_window_native_handle(window)));
    e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = scancode;
    return e;
}

class WindowE2E : public ::testing::Test {
protected:
    void SetUp() override {
        window = kobl_gl_window_open("Rutline window test", 320, 240, 24, 0, 16, 0, 0);
        // A fatal failure in SetUp keeps the test body from running, so the tests use the window
        // without checking it again.
        ASSERT_NE(window, nullptr);
        native = static_cast<SDL_Window*>(kobl_window_native_handle(window));
    }
    void TearDown() override {
        // Closed before the checks because closing is what writes the three lines.
        kobl_gl_window_close(window);
        EXPECT_TRUE(log.has_line("Deleting OpenGL context\n"));
        EXPECT_TRUE(log.has_line("Destroying window\n"));
        EXPECT_TRUE(log.has_line("Window shutdown complete\n"));
    }
    // Being a member, the log is set up before SetUp opens the window and lasts until after
    // TearDown, so it holds the lines of both the opening and the closing.
    LogCapture log;
    KoblWindow* window = nullptr;
    SDL_Window* native = nullptr;
};

TEST_F(WindowE2E, OpensWithAContextAndDrawsFramesOfTheClientSize) {
    EXPECT_TRUE(log.has_line("Options:\n"));
    EXPECT_TRUE(log.has_line(" threaded: [off]\n"));
    EXPECT_TRUE(log.has_line("Creating window\n"));
    EXPECT_TRUE(log.has_line("Creating OpenGL context\n"));
    EXPECT_TRUE(log.has_line("Input device roll call...\n"));
    ASSERT_NE(glGetString(GL_VERSION), nullptr);
    EXPECT_TRUE(frame_is(window, 320, 240));

    const KoblVideoMode* modes = kobl_video_modes();
    ASSERT_NE(modes, nullptr);
    EXPECT_EQ(modes[0].width, 1024);  // the virtual screen is the desktop mode
    EXPECT_EQ(modes[0].height, 768);
    EXPECT_EQ(modes[0].bits_per_pixel, 32);

    const char* const* axes = kobl_window_axis_names(window);
    ASSERT_NE(axes, nullptr);  // a list, empty without joysticks

    // No frames while the window is switching its mode.
    kobl_window_set_busy(window, 1);
    // Asked directly: frame_until would take the null for a reason to wait and give up only after
    // 5 seconds.
    EXPECT_EQ(kobl_gl_begin_frame(window), nullptr);
    kobl_window_set_busy(window, 0);
    EXPECT_TRUE(frame_is(window, 320, 240));
}

TEST_F(WindowE2E, SdlEventsArriveAsInputCodes) {
    ASSERT_TRUE(frame_is(window, 320, 240));
    // Empties the queue of whatever the opening caused, since the list of codes below must match
    // exactly.
    drain(window);
    int s0, us0;
    kobl_time_now(&s0, &us0);

    std::vector<SDL_Event> pushed = {key(window, SDL_KEYDOWN, SDL_SCANCODE_A), key(window, SDL_KEYUP, SDL_SCANCODE_A),
                                     key(window, SDL_KEYDOWN, SDL_SCANCODE_TAB), key(window, SDL_KEYDOWN, SDL_SCANCODE_PAUSE),
                                     key(window, SDL_KEYDOWN, SDL_SCANCODE_DELETE)};
    SDL_Event text = {};
    text.type = SDL_TEXTINPUT;
    // As UTF-8, C3 A9 is U+00E9 and E2 82 AC is U+20AC, so one text event carries both characters
    // and only 0xE9 is expected from it.
    strcpy(text.text.text, "\xC3\xA9\xE2\x82\xAC");  // é is a character code, € is not
    pushed.push_back(text);
    for (Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
        SDL_Event button = {};
        button.type = type;
        button.button.button = SDL_BUTTON_LEFT;
        pushed.push_back(button);
    }
    SDL_Event close = {};
    close.type = SDL_WINDOWEVENT;
    close.window.event = SDL_WINDOWEVENT_CLOSE;
    close.window.windowID = SDL_GetWindowID(native);
    pushed.push_back(close);
    // SDL_PushEvent copies the event and returns 1 when it was queued, 0 when a filter dropped it.
    for (SDL_Event& e : pushed) ASSERT_EQ(SDL_PushEvent(&e), 1);

    std::vector<Event> got = drain(window);
    std::vector<std::pair<int, int>> codes;
    for (const Event& e : got) {
        codes.push_back({e.code, e.pressed});
        // SDL stamps events in whole milliseconds: an event pushed just after
        // the start can carry a time up to one millisecond before it.
        const int64_t at = int64_t(e.seconds) * 1000000 + e.microseconds;
        // The cast comes before the multiplication because a million times anything above 2147
        // seconds overflows an int.
        EXPECT_GE(at, int64_t(s0) * 1000000 + us0 - 1000);
    }
    // Nine events give eleven codes: Tab and Delete each add a character press (9 and 127) right
    // after their key code, and these have no release. A gives its key code alone, as no text
    // event came with it.
    EXPECT_EQ(codes, (std::vector<std::pair<int, int>>{{0x101E, 1}, {0x101E, 0}, {0x100F, 1}, {9, 1}, {0x1045, 1},
                                                        {0x1153, 1}, {127, 1}, {0xE9, 1}, {0x2000, 1}, {0x2000, 0}, {0xDEAD, 1}}));
    // The close box is only an event: the window stays and draws on.
    EXPECT_TRUE(frame_is(window, 320, 240));
}

TEST_F(WindowE2E, PointerAndMouseAxes) {
    ASSERT_TRUE(frame_is(window, 320, 240));
    KoblAxisHandle* mouse_x = kobl_axis_open(window, "mouse-x");
    KoblAxisHandle* cursor_x = kobl_axis_open(window, "cursor-x");
    KoblAxisHandle* cursor_y = kobl_axis_open(window, "cursor-y");
    ASSERT_NE(mouse_x, nullptr);
    ASSERT_NE(cursor_x, nullptr);
    ASSERT_NE(cursor_y, nullptr);
    drain(window);
    // Reading mouse-x also clears it, as the second read below shows; this one throws away
    // movement from before the test's own event.
    kobl_axis_read(mouse_x);

    SDL_Event motion = {};
    motion.type = SDL_MOUSEMOTION;
    // The two directions differ in size and sign, so a mix-up of the axes would show in mouse-x.
    motion.motion.xrel = 5;
    motion.motion.yrel = -3;
    ASSERT_EQ(SDL_PushEvent(&motion), 1);
    drain(window);
    EXPECT_EQ(kobl_axis_read(mouse_x), 5);
    EXPECT_EQ(kobl_axis_read(mouse_x), 0);

    // The warp goes through the X server, so the new position may arrive some pumps later; hence
    // the wait, unlike for the pushed motion above.
    SDL_WarpMouseInWindow(native, 100, 50);
    bool placed = frame_until(window, [&](const KoblFrameInfo&) {
        return kobl_axis_read(cursor_x) == 100 && kobl_axis_read(cursor_y) == 50;
    });
    EXPECT_TRUE(placed) << kobl_axis_read(cursor_x) << "," << kobl_axis_read(cursor_y);
    kobl_axis_close(mouse_x);
    kobl_axis_close(cursor_x);
    kobl_axis_close(cursor_y);
}

TEST_F(WindowE2E, RequestedModesTakeEffectWhenEventsArePumped) {
    ASSERT_TRUE(frame_is(window, 320, 240));
    // The 1 only says that the request was accepted; the size changes while frame_is pumps events.
    ASSERT_EQ(kobl_window_request_mode(window, 400, 300, 0), 1);
    EXPECT_TRUE(frame_is(window, 400, 300));
    EXPECT_TRUE(log.has_line("WM_SIZE message 400x300\n"));

    // 640 x 480 is not a mode of the virtual screen: the smallest one that covers it is.
    ASSERT_EQ(kobl_window_request_mode(window, 640, 480, KOBL_WINDOW_FULLSCREEN), 1);
    EXPECT_TRUE(frame_is(window, 1024, 768));

    // Without the fullscreen flag the window leaves the display mode and returns to its own size.
    ASSERT_EQ(kobl_window_request_mode(window, 320, 240, 0), 1);
    EXPECT_TRUE(frame_is(window, 320, 240));
}

SDL_Event focus(SDL_Window* native, Uint8 what) {
    SDL_Event e = {};
    e.type = SDL_WINDOWEVENT;
    e.window.event = what;
    e.window.windowID = SDL_GetWindowID(native);
    return e;
}

// Does not use the fixture, whose SetUp would open a 320x240 window first.
TEST(WindowE2EFullscreen, OpensFullscreenAndGivesTheDesktopModeBackOnFocusLoss) {
    LogCapture log;
    KoblWindow* window = kobl_gl_window_open("Rutline window test", 800, 600, 32 | KOBL_WINDOW_FULLSCREEN, 0, 16, 0, 0);
    ASSERT_NE(window, nullptr);
    auto* native = static_cast<SDL_Window*>(kobl_window_native_handle(window));
    EXPECT_TRUE(frame_is(window, 1024, 768));
    // SDL_WINDOW_FULLSCREEN_DESKTOP contains this bit too, so the check holds for either kind of
    // fullscreen.
    EXPECT_TRUE(SDL_GetWindowFlags(native) & SDL_WINDOW_FULLSCREEN);

    SDL_Event lost = focus(native, SDL_WINDOWEVENT_FOCUS_LOST);
    ASSERT_EQ(SDL_PushEvent(&lost), 1);
    // One drain is enough: the pushed event is already queued, and the window acts on it while the
    // queue is read.
    drain(window);
    EXPECT_FALSE(SDL_GetWindowFlags(native) & SDL_WINDOW_FULLSCREEN);

    SDL_Event gained = focus(native, SDL_WINDOWEVENT_FOCUS_GAINED);
    ASSERT_EQ(SDL_PushEvent(&gained), 1);
    drain(window);
    EXPECT_TRUE(SDL_GetWindowFlags(native) & SDL_WINDOW_FULLSCREEN);
    EXPECT_TRUE(frame_is(window, 1024, 768));
    kobl_gl_window_close(window);
}

}  // namespace
