// Points series: championships of events against a fixed field of robot
// riders, each described by a ".series" data file and its "_standings" file
// in the home folder, which holds every completed event's finishing
// positions. Series slots 0..N-1 are the robots in the file's order, slot N
// the local player. An event whose round-points table has a non-zero first
// entry ends a round; round positions rank the slots by the points of the
// round's events. The standings screen enters an event (series_state.raced
// and raced_event); series_record_event stores its result when the results
// become final or the race is left earlier.
#pragma once
#include <cstdint>

struct DataStream;

enum {
    SERIES_SLOTS = 40,  // N robots + the player
    SERIES_MAX_ROBOTS = SERIES_SLOTS - 1,
    // A season longer than this is refused, so that a damaged count never
    // reaches the allocator.
    SERIES_MAX_EVENTS = 1000,
    SERIES_NAME_MAX = 1023,
    // A robot rides with its number on its plate, which holds seven
    // characters, and a lineup names it as 1000 + its number: a number
    // beyond either (a negative one among them) could not reach its bike,
    // so the series is refused.
    SERIES_MAX_NUMBER = 9999999,
};

enum SeriesSkill { SERIES_NOVICE = 0, SERIES_AMATEUR = 1, SERIES_EXPERT = 2 };

struct SeriesEvent {
    const char* name;  // interned
    int32_t track;     // index into the track folder names given to the loader
    int32_t minutes;
    int32_t laps;
    int32_t points[SERIES_SLOTS];        // by finishing position, 0 the winner
    int32_t round_points[SERIES_SLOTS];  // by round position
    int32_t finishing_position[SERIES_SLOTS];  // per slot, 0-based, always 0..N
    int32_t round_position[SERIES_SLOTS];      // per slot; set for events that end a round
};

struct SeriesRecord {
    const char* name;      // interned
    char* standings_file;  // "@" + series file name + "_standings"
    int32_t event_count;
    SeriesEvent* events;
    int32_t completed_events;  // the next event to race has this index
    int32_t robot_skill;       // SeriesSkill
    int32_t robot_count;       // N, 0..39
    int32_t robot_numbers[SERIES_SLOTS];
};

struct SeriesState {
    SeriesRecord* series;
    int count;
    int shown;        // the series on the standings screen
    int raced;        // -1: none
    int raced_event;  // -1: none
};
extern SeriesState series_state;

// Every ".series" data file in name order with its standings; a file that
// fails a check is skipped (with a debug level, what was read is logged).
// Track names must equal one of the folder names. Returns 1.
int series_load_all(const char* const* track_folders, int track_count, int debug_level);
// One series from an open stream of the named file, standings not read: 1,
// or 0 (the record's events freed) when the file fails a check. An event of
// more than a day's minutes or more laps than a demo holds (negative ones
// too) and a robot number no plate can carry are refused with a message
// naming them. With a debug level, the series and each event are logged as
// they are read, a refused file's too.
int series_read(DataStream* f, const char* file, const char* const* track_folders, int track_count,
                int debug_level, SeriesRecord* out);
// The standings of an open stream: completed events and round positions.
// A position outside 0..N reads as N, the place of an unrecorded rider.
void series_read_standings(DataStream* f, SeriesRecord* s);
// Writes the standings file anew (temporary file, then rename): 1 when it
// was put in place.
int series_write_standings(const SeriesRecord* s);
// The round positions of every completed event, recomputed.
void series_compute_round_positions(SeriesRecord* s);
int series_event_ends_round(const SeriesEvent& e);

// Records the event being raced, if any, from the race session's orders.
void series_record_event();

// Frees every record and clears the state (tests, and a second loading).
void series_free_all();
void series_free_record(SeriesRecord* s);
