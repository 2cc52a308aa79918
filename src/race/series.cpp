/*
 * Loads race series from the data folders, keeps their standings and adds the result of each raced
 * event. Loading parses every ".series" name into a record, then replays its standings file, if
 * there is one, to restore the completed events. Within a record, slots 0 to robot_count - 1 are
 * the robots in file order and slot robot_count is the local player; places are held from 0 in
 * memory and written from 1. Events complete strictly in order, so completed_events is both the
 * count of results and the index of the next event. Round positions are never stored, but worked
 * out again from the finishing positions after a load or a new result.
 */
#include "race/series.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "files/datastream.h"
#include "files/message.h"
#include "files/util.h"
#include "files/vfs.h"
#include "platform/log.h"
#include "race/demo.h"
#include "race/laps.h"
#include "race/race.h"
#include "race/results.h"
#include "sim/bike.h"
#include "sim/bike_settings.h"

// The two -1 values are raced and raced_event: no series event is waiting for its result.
SeriesState series_state = {nullptr, 0, 0, -1, -1};

namespace {

// A quoted name, or else one word.
int read_name_item(DataStream* f, char* buffer) {
    // The buffer must hold 1024 bytes, 1023 characters and the terminator. The quoted form is
    // tried first because the plain word form would stop at the first space inside a name.
    if (dfile_scanf(f, " \"%1023[^\"]\"", buffer) == 1) return 1;
    return dfile_scanf(f, "%1023s", buffer) == 1;
}

// An unknown word is not an error: it counts as expert.
int skill_of(const char* word) {
    if (strcmp(word, "Novice") == 0) return SERIES_NOVICE;
    if (strcmp(word, "Amateur") == 0) return SERIES_AMATEUR;
    return SERIES_EXPERT;
}

// The result is an index into the caller's folder list, so an event's track means something only
// against that same list. Null entries are skipped.
int find_track(const char* name, const char* const* folders, int count) {
    for (int i = 0; i < count; i++)
        if (folders[i] && strcmp(folders[i], name) == 0) return i;
    return -1;
}

int read_table(DataStream* f, int32_t* table) {
    for (int i = 0; i < SERIES_SLOTS; i++)
        if (dfile_scanf(f, "%d", &table[i]) != 1) return 0;
    return 1;
}

// An event lasts at most a day and its laps are a demo's: a race of it
// records a demo that plays back, and its ticks and gate entries stay
// numbers.
constexpr int MAX_MINUTES = DEMO_MAX_TIME_LIMIT / (60 * TICKS_PER_SECOND);
// The division above rounds down, so without this a limit that is not a whole number of minutes
// would silently become a lower one.
static_assert(MAX_MINUTES * 60 * TICKS_PER_SECOND == DEMO_MAX_TIME_LIMIT, "a whole number of minutes");

// Both ends are allowed, zero included. The message prints e.name, so the event's name must be set
// before the call.
int within(const char* series, const SeriesEvent& e, int value, int most, const char* what) {
    if (value >= 0 && value <= most) return 1;
    msg_printf("Series \"%.100s\" skipped: event \"%.100s\" asks for %d %s (0 to %d)\n", series, e.name, value, what,
               most);
    return 0;
}

int read_event(DataStream* f, const char* const* folders, int folder_count, int debug_level, const char* series,
               SeriesEvent* e) {
    char name[SERIES_NAME_MAX + 1], track[SERIES_NAME_MAX + 1];
    if (!read_name_item(f, name) || !read_name_item(f, track)) return 0;
    e->name = util_str_intern(name);
    e->track = find_track(track, folders, folder_count);
    // A track that is not in the list fails the event, and with it the whole series.
    if (e->track < 0) return 0;
    if (debug_level) kobl_log("  event %s (%s)\n", track, name);
    if (dfile_scanf(f, "%d %d", &e->minutes, &e->laps) != 2) return 0;
    if (!within(series, *e, e->minutes, MAX_MINUTES, "minutes") || !within(series, *e, e->laps, DEMO_MAX_LAPS, "laps"))
        return 0;
    if (!read_table(f, e->points) || !read_table(f, e->round_points)) return 0;
    // Zero here also reads as first place, so these arrays mean something only for events below
    // completed_events.
    memset(e->finishing_position, 0, sizeof e->finishing_position);
    memset(e->round_position, 0, sizeof e->round_position);
    return 1;
}

// The name of a series' standings file, or null when the series' own name
// would take it outside the data folders.
char* standings_name(const char* series_file) {
    const std::string name = std::string(series_file) + "_standings";
    // The check is on the bare name, before the "@" goes in front. A null result leaves the series
    // playable, but its standings are neither read nor written.
    if (!vfs_name_is_safe(name.c_str())) return nullptr;
    const std::string at = "@" + name;
    char* copy = static_cast<char*>(util_xmalloc(at.size() + 1));
    memcpy(copy, at.c_str(), at.size() + 1);
    return copy;
}

struct RoundRank {
    int slot;
    int total;
    int position;  // in the round's last event
};

// Higher total first, then the better place in the round's last event, then the lower slot. The
// slot makes the order complete, as a heap sort does not keep equal entries in their order.
int round_rank_cmp(const void* a, const void* b) {
    const RoundRank& x = *static_cast<const RoundRank*>(a);
    const RoundRank& y = *static_cast<const RoundRank*>(b);
    if (x.total != y.total) return x.total > y.total ? -1 : 1;
    if (x.position != y.position) return x.position < y.position ? -1 : 1;
    return x.slot < y.slot ? -1 : (x.slot > y.slot ? 1 : 0);
}

int load_one(const char* file, const char* const* folders, int folder_count, int debug_level, SeriesRecord* out) {
    const std::string at = std::string("@") + file;
    DataStream* f = dfile_open_new(at.c_str(), "rb");
    if (!f) return 0;
    const int ok = series_read(f, file, folders, folder_count, debug_level, out);
    dfile_close(f);
    if (!ok) return 0;
    // Standings are optional: the series loads even if the file is absent or breaks off early.
    out->standings_file = standings_name(file);
    DataStream* st = out->standings_file ? dfile_open_new(out->standings_file, "rb") : nullptr;
    if (st) {
        series_read_standings(st, out);
        dfile_close(st);
    }
    return 1;
}

// The local player counts when the results are final, or when he finished
// without a cut-track shortfall.
int player_recorded(Bike* bike) {
    if (race_session.results_final) return 1;
    return lap_check_finished(bike) && race_cut_penalty(bike) == 0;
}

}  // namespace

