/*
 * Copies each message to the log and into a ring of fixed-length lines, where a new message
 * overwrites the oldest line and postpones the time at which shown lines start to retire.
 */
#include "files/message.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/log.h"

MessageRing msg_ring;
MessageHooks msg_hooks;

static double game_clock_now() { return msg_hooks.game_clock ? msg_hooks.game_clock() : 0.0; }

void msg_print(const char* text) {
    size_t len = strlen(text);
    if (len > 0 && text[len - 1] == '\n')
        kobl_log("%s", text);
    else
        kobl_log("%s\n", text);
    char* line = msg_ring.lines[msg_ring.write_index];
    msg_ring.write_index = (msg_ring.write_index + 1) % MSG_RING_LINES;
    size_t n = len < MSG_LINE_CHARS - 1 ? len : MSG_LINE_CHARS - 1;
    memcpy(line, text, n);
    line[n] = '\0';
    if (msg_ring.visible_count < MSG_VISIBLE_MAX) msg_ring.visible_count++;
    msg_ring.hide_time = game_clock_now() + 2.0;
}

void msg_printf(const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    msg_print(text);
}

void msg_clear_all() {
    for (auto& line : msg_ring.lines) line[0] = '\0';
}

void msg_expire(double game_clock) {
    if (game_clock > msg_ring.hide_time && msg_ring.visible_count > 0) {
        msg_ring.visible_count--;
        // Three lines printed at 10 s: a call at 12.1 retires one and sets 17.1 for the next.
        msg_ring.hide_time = game_clock + 5.0;
    }
}

const char* msg_line_back(int k) {
    // The remainder of a negative number is negative, hence the second step: write index 0 and k =
    // 1 give -1, then 49.
    int i = ((msg_ring.write_index - k) % MSG_RING_LINES + MSG_RING_LINES) % MSG_RING_LINES;
    return msg_ring.lines[i];
}
