/*
 * Opens and closes an SDL window with its OpenGL context, turns SDL events into input events and
 * keeps drawing apart from mode changes. Pumping empties SDL's queue, finds the record for each
 * event through its window's user data and hands both to kobl_wnd_proc. A frame holds window_lock
 * from its beginning to its end, and the busy flag refuses new frames during a mode change. Both
 * ends of a frame belong on one thread, since a recursive mutex must be unlocked by the thread
 * that locked it.
 */
#include "platform/window.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/log.h"
#include "platform/window_internal.h"

namespace {

// SDL event type of the requests a window posts to itself.
uint32_t g_request_event = uint32_t(-1);
bool g_options_read = false;

// Read once per run: "fullscreen" is only validated; the window's events are
// always pumped on the thread that made it, which SDL requires, so "threaded"
// is only reported.
void kobl_read_window_options() {
    if (g_options_read) return;
    g_options_read = true;
    kobl_option_bool("fullscreen", 0);
    int threaded = kobl_option_bool("threaded", 0);
    kobl_log("Options:\n");
    kobl_log("%10s [%s]\n", "threaded:", threaded ? "on" : "off");
}

// A reason the window cannot open, in the log and on standard error.
KOBL_PRINTF(1, 2) void window_refused(const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // The finished text is passed as an argument, so a percent sign inside an SDL error is not
    // read as a format. Longer messages are cut at 511 characters.
    kobl_log("%s", text);
    fputs(text, stderr);
}

// SDL falls back to a driver without a screen when no display is reachable;
// a window there cannot be seen, so it counts as one that cannot be opened,
// unless SDL_VIDEODRIVER asks for that driver by name (tests do).
bool kobl_video_driver_has_screen() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver) return false;
    if (strcmp(driver, "offscreen") != 0 && strcmp(driver, "dummy") != 0 && strcmp(driver, "evdev") != 0) return true;
    const char* wanted = getenv("SDL_VIDEODRIVER");
    // SDL_VIDEODRIVER may hold a comma-separated list, so finding the name anywhere in it is
    // enough: "x11,dummy" accepts dummy.
    return wanted && strstr(wanted, driver) != nullptr;
}

void kobl_gl_set_attributes(const KoblPixelFormat& f) {
    // The attributes are global to SDL and would otherwise carry over from an earlier window.
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, f.red_bits);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, f.green_bits);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, f.blue_bits);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, f.alpha_bits);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, f.depth_bits);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, f.stencil_bits);
    SDL_GL_SetAttribute(SDL_GL_ACCUM_RED_SIZE, f.accum_bits_per_channel);
    SDL_GL_SetAttribute(SDL_GL_ACCUM_GREEN_SIZE, f.accum_bits_per_channel);
    SDL_GL_SetAttribute(SDL_GL_ACCUM_BLUE_SIZE, f.accum_bits_per_channel);
    SDL_GL_SetAttribute(SDL_GL_ACCUM_ALPHA_SIZE, f.accum_bits_per_channel);
}

