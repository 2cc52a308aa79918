#include "platform/log.h"

#include <SDL.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/input.h"

namespace {

struct LogState {
    bool initialised = false;
    FILE* file = nullptr;
    std::mutex lock;  // one whole line per write, whichever thread logs
};
LogState g_log;

std::string g_options;
bool g_options_read = false;

int64_t (*g_clock_source)() = nullptr;
void (*g_sleep_hook)(int64_t) = nullptr;

int64_t system_clock_us() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

void write_line(const char* format, va_list args) {
    if (!g_log.file) return;
    int s, us;
    kobl_time_now(&s, &us);
    char prefix[64];
    int n = snprintf(prefix, sizeof prefix, "[%d:%02d:%02d.%02d] ", s / 3600, (s / 60) % 60, s % 60,
                     us / 10000);
    std::string line(prefix, size_t(n));
    char text[1024];
    va_list copy;
    va_copy(copy, args);
    int len = vsnprintf(text, sizeof text, format, copy);
    va_end(copy);
    if (len < 0) return;
    if (size_t(len) < sizeof text) {
        line.append(text, size_t(len));
    } else {
        std::string big(size_t(len) + 1, '\0');
        vsnprintf(&big[0], big.size(), format, args);
        line.append(big.data(), size_t(len));
    }
    std::lock_guard<std::mutex> hold(g_log.lock);
    fwrite(line.data(), 1, line.size(), g_log.file);
    fflush(g_log.file);
}

void write_line_f(const char* format, ...) KOBL_PRINTF(1, 2);
void write_line_f(const char* format, ...) {
    va_list args;
    va_start(args, format);
    write_line(format, args);
    va_end(args);
}

// Decides the log file once per run: KOBL_LOGFILE when set, else the given
// default (may be null).
void decide_log_file(const char* default_path) {
    g_log.initialised = true;
    const char* name = getenv("KOBL_LOGFILE");
    if (!name) name = default_path;
    if (!name) return;
    const char* mode = "w";
    if (strncmp(name, ">>", 2) == 0) {
        mode = "a";
        name += 2;
    } else if (name[0] == '>') {
        name += 1;
    }
    g_log.file = fopen(name, mode);
    if (!g_log.file) return;
    write_line_f("Logfile \"%s\" opened\n", name);
    write_line_f("KOBL 0.31\n");
}

const std::string& options_text() {
    if (!g_options_read) {
        const char* env = getenv("KOBL_OPTIONS");
        g_options = env ? env : "";
        g_options_read = true;
    }
    return g_options;
}

// The value text right after "[name:" in the options, or null.
const char* option_value(const char* name) {
    char key[70];
    snprintf(key, sizeof key, "[%.60s:", name);
    const char* at = strstr(options_text().c_str(), key);
    return at ? at + strlen(key) : nullptr;
}

// The box is shown by a child process of its own, and the caller waits for
// it while listening for a quit signal: SDL's own box waits for its helper
// with signals retried, so SIGTERM could never end a program showing it.
void show_box_until_quit(const char* title, const char* text) {
    pid_t child = fork();
    if (child < 0) {
        SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title, text, nullptr);
        return;
    }
    if (child == 0) {
        signal(SIGINT, SIG_DFL);
        signal(SIGTERM, SIG_DFL);
        setpgid(0, 0);
        SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title, text, nullptr);
        _exit(0);
    }
    setpgid(child, child);  // the box's helpers go into the same group
    while (waitpid(child, nullptr, WNOHANG) == 0) {
        if (kobl_quit_requested()) {
            kill(-child, SIGTERM);
            kill(child, SIGTERM);
            waitpid(child, nullptr, 0);
            return;
        }
        kobl_sleep(0, 20000);
    }
}

}  // namespace

void kobl_log_name_file(const char* default_path) {
    if (g_log.initialised) return;
    decide_log_file(default_path);
}

void kobl_log(const char* format, ...) {
    if (!g_log.initialised) decide_log_file(nullptr);
    va_list args;
    va_start(args, format);
    write_line(format, args);
    va_end(args);
}

void kobl_error(const char* text) { kobl_log("Error: %s\n", text); }

void kobl_log_reset() {
    std::lock_guard<std::mutex> hold(g_log.lock);
    if (g_log.file) fclose(g_log.file);
    g_log.file = nullptr;
    g_log.initialised = false;
}

int kobl_option_bool(const char* name, int default_value) {
    const char* v = option_value(name);
    if (!v) return default_value;
    if (strncmp(v, "yes]", 4) == 0 || strncmp(v, "on]", 3) == 0) return 1;
    if (strncmp(v, "no]", 3) == 0 || strncmp(v, "off]", 4) == 0) return 0;
    kobl_log("unrecognized setting for %s\n", name);
    return default_value;
}

int kobl_option_int(const char* name, int default_value) {
    const char* v = option_value(name);
    if (!v) return default_value;
    char* end = nullptr;
    long n = strtol(v, &end, 10);
    if (end == v) {
        kobl_log("unrecognized setting for %s\n", name);
        return default_value;
    }
    if (n > INT32_MAX) n = INT32_MAX;
    if (n < INT32_MIN) n = INT32_MIN;
    return int(n);
}

void kobl_options_reset() {
    g_options.clear();
    g_options_read = false;
}

int64_t kobl_clock_us() { return g_clock_source ? g_clock_source() : system_clock_us(); }

void kobl_clock_set_source(int64_t (*source_us)()) { g_clock_source = source_us; }

int kobl_time_now(int* seconds, int* microseconds) {
    int64_t us = kobl_clock_us();
    *seconds = int(us / 1000000);
    *microseconds = int(us % 1000000);
    return 1;
}

void kobl_sleep_set_hook(void (*sleep_us)(int64_t)) { g_sleep_hook = sleep_us; }

void kobl_sleep(int seconds, int microseconds) {
    if (seconds < 0) seconds = 0;
    if (microseconds < 0) microseconds = 0;
    int64_t total_us = int64_t(seconds) * 1000000 + microseconds;
    if (g_sleep_hook) {
        g_sleep_hook(total_us);
        return;
    }
    // The wait goes in slices so that a quit signal ends it within one: a
    // program asked to quit does not sleep out a long frame first.
    const int64_t slice_us = 50000;
    int64_t deadline = kobl_clock_us() + total_us;
    for (;;) {
        if (kobl_quit_requested()) return;
        int64_t left = deadline - kobl_clock_us();
        if (left <= 0) return;
        if (left <= 1000) {
            sched_yield();
            continue;
        }
        int64_t us = left - 1000 < slice_us ? left - 1000 : slice_us;
        timespec ts{time_t(us / 1000000), long(us % 1000000) * 1000L};
        nanosleep(&ts, nullptr);
    }
}

void kobl_message_box(const char* title, const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    fprintf(stderr, "%s: %s%s", title, text, (text[0] && text[strlen(text) - 1] == '\n') ? "" : "\n");
    fflush(stderr);
    // Without a display there is nobody to press OK; standard error has it.
    if (getenv("DISPLAY") || getenv("WAYLAND_DISPLAY")) show_box_until_quit(title, text);
}
