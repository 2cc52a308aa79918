// "timing_gates": the starting gates, the checkpoints and the first-lap and
// normal-lap lists of gate entries.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "files/datastream.h"
#include "files/util.h"
#include "platform/log.h"
#include "sim/track.h"
#include "sim/track_hooks.h"

namespace {

// Reads "%d" entries until one does not match, at most 256; returns how many
// of them are split entries.
int read_lap_list(DataStream* s, std::vector<int>* list) {
    // Splits are counted on the raw entries: a negative one counts too, in step with
    // normalised_entry, which later makes it gate 0 without the mark. The size is tested before
    // the scan, so a full list takes no further number from the stream. The word that stops the
    // list has to stay unread, because the caller scans it next as a section title.
    int splits = 0, e;
    while (list->size() < TRACK_MAX_LAP_ENTRIES && dfile_scanf(s, "%d", &e) == 1) {
        list->push_back(e);
        if (e < LAP_ENTRY_NO_SPLIT) splits++;
    }
    return splits;
}

// A negative entry becomes gate 0; a gate beyond the last becomes the last,
// keeping the entry's no-split mark.
int normalised_entry(int e, int gate_count) {
    if (e < 0) return 0;
    // With 10 gates, entry 12 becomes 9 and LAP_ENTRY_NO_SPLIT + 12 becomes LAP_ENTRY_NO_SPLIT +
    // 9. There must be at least one gate, or the last gate would be -1.
    int mark = e >= LAP_ENTRY_NO_SPLIT ? LAP_ENTRY_NO_SPLIT : 0;
    int gate = e % LAP_ENTRY_NO_SPLIT;
    return mark + (gate < gate_count - 1 ? gate : gate_count - 1);
}

// Appends from the current start_gate_count, which the caller has set to 0. The first record
// without all four numbers ends the loop, normally the next section's title. At heading 0 the sine
// is 0 and the cosine 1, so the statue keeps the gate's x and stands at z - 3.
void read_starting_gates(DataStream* s) {
    StartGate g{};
    while (g_track.start_gate_count < TRACK_MAX_START_GATES &&
           dfile_scanf(s, " [ %f %f %f ] %f ", &g.x, &g.y, &g.z, &g.heading) == 4) {
        // The gate statue stands 3 ft ahead of the riders' line.
        g.statue = track_add_statue(g.x - 3 * std::sin(g.heading), g.y, g.z - 3 * std::cos(g.heading), g.heading,
                                    "@startgate.vk", "@startgate.ppm", "@startgate.shp");
        g_track.start_gates[g_track.start_gate_count++] = g;
    }
}

// Copies a complete timing section into g_track. The caller guarantees that all three lists are
// non-empty and both split counts positive, so no size below is zero.
void keep_laps(const std::vector<TimingGate>& gates, const std::vector<int>& first, const std::vector<int>& normal,
               int first_splits, int normal_splits) {
    g_track.gates = static_cast<TimingGate*>(util_xmalloc(sizeof(TimingGate) * gates.size()));
    memcpy(g_track.gates, gates.data(), sizeof(TimingGate) * gates.size());
    g_track.gate_count = int(gates.size());
    // Both laps share one array, the first lap's entries in front; track_write_timing_gates finds
    // the normal lap at offset first_lap_length. With 5 first-lap entries, index 7 is normal[2].
    const size_t entries = first.size() + normal.size();
    g_track.lap_entries = static_cast<int*>(util_xmalloc(sizeof(int) * entries));
    for (size_t i = 0; i < entries; i++) {
        int e = i < first.size() ? first[i] : normal[i - first.size()];
        // Needs gate_count, which is why the gates are stored before the entries.
        g_track.lap_entries[i] = normalised_entry(e, g_track.gate_count);
    }
    g_track.first_lap_length = int(first.size());
    g_track.normal_lap_length = int(normal.size());
    g_track.first_splits = first_splits;
    g_track.normal_splits = normal_splits;

    // Each split entry closes one segment, so entries with the no-split mark get no line slots.
    const int segments = first_splits + normal_splits;
    const size_t slots = size_t(segments) * LINE_SLOTS_PER_SEGMENT;
    g_track.line_store = static_cast<LineSlot*>(util_xmalloc(sizeof(LineSlot) * slots));
    // Zero would read as a real time, so the four time fields get LINE_TIME_UNSET after the rest
    // is zeroed.
    for (size_t i = 0; i < slots; i++) {
        LineSlot empty{};
        empty.time_a = empty.time_b = LINE_TIME_UNSET;
        empty.min_a = empty.min_b = LINE_TIME_UNSET;
        g_track.line_store[i] = empty;
    }
    g_track.line_sets = static_cast<int*>(util_xmalloc(sizeof(int) * size_t(3 * segments)));
    memset(g_track.line_sets, 0, sizeof(int) * size_t(3 * segments));
    if (track_debug_level >= 1)
        kobl_log("Found %d timing gates, first lap has %d gates, normal lap has %d\n", g_track.gate_count,
                 g_track.first_lap_length, g_track.normal_lap_length);
}

}  // namespace

