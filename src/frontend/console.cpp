/*
 * Carries out a line entered in the console. console_execute sends commands to run_command and
 * other text to send_chat, and passes their 1 or 0 back as the sign whether the line was used.
 * Commands act directly on global state shared with the rest of the program, while chat is held
 * back by the time of the last accepted line.
 */
#include "frontend/console.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "files/datastream.h"
#include "files/message.h"
#include "frontend/app.h"
#include "frontend/lists.h"
#include "frontend/settings.h"
#include "net/protocol.h"
#include "net/session.h"
#include "race/race.h"
#include "sim/track.h"

RenderStatsMax hud_render_stats_max;
double console_last_chat_time = 0.0;

namespace {

constexpr double CHAT_INTERVAL = 2.0;  // seconds of game clock between chat lines

// The first listed display name of the folder, else the folder itself.
const char* track_long_name(const char* folder) {
    // folders and names run in parallel: the same index describes one track.
    for (int i = 0; i < track_list.folders.count; i++)
        if (strcmp(track_list.folders[i], folder) == 0) return track_list.names[i];
    return folder;
}

// A failed write shows in dfile_close.
void write_track_info(DataStream* s) {
    const char* folder = g_track.name;
    dfile_printf(s, "dir=%s\n", folder);
    dfile_printf(s, "longname=%s\n", track_long_name(folder));
    dfile_printf(s, "firstlap=%d\n", g_track.first_lap_length);
    dfile_printf(s, "normallap=%d\n", g_track.normal_lap_length);
    dfile_puts(s, "hash=");
    // Two lowercase digits per byte, zero-padded, so byte 10 gives "0a" and the text length stays
    // fixed.
    for (unsigned char byte : g_track.hash) dfile_printf(s, "%02x", byte);
    dfile_puts(s, "\n");
}

void set_billboard_lookahead(const char* text) {
    int n;
    // The number may follow with or without a space. Unreadable or out-of-range text changes
    // nothing, and the message then shows the value still in force.
    if (sscanf(text, "%d", &n) == 1 && n >= 0 && n <= BILLBOARD_LOOKAHEAD_MAX) billboard_optimize_lookahead = n;
    msg_printf("Billboard optimization window is now %d", billboard_optimize_lookahead);
}

int run_command(const char* command) {
    if (strcmp(command, "savetrackinfo") == 0) {
        // The line counts as used even when the save fails; the result is dropped.
        console_save_track_info();
        return 1;
    }
    if (strcmp(command, "renderstats") == 0) {
        run_options.draw_render_stats = 1;
        hud_render_stats_max = RenderStatsMax{};
        return 1;
    }
    if (strcmp(command, "togglespy") == 0) {
        app_context.spy = !app_context.spy;
        msg_print(app_context.spy ? "Spy mode ON" : "Spy mode OFF");
        return 1;
    }
    if (strncmp(command, "bbopt", 5) == 0) {
        set_billboard_lookahead(command + 5);
        return 1;
    }
    return 0;
}

int send_chat(const char* line) {
    const double now = app_context.game_clock;
    // Exactly 2 s later is still too soon: after a line at 10.0, one at 12.0 is refused.
    if (now <= console_last_chat_time + CHAT_INTERVAL) {
        msg_print("No one likes a spammer");
        return 0;
    }
    // Set before queueing, so an offline attempt uses up the interval too.
    console_last_chat_time = now;
    // Offline the queue says "Not connected to server" and takes nothing.
    net_queue_reliable(NET_MSG_TEXT, line, int(std::min(strlen(line), size_t(NET_RELIABLE_PAYLOAD_MAX))));
    return 1;
}

}  // namespace

int console_save_track_info() {
    // A name is set before its track loads, and stays when the load fails.
    if (!race_session.track_loaded || !g_track.name) return 0;
    const std::string file = std::string(g_track.name) + ".trackinfo";
    DataStream* s = dfile_open_new(("@" + file).c_str(), "wb");
    if (s) write_track_info(s);
    // The order matters: dfile_close is reached only with an open stream.
    if (!s || !dfile_close(s)) {
        msg_printf("Can't write '%.900s'", file.c_str());
        return 0;
    }
    msg_printf("Track info saved to %.900s", file.c_str());
    return 1;
}

int console_execute(const char* line) {
    if (line[0] == '/' || line[0] == '\\') return run_command(line + 1);
    return send_chat(line);
}
