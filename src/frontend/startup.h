// The program's entry: start-up in its fixed order (data, settings, command
// line, lists, window, audio, OpenGL, controls, physics world, the first
// race), the main loop, and the shut-down that releases what exists in the
// reverse order and saves the settings.
#pragma once

struct MainLoop;
struct RunOptions;

// Returns the process exit status. accepted_digests: the digests of the
// game data sets the program accepts (a null-terminated list).
int rutline_main(int argc, char** argv, const char* const* accepted_digests);

// The detail parameters derived from the settings (before the command line
// overrides them).
void startup_derive_detail(RunOptions* options);

// The windowed size from the command line or the settings file, clamped to
// what a window can have (64 to 16384 pixels a side), so that an odd value
// still opens a window; the clamped size is the one saved at exit.
void startup_bound_window_size(RunOptions* options);

// Race control's view of the run: the options it reads and its hook table of
// calls up into the front end (the player's looks and handling settings, the
// chosen track and demo, the viewed slot, the free camera, engine voices,
// the caches, the network client), installed for the loop's races.
void startup_set_up_race_control(MainLoop* loop);
