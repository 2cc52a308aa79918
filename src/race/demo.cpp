#include "race/demo.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "files/datastream.h"
#include "files/message.h"
#include "files/util.h"
#include "race/laps.h"
#include "race/race.h"
#include "race/race_hooks.h"
#include "sim/bike.h"
#include "sim/bike_settings.h"
#include "sim/track.h"

namespace {

constexpr int ONLINE_DELAY_TICKS = 127;  // online demos show the riders as remote riders are seen

DemoSession& demo() { return race_session.demo; }

// Offline the local and robot riders are recorded; online while racing
// every rider, in warm-up the others only. The rule is taken when the writer
// opens, and holds for its frames.
int slot_recorded(int slot) {
    const RaceSession& r = race_session;
    if (!r.bikes[slot]) return 0;
    if (!race_online()) return r.kinds[slot] != RIDER_REPLAYED;
    return !race_warmup() || r.kinds[slot] != RIDER_LOCAL;
}

const char* or_empty(const char* s) { return s ? s : ""; }

// The riders recorded, fixed for the writer's life, each with its pose now.
void choose_written_riders() {
    DemoSession& d = demo();
    const RaceSession& r = race_session;
    d.written_count = 0;
    d.written_online = race_online();
    for (int slot = 0; slot < RACE_MAX_RIDERS; slot++) {
        if (!slot_recorded(slot)) continue;
        bike_pack_state(r.bikes[slot], d.written_records[d.written_count]);
        d.written_slots[d.written_count++] = slot;
    }
}

void write_header(DataStream* f) {
    const RaceSession& r = race_session;
    const DemoSession& d = demo();
    dfile_printf(f, "RL05 %d %d %d %d\n", d.written_count, r.time_limit, r.laps, r.gate_drop_tick);
    dfile_printf(f, "%s\n", or_empty(g_track.name));
    for (int i = 0; i < d.written_count; i++) {
        const Bike* b = r.bikes[d.written_slots[i]];
        dfile_printf(f, "%s|%s|%s|%s|%s\n%s\n", or_empty(bike_get_model_name(b)),
                     or_empty(bike_get_rider_texture_name(b)), or_empty(bike_get_bike_texture_name(b)),
                     or_empty(bike_get_wheel_texture_name(b)), or_empty(bike_get_head_texture_name(b)),
                     or_empty(bike_get_plate_text(b)));
    }
}

// A header line with its newline; 0 when missing, too long or unended.
int read_line(DataStream* f, char* line, int64_t* offset) {
    if (!dfile_gets(f, line, DEMO_LINE_MAX + 1)) return 0;
    const size_t n = strlen(line);
    if (n == 0 || line[n - 1] != '\n') return 0;
    *offset += int64_t(n);
    line[n - 1] = 0;
    return 1;
}

// A refused demo tells the player why, as every refusal of the reader does.
int refuse(const char* name, const char* why) {
    msg_printf("Demo refused: \"%.100s\" %s\n", name, why);
    return 0;
}

// "RL<version> R time laps drop": at least three numbers, each within its
// bounds; a missing drop tick is 14 s, missing laps one lap. 0 with the
// reason in a message.
int parse_first_line(const char* line, int numbers[5], const char* name) {
    if (strncmp(line, "RL", 2) != 0) return refuse(name, "is not a demo");
    const long lo[5] = {4, 0, 0, 0, 0};
    const long hi[5] = {5, RACE_MAX_RIDERS, DEMO_MAX_TIME_LIMIT, DEMO_MAX_LAPS, DEMO_MAX_DROP_TICK};
    numbers[3] = 1;
    numbers[4] = DEMO_DEFAULT_DROP_TICK;
    const char* p = line + 2;
    for (int i = 0; i < 5; i++) {
        char* end = nullptr;
        errno = 0;
        const long v = strtol(p, &end, 10);
        if (end == p) return i >= 3 ? 1 : refuse(name, "has a damaged header");
        const int inside = errno == 0 && v >= lo[i] && v <= hi[i];
        if (!inside && i == 0) return refuse(name, "has a version other than 4 or 5");
        if (!inside && i == 1) return refuse(name, "has too many riders (40 at most)");
        if (!inside) return refuse(name, "has a damaged header");
        numbers[i] = int(v);
        p = end;
    }
    return 1;
}

const char* interned_or_none(const char* s) { return s ? util_str_intern(s) : nullptr; }

int read_rider(DataStream* f, DemoRiderInfo* rider, int64_t* offset) {
    char line[DEMO_LINE_MAX + 1];
    if (!read_line(f, line, offset)) return 0;
    const char* fields[5] = {};
    char* p = line;
    for (int i = 0; i < 5 && p; i++) {
        fields[i] = p;
        p = strchr(p, '|');
        if (p) *p++ = 0;
    }
    rider->model = interned_or_none(fields[0]);
    rider->rider_texture = interned_or_none(fields[1]);
    rider->bike_texture = interned_or_none(fields[2]);
    rider->wheel_texture = interned_or_none(fields[3]);
    rider->head_texture = interned_or_none(fields[4]);
    if (!read_line(f, line, offset)) return 0;
    snprintf(rider->number, sizeof rider->number, "%.3s", line);
    return 1;
}

// The header of the demo opened as `name`; 0 with the reason in a message.
int read_header(DataStream* f, const char* name) {
    DemoSession& d = demo();
    char line[DEMO_LINE_MAX + 1];
    int64_t offset = 0;
    int n[5];
    if (!read_line(f, line, &offset)) return refuse(name, dfile_tell(f) == 0 ? "is empty" : "is not a demo");
    if (!parse_first_line(line, n, name)) return 0;
    if (!read_line(f, line, &offset)) return refuse(name, "has a damaged header");
    d.track = util_str_intern(line);
    for (int i = 0; i < n[1]; i++)
        if (!read_rider(f, &d.riders[i], &offset)) return refuse(name, "has a damaged header");
    if (!track_name_is_installed(d.track)) {
        msg_printf("Demo refused: \"%.100s\" is no installed track\n", d.track);
        return 0;
    }
    RaceSession& r = race_session;
    d.version = n[0];
    d.riders_per_frame = n[1];
    d.first_frame_offset = offset;
    r.time_limit = n[2];
    r.laps = n[3];
    r.gate_drop_tick = n[4];
    return 1;
}

void clear_riders() {
    DemoSession& d = demo();
    d.track = nullptr;
    d.riders_per_frame = 0;
    for (DemoRiderInfo& rider : d.riders) rider = DemoRiderInfo{};
    for (int& slot : d.record_slots) slot = RACE_NO_SLOT;
}

// A demo's data name without its "@": to tell a recording that would
// overwrite the demo being played, and to name a demo to the player.
std::string plain_name(const char* name) { return name[0] == '@' ? name + 1 : name; }

const char* reader_name = nullptr;  // the name the reader was opened as, interned

// The demo file for reading; null, with the reason in a message when the
// player named it (a time trial has no fastest lap before its first lap).
DataStream* open_demo_file(const char* name, int named) {
    errno = 0;
    DataStream* f = dfile_open_new(name, "rb");
    // A name that is no path to a file may be a data file ("demos/x.rldemo"
    // of the home folder or of the game's data).
    if (!f && name[0] != '@') f = dfile_open_new(("@" + std::string(name)).c_str(), "rb");
    if (!f && named) {
        const std::string why = std::string("cannot be opened (") + (errno ? strerror(errno) : "no such file") + ")";
        refuse(plain_name(name).c_str(), why.c_str());
    }
    return f;
}

}  // namespace

