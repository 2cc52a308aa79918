// The race session: one record holding the race being run (tick counter, start
// and gate drop, time limit and laps, the 40 rider slots with their bikes and
// how each is driven, running and final order, the starting gates' raise),
// the demo being recorded or played with its riders, and every slot's state
// history. race_start (race_start.cpp) sets it up, race_tick advances it by one
// fixed step of 1/128 s in a fixed order of work, which is what makes a race
// replay to the same bytes. Times are ticks unless a name says seconds.
#pragma once
#include <cstdint>

#include "race/race_hooks.h"
#include "sim/bike_state.h"

struct Bike;
struct DataStream;

constexpr int TICKS_PER_SECOND = 128;  // one tick is 1/128 s

enum {
    RACE_MAX_RIDERS = 40,
    RACE_NO_SLOT = 40,
    RACE_LAP_UNSET = 1000000,
    RACE_ROSTER_ROWS = 80,
    STATEHIST_ENTRIES = 128,
};

// A time trial starts its clock at 300 s, so that the run-up is timed too.
constexpr int RACE_TIME_TRIAL_START_TICK = 300 * TICKS_PER_SECOND;

enum RiderKind { RIDER_LOCAL = 0, RIDER_REPLAYED = 1, RIDER_ROBOT = 2 };

struct RaceOrderEntry {
    int32_t slot;
    int32_t gates_passed;
    int32_t tick;  // last entry reached; in the final order plus the penalty
};

// One rider of a demo's header; null names: none given.
struct DemoRiderInfo {
    const char* model;
    char number[4];
    const char* rider_texture;
    const char* head_texture;
    const char* bike_texture;
    const char* wheel_texture;
};

struct DemoSession {
    DataStream* writer;
    DataStream* reader;
    int riders_per_frame;  // records per frame of the reader's file
    int version;           // the reader's format version, 4 or 5
    int64_t first_frame_offset;
    const char* track;     // interned; the reader's track folder
    int best_lap, last_lap;  // time trial, ticks (0 = none)
    // The time trial's "lastlap.rldemo" was written whole in this run: only
    // then may it become the fastest lap.
    int last_lap_fresh;
    DemoRiderInfo riders[RACE_MAX_RIDERS];
    // The slot each record of a frame poses (RACE_NO_SLOT: none), so that a
    // rider whose bike could not be built shifts nobody else's records.
    int record_slots[RACE_MAX_RIDERS];
    // The riders the writer records and how (sampled as seen online, or
    // packed live), fixed when it opened: every frame holds the header's
    // riders though the session ends or begins during the race. Each rider's
    // last record stands in for a bike that is gone.
    int written_count;
    int written_slots[RACE_MAX_RIDERS];
    int written_online;
    uint8_t written_records[RACE_MAX_RIDERS][BIKE_STATE_FRAME_SIZE];
};

struct StateHistoryEntry {
    int32_t tick;  // -1: empty
    uint8_t frame[BIKE_STATE_FRAME_SIZE];
};

struct BikeStateHistory {
    StateHistoryEntry entries[STATEHIST_ENTRIES];
    int newest;
    // 1 once a frame older than the newest was pushed: until the next clear
    // the ticks no longer grow from the oldest entry to the newest.
    int out_of_order;
};

struct RaceSession {
    int32_t tick;
    int32_t start_phase_ticks;
    int32_t gate_drop_tick;
    int32_t time_limit;  // 0: a lap race
    int32_t laps;        // lap race: laps; timed race: extra laps after the time
    int32_t half_lap, final_lap;
    Bike* bikes[RACE_MAX_RIDERS];
    RiderKind kinds[RACE_MAX_RIDERS];
    RaceOrderEntry running_order[RACE_MAX_RIDERS];
    int running_count;
    RaceOrderEntry final_order[RACE_MAX_RIDERS];
    int results_final;
    int time_trial;
    float gate_raise[RACE_MAX_RIDERS];  // per starting gate: 1 up, 0 down
    // A track was loaded by race_start and is still there (the track's name
    // alone does not say so).
    int track_loaded;
    const char* track_folder;  // the folder race_start last chose
    int time_trial_laps_before[2];  // slots 0 and 1 as a tick began
    int roster[RACE_ROSTER_ROWS];
    int roster_position;
    int practice;     // every robot the "tester"
    int no_learn;     // learned lines not saved ("--nolearn"); learning goes on in memory
    int debug_level;  // 0..2
    DemoSession demo;
    BikeStateHistory history[RACE_MAX_RIDERS];
};

extern RaceSession race_session;

// One fixed step: remote riders posed, contacts, one world step, every
// rider's control, dynamics and gates, dirt, the starting gates, the tick
// counter, the demo frame, the playback frame, the time trial's laps.
void race_tick();
// Its three stages, for the benchmark that sets the whole tick against its
// world step: remote riders, contacts and dirt thrown; the world step with
// the contact group emptied; everything after it.
void race_tick_prepare();
void race_tick_step();
void race_tick_finish();

// Lineup: RACE_MAX_RIDERS codes (0 empty or the next demo rider, 1 the local
// player, 2 a robot, 3 a "125" robot, 4 a "250" robot, 5 a remote rider,
// 1000 + n the robot with number n), or null for a time trial. Returns 0 when
// the track cannot be loaded, else 1.
int race_start(const int* lineup, int playback, int record, int time_limit, int laps, int robot_skill);
// The time-trial rider back just before the start/finish line, alone.
void race_reset_time_trial();

// Every slot's engine voice and bike freed, the running order emptied.
void race_free_riders();
// One slot's engine voice and bike freed; it becomes an empty replayed slot.
void race_free_slot(int slot);
// The slot's bike in that look, its model name mapped as below.
Bike* race_create_bike(int slot, const RiderLook& look);
// A bike model name as bikes are built from it: the older names of the
// 2008 four-strokes become theirs.
const char* race_model_name(const char* name);
// The bike of a slot, null for none or a slot out of range.
Bike* race_slot_bike(int slot);
int race_slot_is_local(int slot);
// No slot holds a rider who races (local or robot): a demo plays alone, and
// nothing of it is the player's own race.
int race_only_replayed();
// The slots in running order; their count.
int race_running_slots(int slots[RACE_MAX_RIDERS]);
// Fills sim_race_hooks with the tick counter and the finished test.
void race_install_sim_hooks();

// The race's tables hold together: every running-order entry names a slot
// with a bike, once, and no slot is missing; the count is within 0..40; every
// bike's gates passed is within its bounds. Null when they do, else what is
// wrong. The tests call it after their ticks.
const char* race_check_tables();
