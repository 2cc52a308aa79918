// Names of keys, mouse buttons and device buttons in both directions, the
// alias table and the layer's string store. Key names come from the layer's
// own tables, never from the keyboard layout, so that a "config" file names
// the same keys on every machine.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <new>
#include <utility>

#include "platform/input.h"
#include "platform/log.h"
#include "platform/window_internal.h"

namespace {

// Turns names into input codes and codes back into names by searching fixed tables, and keeps the
// aliases and a store of shared strings. A name passes through the alias table once, then the key
// tables, exactly at first and then loosely, then the 0x form of a scan code, and last the
// window's devices. The way back reads the same tables, writes a 0x number for a key without a
// name and composes the names of device buttons. Alias texts and composed names go into the store,
// so those pointers stay valid and callers must not free them.
struct KeyName {
    // A complete input code in kSpecialNames, but a bare scan code in the two key tables, where
    // KOBL_CODE_KEY still has to be added or taken off.
    int code;
    const char* name;
};

const KeyName kSpecialNames[] = {
    {KOBL_CODE_CLOSE, "Close"},
    {KOBL_CODE_MOUSE_LEFT, "Mouse Left"},
    {KOBL_CODE_MOUSE_MIDDLE, "Mouse Middle"},
    {KOBL_CODE_MOUSE_RIGHT, "Mouse Right"},
};

// Names of the keys the built-in table lacks, in scan-code order; they take
// the place of the names a keyboard layout would give.
const KeyName kSystemKeyNames[] = {
    {0x38, "Left Alt"},        {0x46, "Scroll Lock"},   {0x56, "<"},         {0x59, "Keypad ="},
    {0x64, "F13"},             {0x65, "F14"},           {0x66, "F15"},       {0x67, "F16"},
    {0x68, "F17"},             {0x69, "F18"},           {0x6A, "F19"},       {0x6B, "F20"},
    {0x6C, "F21"},             {0x6D, "F22"},           {0x6E, "F23"},       {0x76, "F24"},
    {0x7E, "Keypad ,"},        {0x137, "Print Screen"}, {0x138, "Right Alt"}, {0x15B, "Left Windows"},
    {0x15C, "Right Windows"}, {0x15D, "Application"},
};

// The built-in key table, searched in this order (so 0x39 is named "Space").
const KeyName kBuiltInKeys[] = {
    {0x01, "Esc"},        {0x0B, "0"},          {0x02, "1"},           {0x03, "2"},
    {0x04, "3"},          {0x05, "4"},          {0x06, "5"},           {0x07, "6"},
    {0x08, "7"},          {0x09, "8"},          {0x0A, "9"},           {0x1E, "A"},
    {0x30, "B"},          {0x2E, "C"},          {0x20, "D"},           {0x12, "E"},
    {0x21, "F"},          {0x22, "G"},          {0x23, "H"},           {0x17, "I"},
    {0x24, "J"},          {0x25, "K"},          {0x26, "L"},           {0x32, "M"},
    {0x31, "N"},          {0x18, "O"},          {0x19, "P"},           {0x10, "Q"},
    {0x13, "R"},          {0x1F, "S"},          {0x14, "T"},           {0x16, "U"},
    {0x2F, "V"},          {0x11, "W"},          {0x2D, "X"},           {0x15, "Y"},
    {0x2C, "Z"},          {0x0C, "-"},          {0x0D, "="},           {0x1A, "["},
    {0x1B, "]"},          {0x27, ";"},          {0x28, "'"},           {0x29, "`"},
    {0x2B, "\\"},         {0x33, ","},          {0x34, "."},           {0x35, "/"},
    {0x0E, "Backspace"},  {0x0F, "Tab"},        {0x1C, "Enter"},       {0x1D, "Left Ctrl"},
    {0x2A, "Left Shift"}, {0x36, "Right Shift"}, {0x39, "Space"},      {0x39, " "},
    {0x3A, "Caps Lock"},  {0x11D, "Right Ctrl"}, {0x152, "Insert"},    {0x153, "Delete"},
    {0x147, "Home"},      {0x14F, "End"},       {0x149, "Page Up"},    {0x151, "Page Down"},
    {0x148, "Up"},        {0x150, "Down"},      {0x14B, "Left"},       {0x14D, "Right"},
    {0x3B, "F1"},         {0x3C, "F2"},         {0x3D, "F3"},          {0x3E, "F4"},
    {0x3F, "F5"},         {0x40, "F6"},         {0x41, "F7"},          {0x42, "F8"},
    {0x43, "F9"},         {0x44, "F10"},        {0x57, "F11"},         {0x58, "F12"},
    {0x45, "Pause"},      {0x145, "Num Lock"},  {0x135, "Keypad /"},   {0x37, "Keypad *"},
    {0x4A, "Keypad -"},   {0x47, "Keypad 7"},   {0x48, "Keypad 8"},    {0x49, "Keypad 9"},
    {0x4E, "Keypad +"},   {0x4B, "Keypad 4"},   {0x4C, "Keypad 5"},    {0x4D, "Keypad 6"},
    {0x4F, "Keypad 1"},   {0x50, "Keypad 2"},   {0x51, "Keypad 3"},    {0x11C, "Keypad Enter"},
    {0x52, "Keypad 0"},   {0x53, "Keypad ."},
};

// SDL scan code to PC set-1 scan code, bit 8 for the extended keys. Pause and
// Num Lock share 0x45 in set 1; Num Lock is the one marked extended.
const std::pair<int, int> kSdlToSet1[] = {
    {SDL_SCANCODE_ESCAPE, 0x01},     {SDL_SCANCODE_1, 0x02},          {SDL_SCANCODE_2, 0x03},
    {SDL_SCANCODE_3, 0x04},          {SDL_SCANCODE_4, 0x05},          {SDL_SCANCODE_5, 0x06},
    {SDL_SCANCODE_6, 0x07},          {SDL_SCANCODE_7, 0x08},          {SDL_SCANCODE_8, 0x09},
    {SDL_SCANCODE_9, 0x0A},          {SDL_SCANCODE_0, 0x0B},          {SDL_SCANCODE_MINUS, 0x0C},
    {SDL_SCANCODE_EQUALS, 0x0D},     {SDL_SCANCODE_BACKSPACE, 0x0E},  {SDL_SCANCODE_TAB, 0x0F},
    {SDL_SCANCODE_Q, 0x10},          {SDL_SCANCODE_W, 0x11},          {SDL_SCANCODE_E, 0x12},
    {SDL_SCANCODE_R, 0x13},          {SDL_SCANCODE_T, 0x14},          {SDL_SCANCODE_Y, 0x15},
    {SDL_SCANCODE_U, 0x16},          {SDL_SCANCODE_I, 0x17},          {SDL_SCANCODE_O, 0x18},
    {SDL_SCANCODE_P, 0x19},          {SDL_SCANCODE_LEFTBRACKET, 0x1A}, {SDL_SCANCODE_RIGHTBRACKET, 0x1B},
    {SDL_SCANCODE_RETURN, 0x1C},     {SDL_SCANCODE_LCTRL, 0x1D},      {SDL_SCANCODE_A, 0x1E},
    {SDL_SCANCODE_S, 0x1F},          {SDL_SCANCODE_D, 0x20},          {SDL_SCANCODE_F, 0x21},
    {SDL_SCANCODE_G, 0x22},          {SDL_SCANCODE_H, 0x23},          {SDL_SCANCODE_J, 0x24},
    {SDL_SCANCODE_K, 0x25},          {SDL_SCANCODE_L, 0x26},          {SDL_SCANCODE_SEMICOLON, 0x27},
    {SDL_SCANCODE_APOSTROPHE, 0x28}, {SDL_SCANCODE_GRAVE, 0x29},      {SDL_SCANCODE_LSHIFT, 0x2A},
    {SDL_SCANCODE_BACKSLASH, 0x2B},  {SDL_SCANCODE_NONUSHASH, 0x2B},  {SDL_SCANCODE_Z, 0x2C},
    {SDL_SCANCODE_X, 0x2D},          {SDL_SCANCODE_C, 0x2E},          {SDL_SCANCODE_V, 0x2F},
    {SDL_SCANCODE_B, 0x30},          {SDL_SCANCODE_N, 0x31},          {SDL_SCANCODE_M, 0x32},
    {SDL_SCANCODE_COMMA, 0x33},      {SDL_SCANCODE_PERIOD, 0x34},     {SDL_SCANCODE_SLASH, 0x35},
    {SDL_SCANCODE_RSHIFT, 0x36},     {SDL_SCANCODE_KP_MULTIPLY, 0x37}, {SDL_SCANCODE_LALT, 0x38},
    {SDL_SCANCODE_SPACE, 0x39},      {SDL_SCANCODE_CAPSLOCK, 0x3A},   {SDL_SCANCODE_F1, 0x3B},
    {SDL_SCANCODE_F2, 0x3C},         {SDL_SCANCODE_F3, 0x3D},         {SDL_SCANCODE_F4, 0x3E},
    {SDL_SCANCODE_F5, 0x3F},         {SDL_SCANCODE_F6, 0x40},         {SDL_SCANCODE_F7, 0x41},
    {SDL_SCANCODE_F8, 0x42},         {SDL_SCANCODE_F9, 0x43},         {SDL_SCANCODE_F10, 0x44},
    {SDL_SCANCODE_PAUSE, 0x45},      {SDL_SCANCODE_SCROLLLOCK, 0x46}, {SDL_SCANCODE_KP_7, 0x47},
    {SDL_SCANCODE_KP_8, 0x48},       {SDL_SCANCODE_KP_9, 0x49},       {SDL_SCANCODE_KP_MINUS, 0x4A},
    {SDL_SCANCODE_KP_4, 0x4B},       {SDL_SCANCODE_KP_5, 0x4C},       {SDL_SCANCODE_KP_6, 0x4D},
    {SDL_SCANCODE_KP_PLUS, 0x4E},    {SDL_SCANCODE_KP_1, 0x4F},       {SDL_SCANCODE_KP_2, 0x50},
    {SDL_SCANCODE_KP_3, 0x51},       {SDL_SCANCODE_KP_0, 0x52},       {SDL_SCANCODE_KP_PERIOD, 0x53},
    {SDL_SCANCODE_NONUSBACKSLASH, 0x56}, {SDL_SCANCODE_F11, 0x57},    {SDL_SCANCODE_F12, 0x58},
    {SDL_SCANCODE_KP_EQUALS, 0x59},  {SDL_SCANCODE_F13, 0x64},        {SDL_SCANCODE_F14, 0x65},
    {SDL_SCANCODE_F15, 0x66},        {SDL_SCANCODE_F16, 0x67},        {SDL_SCANCODE_F17, 0x68},
    {SDL_SCANCODE_F18, 0x69},        {SDL_SCANCODE_F19, 0x6A},        {SDL_SCANCODE_F20, 0x6B},
    {SDL_SCANCODE_F21, 0x6C},        {SDL_SCANCODE_F22, 0x6D},        {SDL_SCANCODE_F23, 0x6E},
    {SDL_SCANCODE_INTERNATIONAL2, 0x70}, {SDL_SCANCODE_INTERNATIONAL1, 0x73}, {SDL_SCANCODE_F24, 0x76},
    {SDL_SCANCODE_INTERNATIONAL4, 0x79}, {SDL_SCANCODE_INTERNATIONAL5, 0x7B}, {SDL_SCANCODE_INTERNATIONAL3, 0x7D},
    {SDL_SCANCODE_KP_COMMA, 0x7E},   {SDL_SCANCODE_KP_ENTER, 0x11C},  {SDL_SCANCODE_RCTRL, 0x11D},
    {SDL_SCANCODE_KP_DIVIDE, 0x135}, {SDL_SCANCODE_PRINTSCREEN, 0x137}, {SDL_SCANCODE_RALT, 0x138},
    {SDL_SCANCODE_NUMLOCKCLEAR, 0x145}, {SDL_SCANCODE_HOME, 0x147},   {SDL_SCANCODE_UP, 0x148},
    {SDL_SCANCODE_PAGEUP, 0x149},    {SDL_SCANCODE_LEFT, 0x14B},      {SDL_SCANCODE_RIGHT, 0x14D},
    {SDL_SCANCODE_END, 0x14F},       {SDL_SCANCODE_DOWN, 0x150},      {SDL_SCANCODE_PAGEDOWN, 0x151},
    {SDL_SCANCODE_INSERT, 0x152},    {SDL_SCANCODE_DELETE, 0x153},    {SDL_SCANCODE_LGUI, 0x15B},
    {SDL_SCANCODE_RGUI, 0x15C},      {SDL_SCANCODE_APPLICATION, 0x15D},
};

// Both pointers come from kobl_intern, so an entry owns nothing and can be copied freely when the
// vector grows.
struct Alias {
    const char* name;
    const char* target;
};
// Kept in the order of adding and never shortened. No two entries have the same name, since
// kobl_alias_add refuses the second.
std::vector<Alias> g_aliases;

// Sorted by byte comparison; the store and its strings live for the whole run.
std::vector<char*>& stored_strings() {
    // Allocated once and never deleted, so no destructor takes the store away at exit while
    // something still asks for a string.
    static auto* strings = new std::vector<char*>;
    return *strings;
}

// The comparison is exact, case included. The result points into the vector, so it holds only
// until the next alias is added.
const Alias* find_alias(const char* name) {
    for (const Alias& a : g_aliases)
        if (strcmp(a.name, name) == 0) return &a;
    return nullptr;
}

// The system name of each scan code ("" for none), indexed by scan code.
const char* const* system_key_names() {
    static const char* names[512];
    static bool built = false;
    if (!built) {
        // Static storage starts as null pointers. Filling with "" lets callers test the first
        // character of any entry without a null check.
        std::fill(std::begin(names), std::end(names), "");
        for (const KeyName& k : kSystemKeyNames) names[k.code] = k.name;
        built = true;
    }
    return names;
}

typedef int (*NameCompare)(const char*, const char*);

// Returns 1 and sets *code at the first match, else returns 0 and leaves *code alone. The
// comparison is a parameter so that the exact and the loose pass search the same tables in the
// same order.
int find_key_code(const char* name, NameCompare same, int* code) {
    for (const KeyName& k : kSpecialNames) {
        if (same(k.name, name) == 0) {
            *code = k.code;
            return 1;
        }
    }
    // A scan code the system does not name has no name to match, so an empty
    // name (an empty binding) is never a key.
    const char* const* system = system_key_names();
    for (int s = 0; s < 512; ++s) {
        if (system[s][0] && same(system[s], name) == 0) {
            *code = int(KOBL_CODE_KEY) + s;
            return 1;
        }
    }
    // Several names may lead to one key: "Space" and " " both give 0x1039. In the loose pass "_"
    // does too, as it folds to a space.
    for (const KeyName& k : kBuiltInKeys) {
        if (same(k.name, name) == 0) {
            *code = int(KOBL_CODE_KEY) + k.code;
            return 1;
        }
    }
    return 0;
}

// White space and '_' become one character, so "page_up" finds "Page Up" where a name has to be
// written without spaces. The cast is needed because isspace and tolower are undefined for
// negative char values. The terminating zero folds to 0, which kobl_strcasecmp relies on to stop.
int fold(char c) {
    unsigned char u = static_cast<unsigned char>(c);
    if (isspace(u) || u == '_') return ' ';
    return tolower(u);
}

}  // namespace