RiderLook demo_rider_look(const DemoRiderInfo& rider) {
    return RiderLook{rider.number, rider.model, rider.rider_texture, rider.head_texture, rider.bike_texture,
                     rider.wheel_texture};
}

int demo_track_file(const char* file, char* out, int size) {
    if (!g_track.name || !track_name_is_installed(g_track.name)) return 0;
    return snprintf(out, size_t(size), "@%s/%s", g_track.name, file) < size;
}

int demo_writer_name(char* out, int size) {
    if (race_session.time_trial) return demo_track_file("lastlap.rldemo", out, size);
    return snprintf(out, size_t(size), "@demos/default.rldemo") < size;
}

void demo_open_writer() {
    DemoSession& d = demo();
    char name[512];
    if (d.writer || !demo_writer_name(name, sizeof name)) return;
    if (d.reader && reader_name && plain_name(reader_name) == plain_name(name)) {
        msg_printf("Not recording over \"%.200s\", the demo being played\n", name);
        return;
    }
    d.writer = dfile_open_new(name, "wbi");
    if (!d.writer) return;
    choose_written_riders();
    write_header(d.writer);
    dfile_flush(d.writer);
}

void demo_write_frame() {
    DemoSession& d = demo();
    if (!d.writer) return;
    const RaceSession& r = race_session;
    if (d.written_online && r.tick < ONLINE_DELAY_TICKS) return;
    for (int i = 0; i < d.written_count; i++) {
        const int slot = d.written_slots[i];
        if (!r.bikes[slot]) continue;  // gone: its last pose again
        if (d.written_online)
            statehist_sample(slot, d.written_records[i], r.tick - ONLINE_DELAY_TICKS);
        else
            bike_pack_state(r.bikes[slot], d.written_records[i]);
    }
    // The tick's records go out in one write.
    dfile_write(d.writer, d.written_records, sizeof d.written_records[0] * size_t(d.written_count));
    dfile_flush(d.writer);
}