// The native window for the record, on the calling thread; 0 on failure.
// SDL picks the window's pixel format when it creates the window, so the GL
// attributes go first.
int kobl_window_create(KoblWindow* window, const KoblPixelFormat& gl_format) {
    // Created hidden, so that a fullscreen switch is made before the window is first shown.
    uint32_t style = SDL_WINDOW_HIDDEN | SDL_WINDOW_OPENGL;
    if (window->flags & KOBL_WINDOW_MAY_CHANGE_MODE) style |= SDL_WINDOW_RESIZABLE;
    if (window->client_width == 0 || window->client_height == 0)
        kobl_desktop_size(&window->client_width, &window->client_height);

    kobl_log("Creating window\n");
    kobl_gl_set_attributes(gl_format);
    window->native = SDL_CreateWindow(window->title.c_str(), SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                      window->client_width, window->client_height, style);
    if (!window->native) {
        kobl_error("Can't create window!\n");
        return 0;
    }
    if (window->flags & KOBL_WINDOW_IS_FULLSCREEN) {
        window->flags &= ~KOBL_WINDOW_IS_FULLSCREEN;
        kobl_set_display_mode(window, window->client_width, window->client_height);
        window->flags |= KOBL_WINDOW_IS_FULLSCREEN;
    }
    SDL_ShowWindow(window->native);

    SDL_SetWindowData(window->native, "kobl", window);
    // SDL_SetWindowData returns the previous value and not a status, so success is checked by
    // reading the pointer back. kobl_event_window depends on it to route events.
    if (SDL_GetWindowData(window->native, "kobl") != window) {
        kobl_error("Can't set window user data\n");
        return 0;
    }
    SDL_RaiseWindow(window->native);
    window->cursor = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_CROSSHAIR);
    if (window->cursor) SDL_SetCursor(window->cursor);
    // SDL sends the SDL_TEXTINPUT events that kobl_text_event reads only while text input is on.
    SDL_StartTextInput();
    return 1;
}

// Copes with a half-built window: the native window and the cursor are tested before release and
// cleared after it. A null native also makes kobl_pump_messages return at once.
void kobl_window_destroy(KoblWindow* window) {
    window->axis_names.clear();
    if (window->devices) {
        kobl_log("Closing input devices\n");
        kobl_devices_release_all(window);
    }
    kobl_log("Destroying window\n");
    if (window->native) {
        if (window->flags & KOBL_WINDOW_IS_FULLSCREEN) SDL_SetWindowFullscreen(window->native, 0);
        SDL_DestroyWindow(window->native);
        window->native = nullptr;
    }
    if (window->cursor) SDL_FreeCursor(window->cursor);
    window->cursor = nullptr;
    kobl_log("Window shutdown complete\n");
}

// Also the way out after a failed kobl_window_create. It frees the record but not its GL part, so
// a window that has one is closed through kobl_gl_window_close. With a frame open it must run on
// the thread that began the frame, because it unlocks on that frame's behalf.
void kobl_window_close(KoblWindow* window) {
    if (!window) return;
    window->close_flag = 1;
    kobl_window_destroy(window);
    // A frame still open (a fatal exit from inside one) must not leave the lock held.
    for (; window->frame_depth > 0; --window->frame_depth) window->window_lock.unlock();
    // Copied out because the record is deleted before the subsystems are given back.
    uint32_t subsystems = window->sdl_subsystems;
    delete window;
    if (subsystems) SDL_QuitSubSystem(subsystems);
}

// The order is SDL video, the driver check, optional joysticks, the native window, then the input
// devices. Null on failure, with the record freed.
KoblWindow* kobl_window_open(const char* title, int width, int height, int flags,
                             const KoblPixelFormat& gl_format) {
    auto* window = new (std::nothrow) KoblWindow;
    // SDL counts the users of each subsystem. Where the mode list got video started it keeps its
    // own hold, so closing this window does not shut video down.
    kobl_video_modes();
    kobl_read_window_options();
    if (!window) return nullptr;
    if (!kobl_sdl_init(SDL_INIT_VIDEO)) {
        window_refused("Can't initialise SDL video: %s\n", SDL_GetError());
        delete window;
        return nullptr;
    }
    if (!kobl_video_driver_has_screen()) {
        window_refused("Can't open a window: there is no display (SDL video driver \"%s\")\n",
                       SDL_GetCurrentVideoDriver());
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        delete window;
        return nullptr;
    }
    window->sdl_subsystems = SDL_INIT_VIDEO;
    // Without joysticks the window still has the keyboard, the mouse and the pointer.
    if (kobl_sdl_init(SDL_INIT_JOYSTICK)) window->sdl_subsystems |= SDL_INIT_JOYSTICK;
    // One event type serves all windows of the run. SDL_RegisterEvents returns uint32_t(-1) when
    // no type is left, which is also the unset value, so the next open tries again.
    if (g_request_event == uint32_t(-1)) g_request_event = SDL_RegisterEvents(1);

    window->client_width = width;
    window->client_height = height;
    window->colour_bits = flags & 0xFF;
    window->title = title;
    if (!(flags & KOBL_WINDOW_NO_MODE_CHANGE)) window->flags |= KOBL_WINDOW_MAY_CHANGE_MODE;
    if (flags & KOBL_WINDOW_FULLSCREEN) window->flags |= KOBL_WINDOW_IS_FULLSCREEN;

    if (!kobl_window_create(window, gl_format)) {
        kobl_window_close(window);
        return nullptr;
    }
    kobl_dinput_roll_call(window);
    kobl_cursor_device_create(window);
    window->axis_names.push_back(nullptr);
    kobl_alias_add("cursor-left", "Mouse Left");
    kobl_alias_add("cursor-middle", "Mouse Middle");
    kobl_alias_add("cursor-right", "Mouse Right");
    return window;
}