// The result is the bare scan code, without KOBL_CODE_KEY. 0 means that the key is not in the
// table, and no entry maps to 0. Two SDL keys may share a code, as the backslash and the non-US
// hash key do with 0x2B.
int kobl_set1_from_sdl_scancode(int sdl_scancode) {
    for (const auto& m : kSdlToSet1)
        if (m.first == sdl_scancode) return m.second;
    return 0;
}

// Gives the character of keys that act as control characters, and 0 for the rest. Both Enter keys
// give 13 here, although their scan codes (0x1C and 0x11C) tell them apart.
int kobl_key_character(int sdl_scancode) {
    switch (sdl_scancode) {
    case SDL_SCANCODE_BACKSPACE: return 8;
    case SDL_SCANCODE_TAB: return 9;
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER: return 13;
    case SDL_SCANCODE_ESCAPE: return 27;
    // The menus' text fields and the track editor take character 127 as
    // Delete.
    case SDL_SCANCODE_DELETE: return 127;
    default: return 0;
    }
}

// Compares character by character after folding, so runs of spaces are not merged: "Page  Up" with
// two spaces differs from "Page Up".
int kobl_strcasecmp(const char* a, const char* b) {
    for (;; ++a, ++b) {
        int ca = fold(*a), cb = fold(*b);
        // When one string ends first, its 0 differs from the other's character and the loop stops
        // there, so neither pointer runs past its end.
        if (ca != cb || ca == 0) return ca - cb;
    }
}