int series_event_ends_round(const SeriesEvent& e) { return e.round_points[0] != 0; }

int series_read(DataStream* f, const char* file, const char* const* folders, int folder_count, int debug_level,
                SeriesRecord* out) {
    *out = SeriesRecord{};
    char text[SERIES_NAME_MAX + 1];
    if (!read_name_item(f, text)) return 0;
    out->name = util_str_intern(text);
    if (debug_level) kobl_log("series %s (%s)\n", file, out->name);
    int n = 0;
    if (dfile_scanf(f, "%d %1023s", &n, text) != 2) return 0;
    // The count is checked before the numbers are read, because they go into an array inside the
    // record.
    if (n < 0 || n > SERIES_MAX_ROBOTS) return 0;
    out->robot_count = n;
    out->robot_skill = skill_of(text);
    for (int i = 0; i < n; i++) {
        int32_t& number = out->robot_numbers[i];
        if (dfile_scanf(f, "%d", &number) != 1) return 0;
        if (number < 0 || number > SERIES_MAX_NUMBER) {
            msg_printf("Series \"%.100s\" skipped: robot number %d (0 to %d)\n", out->name, number,
                       SERIES_MAX_NUMBER);
            return 0;
        }
    }
    int events = 0;
    if (dfile_scanf(f, "%d", &events) != 1 || events < 0 || events > SERIES_MAX_EVENTS) return 0;
    // Room for at least one event, so a series with none still gets a real block to free.
    out->events = static_cast<SeriesEvent*>(util_xmalloc(sizeof(SeriesEvent) * size_t(events > 0 ? events : 1)));
    out->event_count = events;
    for (int i = 0; i < events; i++)
        if (!read_event(f, folders, folder_count, debug_level, out->name, &out->events[i])) {
            series_free_record(out);
            return 0;
        }
    return 1;
}

// Each row has one place per slot, the player's last. With two robots, "2 1 3" gives places 1, 0
// and 2.
void series_read_standings(DataStream* f, SeriesRecord* s) {
    const int n = s->robot_count;
    s->completed_events = 0;
    for (int e = 0; e < s->event_count; e++) {
        int32_t positions[SERIES_SLOTS];
        for (int slot = 0; slot <= n; slot++) {
            int value;
            if (dfile_scanf(f, "%d", &value) != 1) {
                // Input ended or was unreadable: a row cut short is dropped whole, since it is
                // copied only once complete, and the rows before it still count.
                series_compute_round_positions(s);
                return;
            }
            // A place out of range becomes last, which keeps the later lookup in the points table
            // inside its bounds.
            positions[slot] = value >= 1 && value <= n + 1 ? value - 1 : n;
        }
        memcpy(s->events[e].finishing_position, positions, sizeof(int32_t) * size_t(n + 1));
        s->completed_events++;
    }
    series_compute_round_positions(s);
}