bool kobl_window_visible(KoblWindow* window) {
    return !(SDL_GetWindowFlags(window->native) & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED));
}

void kobl_window_size_changed(KoblWindow* window, int width, int height) {
    if (!window->gl) return;
    // Keeps a frame starting on another thread from reading a new width with an old height.
    std::lock_guard<std::recursive_mutex> hold(window->window_lock);
    window->client_width = width;
    window->client_height = height;
    kobl_log("WM_SIZE message %dx%d\n", window->client_width, window->client_height);
}

// Losing the focus while fullscreen gives the desktop its own mode back.
void kobl_window_activate(KoblWindow* window, bool active) {
    if (!(window->flags & KOBL_WINDOW_IS_FULLSCREEN)) return;
    kobl_window_set_busy(window, 1);
    if (active) {
        kobl_window_enter_fullscreen(window, window->fullscreen_width, window->fullscreen_height);
    } else {
        // KOBL_WINDOW_IS_FULLSCREEN stays set while the window is minimised; that is how the
        // return of the focus leads back to fullscreen, at the size kobl_set_display_mode stored.
        SDL_SetWindowFullscreen(window->native, 0);
        SDL_MinimizeWindow(window->native);
    }
    kobl_window_set_busy(window, 0);
}

void kobl_window_go_windowed(KoblWindow* window, int width, int height) {
    window->flags &= ~KOBL_WINDOW_IS_FULLSCREEN;
    if (!(window->flags & KOBL_WINDOW_MAY_CHANGE_MODE)) return;
    if (width == 0 || height == 0) kobl_desktop_size(&width, &height);
    SDL_SetWindowFullscreen(window->native, 0);
    SDL_SetWindowResizable(window->native, SDL_TRUE);
    SDL_SetWindowSize(window->native, width, height);
    SDL_SetWindowPosition(window->native, 0, 0);
    SDL_ShowWindow(window->native);
}

void kobl_window_request(KoblWindow* window, int message, uint32_t parameter) {
    // Undoes the packing of kobl_window_request_mode: 0x050002D0 is 1280 (0x500) by 720 (0x2D0).
    int width = int(parameter >> 16), height = int(parameter & 0xFFFF);
    // The lock is held just while the flag changes, not during the switch; in between,
    // kobl_gl_begin_frame sees busy and returns null instead of waiting.
    kobl_window_set_busy(window, 1);
    if (message == KOBL_MSG_FULLSCREEN)
        kobl_window_enter_fullscreen(window, width, height);
    else if (message == KOBL_MSG_WINDOWED)
        kobl_window_go_windowed(window, width, height);
    kobl_window_set_busy(window, 0);
}

