// Demos and state history. A demo file (".rldemo") records a race as one
// frame of packed bike poses (BikeStateFrame) per tick behind a text header:
//   "RL05 %d %d %d %d\n"  riders per frame, time limit, laps, gate drop tick
//   "%s\n"                the track folder
//   per recorded rider "%s|%s|%s|%s|%s\n%s\n": model, rider, bike, wheel
//                         and head textures, then the number plate
// then the frames, each the recorded riders' records in slot order (39 bytes
// in version 5; version 4 files, read only, have 26). The recording is
// written in place and flushed after every frame, so a race that is killed
// leaves a demo of the frames so far. The state history keeps each slot's
// last 128 states with their ticks, to pose a rider at any recent tick.
#pragma once
#include <cstdint>

// Only the first frame's offset and a rider count up to 40 make a frame
// position; the other header numbers are bounded so that no sum overflows.
constexpr int DEMO_MAX_TIME_LIMIT = 24 * 3600 * 128;
constexpr int DEMO_MAX_LAPS = 100000;
constexpr int DEMO_MAX_DROP_TICK = 3600 * 128;
constexpr int DEMO_DEFAULT_DROP_TICK = 14 * 128;
constexpr int DEMO_LINE_MAX = 1023;

// The recording file of the race: "@demos/default.rldemo", or in a time
// trial the track folder's "lastlap.rldemo". 0 when there is no track folder
// to write to.
int demo_writer_name(char* out, int size);
// A time trial's file of the track folder ("lastlap.rldemo",
// "fastlap.rldemo"); 0 when the track is not an installed folder.
int demo_track_file(const char* file, char* out, int size);

struct DemoRiderInfo;
struct RiderLook;
// A demo rider's look, to build its bike.
RiderLook demo_rider_look(const DemoRiderInfo& rider);

// Opens the recording and writes its header. The riders it names (and
// whether they are taken as seen online) hold for every frame after, though
// a session ends or begins during the race.
void demo_open_writer();
// Appends one frame of the recorded riders and flushes it.
void demo_write_frame();
// Opens the named demo (null: the time trial's fastest lap or the default
// demo) and reads its header; on success the race's time limit, laps and
// gate drop tick are the header's. 0 when it is refused, with the reason in
// a message ("Demo refused: ..."); a missing default file is no refusal.
int demo_open_reader(const char* name);
// One frame of the reader: each record poses the replayed slot built for
// its rider (a short one silences it); records of no rider are skipped.
void demo_read_frame();
// "Rewind" (-128) and "Skip" (+128) while only a demo plays. A Skip rides
// the frames it passes over through the gates, so the riders' laps and
// penalties stay those of the race.
void demo_seek(int ticks);
void demo_close_reader();
// 1 when the recording was written whole (or there was none).
int demo_close_writer();
void demo_close_all();

// The state history of a slot: emptied, pushed into (a new tick advances the
// ring), sampled at any tick (interpolated between the states around it).
void statehist_clear(int slot);
void statehist_push(int slot, int tick, const uint8_t* frame);
void statehist_sample(int slot, uint8_t* out, int tick);
void statehist_interpolate(uint8_t* out, const uint8_t* a, const uint8_t* b, float f);
