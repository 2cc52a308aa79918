// Real key presses for the e2e tests: xdotool on the test's own X server,
// sent to the game's window once it is found and focused.
#pragma once
#include <sys/types.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "program.h"

namespace e2e {

using namespace std::chrono_literals;

// xdotool with these arguments; 1 when it succeeded.
inline bool xdo(const std::string& args) {
    return std::system(("xdotool " + args + " >/dev/null 2>&1").c_str()) == 0;
}

// " key key ..." of one key n times.
inline std::string repeat(const char* key, int n) {
    std::string s;
    for (int i = 0; i < n; i++) s += std::string(" ") + key;
    return s;
}

// Presses keys with the game's window focused; `settle` lets the frame after
// a screen change pass, since the presses that follow one in the same frame
// are dropped.
inline void keys(const std::string& names) { EXPECT_TRUE(xdo("key --delay 30" + names)) << names; }
inline void settle() { std::this_thread::sleep_for(400ms); }

// The first window of the process, or "" while it has none.
inline std::string window_of(pid_t pid) {
    std::string id;
    if (FILE* p = popen(("xdotool search --pid " + std::to_string(pid) + " 2>/dev/null").c_str(), "r")) {
        int c;
        while ((c = fgetc(p)) != EOF && c != '\n') id += char(c);
        pclose(p);
    }
    return id;
}

// Waits for the game's window and focuses it, the pointer out of the way.
inline bool focus_window(pid_t pid) {
    for (int i = 0; i < 150; i++) {
        const std::string id = window_of(pid);
        if (!id.empty() && xdo("windowfocus --sync " + id)) {
            xdo("mousemove 2000 2000");
            return true;
        }
        std::this_thread::sleep_for(100ms);
    }
    return false;
}

// Waits until the game has drawn with OpenGL, then focuses its window and
// lets it settle, so that the keys that follow reach the menus.
inline void focus_when_drawn(const Started& r) {
    ASSERT_TRUE(wait_for_text(r.log, "GL_RENDERER: ", 30s)) << read_file(r.log);
    ASSERT_TRUE(focus_window(r.pid));
    settle();
}

}  // namespace e2e