// The exact pass covers all the tables before the loose one starts, so an exact spelling wins over
// a loose match that stands earlier.
int kobl_key_code_from_name(const char* name, int* code) {
    if (find_key_code(name, strcmp, code)) return 1;
    if (find_key_code(name, kobl_strcasecmp, code)) return 1;
    unsigned scan;
    // Accepts the form that kobl_input_name_from_code writes for nameless keys, so "0x70" gives
    // 0x1070 and that code gives "0x70" again. The limit of 511 keeps the sum within the 9-bit key
    // range.
    if (sscanf(name, "0x%x", &scan) == 1 && scan <= 511) {
        *code = int(KOBL_CODE_KEY + scan);
        return 1;
    }
    return 0;
}

int kobl_input_code_from_name(KoblWindow* window, int* code, const char* name) {
    // Aliases come first, so one named like a key hides that key. The target is not looked up
    // again, so an alias of an alias is not followed.
    name = kobl_alias_lookup(name);
    if (kobl_key_code_from_name(name, code)) return 1;
    return kobl_device_button_code(window, name, code);
}

const char* kobl_input_name_from_code(KoblWindow* window, int code) {
    for (const KeyName& k : kSpecialNames)
        if (k.code == code) return k.name;
    // Unsigned, so that a code with its top bit set compares as a large number and not as a
    // negative one.
    uint32_t bits = uint32_t(code);
    if (bits < KOBL_CODE_KEY || bits > KOBL_CODE_KEY + 511) {
        // Outside the key range, the low 16 bits are the button and the high 16 bits the device
        // id: 0x20003 is button 3 of the device with id 0x20000. Only this branch reads the
        // window.
        uint32_t button = bits & 0xFFFF;
        if (button >= KOBL_DEVICE_BUTTONS_MAX) return nullptr;
        for (KoblInputDevice* d = window->devices; d; d = d->next) {
            if (d->id != (bits & 0xFFFF0000u)) continue;
            char text[1100];
            snprintf(text, sizeof text, "%.1000s button %d", d->name, int(button));
            // The text is a local buffer, so the stored copy is returned. Asking again for the
            // same button gives the same pointer, and null means that memory ran out.
            return kobl_intern(text);
        }
        return nullptr;
    }
    // The range check above leaves 0 to 511 here, which is exactly the size of the system name
    // array.
    int scan = int(bits - KOBL_CODE_KEY);
    const char* system = system_key_names()[scan];
    // The system table goes before the built-in one, as in find_key_code.
    if (system[0]) return system;
    for (const KeyName& k : kBuiltInKeys)
        if (k.code == scan) return k.name;
    char text[16];
    snprintf(text, sizeof text, "0x%x", scan);
    return kobl_intern(text);
}