void kobl_window_event(KoblWindow* window, const SDL_WindowEvent& e) {
    switch (e.event) {
    case SDL_WINDOWEVENT_SIZE_CHANGED: kobl_window_size_changed(window, e.data1, e.data2); break;
    case SDL_WINDOWEVENT_CLOSE: kobl_event_push_now(window, KOBL_CODE_CLOSE, 1); break;
    case SDL_WINDOWEVENT_FOCUS_GAINED: kobl_window_activate(window, true); break;
    case SDL_WINDOWEVENT_FOCUS_LOST: kobl_window_activate(window, false); break;
    default: break;
    }
}

// Keys, characters and mouse buttons carry the time the input happened, so
// that each lands in the tick that time falls in, however late the pump.
void kobl_key_event(KoblWindow* window, const SDL_KeyboardEvent& e) {
    int s, us;
    kobl_event_stamp(e.timestamp, &s, &us);
    int pressed = e.type == SDL_KEYDOWN;
    // A key can give two events: its scan code, on press and release, and its character, on press
    // alone. A code of 0 pushes nothing. SDL's key repeats arrive as further SDL_KEYDOWN events
    // and are passed on too.
    int scan = kobl_set1_from_sdl_scancode(e.keysym.scancode);
    if (scan) kobl_event_push(window, KOBL_CODE_KEY + uint32_t(scan), pressed, s, us);
    int character = pressed ? kobl_key_character(e.keysym.scancode) : 0;
    if (character) kobl_event_push(window, uint32_t(character), 1, s, us);
}

// Typed text arrives as UTF-8; characters below 0x100 are the game's codes.
void kobl_text_event(KoblWindow* window, const SDL_TextInputEvent& e) {
    int s, us;
    kobl_event_stamp(e.timestamp, &s, &us);
    const auto* p = reinterpret_cast<const unsigned char*>(e.text);
    while (*p) {
        uint32_t c = *p++;
        int more;
        if (c < 0x80) {
            more = 0;
        } else if (c >= 0xC0 && c < 0xE0) {
            more = 1;
            c &= 0x1F;
        } else if (c >= 0xE0 && c < 0xF0) {
            more = 2;
            c &= 0x0F;
        } else if (c >= 0xF0 && c < 0xF8) {
            more = 3;
            c &= 0x07;
        } else {
            continue;  // a stray continuation byte
        }
        // Each continuation byte adds six bits: C3 A9 gives 3, then (3 << 6) | 0x29 = 0xE9. The
        // mask test also fails on the terminating zero, so a cut-off sequence does not read past
        // the text.
        for (; more > 0 && (*p & 0xC0) == 0x80; --more) c = (c << 6) | (*p++ & 0x3F);
        // A sequence cut short leaves more above 0 and is dropped; the byte that broke it is
        // decoded afresh in the next round.
        if (more == 0 && c < 0x100) kobl_event_push(window, c, 1, s, us);
    }
}

void kobl_mouse_button_event(KoblWindow* window, const SDL_MouseButtonEvent& e) {
    uint32_t code;
    switch (e.button) {
    case SDL_BUTTON_LEFT: code = KOBL_CODE_MOUSE_LEFT; break;
    case SDL_BUTTON_MIDDLE: code = KOBL_CODE_MOUSE_MIDDLE; break;
    case SDL_BUTTON_RIGHT: code = KOBL_CODE_MOUSE_RIGHT; break;
    default: return;
    }
    int s, us;
    kobl_event_stamp(e.timestamp, &s, &us);
    kobl_event_push(window, code, e.type == SDL_MOUSEBUTTONDOWN, s, us);
}

// The record an event is for: the user data of its window (none once that
// window is gone), or the pumping window for events of no window.
KoblWindow* kobl_event_window(KoblWindow* pumping, const SDL_Event& e) {
    uint32_t id = 0;
    switch (e.type) {
    case SDL_WINDOWEVENT: id = e.window.windowID; break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: id = e.key.windowID; break;
    case SDL_TEXTINPUT: id = e.text.windowID; break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: id = e.button.windowID; break;
    case SDL_MOUSEMOTION: id = e.motion.windowID; break;
    default: break;
    }
    // SDL_QUIT, mode requests and joystick events keep id 0 and so go to the window that pumps.
    if (id == 0) return pumping;
    SDL_Window* native = SDL_GetWindowFromID(id);
    return native ? static_cast<KoblWindow*>(SDL_GetWindowData(native, "kobl")) : nullptr;
}

}  // namespace

