// The settings file "config" in the home folder: one "key=value" line per
// setting, in one fixed order, read at start-up and written at shut-down. A
// line that names no setting, holds no usable value (non-finite, an integer
// out of its bounds, a binding to nothing) or runs past 1023 characters is
// passed over and the setting keeps its value; reals are clamped to their
// slider. Also the stability preset, which derives twelve advanced handling
// settings from "Stability", and the transfer of the handling settings into
// a bike.
#pragma once

struct Bike;
struct MenuKeyBinding;

// Loads "@config"; a missing file keeps every value.
void cfg_read();
// Saves to "@config" through a temporary file, so a failed save keeps the old
// file; a failure is reported on the message line and standard error.
void cfg_write();
// The same for any stream name; 1 when the file was read or written.
int cfg_read_from(const char* name);
int cfg_write_to(const char* name);

// "(k)<key name>", a bare key name, or "(<min>,<max>)<axis name>". 1 when
// the binding was set; 0 (binding unchanged) for an empty name or a
// non-finite range.
int cfg_parse_binding(MenuKeyBinding* binding, const char* value);

// The twelve advanced stability settings as the preset gives them for the
// stability value (0..100).
void cfg_apply_stability_preset(int stability);
// Every handling setting into the bike through its setters.
void cfg_apply_handling_settings(Bike* bike);
