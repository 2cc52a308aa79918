// Input: the code space of keys, typed characters, mouse and device buttons,
// the window's 256-entry ring of time-stamped events, names of keys and
// buttons in both directions with aliases, and named analogue axes.
#pragma once
#include <cstdint>

struct KoblWindow;
struct KoblInputDevice;

enum : uint32_t {
    KOBL_CODE_KEY = 0x1000,  // + the 9-bit set-1 scan code (bit 8: extended key)
    KOBL_CODE_MOUSE_LEFT = 0x2000,
    KOBL_CODE_MOUSE_MIDDLE = 0x2001,
    KOBL_CODE_MOUSE_RIGHT = 0x2002,
    KOBL_CODE_CLOSE = 0xDEAD,
    KOBL_EVENT_RELEASE = 0x80000000u,
};

struct KoblAxisHandle {
    KoblInputDevice* device;
    int axis;
};

int kobl_event_get_before(KoblWindow* window, int* code, int* pressed, int seconds, int microseconds);
int kobl_event_get(KoblWindow* window, int* code, int* pressed);
int kobl_event_get_timed(KoblWindow* window, int* code, int* pressed, int* seconds, int* microseconds);

int kobl_input_code_from_name(KoblWindow* window, int* code, const char* name);
const char* kobl_input_name_from_code(KoblWindow* window, int code);

KoblAxisHandle* kobl_axis_open(KoblWindow* window, const char* name);
int kobl_axis_read(KoblAxisHandle* handle);
void kobl_axis_close(KoblAxisHandle* handle);
const char* const* kobl_window_axis_names(KoblWindow* window);

int kobl_alias_add(const char* name, const char* target);
const char* kobl_alias_lookup(const char* name);
const char* kobl_intern(const char* text);

// SIGINT and SIGTERM ask the program to quit; the main loop polls this and
// shuts down in its ordinary order.
void kobl_install_quit_signals();
int kobl_quit_requested();
