// Learned lines. The lap is cut into line segments at its split gate entries;
// a human rider's path is sampled into a trail, and each cleanly ridden
// segment's trail becomes a candidate line of that segment, stored one
// segment late so that its second time covers the segment after it. Each
// segment keeps at most 45 lines; robots credit the lines they ride with
// their times or failures, which steers their choices and which lines are
// given up. The store is saved per track and robot skill in a "ct03" text
// file ("lines_novice", "lines_amateur", "lines_expert").
#pragma once
#include <cstdint>

struct Bike;
struct DataStream;
struct LineSlot;
struct TrailPoint;

enum { LINE_SKILLS = 3 };

// Lines files never hold more points per line than this (a line sampled
// four times a second for over an hour); a larger count is a damaged record.
constexpr int LINE_MAX_POINTS = 16384;

// The lines-file name of a robot skill 0..2; null outside.
const char* lines_file_name(int skill);
// Segments in the store (first-lap plus per-lap), 0 without a store.
int lines_segment_count();
// Store index of segment number k, and that segment's 45 slots (null
// without a store).
int lines_store_index(int k);
LineSlot* lines_segment(int k);
// A slot emptied: points freed, times unset, statistics and id 0.
void lines_clear_slot(LineSlot* slot);
void lines_empty_store();

int autopilot_slot_expected_ticks(const LineSlot* slot);
int autopilot_slot_to_evict(const LineSlot* slots);
// One record into the slot (null: read and dropped). 0 when the record does
// not parse (the reading cannot go on past it); a line with a point beyond
// the range of a float is read past and dropped. The slot stays empty unless the record
// was taken.
int lines_read_line(DataStream* stream, LineSlot* slot);
int lines_segments_straddle(const float a[3], const float b[3], const float c[3], const float d[3]);

// Race start's parts: closing the previous race, the loaded skill's store
// saved (only when it was loaded from a file or learned something, so that a
// file the store could not read is never overwritten by an empty store) and
// emptied; then with the track loaded, the new skill's file read; then the
// analysis: crowded first-lap segments thinned and the line sets planned.
void lines_race_close();
void lines_race_start(int skill);
void lines_analyze();
// Reads the file into the empty store; 1 when its segment count matched.
int lines_load(const char* file);
// Writes the store under the file name into the track folder; nothing when
// learning is off or the file cannot be opened.
void lines_save(const char* file);
// The store written as a "ct03" file to a path; 1 when all of it was written.
int lines_write_file(const char* path);
// Shut-down: the loaded skill's store saved when worth it, then emptied.
void lines_save_loaded();
void lines_store_empty();
// Thins first-lap segments holding more than 43 lines, two lines a pass.
void lines_thin_first_lap();

// The line learner's parts of the gate work: the trail point and mishap test
// (every tick), the spoiled trail (a gate reached during a mishap) and the
// segment end (a split entry e reached by window offset `offset`).
void lines_gate_tick_start(Bike* bike);
void lines_spoil_trail(Bike* bike);
void lines_segment_end(Bike* bike, int e, int offset);
