/*
 * Checks how input devices get their ids and names, and how those names lead to button codes and
 * axis handles and back again. Most tests build a FakeWindow and add FakeDevices, whose settable
 * results and call counters show what the layer asked of them. An id sits in bits 16 to 30 and a
 * button index in the low 8 bits, so a button's code is id | index. The roll call tests at the end
 * fill the window with the mouse, keyboard and a virtual SDL joystick instead, then follow the
 * game's aliases to them.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/input.h"
#include "platform_support.h"

namespace {

// The sum of the characters at even positions plus 256 times the sum at odd positions is cut to 15
// bits and shifted up by 16. "Mouse" gives 295 + 57856 = 58151, cut to 0x6327, so its id is
// 0x63270000.
TEST(DeviceIds, SumsOfEvenAndOddCharacters) {
    FakeWindow w;
    // "Mouse": even positions M u e = 295, odd positions o s = 226.
    EXPECT_EQ(kobl_device_make_id(&w.window, "Mouse"), uint32_t((295 + 226 * 256) & 0x7FFF) << 16);
    // Characters count as signed bytes.
    EXPECT_EQ(kobl_device_make_id(&w.window, "\xFF"), 0x7FFF0000u);
    // 1 + 256 * -1 is -255, whose low 15 bits are 0x7F01. Unsigned characters would give a
    // different id.
    EXPECT_EQ(kobl_device_make_id(&w.window, "\x01\xFF"), 0x7F010000u);
}

TEST(DeviceIds, CollisionsAndZeroMoveOn) {
    FakeWindow w;
    EXPECT_EQ(kobl_device_make_id(&w.window, ""), 0x10000u);  // 0 is never an id
    FakeDevice& a = w.add_device("A", 0, 0);
    EXPECT_EQ(a.record.id, 0x410000u);
    // "A#2" sums to 65 + 50 at the even positions and 35 at the odd one: 115 + 35 * 256 = 0x2373,
    // far from the 0x41 of "A".
    FakeDevice& b = w.add_device("A", 0, 0);  // named A#2, whose sum differs
    EXPECT_NE(b.record.id, a.record.id);
    // The id is overwritten to force a collision: "\xFF" wants 0x7FFF, finds it taken, wraps to 0,
    // which is not allowed, and ends at 1.
    a.record.id = 0x7FFF0000u;
    EXPECT_EQ(kobl_device_make_id(&w.window, "\xFF"), 0x10000u);  // wraps within bits 16-30, skipping 0
    a.record.id = 0x10000u;
    // The empty name sums to 0, moves on to 1, finds that taken by the record changed above, and
    // gets 2.
    EXPECT_EQ(kobl_device_make_id(&w.window, ""), 0x20000u);
}

TEST(DeviceNames, BlanksAndDotsGoAndDuplicatesGetANumber) {
    // Names are compared after blanks and dots are removed, so all three joysticks clash and the
    // suffix counts up from #2. Dots and blanks separate a device name from its button or axis, as
    // in "Pad.key[0]" and "Pad button 5", so a name holding them would be ambiguous.
    FakeWindow w;
    EXPECT_STREQ(w.add_device("Joystick 1", 2, 2).record.name, "Joystick1");
    EXPECT_STREQ(w.add_device("Joystick1", 2, 2).record.name, "Joystick1#2");
    EXPECT_STREQ(w.add_device("Joy.stick 1", 2, 2).record.name, "Joystick1#3");
    EXPECT_STREQ(w.add_device("Mouse", 2, 3).record.name, "Mouse");
}

TEST(DeviceNames, LongNamesAreCutSoTheyCanBeBound) {
    FakeWindow w;
    std::string long_name(100, 'x');
    FakeDevice& first = w.add_device(long_name.c_str(), 1, 1);
    FakeDevice& second = w.add_device(long_name.c_str(), 1, 1);
    EXPECT_EQ(strlen(first.record.name), 63u);
    EXPECT_EQ(strlen(second.record.name), 63u);
    // The suffix takes the place of the last characters instead of being added: 61 + 2 is again
    // 63. If the cut came after the suffix, both devices would end up with the same name.
    EXPECT_EQ(std::string(second.record.name), std::string(61, 'x') + "#2");
    // Both cut names must still work inside a longer binding text, for a button and for an axis.
    // Button 0 adds nothing to the id, so the code equals the id itself.
    for (FakeDevice* d : {&first, &second}) {
        int code;
        ASSERT_TRUE(kobl_input_code_from_name(&w.window, &code, (std::string(d->record.name) + ".key[0]").c_str()));
        EXPECT_EQ(uint32_t(code), d->record.id);
        KoblAxisHandle* axis = kobl_axis_open(&w.window, (std::string(d->record.name) + " axis 0").c_str());
        ASSERT_NE(axis, nullptr);
        kobl_axis_close(axis);
    }
}

TEST(DeviceButtons, NamesGiveCodesWithinTheButtonCount) {
    FakeWindow w;
    FakeDevice& pad = w.add_device("Pad", 2, 6);
    FakeDevice& big = w.add_device("Big", 0, 300);
    // An index has to be below the device's button count and also fit 8 bits: Pad stops at 5,
    // while Big has 300 buttons but only 0 to 255 get codes. Names are case-sensitive, and the two
    // spellings "X.key[n]" and "X button n" cannot be mixed.
    struct Case {
        const char* name;
        int64_t code;  // -1: no code
    } cases[] = {
        {"Pad.key[0]", pad.record.id},       {"Pad.key[5]", pad.record.id | 5}, {"Pad button 5", pad.record.id | 5},
        {"Pad.key[6]", -1},                  {"Pad button 300", -1},            {"Pad.key[-1]", -1},
        {"pad.key[0]", -1},                  {"Pad key 1", -1},                 {"Pad.button[1]", -1},
        {"Big.key[255]", big.record.id | 255}, {"Big.key[256]", -1},            {"Big button 299", -1},
        {"Nobody.key[0]", -1},
    };
    for (const Case& c : cases) {
        int code = -1;
        int ok = kobl_input_code_from_name(&w.window, &code, c.name);
        // The wider type keeps -1 apart from every 32-bit code, so a failed lookup cannot be
        // mistaken for a real one.
        EXPECT_EQ(ok ? int64_t(uint32_t(code)) : -1, c.code) << c.name;
    }
    // A successful lookup counts as binding a button and marks the device's buttons as in use.
    EXPECT_EQ(pad.record.buttons_in_use, 1);
}

TEST(DeviceButtons, EnableResultIsTheInUseFlag) {
    FakeWindow w;
    FakeDevice& pad = w.add_device("Pad", 0, 2);
    // The device declines to enable its buttons. The name still gives a code, but the flag stays
    // 0.
    pad.enable_result = 0;
    int code;
    EXPECT_TRUE(kobl_input_code_from_name(&w.window, &code, "Pad.key[1]"));
    EXPECT_EQ(pad.enable_calls, 1);
    EXPECT_EQ(pad.record.buttons_in_use, 0);
}

// A name made from a code must be accepted by the lookup and give the same code, since the blank
// in "Joystick 1" is gone from the stored name.
TEST(DeviceButtons, CodesGiveNamesThatReadBack) {
    FakeWindow w;
    FakeDevice& pad = w.add_device("Joystick 1", 2, 12);
    const char* name = kobl_input_name_from_code(&w.window, int(pad.record.id | 11));
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name, "Joystick1 button 11");
    int code;
    ASSERT_TRUE(kobl_input_code_from_name(&w.window, &code, name));
    EXPECT_EQ(uint32_t(code), pad.record.id | 11);
    // An index that does not fit the low 8 bits names nothing.
    EXPECT_EQ(kobl_input_name_from_code(&w.window, int(pad.record.id | 0x100)), nullptr);
    // Adding 0x10000 moves on to the next id, which no device in this window has.
    EXPECT_EQ(kobl_input_name_from_code(&w.window, int(pad.record.id + 0x10000)), nullptr);
}

TEST(Axes, OpenedOnceAndReleasedWithTheLastHandle) {
    FakeWindow w;
    FakeDevice& pad = w.add_device("Pad", 2, 0);
    pad.axis_values = {-32767, 1234};
    // Both spellings reach the same device, which is opened once however many handles refer to it.
    // axis_references counts the handles, and the release comes only when the count falls back to
    // 0.
    KoblAxisHandle* first = kobl_axis_open(&w.window, "Pad.axis[1]");
    KoblAxisHandle* second = kobl_axis_open(&w.window, "Pad axis 1");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(pad.open_calls, 1);
    EXPECT_EQ(kobl_axis_read(first), 1234);
    kobl_axis_close(first);
    EXPECT_EQ(pad.release_calls, 0);
    EXPECT_EQ(pad.record.axis_references, 1);
    kobl_axis_close(second);
    EXPECT_EQ(pad.release_calls, 1);
    EXPECT_EQ(pad.record.axis_references, 0);

    // After that release a new handle has to open the device again, hence the second open call.
    KoblAxisHandle* again = kobl_axis_open(&w.window, "Pad.axis[0]");
    EXPECT_EQ(pad.open_calls, 2);
    EXPECT_EQ(kobl_axis_read(again), -32767);
    kobl_axis_close(again);
}

TEST(Axes, BadNamesAndRefusedOpens) {
    FakeWindow w;
    FakeDevice& pad = w.add_device("Pad", 2, 0);
    // Pad has axes 0 and 1, so 2 and -1 are out of range. The others lack an index, name an
    // unknown device, differ in case or are empty.
    for (const char* name : {"Pad.axis[2]", "Pad.axis[-1]", "Pad axis", "Nobody.axis[0]", "pad.axis[0]", ""})
        EXPECT_EQ(kobl_axis_open(&w.window, name), nullptr) << name;
    pad.open_result = 0;
    EXPECT_EQ(kobl_axis_open(&w.window, "Pad.axis[0]"), nullptr);
    // A refused open must leave the count at 0, since there is no handle whose close could bring
    // it down again.
    EXPECT_EQ(pad.record.axis_references, 0);
}

TEST(Axes, WindowCloseReleasesOpenAxes) {
    FakeWindow w;
    FakeDevice& pad = w.add_device("Pad", 1, 0);
    KoblAxisHandle* handle = kobl_axis_open(&w.window, "Pad.axis[0]");
    ASSERT_NE(handle, nullptr);
    // One handle is still open here, so the device has to be released by this call and not by a
    // later close.
    kobl_devices_release_all(&w.window);
    EXPECT_EQ(pad.release_calls, 1);
    EXPECT_EQ(w.window.devices, nullptr);
    delete handle;  // the game's handle outlives the device list; only its memory is left
}

TEST(Axes, AxisNamesAreListedOnce) {
    FakeWindow w;
    kobl_window_add_axis_name(&w.window, "Joystick1 axis 0");
    kobl_window_add_axis_name(&w.window, "Joystick1 axis 1");
    kobl_window_add_axis_name(&w.window, "Joystick1 axis 0");
    // The list is handed out as a plain array that ends in null, and adding names does not put
    // that null there. The repeated name is dropped, so the null comes third.
    w.window.axis_names.push_back(nullptr);
    const char* const* names = kobl_window_axis_names(&w.window);
    EXPECT_STREQ(names[0], "Joystick1 axis 0");
    EXPECT_STREQ(names[1], "Joystick1 axis 1");
    EXPECT_EQ(names[2], nullptr);
}

// The roll call needs no display for the system mouse, and the aliases the
// game binds by default lead to it.
TEST(RollCall, MouseAndPointerWithTheirAliases) {
    // The capture must exist before the roll call, whose log lines are checked below. The cursor
    // device is not part of the roll call and is created separately.
    LogCapture log;
    FakeWindow w;
    kobl_dinput_roll_call(&w.window);
    kobl_cursor_device_create(&w.window);
    EXPECT_TRUE(log.has_line("Input device roll call...\n"));
    EXPECT_TRUE(log.has_line("Mouse (Mouse)\n"));
    EXPECT_TRUE(log.has_line("2 axes, 3 keys\n"));
    EXPECT_TRUE(log.has_line("axis 1 is relative\n"));
    EXPECT_TRUE(log.has_line("End of input device roll call\n"));

    KoblInputDevice* mouse = kobl_device_find(&w.window, "Mouse");
    ASSERT_NE(mouse, nullptr);
    // An alias stands for a device name and axis, so "mouse-x" gives a handle on axis 0 of the
    // very device found under "Mouse".
    KoblAxisHandle* x = kobl_axis_open(&w.window, "mouse-x");
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->device, mouse);
    EXPECT_EQ(x->axis, 0);
    // Relative: each read gives the motion since the one before.
    w.window.mouse_motion[0] = 17;
    EXPECT_EQ(kobl_axis_read(x), 17);
    EXPECT_EQ(kobl_axis_read(x), 0);
    kobl_axis_close(x);

    KoblAxisHandle* cy = kobl_axis_open(&w.window, "cursor-y");
    ASSERT_NE(cy, nullptr);
    EXPECT_STREQ(cy->device->name, "cursor");
    EXPECT_EQ(cy->axis, 1);
    kobl_axis_close(cy);

    // The mouse device numbers right as 1 and middle as 2. The window's own mouse events are the
    // other way round, with middle at 0x2001 and right at 0x2002.
    struct Case {
        const char* alias;
        uint32_t button;
    } buttons[] = {{"mouse-left", 0}, {"mouse-right", 1}, {"mouse-middle", 2}};
    for (const Case& c : buttons) {
        int code;
        ASSERT_TRUE(kobl_input_code_from_name(&w.window, &code, c.alias)) << c.alias;
        EXPECT_EQ(uint32_t(code), mouse->id | c.button);
    }
    int code;
    EXPECT_FALSE(kobl_input_code_from_name(&w.window, &code, "joystick-a-1"));  // no joystick here

    // The keyboard is a device of the roll call too: its buttons are the
    // set-1 scan codes (0x80 for the extended keys), so a binding to one of
    // them resolves.
    EXPECT_TRUE(log.has_line("Keyboard (Keyboard)\n"));
    EXPECT_TRUE(log.has_line("0 axes, 256 keys\n"));
    KoblInputDevice* keyboard = kobl_device_find(&w.window, "Keyboard");
    ASSERT_NE(keyboard, nullptr);
    // The index is a decimal scan code and both spellings work. After the loop `code` still holds
    // the second one, 157, which the next checks use.
    for (const char* name : {"Keyboard.key[57]", "Keyboard button 157"}) {
        ASSERT_TRUE(kobl_input_code_from_name(&w.window, &code, name)) << name;
        EXPECT_EQ(uint32_t(code) & 0xFFFF0000u, keyboard->id) << name;
    }
    EXPECT_EQ(code & 0xFF, 157);  // right Ctrl: 0x1D, extended
    EXPECT_STREQ(kobl_input_name_from_code(&w.window, code), "Keyboard button 157");
    EXPECT_FALSE(kobl_input_code_from_name(&w.window, &code, "Keyboard.key[256]"));
    // The alias lookup only returns text, so it works although no second joystick exists.
    EXPECT_STREQ(kobl_alias_lookup("joystick-b-y"), "Joystick2.axis[1]");
}

// The joystick path for real, on SDL's virtual joystick: the name the
// built-in aliases expect, an axis over its whole range, and a button that
// comes through the ring as id | index.
TEST(RollCall, AVirtualJoystickIsJoystick1) {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
    SDL_VirtualJoystickDesc desc = {};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = 2;
    desc.nbuttons = 4;
    desc.name = "Test Pad";
    // The joystick has to be attached before the roll call, which lists the devices present at
    // that moment.
    int index = SDL_JoystickAttachVirtualEx(&desc);
    ASSERT_GE(index, 0) << SDL_GetError();
    SDL_Joystick* pad = SDL_JoystickOpen(index);
    ASSERT_NE(pad, nullptr);
    {
        // The inner block ends the fake window, with its use of the joystick, before the joystick
        // is closed and detached below.
        LogCapture log;
        FakeWindow w;
        kobl_dinput_roll_call(&w.window);
        EXPECT_TRUE(log.has_line("Joystick 1 (Test Pad)\n"));
        KoblInputDevice* joystick = kobl_device_find(&w.window, "Joystick1");
        ASSERT_NE(joystick, nullptr);
        EXPECT_EQ(joystick->axis_count, 2);
        EXPECT_EQ(joystick->button_count, 4);

        KoblAxisHandle* x = kobl_axis_open(&w.window, "joystick-a-x");
        ASSERT_NE(x, nullptr);
        EXPECT_EQ(x->device, joystick);
        // Only -32768 changes, to -32767, which makes the range the same on both sides of 0.
        // -16384 comes through as it is, so values are limited and not rescaled.
        struct Case {
            Sint16 in;
            int out;
        } axis[] = {{-32768, -32767}, {-16384, -16384}, {0, 0}, {12345, 12345}, {32767, 32767}};
        for (const Case& c : axis) {
            ASSERT_EQ(SDL_JoystickSetVirtualAxis(pad, 0, c.in), 0);
            EXPECT_EQ(kobl_axis_read(x), c.out) << c.in;
        }
        kobl_axis_close(x);

        int code = 0;
        // Looking the name up also marks the device's buttons as in use. Without that the joystick
        // would not be polled and the press below would not arrive.
        ASSERT_TRUE(kobl_input_code_from_name(&w.window, &code, "Joystick1.key[2]"));
        EXPECT_EQ(uint32_t(code), joystick->id | 2u);
        ASSERT_EQ(SDL_JoystickSetVirtualButton(pad, 2, SDL_PRESSED), 0);
        int got = 0, pressed = 0;
        // The ring is empty, so this call polls the joystick, and the change of button 2 since it
        // was last seen becomes an event.
        ASSERT_TRUE(kobl_event_get(&w.window, &got, &pressed));
        EXPECT_EQ(got, code);
        EXPECT_EQ(pressed, 1);
        ASSERT_EQ(SDL_JoystickSetVirtualButton(pad, 2, SDL_RELEASED), 0);
        ASSERT_TRUE(kobl_event_get(&w.window, &got, &pressed));
        EXPECT_EQ(got, code);
        EXPECT_EQ(pressed, 0);
        EXPECT_STREQ(kobl_input_name_from_code(&w.window, code), "Joystick1 button 2");
    }
    SDL_JoystickClose(pad);
    SDL_JoystickDetachVirtual(index);
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
}

}  // namespace
