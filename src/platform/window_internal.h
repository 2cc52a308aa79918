// The records inside the platform layer's window (the window itself, its
// event ring and its input devices) and the operations the layer's files share
// among themselves. The game sees only window.h and input.h; the layer's tests
// build these records by hand so that they run without a display.
#pragma once
#include <SDL.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/input.h"
#include "platform/window.h"

// Event ring of 256 entries in arrival order; bit 31 of a code marks a release.
enum { KOBL_EVENT_RING_SIZE = 256 };
struct KoblEventRing {
    int head;
    int count;
    uint32_t code[KOBL_EVENT_RING_SIZE];
    int32_t seconds[KOBL_EVENT_RING_SIZE];
    int32_t microseconds[KOBL_EVENT_RING_SIZE];
};

// What the OpenGL context is asked for; the channel sizes are minimums.
struct KoblPixelFormat {
    int red_bits, green_bits, blue_bits, alpha_bits;
    int depth_bits, stencil_bits;
    int accum_bits_per_channel;
};

struct KoblGlRecord {
    SDL_GLContext context;
    KoblPixelFormat format;
};

struct KoblDeviceOps {
    int (*enable_buttons)(KoblInputDevice* device);
    int (*open_axes)(KoblInputDevice* device);
    void (*release_axes)(KoblInputDevice* device);
    int (*read_axis)(KoblInputDevice* device, int axis);
    void (*poll)(KoblInputDevice* device);
    void (*destroy)(KoblInputDevice* device);
};

// Device names are at most this long so that "%63[^.].key[%d]" can name them.
enum { KOBL_DEVICE_NAME_MAX = 63 };
// Button codes keep the index in the low 8 bits: higher buttons cannot be named.
enum { KOBL_DEVICE_BUTTONS_MAX = 256 };

struct KoblInputDevice {
    KoblInputDevice* next;
    KoblWindow* window;
    char name[KOBL_DEVICE_NAME_MAX + 1];
    uint32_t id;  // bits 16-30, never 0
    int axis_references;
    int buttons_in_use;
    int button_count;
    int axis_count;
    const KoblDeviceOps* ops;
    void* system;  // the part that talks to SDL, owned by the device's operations
};

enum {
    KOBL_WINDOW_MAY_CHANGE_MODE = 2,
    KOBL_WINDOW_IS_FULLSCREEN = 8,
};

// Requests posted to the window's own event queue (kobl_window_request_mode)
// and carried out the next time it pumps its events.
enum {
    KOBL_MSG_FULLSCREEN = 0x8006,
    KOBL_MSG_WINDOWED = 0x8007,
};

struct KoblWindow {
    SDL_Window* native = nullptr;
    KoblFrameInfo frame_info = {};
    int client_width = 0, client_height = 0;
    int colour_bits = 0;
    int fullscreen_width = 0, fullscreen_height = 0;
    std::string title;
    std::recursive_mutex window_lock;  // client size, busy flag, each frame
    int frame_depth = 0;               // begin/end pairs holding the lock
    KoblInputDevice* devices = nullptr;
    std::vector<const char*> axis_names;  // null-terminated once the window is open
    std::mutex event_lock;
    KoblEventRing events = {};
    int mouse_motion[2] = {};  // x and y since the "Mouse" device last read them
    int close_flag = 0;
    int busy = 0;
    int flags = 0;
    KoblGlRecord* gl = nullptr;
    SDL_Cursor* cursor = nullptr;
    uint32_t sdl_subsystems = 0;  // what this window initialised, quit again at its close
};

// ---- SDL set-up (window.cpp)

// Initialises the SDL subsystems once more (SDL counts them), with the hints
// the layer relies on; 1 on success.
int kobl_sdl_init(uint32_t subsystems);
void kobl_sdl_set_hints();

// ---- display modes (modes.cpp)

struct KoblRawMode {
    int width, height, bits_per_pixel, refresh_rate;
};
// The layer's mode list over a raw list (registry may be null): entry 0 is the
// registry mode when its depth is usable, unusable depths are logged and left
// out, modes differing only in refresh rate collapse. Ended by {0, 0, 0};
// malloc'd; null when memory runs out.
KoblVideoMode* kobl_video_modes_from(const KoblRawMode* registry, const KoblRawMode* raw, int count);
// The depth a mode counts as: a 24-bit pixel stored in 4 bytes counts as 32.
int kobl_sdl_format_depth(uint32_t pixel_format);
// The smallest listed mode (by width + height) covering width x height, the
// earlier on a tie; 0 when none covers it.
int kobl_display_mode_choose(const KoblVideoMode* modes, int width, int height, int* chosen_width,
                             int* chosen_height);
void kobl_desktop_size(int* width, int* height);
int kobl_set_display_mode(KoblWindow* window, int width, int height);

// ---- window (window.cpp)

KoblPixelFormat kobl_pixel_format_for(int open_flags, int alpha_bits, int depth_bits, int stencil_bits,
                                      int accumulation_bits);
void kobl_window_set_busy(KoblWindow* window, int value);
int kobl_window_enter_fullscreen(KoblWindow* window, int width, int height);
// Turns one SDL event into the window's reaction: input codes into the ring,
// size changes, fullscreen switches and focus changes.
void kobl_wnd_proc(KoblWindow* window, const SDL_Event* event);
void kobl_pump_messages(KoblWindow* window);

// ---- events (events.cpp)

void kobl_event_ring_push(KoblEventRing* ring, uint32_t code, int pressed, int seconds, int microseconds);
int kobl_event_ring_pop(KoblEventRing* ring, int* code, int* pressed, int* seconds, int* microseconds);
int kobl_event_ring_pop_before(KoblEventRing* ring, int* code, int* pressed, int seconds, int microseconds);
// Pushes under the event lock, stamped with the current clock.
void kobl_event_push_now(KoblWindow* window, uint32_t code, int pressed);
// Pushes under the event lock with a given stamp.
void kobl_event_push(KoblWindow* window, uint32_t code, int pressed, int seconds, int microseconds);
// An SDL event's own time (SDL's millisecond clock) carried over to the
// layer's clock: now less the event's age, never later than now.
void kobl_event_stamp(uint32_t sdl_timestamp, int* seconds, int* microseconds);

// ---- keys (keys.cpp)

// The PC set-1 scan code (bit 8: extended key) of an SDL scan code; 0 for none.
int kobl_set1_from_sdl_scancode(int sdl_scancode);
// The character the key also types on key-down (Backspace, Tab, Enter, Esc,
// Delete); 0 for none.
int kobl_key_character(int sdl_scancode);
int kobl_strcasecmp(const char* a, const char* b);
int kobl_key_code_from_name(const char* name, int* code);

// ---- devices (devices.cpp)

uint32_t kobl_device_make_id(KoblWindow* window, const char* name);
// The instance name without blanks and dots, cut to fit the name limit and made
// unique in the window with "#2", "#3", ...
void kobl_device_unique_name(KoblWindow* window, const char* instance_name,
                             char name[KOBL_DEVICE_NAME_MAX + 1]);
void kobl_device_add(KoblWindow* window, KoblInputDevice* device);
int kobl_device_button_code(KoblWindow* window, const char* name, int* code);
KoblInputDevice* kobl_device_find(KoblWindow* window, const char* name);
void kobl_devices_poll(KoblWindow* window);
void kobl_devices_release_all(KoblWindow* window);
void kobl_window_add_axis_name(KoblWindow* window, const char* name);
KoblInputDevice* kobl_cursor_device_create(KoblWindow* window);
// Finds the system mouse and every joystick as devices of the window.
void kobl_dinput_roll_call(KoblWindow* window);
