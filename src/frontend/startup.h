// The program's entry: start-up in its fixed order (data, settings, command
// line, lists, window, audio, OpenGL, controls, physics world, the first
// race), the main loop, and the shut-down that releases what exists in the
// reverse order and saves the settings.
#pragma once

struct RunOptions;

// Returns the process exit status. accepted_digests: the digests of the
// game data sets the program accepts (a null-terminated list).
int rutline_main(int argc, char** argv, const char* const* accepted_digests);

// The detail parameters derived from the settings (before the command line
// overrides them).
void startup_derive_detail(RunOptions* options);
