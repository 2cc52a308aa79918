// Messages for the player: msg_print writes the text to the log and into the
// MessageRing, whose newest lines the HUD shows and the console lists.
#pragma once

enum { MSG_RING_LINES = 50, MSG_LINE_CHARS = 128, MSG_VISIBLE_MAX = 5 };

struct MessageRing {
    char lines[MSG_RING_LINES][MSG_LINE_CHARS];
    int write_index;    // the line the next message fills; the oldest line
    int visible_count;  // newest lines shown on the HUD, 0..5
    double hide_time;   // game clock time at which one shown line retires
};

extern MessageRing msg_ring;

// The game clock in seconds, as the front end keeps it (AppContext).
struct MessageHooks {
    double (*game_clock)();
};
extern MessageHooks msg_hooks;

void msg_print(const char* text);
// msg_print of a printf-style text (cut at 1023 characters).
void msg_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Empties all 50 lines (start-up, before the first message).
void msg_clear_all();
// The main loop's once-per-frame expiry: one shown line goes when the game
// clock is past the hide time, and the next goes 5 s later.
void msg_expire(double game_clock);
// The ring line k places before the write index (1 = newest).
const char* msg_line_back(int k);
