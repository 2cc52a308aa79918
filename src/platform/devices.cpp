// The window's input devices: the pointer ("cursor"), the system mouse
// ("Mouse"), the system keyboard ("Keyboard", its buttons numbered by set-1
// scan code with 0x80 for extended keys) and every joystick ("Joystick1",
// ...), their ids and names, the
// button codes and axis handles the game binds by name, and the polling that
// turns device buttons into events.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <utility>

#include "platform/input.h"
#include "platform/log.h"
#include "platform/window_internal.h"

namespace {

// The size of KoblSdlDevice's axes array. The roll call cuts axis_count down to it, so an index
// below axis_count always fits.
enum { KOBL_DEVICE_AXES_MAX = 100 };

enum DeviceKind { DEVICE_MOUSE, DEVICE_KEYBOARD, DEVICE_JOYSTICK };

// The SDL side of the mouse, the keyboard and the joysticks: whole states
// read at each poll and compared with the button states of the poll before.
struct KoblSdlDevice {
    SDL_Joystick* joystick;  // null for the system mouse and keyboard
    // Joystick values from the latest poll. The mouse does not use them: its motion is kept in the
    // window.
    int axes[KOBL_DEVICE_AXES_MAX];
    // The state last reported for each button. It starts at zero, so a button already held at the
    // first poll is reported as a press.
    uint8_t old_buttons[KOBL_DEVICE_BUTTONS_MAX];
};

// For devices made by the roll call only. The cursor device is given no KoblSdlDevice, so its
// operations must not call this.
KoblSdlDevice* sdl_part(KoblInputDevice* device) { return static_cast<KoblSdlDevice*>(device->system); }

// Fills the enable_buttons and open_axes slots of devices that need no preparation; a zero there
// would make kobl_axis_open fail.
int answer_yes(KoblInputDevice*) { return 1; }
void do_nothing(KoblInputDevice*) {}

// Absolute position: nothing is kept between reads, so any number of handles can read the same
// axis without disturbing each other.
int cursor_read_axis(KoblInputDevice*, int axis) {
    int x = 0, y = 0;
    SDL_GetMouseState(&x, &y);
    return axis == 0 ? x : y;
}

void cursor_destroy(KoblInputDevice* device) { delete device; }

const KoblDeviceOps kCursorOps = {answer_yes, answer_yes, do_nothing, cursor_read_axis, do_nothing, cursor_destroy};

// Needs at least button_count entries in now. The event code is the device id with the button
// index in its low 16 bits, which the id leaves clear: id 0x5B440000 and button 3 give 0x5B440003.
// The push takes the window's event_lock, so no caller may hold it.
void push_button_changes(KoblInputDevice* device, const uint8_t* now) {
    KoblSdlDevice* part = sdl_part(device);
    for (int i = 0; i < device->button_count; ++i) {
        if (now[i] == part->old_buttons[i]) continue;
        // Updating the remembered state here is what makes one change give one event rather than
        // one per poll.
        part->old_buttons[i] = now[i];
        kobl_event_push_now(device->window, device->id | uint32_t(i), now[i] != 0);
    }
}

// The name and the SDL part are reached through device, so device goes last, and the joystick is
// closed before the part that holds its pointer.
void sdl_device_destroy(KoblInputDevice* device) {
    kobl_log("Killing %s\n", device->name);
    KoblSdlDevice* part = sdl_part(device);
    if (part->joystick) SDL_JoystickClose(part->joystick);
    delete part;
    delete device;
}

// The mouse's buttons in the order the aliases name them: left, right, middle.
void mouse_poll(KoblInputDevice* device) {
    // SDL returns the state as of the last event pump, which is why kobl_event_read pumps messages
    // before it polls.
    uint32_t state = SDL_GetMouseState(nullptr, nullptr);
    // SDL's own order is left, middle, right, so the bits are picked out one at a time to make
    // index 1 the right button and 2 the middle one.
    const uint8_t now[3] = {uint8_t((state & SDL_BUTTON_LMASK) != 0), uint8_t((state & SDL_BUTTON_RMASK) != 0),
                            uint8_t((state & SDL_BUTTON_MMASK) != 0)};
    push_button_changes(device, now);
}

// Runs when the first axis handle is opened. Motion gathered while nobody was reading is dropped,
// so the first read does not jump.
int mouse_open_axes(KoblInputDevice* device) {
    std::fill(std::begin(device->window->mouse_motion), std::end(device->window->mouse_motion), 0);
    return 1;
}

// Relative axes: each read gives the motion since the read before.
int mouse_read_axis(KoblInputDevice* device, int axis) {
    // Reading an axis also refreshes the buttons, so it can push button events as a side effect.
    mouse_poll(device);
    int value = device->window->mouse_motion[axis];
    // Only the axis being read is cleared, so x and y drain independently. Two handles on the same
    // axis share one total: motion taken by one is gone for the other.
    device->window->mouse_motion[axis] = 0;
    return value;
}

const KoblDeviceOps kMouseOps = {answer_yes, mouse_open_axes, do_nothing, mouse_read_axis, mouse_poll,
                                 sdl_device_destroy};

// The keyboard's button for each SDL scan code: the set-1 scan code, with
// 0x80 for an extended key; -1 for keys without one.
const int16_t* keyboard_buttons() {
    // Built on the first call and kept for the whole run. The mapping depends on no window or
    // device.
    static int16_t table[SDL_NUM_SCANCODES];
    static bool built = false;
    if (!built) {
        for (int i = 0; i < SDL_NUM_SCANCODES; ++i) {
            int set1 = kobl_set1_from_sdl_scancode(i);
            // Folds the 9-bit code into 8 bits by moving the extended flag from bit 8 to bit 7.
            // Enter stays 0x1C, while keypad Enter, 0x11C, becomes 0x1C | 0x80 = 0x9C.
            table[i] = int16_t(set1 > 0 ? (set1 & 0x7F) | (set1 & 0x100 ? 0x80 : 0) : -1);
        }
        built = true;
    }
    return table;
}

void keyboard_poll(KoblInputDevice* device) {
    int count = 0;
    // The array belongs to SDL and is indexed by SDL scan code; it must not be freed.
    const uint8_t* keys = SDL_GetKeyboardState(&count);
    uint8_t now[KOBL_DEVICE_BUTTONS_MAX] = {};
    const int16_t* buttons = keyboard_buttons();
    // Held keys only set entries and released ones never clear them, because two SDL keys can
    // share a button: both backslash keys map to 0x2B, and either one held keeps it down.
    for (int i = 0; i < count && i < SDL_NUM_SCANCODES; ++i)
        if (keys[i] && buttons[i] >= 0) now[buttons[i]] = 1;
    push_button_changes(device, now);
}

// Fills the read_axis slot. The keyboard has no axes, so kobl_axis_open never hands out a handle
// that would reach it.
int no_axis(KoblInputDevice*, int) { return 0; }

const KoblDeviceOps kKeyboardOps = {answer_yes, answer_yes, do_nothing, no_axis, keyboard_poll, sdl_device_destroy};

// Joysticks are read as whole states; buttons that changed since the last
// poll are pushed stamped with the current clock.
void kobl_di_device_poll(KoblInputDevice* device) {
    KoblSdlDevice* part = sdl_part(device);
    // The roll call turns SDL's joystick events off, so without this explicit update the values
    // read below would not be refreshed.
    SDL_JoystickUpdate();
    // SDL's range is -32768 to 32767. Raising the lowest value by one makes it symmetric around
    // zero.
    for (int i = 0; i < device->axis_count; ++i)
        part->axes[i] = std::max(-32767, int(SDL_JoystickGetAxis(part->joystick, i)));
    uint8_t now[KOBL_DEVICE_BUTTONS_MAX];
    // Just the first button_count entries are filled, which is as far as push_button_changes
    // looks.
    for (int i = 0; i < device->button_count; ++i) now[i] = SDL_JoystickGetButton(part->joystick, i);
    push_button_changes(device, now);
}

// Polls the whole joystick, so button changes are pushed too, even when no button of it is bound.
// The index was checked against axis_count when the handle was opened.
int joystick_read_axis(KoblInputDevice* device, int axis) {
    kobl_di_device_poll(device);
    return sdl_part(device)->axes[axis];
}

const KoblDeviceOps kJoystickOps = {answer_yes, answer_yes, do_nothing, joystick_read_axis, kobl_di_device_poll,
                                    sdl_device_destroy};

// Targets use the names the roll call gives: "Joystick 1" loses its blank and becomes "Joystick1".
// The aliases count buttons from 1 but keys from 0, so "joystick-a-1" is key[0].
const std::pair<const char*, const char*> kRollCallAliases[] = {
    {"mouse-x", "Mouse.axis[0]"},
    {"mouse-y", "Mouse.axis[1]"},
    {"mouse-left", "Mouse.key[0]"},
    {"mouse-right", "Mouse.key[1]"},
    {"mouse-middle", "Mouse.key[2]"},
    {"joystick-a-x", "Joystick1.axis[0]"},
    {"joystick-a-y", "Joystick1.axis[1]"},
    {"joystick-a-1", "Joystick1.key[0]"},
    {"joystick-a-2", "Joystick1.key[1]"},
    {"joystick-b-x", "Joystick2.axis[0]"},
    {"joystick-b-y", "Joystick2.axis[1]"},
    {"joystick-b-1", "Joystick2.key[0]"},
    {"joystick-b-2", "Joystick2.key[1]"},
};

// A new device joins the list only after its id is chosen, so it never collides with itself.
bool id_in_use(KoblWindow* window, uint32_t id) {
    for (KoblInputDevice* d = window->devices; d; d = d->next)
        if (d->id == id) return true;
    return false;
}

// A device button named "Device.key[n]" or "Device button n".
int parse_button_name(const char* name, char device[KOBL_DEVICE_NAME_MAX + 1], int* index) {
    // "Mouse button 1" has no dot, so the first pattern swallows it whole and fails; the second
    // then overwrites device with "Mouse". The 63 must not exceed KOBL_DEVICE_NAME_MAX, since
    // sscanf adds a terminator.
    return sscanf(name, "%63[^.].key[%d]", device, index) == 2 || sscanf(name, "%63s button %d", device, index) == 2;
}

// A device axis named "Device.axis[n]" or "Device axis n".
int parse_axis_name(const char* name, char device[KOBL_DEVICE_NAME_MAX + 1], int* index) {
    return sscanf(name, "%63[^.].axis[%d]", device, index) == 2 || sscanf(name, "%63s axis %d", device, index) == 2;
}

// One device of the roll call; 0 ends the roll call (out of memory). The
// joystick index counts only for a joystick.
int kobl_di_enum_device_cb(KoblWindow* window, const char* instance, const char* product, DeviceKind kind,
                           int joystick_index) {
    kobl_log("%s (%s)\n", instance, product);
    auto* device = new (std::nothrow) KoblInputDevice{};
    auto* part = new (std::nothrow) KoblSdlDevice{};
    // Either allocation may have succeeded alone; deleting the null one does nothing.
    if (!device || !part) {
        kobl_log("Out of memory\n");
        delete device;
        delete part;
        return 0;
    }
    device->system = part;
    // The name must be settled first, because the id is computed from it.
    kobl_device_unique_name(window, instance, device->name);
    device->id = kobl_device_make_id(window, device->name);
    bool relative = kind == DEVICE_MOUSE;
    if (kind == DEVICE_MOUSE) {
        device->ops = &kMouseOps;
        device->axis_count = 2;
        device->button_count = 3;
    } else if (kind == DEVICE_KEYBOARD) {
        device->ops = &kKeyboardOps;
        // The count covers the whole range of button numbers, not the keys actually present, since
        // set-1 codes have gaps.
        device->button_count = KOBL_DEVICE_BUTTONS_MAX;
    } else {
        // A joystick that cannot be opened is skipped with 1, so the roll call goes on to the next
        // one.
        part->joystick = SDL_JoystickOpen(joystick_index);
        if (!part->joystick) {
            kobl_log("Can't create \"%s\"\n", instance);
            delete part;
            delete device;
            return 1;
        }
        device->ops = &kJoystickOps;
        // SDL reports a failure as a negative count, which is treated here as having none.
        device->axis_count = std::max(0, SDL_JoystickNumAxes(part->joystick));
        device->button_count = std::max(0, SDL_JoystickNumButtons(part->joystick));
    }
    kobl_log("%d axes, %d keys\n", device->axis_count, device->button_count);

    char item[KOBL_DEVICE_NAME_MAX + 32];
    // Numbering starts at 0, so the limit itself is the index of the first axis left out. Lowering
    // the count keeps polls inside the axes array.
    if (device->axis_count > KOBL_DEVICE_AXES_MAX) {
        snprintf(item, sizeof item, "%.200s axis %d", device->name, int(KOBL_DEVICE_AXES_MAX));
        kobl_log("Wow! This thing has a lot of axes!\nThe first ignored axis is called \"%s\"\n", item);
        device->axis_count = KOBL_DEVICE_AXES_MAX;
    }
    if (device->button_count > KOBL_DEVICE_BUTTONS_MAX) {
        snprintf(item, sizeof item, "%.200s button %d", device->name, int(KOBL_DEVICE_BUTTONS_MAX));
        kobl_log("Wow! This thing has a lot of buttons!\nThe first ignored button is called \"%s\"\n", item);
        device->button_count = KOBL_DEVICE_BUTTONS_MAX;
    }
    for (int i = 0; i < device->axis_count; ++i) kobl_log("axis %d is %s\n", i, relative ? "relative" : "absolute");
    // Only absolute axes are listed in the window's axis names. The mouse's relative ones can
    // still be opened by name.
    if (!relative) {
        for (int i = 0; i < device->axis_count; ++i) {
            snprintf(item, sizeof item, "%.200s axis %d", device->name, i);
            kobl_log("Adding axis \"%s\"\n", item);
            kobl_window_add_axis_name(window, item);
        }
    }
    // Comes last, when name, id, operations and counts are final. From here the window's list owns
    // the device and kobl_devices_release_all destroys it.
    kobl_device_add(window, device);
    return 1;
}

}  // namespace

