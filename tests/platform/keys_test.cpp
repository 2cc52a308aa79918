/*
 * Checks the translations between SDL keys, set 1 scan codes, input codes and key names, in both
 * directions, along with the alias and string storage helpers they are used with. A key's input
 * code is its scan code, 0 to 511, plus KOBL_CODE_KEY. The round trip matters most: a name given
 * for a code has to lead back to that code. Aliases and stored strings are not tied to a window,
 * unlike the name lookups.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "platform/input.h"
#include "platform_support.h"

namespace {

// Folds the success flag and the code into one value, with -1 for a name that is refused.
int code_of(KoblWindow* window, const char* name) {
    int code = -1;
    return kobl_input_code_from_name(window, &code, name) ? code : -1;
}

// Keys that share a low byte are told apart by 0x100: left Ctrl is 0x1D and right Ctrl 0x11D,
// keypad 7 is 0x47 and Home 0x147. A result of 0 means that the key has no code.
TEST(ScanCodes, SdlKeysGiveTheirSet1Codes) {
    struct Case {
        SDL_Scancode sdl;
        int set1;
    } cases[] = {
        {SDL_SCANCODE_ESCAPE, 0x01},       {SDL_SCANCODE_A, 0x1E},        {SDL_SCANCODE_N, 0x31},
        {SDL_SCANCODE_M, 0x32},            {SDL_SCANCODE_PAUSE, 0x45},    {SDL_SCANCODE_NUMLOCKCLEAR, 0x145},
        {SDL_SCANCODE_LCTRL, 0x1D},        {SDL_SCANCODE_RCTRL, 0x11D},   {SDL_SCANCODE_LALT, 0x38},
        {SDL_SCANCODE_RALT, 0x138},        {SDL_SCANCODE_KP_ENTER, 0x11C}, {SDL_SCANCODE_RETURN, 0x1C},
        {SDL_SCANCODE_KP_DIVIDE, 0x135},   {SDL_SCANCODE_SLASH, 0x35},    {SDL_SCANCODE_HOME, 0x147},
        {SDL_SCANCODE_KP_7, 0x47},         {SDL_SCANCODE_UP, 0x148},      {SDL_SCANCODE_KP_8, 0x48},
        {SDL_SCANCODE_PRINTSCREEN, 0x137}, {SDL_SCANCODE_KP_MULTIPLY, 0x37}, {SDL_SCANCODE_LGUI, 0x15B},
        {SDL_SCANCODE_APPLICATION, 0x15D}, {SDL_SCANCODE_NONUSBACKSLASH, 0x56}, {SDL_SCANCODE_F11, 0x57},
        {SDL_SCANCODE_F24, 0x76},          {SDL_SCANCODE_UNKNOWN, 0},     {SDL_SCANCODE_AUDIOMUTE, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kobl_set1_from_sdl_scancode(c.sdl), c.set1) << SDL_GetScancodeName(c.sdl);
}

// Every key the built-in table names can be pressed, and no two SDL keys
// share a code except the two names of the key left of Enter.
TEST(ScanCodes, EveryNamedKeyIsReachableAndCodesAreDistinct) {
    // Maps a scan code to the first SDL key that gives it. emplace leaves an existing entry alone
    // and reports it through `fresh`, which is how a shared code is noticed.
    std::map<int, int> sdl_of_set1;
    for (int s = 0; s < SDL_NUM_SCANCODES; ++s) {
        int set1 = kobl_set1_from_sdl_scancode(s);
        // Keys without a code all return 0 and would otherwise count as sharing it.
        if (!set1) continue;
        EXPECT_LE(set1, 511);
        auto [at, fresh] = sdl_of_set1.emplace(set1, s);
        if (!fresh) {
            // SDL keys are visited in rising order, so the repeat shows up at
            // SDL_SCANCODE_NONUSHASH, when 0x2B has already been taken.
            EXPECT_TRUE(set1 == 0x2B && s == SDL_SCANCODE_NONUSHASH)
                << SDL_GetScancodeName(SDL_Scancode(s)) << " repeats 0x" << std::hex << set1;
        }
    }
    FakeWindow w;
    for (int scan = 1; scan < 512; ++scan) {
        const char* name = kobl_input_name_from_code(&w.window, int(KOBL_CODE_KEY) + scan);
        ASSERT_NE(name, nullptr);
        // A name in hex form stands for a code the table does not name, so no SDL key has to
        // produce it.
        if (strncmp(name, "0x", 2) == 0) continue;
        EXPECT_TRUE(sdl_of_set1.count(scan)) << "no SDL key gives \"" << name << "\"";
    }
}

// Covers keys whose character comes from the key press itself. A letter gives 0 here because its
// character arrives as an SDL text event; a value for it would type the letter twice.
TEST(ScanCodes, KeysThatAlsoTypeACharacter) {
    EXPECT_EQ(kobl_key_character(SDL_SCANCODE_BACKSPACE), 8);
    EXPECT_EQ(kobl_key_character(SDL_SCANCODE_TAB), 9);
    EXPECT_EQ(kobl_key_character(SDL_SCANCODE_RETURN), 13);
    EXPECT_EQ(kobl_key_character(SDL_SCANCODE_KP_ENTER), 13);
    EXPECT_EQ(kobl_key_character(SDL_SCANCODE_ESCAPE), 27);
    EXPECT_EQ(kobl_key_character(SDL_SCANCODE_DELETE), 127);
    EXPECT_EQ(kobl_key_character(SDL_SCANCODE_A), 0);
}

// Case is ignored, and space, tab and underscore count as the same character, matched one for one:
// "left\tctrl" is found but "Left  Ctrl" with two spaces is not. Hex names cover scan codes up to
// 0x1ff, so "0x1d" gives 0x101D and "0x200" is refused.
TEST(KeyNames, NamesGiveCodes) {
    FakeWindow w;
    struct Case {
        const char* name;
        int code;
    } cases[] = {
        {"Left Ctrl", 0x101D},  {"left_ctrl", 0x101D},   {"LEFT CTRL", 0x101D},  {"left\tctrl", 0x101D},
        {"Esc", 0x1001},        {"esc", 0x1001},         {"enter", 0x101C},      {"keypad enter", 0x111C},
        {"Keypad_Enter", 0x111C}, {"page up", 0x1149},   {"Space", 0x1039},      {" ", 0x1039},
        {"_", 0x1039},          {"M", 0x1032},           {"n", 0x1031},          {"Pause", 0x1045},
        {"Num Lock", 0x1145},   {"Left Alt", 0x1038},    {"right alt", 0x1138},  {"Scroll Lock", 0x1046},
        {"Print Screen", 0x1137}, {"Left Windows", 0x115B}, {"Application", 0x115D}, {"<", 0x1056},
        {"F13", 0x1064},        {"f24", 0x1076},         {"Close", 0xDEAD},      {"mouse left", 0x2000},
        {"Mouse Middle", 0x2001}, {"MOUSE_RIGHT", 0x2002}, {"0x1d", 0x101D},      {"0x7f", 0x107F},
        {"0x1ff", 0x11FF},      {"0x200", -1},           {"", -1},               {"Left  Ctrl", -1},
        {"Left Ctr", -1},       {"Left Ctrlx", -1},      {"nonsense", -1},
    };
    for (const Case& c : cases) EXPECT_EQ(code_of(&w.window, c.name), c.code) << "'" << c.name << "'";
}

TEST(KeyNames, CodesGiveNames) {
    FakeWindow w;
    struct Case {
        int code;
        const char* name;
    } cases[] = {
        {0x101D, "Left Ctrl"}, {0x1039, "Space"},    {0x1038, "Left Alt"}, {0x1045, "Pause"},
        {0x1145, "Num Lock"},  {0x1032, "M"},        {0x107F, "0x7f"},     {0x1000, "0x0"},
        {0x11FF, "0x1ff"},     {0xDEAD, "Close"},    {0x2002, "Mouse Right"},
    };
    for (const Case& c : cases) {
        const char* name = kobl_input_name_from_code(&w.window, c.code);
        ASSERT_NE(name, nullptr) << std::hex << c.code;
        EXPECT_STREQ(name, c.name);
    }
    // Typed characters and codes of no device have no name.
    EXPECT_EQ(kobl_input_name_from_code(&w.window, 'a'), nullptr);
    // One past the last key code, 0x11FF; the next check is one past the right mouse button.
    EXPECT_EQ(kobl_input_name_from_code(&w.window, 0x1200), nullptr);
    EXPECT_EQ(kobl_input_name_from_code(&w.window, 0x2003), nullptr);
    // The unnamed form is stored once.
    EXPECT_EQ(kobl_input_name_from_code(&w.window, 0x107F), kobl_input_name_from_code(&w.window, 0x107F));
}

// What key capture writes into "config" must read back as the same key.
TEST(KeyNames, EveryKeyNameReadsBackAsItsCode) {
    FakeWindow w;
    // Takes in the unnamed codes too, scan code 0 among them: they come out in hex form and have
    // to be readable in that form.
    for (int code = int(KOBL_CODE_KEY); code < int(KOBL_CODE_KEY) + 512; ++code) {
        const char* name = kobl_input_name_from_code(&w.window, code);
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(code_of(&w.window, name), code) << "'" << name << "'";
    }
}

// A text that is merely the start of the other is not equal, whichever side is shorter. The hyphen
// is not one of the characters treated as a space.
TEST(KeyNames, CaseInsensitiveCompare) {
    EXPECT_EQ(kobl_strcasecmp("Left Ctrl", "left_ctrl"), 0);
    EXPECT_EQ(kobl_strcasecmp("A\tB", "a b"), 0);
    EXPECT_EQ(kobl_strcasecmp("", ""), 0);
    EXPECT_NE(kobl_strcasecmp("ab", "abc"), 0);
    EXPECT_NE(kobl_strcasecmp("abc", "ab"), 0);
    EXPECT_NE(kobl_strcasecmp("a-b", "a b"), 0);
}

// Adding returns 1 for a new alias and 0 for a name that already has one. The second target is
// then logged and dropped, and the first stays in force.
TEST(Aliases, OneStepAndTheFirstTargetStays) {
    LogCapture log;
    FakeWindow w;
    ASSERT_EQ(kobl_alias_add("test-brake", "Left Ctrl"), 1);
    EXPECT_EQ(code_of(&w.window, "test-brake"), 0x101D);

    EXPECT_EQ(kobl_alias_add("test-brake", "Space"), 0);
    EXPECT_TRUE(log.has_line("Second alias for 'test-brake' ('Space') ignored\n"));
    EXPECT_STREQ(kobl_alias_lookup("test-brake"), "Left Ctrl");

    // A target is not looked up again.
    ASSERT_EQ(kobl_alias_add("test-brake-2", "test-brake"), 1);
    EXPECT_STREQ(kobl_alias_lookup("test-brake-2"), "test-brake");
    // The lookup stops at "test-brake", which is itself an alias and not a key name, so no code is
    // found.
    EXPECT_EQ(code_of(&w.window, "test-brake-2"), -1);

    const char* plain = "no alias here";
    // Compares pointers: a text with no alias comes back as the very pointer passed in.
    EXPECT_EQ(kobl_alias_lookup(plain), plain);
}

// The stored text is a copy, so changing the caller's buffer afterwards does not touch it. Equal
// texts give the same pointer, which lets callers compare pointers instead of characters.
TEST(Intern, OneStoredCopyPerText) {
    char buffer[] = "intern me";
    const char* a = kobl_intern(buffer);
    buffer[0] = 'X';
    const char* b = kobl_intern("intern me");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    EXPECT_STREQ(a, "intern me");
    EXPECT_NE(a, kobl_intern("intern me too"));
    EXPECT_NE(kobl_intern("Xntern me"), a);
}

}  // namespace