int demo_open_reader(const char* name) {
    DemoSession& d = demo();
    demo_close_reader();
    clear_riders();
    char fallback[512];
    const int named = name != nullptr;
    if (!name) {
        if (!race_session.time_trial || !demo_track_file("fastlap.rldemo", fallback, sizeof fallback))
            snprintf(fallback, sizeof fallback, "@demos/default.rldemo");
        name = fallback;
    }
    d.reader = open_demo_file(name, named);
    if (!d.reader) return 0;
    if (read_header(d.reader, plain_name(name).c_str())) {
        reader_name = util_str_intern(name);
        return 1;
    }
    clear_riders();
    demo_close_reader();
    return 0;
}

void demo_read_frame() {
    DemoSession& d = demo();
    if (!d.reader) return;
    const RaceSession& r = race_session;
    const int size = bike_state_frame_size(d.version);
    for (int i = 0; i < d.riders_per_frame; i++) {
        uint8_t record[BIKE_STATE_FRAME_SIZE];
        const int whole = dfile_read(d.reader, record, size_t(size)) == size_t(size);
        const int slot = d.record_slots[i];
        if (slot >= RACE_MAX_RIDERS || !r.bikes[slot] || r.kinds[slot] != RIDER_REPLAYED) continue;
        if (whole) bike_unpack_state(r.bikes[slot], record, d.version, 1);
        race_engine_volume_scale(slot, whole ? 1.0f : 0.0f);
    }
}

// The reader at the start of frame n; 0 when the file does not hold both
// frame n and the one after it (a loose file seeks past its end).
int seek_two_frames(int n) {
    const DemoSession& d = demo();
    const int64_t frame_bytes = int64_t(d.riders_per_frame) * bike_state_frame_size(d.version);
    const int64_t at = d.first_frame_offset + int64_t(n) * frame_bytes;
    if (frame_bytes > 0 && (!dfile_seek(d.reader, long(at + 2 * frame_bytes - 1)) || dfile_getc(d.reader) < 0))
        return 0;
    return dfile_seek(d.reader, long(at));
}

// Playback carried on through the frames up to and including frame `last`,
// one tick's gate work before each frame as the race tick does it: riders
// carried on by a Skip reach every gate they pass, at its tick, instead of
// landing beyond gates they would then have missed (charged as cuts) or
// beyond the lap end the gate search never looks past.
void ride_frames_to(int64_t next, int64_t last) {
    RaceSession& r = race_session;
    for (int64_t n = next; n <= last; n++) {
        for (int slot = 0; slot < RACE_MAX_RIDERS; slot++)
            if (r.bikes[slot]) lap_gate_tick(r.bikes[slot]);
        r.tick++;
        demo_read_frame();
    }
}

void demo_seek(int ticks) {
    DemoSession& d = demo();
    RaceSession& r = race_session;
    if (!d.reader || d.writer || !race_only_replayed()) return;
    int target = r.tick + ticks - 2;
    if (target < 0) target = 0;
    const long resume = dfile_tell(d.reader);
    if (!seek_two_frames(target)) {
        dfile_seek(d.reader, resume);  // the playback goes on where it was
        return;
    }
    // Forward, the frames in between are ridden; back, the riders keep the
    // gates they reached, and reach the next one again at its own tick.
    const int64_t frame_bytes = int64_t(d.riders_per_frame) * bike_state_frame_size(d.version);
    const int64_t next = frame_bytes > 0 ? (resume - d.first_frame_offset) / frame_bytes : target;
    if (next < target) {
        dfile_seek(d.reader, resume);  // inside the frames just found there
        ride_frames_to(next, int64_t(target) + 1);
        r.tick = target + 2;
        return;
    }
    r.tick = target + 2;
    demo_read_frame();
    demo_read_frame();
}

void demo_close_reader() {
    DemoSession& d = demo();
    if (d.reader) dfile_close(d.reader);
    d.reader = nullptr;
    reader_name = nullptr;
}

int demo_close_writer() {
    DemoSession& d = demo();
    const int ok = d.writer ? dfile_close(d.writer) : 1;
    d.writer = nullptr;
    d.written_count = 0;
    return ok;
}

void demo_close_all() {
    demo_close_reader();
    demo_close_writer();
    demo().riders_per_frame = 0;
}