void track_read_timing_gates(const char* path) {
    // Reset before the file is opened, so a track without the file has no starting gates.
    g_track.start_gate_count = 0;
    DataStream* s = dfile_open_new(path, "rb");
    if (!s) return;
    char word[81] = "";
    dfile_scanf(s, " %80s ", word);
    if (strcmp(word, "startinggate:") == 0) {
        read_starting_gates(s);
        // Emptied before each further scan: at the end of the file the scan stores nothing, and
        // the previous title must not be taken for a new one.
        word[0] = '\0';
        dfile_scanf(s, " %80s ", word);
    }
    // Without "checkpoints:" the track has no timing at all; its starting
    // gates stay.
    if (strcmp(word, "checkpoints:") != 0) {
        dfile_close(s);
        return;
    }
    std::vector<TimingGate> gates;
    TimingGate g{};
    while (gates.size() < TRACK_MAX_GATES &&
           dfile_scanf(s, "%f [ %f %f %f ] [ %f %f %f ] ", &g.radius, &g.centre[0], &g.centre[1], &g.centre[2],
                       &g.vector[0], &g.vector[1], &g.vector[2]) == 7)
        gates.push_back(g);
    std::vector<int> first, normal;
    int first_splits = 0, normal_splits = 0;
    word[0] = '\0';
    dfile_scanf(s, " %80s ", word);
    if (strcmp(word, "firstlap:") == 0) {
        first_splits = read_lap_list(s, &first);
        word[0] = '\0';
        dfile_scanf(s, " %80s ", word);
    }
    if (strcmp(word, "normallap:") == 0) normal_splits = read_lap_list(s, &normal);
    dfile_close(s);
    // Timing is all or nothing: with one lap list missing, or a lap without a split entry, nothing
    // read after "checkpoints:" is kept.
    if (!gates.empty() && !first.empty() && !normal.empty() && first_splits > 0 && normal_splits > 0)
        keep_laps(gates, first, normal, first_splits, normal_splits);
}

// Writes the sections in the order the reader expects them. The gate statues are left out, since
// reading the starting gates adds them again.
int track_write_timing_gates(const char* folder) {
    DataStream* s = track_open_writer(folder, "timing_gates");
    if (!s) return 0;
    if (g_track.start_gate_count > 0) {
        dfile_printf(s, "startinggate:\n");
        for (int i = 0; i < g_track.start_gate_count; i++) {
            const StartGate& g = g_track.start_gates[i];
            dfile_printf(s, "[%f %f %f]", g.x, g.y, g.z);
            dfile_printf(s, " %f\n", g.heading);
        }
    }
    if (g_track.gate_count > 0) {
        dfile_printf(s, "checkpoints:\n");
        for (int i = 0; i < g_track.gate_count; i++) {
            const TimingGate& g = g_track.gates[i];
            dfile_printf(s, "%f ", g.radius);
            dfile_printf(s, "[%f %f %f]", g.centre[0], g.centre[1], g.centre[2]);
            dfile_printf(s, " ");
            dfile_printf(s, "[%f %f %f]", g.vector[0], g.vector[1], g.vector[2]);
            dfile_printf(s, "\n");
        }
    }
    // Without timing lap_entries is null and both lengths are 0; the test avoids an offset on a
    // null pointer, and the loop below skips both sections.
    const int* entries = g_track.lap_entries;
    struct Section {
        const char* title;
        const int* entries;
        int count;
    } sections[] = {{"firstlap:\n", entries, g_track.first_lap_length},
                    {"normallap:\n", entries ? entries + g_track.first_lap_length : nullptr, g_track.normal_lap_length}};
    for (const Section& section : sections) {
        if (section.count <= 0) continue;
        dfile_printf(s, "%s", section.title);
        // Entries go out as stored, already limited to existing gates and with their no-split
        // marks, so reading them back changes nothing.
        for (int i = 0; i < section.count; i++) dfile_printf(s, "%d ", section.entries[i]);
        dfile_printf(s, "\n");
    }
    return track_close_writer(s, "timing_gates");
}

int track_save_timing_gates() {
    std::string folder;
    return track_writable_folder("timing_gates", &folder) && track_write_timing_gates(folder.c_str());
}
