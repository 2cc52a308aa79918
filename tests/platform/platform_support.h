// Fixtures for the platform layer's tests: the log captured into a file of the
// test's own, and a window record with scripted input devices that needs no
// display.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/log.h"
#include "platform/window_internal.h"
#include "support/tmpdir.h"

// Every log line of the test goes to a file of its own.
class LogCapture {
public:
    LogCapture() : path_(dir_.file("log.txt")) {
        setenv("KOBL_LOGFILE", path_.c_str(), 1);
        kobl_log_reset();
        kobl_log_name_file(nullptr);
    }
    ~LogCapture() {
        kobl_log_reset();
        unsetenv("KOBL_LOGFILE");
    }
    std::string text() const { return read_file(path_); }
    bool has_line(const std::string& line) const { return text().find("] " + line) != std::string::npos; }

private:
    TempDir dir_;
    std::string path_;
};

// A device whose operations count their calls and answer what the test says.
struct FakeDevice {
    KoblInputDevice record = {};
    int enable_result = 1, open_result = 1;
    int enable_calls = 0, open_calls = 0, release_calls = 0, poll_calls = 0;
    std::vector<int> axis_values;
    std::vector<uint32_t> pushed_on_poll;  // codes pushed as presses at each poll

    static FakeDevice* of(KoblInputDevice* d) { return static_cast<FakeDevice*>(d->system); }
    static int enable(KoblInputDevice* d) { return ++of(d)->enable_calls, of(d)->enable_result; }
    static int open(KoblInputDevice* d) { return ++of(d)->open_calls, of(d)->open_result; }
    static void release(KoblInputDevice* d) { ++of(d)->release_calls; }
    static int read(KoblInputDevice* d, int axis) { return of(d)->axis_values.at(size_t(axis)); }
    static void poll(KoblInputDevice* d) {
        ++of(d)->poll_calls;
        for (uint32_t code : of(d)->pushed_on_poll) kobl_event_push_now(d->window, code, 1);
    }
    static void destroy(KoblInputDevice*) {}
    static const KoblDeviceOps ops;
};
inline const KoblDeviceOps FakeDevice::ops = {FakeDevice::enable, FakeDevice::open, FakeDevice::release,
                                              FakeDevice::read, FakeDevice::poll, FakeDevice::destroy};

// A window record with no native window: pumping does nothing, devices are fakes.
class FakeWindow {
public:
    KoblWindow window;
    ~FakeWindow() { kobl_devices_release_all(&window); }

    FakeDevice& add_device(const char* name, int axes, int buttons) {
        devices_.push_back(std::make_unique<FakeDevice>());
        FakeDevice& fake = *devices_.back();
        kobl_device_unique_name(&window, name, fake.record.name);
        fake.record.id = kobl_device_make_id(&window, fake.record.name);
        fake.record.axis_count = axes;
        fake.record.button_count = buttons;
        fake.record.ops = &FakeDevice::ops;
        fake.record.system = &fake;
        fake.axis_values.assign(size_t(axes), 0);
        kobl_device_add(&window, &fake.record);
        return fake;
    }

private:
    std::vector<std::unique_ptr<FakeDevice>> devices_;
};