int series_write_standings(const SeriesRecord* s) {
    if (!s->standings_file) return 0;
    DataStream* f = dfile_open_new(s->standings_file, "wb");
    if (!f) return 0;
    for (int e = 0; e < s->completed_events; e++) {
        for (int slot = 0; slot <= s->robot_count; slot++)
            dfile_printf(f, "%d ", s->events[e].finishing_position[slot] + 1);
        dfile_puts(f, "\n");
    }
    return dfile_close(f);
}

// Adds up points event by event until one ends the round, ranks the slots, then starts again from
// zero. If points begin 25, 22 and two riders swap first and second over two events, both total 47
// and the winner of the second event ranks first. A round still under way gets no positions.
void series_compute_round_positions(SeriesRecord* s) {
    const int slots = s->robot_count + 1;
    int totals[SERIES_SLOTS] = {};
    for (int e = 0; e < s->completed_events; e++) {
        SeriesEvent& ev = s->events[e];
        for (int slot = 0; slot < slots; slot++) totals[slot] += ev.points[ev.finishing_position[slot]];
        if (!series_event_ends_round(ev)) continue;
        RoundRank rank[SERIES_SLOTS];
        for (int slot = 0; slot < slots; slot++) rank[slot] = RoundRank{slot, totals[slot], ev.finishing_position[slot]};
        util_heap_sort(rank, slots, sizeof(RoundRank), round_rank_cmp);
        for (int k = 0; k < slots; k++) ev.round_position[rank[k].slot] = k;
        memset(totals, 0, sizeof totals);
    }
}

void series_free_record(SeriesRecord* s) {
    free(s->events);
    free(s->standings_file);
    *s = SeriesRecord{};
}

void series_free_all() {
    SeriesState& st = series_state;
    for (int i = 0; i < st.count; i++) series_free_record(&st.series[i]);
    free(st.series);
    st = SeriesState{nullptr, 0, 0, -1, -1};
}

// The first pass counts names to size the array, the second fills it. A series that fails to load
// does not advance count, so the next one reuses its place and the records stay contiguous.
int series_load_all(const char* const* folders, int folder_count, int debug_level) {
    series_free_all();
    SeriesState& st = series_state;
    const char* const* names = vfs_list_names();
    int files = 0;
    for (int i = 0; names && names[i]; i++) files += util_ends_with(names[i], ".series");
    if (files > 0) st.series = static_cast<SeriesRecord*>(util_xmalloc(sizeof(SeriesRecord) * size_t(files)));
    for (int i = 0; names && names[i]; i++)
        if (util_ends_with(names[i], ".series") &&
            load_one(names[i], folders, folder_count, debug_level, &st.series[st.count]))
            st.count++;
    if (st.count == 0) {
        free(st.series);
        st.series = nullptr;
    }
    return 1;
}

void series_record_event() {
    SeriesState& st = series_state;
    if (st.raced < 0 || st.raced >= st.count) return;
    SeriesRecord& s = st.series[st.raced];
    // Only the next event in order can be recorded; anything else is dropped and the pending mark
    // cleared.
    if (s.completed_events != st.raced_event || s.completed_events >= s.event_count) {
        st.raced = st.raced_event = -1;
        return;
    }
    const RaceSession& r = race_session;
    const RaceOrderEntry* order = r.results_final ? r.final_order : r.running_order;
    const int n = s.robot_count;
    SeriesEvent& ev = s.events[s.completed_events];
    // Everyone starts in last place, so riders who are not placed below share it.
    for (int slot = 0; slot <= n; slot++) ev.finishing_position[slot] = n;
    int placed[SERIES_SLOTS] = {};
    int place = 0;
    for (int i = 0; i < r.running_count && place <= n; i++) {
        const int slot = order[i].slot;
        Bike* bike = race_slot_bike(slot);
        if (!bike) continue;
        if (r.kinds[slot] == RIDER_LOCAL) {
            // A player who does not count takes no place, so those behind move up: in the order
            // robot, player, robot, the robots get 0 and 1 and the player keeps 2.
            if (!placed[n] && player_recorded(bike)) {
                ev.finishing_position[n] = place++;
                placed[n] = 1;
            }
            continue;
        }
        if (r.kinds[slot] != RIDER_ROBOT) continue;
        for (int k = 0; k < n; k++) {
            char number[16];
            snprintf(number, sizeof number, "%d", s.robot_numbers[k]);
            // Robots are matched by plate text. The placed check lets two robots with the same
            // number fill two slots instead of one twice.
            if (placed[k] || strcmp(number, bike_get_plate_text(bike)) != 0) continue;
            ev.finishing_position[k] = place++;
            placed[k] = 1;
            break;
        }
    }
    // The count goes up first because the round positions cover completed events only.
    s.completed_events++;
    series_compute_round_positions(&s);
    st.raced = st.raced_event = -1;
    series_write_standings(&s);
}