// Returns 1 when the alias was added, and 0 for a name already taken or when memory ran out. The
// first alias for a name stays in force.
int kobl_alias_add(const char* name, const char* target) {
    if (find_alias(name)) {
        kobl_log("Second alias for '%s' ('%s') ignored\n", name, target);
        return 0;
    }
    // Stored copies let the caller reuse its buffers after the call.
    const char* stored_name = kobl_intern(name);
    const char* stored_target = kobl_intern(target);
    bool stored = false;
    if (stored_name && stored_target) {
        try {
            // If the vector can't grow, push_back throws and leaves the table as it was, so a
            // failure never leaves half an entry.
            g_aliases.push_back({stored_name, stored_target});
            stored = true;
        } catch (const std::bad_alloc&) {
        }
    }
    if (!stored) kobl_log("Can't alias %s to %s -- out of memory\n", name, target);
    return stored;
}

// Without an alias the caller's own pointer comes back, so that result lives only as long as the
// caller's string.
const char* kobl_alias_lookup(const char* name) {
    const Alias* a = find_alias(name);
    return a ? a->target : name;
}

// Equal texts share one copy. Inserting moves only the pointers in the vector, not the characters,
// so strings handed out earlier stay where they are.
const char* kobl_intern(const char* text) {
    auto before = [](const char* a, const char* b) { return strcmp(a, b) < 0; };
    std::vector<char*>& strings = stored_strings();
    // Finds the first string not less than the text, which is either the text itself or the place
    // where it belongs. With "A" and "C" stored, "B" lands on "C" and goes in before it, which
    // keeps the order this search needs.
    auto at = std::lower_bound(strings.begin(), strings.end(), text, before);
    if (at != strings.end() && strcmp(*at, text) == 0) return *at;
    char* copy = strdup(text);
    if (!copy) return nullptr;
    try {
        strings.insert(at, copy);
    } catch (const std::bad_alloc&) {
        // The vector did not take the copy, so it is freed here, and the caller gets null as when
        // strdup fails.
        free(copy);
        return nullptr;
    }
    return copy;
}