int kobl_sdl_init(uint32_t subsystems) {
    // The hints come first, since SDL looks at the signal handler one while it initialises.
    kobl_sdl_set_hints();
    return SDL_InitSubSystem(subsystems) == 0;
}

void kobl_sdl_set_hints() {
    // SIGINT and SIGTERM are the layer's own (kobl_install_quit_signals).
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // The close box is an input code the game binds, not a quit.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    // The window minimises itself on focus loss, and only while fullscreen.
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
}

KoblPixelFormat kobl_pixel_format_for(int open_flags, int alpha_bits, int depth_bits, int stencil_bits,
                                      int accumulation_bits) {
    int colour = open_flags & 0xFF;
    if (colour == 32) colour = 24;  // the other 8 bits of a 32-bit pixel are not colour
    KoblPixelFormat f;
    // What does not divide by three goes to green first, then red: 16 gives blue 5, red (16 - 5) /
    // 2 = 5 and green 6; 8 gives blue 2, red 3 and green 3; 24 gives 8 each.
    f.blue_bits = colour / 3;
    f.red_bits = (colour - f.blue_bits) / 2;
    f.green_bits = colour - f.red_bits - f.blue_bits;
    f.alpha_bits = alpha_bits;
    f.depth_bits = depth_bits;
    f.stencil_bits = stencil_bits;
    f.accum_bits_per_channel = accumulation_bits / 4;
    return f;
}

void kobl_window_set_busy(KoblWindow* window, int value) {
    // Waits while another thread has a frame open, so a mode change begins after that frame ends.
    // On the thread that has the frame, the recursive lock lets the call through.
    std::lock_guard<std::recursive_mutex> hold(window->window_lock);
    window->busy = value;
}

int kobl_window_enter_fullscreen(KoblWindow* window, int width, int height) {
    if (!(window->flags & KOBL_WINDOW_MAY_CHANGE_MODE)) return 0;
    window->flags &= ~KOBL_WINDOW_IS_FULLSCREEN;
    kobl_set_display_mode(window, width, height);
    SDL_ShowWindow(window->native);
    window->flags |= KOBL_WINDOW_IS_FULLSCREEN;
    return 1;
}

void kobl_wnd_proc(KoblWindow* window, const SDL_Event* event) {
    if (window->close_flag) return;
    switch (event->type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: kobl_key_event(window, event->key); break;
    case SDL_TEXTINPUT: kobl_text_event(window, event->text); break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: kobl_mouse_button_event(window, event->button); break;
    case SDL_MOUSEMOTION:
        window->mouse_motion[0] += event->motion.xrel;
        window->mouse_motion[1] += event->motion.yrel;
        break;
    case SDL_WINDOWEVENT: kobl_window_event(window, event->window); break;
    case SDL_QUIT: kobl_event_push_now(window, KOBL_CODE_CLOSE, 1); break;
    default:
        // A posted request holds a raw record pointer, so it is compared with the window here and
        // not followed.
        if (event->type == g_request_event && event->user.data1 == window)
            kobl_window_request(window, event->user.code, uint32_t(uintptr_t(event->user.data2)));
        break;
    }
}

// SDL has one event queue for the whole process, so the pumping window also delivers events that
// belong to others. Events whose window has no record are dropped.
void kobl_pump_messages(KoblWindow* window) {
    if (!window->native) return;
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        KoblWindow* owner = kobl_event_window(window, event);
        if (owner) kobl_wnd_proc(owner, &event);
    }
}