// Sums the characters at even positions, adds the sum of the odd ones modulo 256 as a high byte,
// and keeps 15 bits in the upper half. For "cursor" the sums are 324 and 346, or 90 after
// wrapping; 324 + 90 * 256 = 0x5B44, so the id is 0x5B440000. The top bit stays clear for
// KOBL_EVENT_RELEASE and the low half for the button index.
uint32_t kobl_device_make_id(KoblWindow* window, const char* name) {
    uint16_t even = 0;
    uint8_t odd = 0;
    for (size_t i = 0; name[i]; ++i) {
        // The cast fixes the sign of bytes above 0x7F, so a name gives the same id whether plain
        // char is signed or not.
        int c = static_cast<signed char>(name[i]);
        if (i % 2 == 0)
            even = uint16_t(even + c);
        else
            odd = uint8_t(odd + c);
    }
    uint32_t id = (uint32_t(even + odd * 256) & 0x7FFF) << 16;
    // A taken id moves on to the next of the 32768 possible values, wrapping at the end, so the
    // tries cover them all. Zero is passed over and returned only when nothing is free.
    for (int tries = 0; tries < 65535; ++tries) {
        if (id != 0 && !id_in_use(window, id)) return id;
        id = (id + 0x10000) & 0x7FFF0000u;
    }
    return 0;
}

