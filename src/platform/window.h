// The game's one window with its OpenGL context: the display-mode list and the
// choice of a fullscreen mode, opening and closing, switching between
// fullscreen and windowed display, and the frame bracket the main loop draws
// inside (begin returns null while nothing may be drawn).
#pragma once
#include <cstdint>

struct KoblVideoMode {
    int32_t width, height, bits_per_pixel;
};

struct KoblFrameInfo {
    int32_t reserved0, client_width, client_height, reserved3, reserved4;
};

struct KoblWindow;  // defined in window_internal.h

enum {
    KOBL_WINDOW_NO_MODE_CHANGE = 0x100,
    KOBL_WINDOW_FULLSCREEN = 0x200,
};

// The mode list, ended by an all-zero entry, built once (null when memory runs
// out). Entry 0 is the desktop mode when its depth is usable.
const KoblVideoMode* kobl_video_modes();

KoblWindow* kobl_gl_window_open(const char* title, int width, int height, int flags, int alpha_bits,
                                int depth_bits, int stencil_bits, int accumulation_bits);
KoblFrameInfo* kobl_gl_begin_frame(KoblWindow* window);
int kobl_gl_end_frame(KoblWindow* window);
int kobl_window_request_mode(KoblWindow* window, int width, int height, int flags);
void kobl_gl_window_close(KoblWindow* window);
void* kobl_window_native_handle(KoblWindow* window);

// The address of an OpenGL entry point by name for the window's context, or
// null. On some systems every name has an address: whether a function may be
// called is decided by the extension string alone.
void* kobl_gl_proc_address(const char* name);