KoblWindow* kobl_gl_window_open(const char* title, int width, int height, int flags, int alpha_bits,
                                int depth_bits, int stencil_bits, int accumulation_bits) {
    KoblPixelFormat format = kobl_pixel_format_for(flags, alpha_bits, depth_bits, stencil_bits, accumulation_bits);
    KoblWindow* window = kobl_window_open(title, width, height, flags, format);
    if (!window) return nullptr;
    // The record comes before the context, so that kobl_gl_window_close can release it if the
    // context fails.
    window->gl = new (std::nothrow) KoblGlRecord{nullptr, format};
    if (!window->gl) {
        kobl_window_close(window);
        return nullptr;
    }
    kobl_log("Creating OpenGL context\n");
    // SDL makes a new context current on the calling thread.
    window->gl->context = SDL_GL_CreateContext(window->native);
    if (!window->gl->context) {
        kobl_log("Couldn't create OpenGL context\n");
        kobl_gl_window_close(window);
        return nullptr;
    }
    return window;
}

// On success window_lock stays locked until kobl_gl_end_frame, so each non-null result needs one
// matching end call. Null means there is no frame to draw or end: the window is hidden or
// minimised, has no context, or is changing mode.
KoblFrameInfo* kobl_gl_begin_frame(KoblWindow* window) {
    if (!window->gl || !window->gl->context || !kobl_window_visible(window)) return nullptr;
    window->window_lock.lock();
    if (window->busy) {
        window->window_lock.unlock();
        return nullptr;
    }
    window->frame_info = {0, window->client_width, window->client_height, 0, 0};
    int w = 0, h = 0;
    // On high-density displays the drawable can have more pixels than the window's size says, and
    // rendering works in pixels. The client size is kept if SDL reports zero.
    SDL_GL_GetDrawableSize(window->native, &w, &h);
    if (w > 0 && h > 0) {
        window->frame_info.client_width = w;
        window->frame_info.client_height = h;
    }
    ++window->frame_depth;
    return &window->frame_info;
}

int kobl_gl_end_frame(KoblWindow* window) {
    if (!window->gl || !window->gl->context) return 0;
    SDL_GL_SwapWindow(window->native);
    // The swap above still runs under the frame's lock. With no frame open there is nothing to
    // release, and unlocking a mutex the thread does not own is undefined.
    if (window->frame_depth > 0) {
        --window->frame_depth;
        window->window_lock.unlock();
    }
    return 1;
}

// Only queues the request; the switch happens when the event is pumped. Width goes into the high
// half of 32 bits and height into the low half, so each must fit in 16 bits. A size of 0 by 0 asks
// for the desktop's size.
int kobl_window_request_mode(KoblWindow* window, int width, int height, int flags) {
    SDL_Event event = {};
    event.type = g_request_event;
    event.user.windowID = SDL_GetWindowID(window->native);
    event.user.code = (flags & KOBL_WINDOW_FULLSCREEN) ? KOBL_MSG_FULLSCREEN : KOBL_MSG_WINDOWED;
    event.user.data1 = window;
    event.user.data2 = reinterpret_cast<void*>(uintptr_t((uint32_t(width) << 16) | (uint32_t(height) & 0xFFFF)));
    return SDL_PushEvent(&event) == 1;
}

void kobl_gl_window_close(KoblWindow* window) {
    if (!window) return;
    if (window->gl) {
        if (window->gl->context) {
            kobl_log("Deleting OpenGL context\n");
            // The context is detached and deleted while its window still exists; kobl_window_close
            // destroys that window next.
            SDL_GL_MakeCurrent(window->native, nullptr);
            SDL_GL_DeleteContext(window->gl->context);
        }
        delete window->gl;
        window->gl = nullptr;
    }
    kobl_window_close(window);
}

void* kobl_window_native_handle(KoblWindow* window) { return window->native; }

void* kobl_gl_proc_address(const char* name) { return SDL_GL_GetProcAddress(name); }
