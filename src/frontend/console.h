// The console's entry line: a line beginning with "/" or a backslash is a
// command ("savetrackinfo", "renderstats", "togglespy", "bbopt N"), any other
// line is a chat message for the race server, at most one every 2 s of the
// game clock. Offline a chat line only says so; online it goes to the
// network client's queue of reliable messages, cut to 466 bytes.
#pragma once

// The render-statistics maxima the HUD shows and raises each frame;
// "renderstats" starts them again from 0.
struct RenderStatsMax {
    int ground_polygons, model_polygons, billboards, decals, texture_changes, shader_changes;
};
extern RenderStatsMax hud_render_stats_max;

// The game clock time of the last chat line sent (0 at start).
extern double console_last_chat_time;

// 1: the line was used and the entry line is cleared; 0: it stays for
// editing (an unknown command, a chat line too soon after the last).
int console_execute(const char* line);
// "@<track folder>.trackinfo" for the loaded track: its folder, display name,
// lap entry counts and hash. 0 without a track or when the file could not be
// written (said on the message line).
int console_save_track_info();