void kobl_device_unique_name(KoblWindow* window, const char* instance_name, char name[KOBL_DEVICE_NAME_MAX + 1]) {
    // Blanks and dots would end the name when a binding is read back.
    char base[KOBL_DEVICE_NAME_MAX + 1];
    size_t n = 0;
    for (const char* p = instance_name; *p && n < KOBL_DEVICE_NAME_MAX; ++p)
        if (*p != ' ' && *p != '.') base[n++] = *p;
    base[n] = '\0';
    snprintf(name, KOBL_DEVICE_NAME_MAX + 1, "%s", base);
    // A second device called "Joystick1" becomes "Joystick1#2", the next "Joystick1#3". Each try
    // starts again from base, so suffixes never pile up.
    for (int copy = 2; kobl_device_find(window, name); ++copy) {
        char suffix[16];
        int suffix_length = snprintf(suffix, sizeof suffix, "#%d", copy);
        // A long base is shortened to make room for the suffix; otherwise the suffix would be cut
        // off and the name could stay a duplicate.
        int keep = std::min(int(n), KOBL_DEVICE_NAME_MAX - suffix_length);
        snprintf(name, KOBL_DEVICE_NAME_MAX + 1, "%.*s%s", keep, base, suffix);
    }
}

// Adds at the front without checking for duplicates, so the newest device is found and polled
// first.
void kobl_device_add(KoblWindow* window, KoblInputDevice* device) {
    device->window = window;
    device->next = window->devices;
    window->devices = device;
}

KoblInputDevice* kobl_device_find(KoblWindow* window, const char* name) {
    for (KoblInputDevice* d = window->devices; d; d = d->next)
        if (strcmp(d->name, name) == 0) return d;
    return nullptr;
}

// Looking up a name has a lasting effect: it marks the device as in use, and from then on
// kobl_devices_poll reads all its buttons. On failure code is left alone.
int kobl_device_button_code(KoblWindow* window, const char* name, int* code) {
    char device_name[KOBL_DEVICE_NAME_MAX + 1];
    int index;
    if (!parse_button_name(name, device_name, &index)) return 0;
    if (index < 0 || index >= KOBL_DEVICE_BUTTONS_MAX) return 0;
    KoblInputDevice* device = kobl_device_find(window, device_name);
    if (!device || index >= device->button_count) return 0;
    device->buttons_in_use = device->ops->enable_buttons(device);
    *code = int(device->id | uint32_t(index));
    return 1;
}

// Polling pushes events under event_lock, so the caller must not hold it.
void kobl_devices_poll(KoblWindow* window) {
    for (KoblInputDevice* d = window->devices; d; d = d->next)
        if (d->buttons_in_use) d->ops->poll(d);
}

// Axes are released while their device still exists. Open axis handles are not freed here and
// point at destroyed devices afterwards, so they must not be read or closed after this call.
void kobl_devices_release_all(KoblWindow* window) {
    for (KoblInputDevice* d = window->devices; d; d = d->next) {
        if (d->axis_references > 0) {
            d->axis_references = 0;
            d->ops->release_axes(d);
        }
    }
    while (KoblInputDevice* d = window->devices) {
        // The list moves on before destroy frees the device that holds the next pointer.
        window->devices = d->next;
        d->ops->destroy(d);
    }
}

void kobl_window_add_axis_name(KoblWindow* window, const char* name) {
    const char* stored = kobl_intern(name);
    if (!stored) return;
    // Comparing pointers is enough to find duplicates, because kobl_intern returns the same
    // pointer for equal text.
    if (std::find(window->axis_names.begin(), window->axis_names.end(), stored) == window->axis_names.end())
        window->axis_names.push_back(stored);
}

// The array belongs to the window and may move when another axis name is added.
const char* const* kobl_window_axis_names(KoblWindow* window) { return window->axis_names.data(); }

KoblInputDevice* kobl_cursor_device_create(KoblWindow* window) {
    auto* device = new (std::nothrow) KoblInputDevice{};
    if (!device) return nullptr;
    snprintf(device->name, sizeof device->name, "cursor");
    device->id = kobl_device_make_id(window, device->name);
    device->axis_count = 2;
    device->ops = &kCursorOps;
    kobl_device_add(window, device);
    kobl_alias_add("cursor-x", "cursor.axis[0]");
    kobl_alias_add("cursor-y", "cursor.axis[1]");
    return device;
}

void kobl_dinput_roll_call(KoblWindow* window) {
    kobl_log("Input device roll call...\n");
    // A result of 0 means memory ran out and stops the remaining devices from being tried; those
    // already added stay.
    int go_on = kobl_di_enum_device_cb(window, "Mouse", "Mouse", DEVICE_MOUSE, -1);
    if (go_on) go_on = kobl_di_enum_device_cb(window, "Keyboard", "Keyboard", DEVICE_KEYBOARD, -1);
    if (SDL_WasInit(SDL_INIT_JOYSTICK)) {
        SDL_JoystickEventState(SDL_IGNORE);  // read as states when polled
        int count = SDL_NumJoysticks();
        for (int i = 0; go_on && i < count; ++i) {
            char instance[32];
            snprintf(instance, sizeof instance, "Joystick %d", i + 1);
            const char* product = SDL_JoystickNameForIndex(i);
            go_on = kobl_di_enum_device_cb(window, instance, product ? product : "", DEVICE_JOYSTICK, i);
        }
    }
    kobl_log("End of input device roll call\n");
    // Added even for joysticks that are absent; opening such an alias simply finds no device.
    for (const auto& alias : kRollCallAliases) kobl_alias_add(alias.first, alias.second);
}

KoblAxisHandle* kobl_axis_open(KoblWindow* window, const char* name) {
    name = kobl_alias_lookup(name);
    char device_name[KOBL_DEVICE_NAME_MAX + 1];
    int index;
    if (!parse_axis_name(name, device_name, &index) || index < 0) return nullptr;
    KoblInputDevice* device = kobl_device_find(window, device_name);
    if (!device || index >= device->axis_count) return nullptr;
    auto* handle = new (std::nothrow) KoblAxisHandle{device, index};
    if (!handle) return nullptr;
    // Only the first handle on a device opens its axes, so later ones do not reset the mouse
    // motion. If opening fails, the reference count is still 0.
    if (device->axis_references == 0 && !device->ops->open_axes(device)) {
        delete handle;
        return nullptr;
    }
    ++device->axis_references;
    return handle;
}

int kobl_axis_read(KoblAxisHandle* handle) {
    if (!handle) return 0;
    return handle->device->ops->read_axis(handle->device, handle->axis);
}

void kobl_axis_close(KoblAxisHandle* handle) {
    if (!handle) return;
    KoblInputDevice* device = handle->device;
    // The last handle to close releases the axes, matching the open done for the first.
    if (--device->axis_references == 0) device->ops->release_axes(device);
    delete handle;
}
