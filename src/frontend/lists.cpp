/*
 * Builds the choice lists by walking the data-file index: names that fit a pattern are kept, their
 * strings interned and pushed onto parallel arrays, where entry i of one array belongs to entry i
 * of the other. The menu choices point straight into those arrays, so after a refill the new data
 * pointer and count are handed to the choice again. The bike skins also depend on the index of
 * setting_bike, so they have a rebuild of their own for when that choice changes.
 */
#include "frontend/lists.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "files/datastream.h"
#include "files/util.h"
#include "files/vfs.h"
#include "frontend/settings.h"
#include "platform/log.h"

TrackList track_list;
DemoList demo_list;
SkinList rider_skins, head_skins, bike_skins, wheel_skins;

namespace {

bool starts_with(const char* text, const char* prefix) { return strncmp(text, prefix, strlen(prefix)) == 0; }

// The result points into the argument, so it lasts no longer than the string passed in.
const char* base_name(const char* name) {
    const char* slash = strrchr(name, '/');
    return slash ? slash + 1 : name;
}

template <class T>
void push(GrowArray<T>* list, const T& value) {
    // A negative result goes to the out-of-memory handler, which is why the builders push without
    // checking anything.
    if (grow_array_push(list, value) < 0) util_out_of_memory();
}

// The first line of "@<folder>/desc"; the folder name when there is none.
std::string track_display_name(const std::string& folder) {
    DataStream* s = dfile_open_new(("@" + folder + "/desc").c_str(), "rb");
    if (!s) return folder;
    std::string name;
    // Stops at a line break, a zero byte or the end of the file. The folder name stands in just
    // when the open fails; a desc with an empty first line gives an empty name.
    for (int c; (c = dfile_getc(s)) != -1 && c != '\r' && c != '\n' && c != 0;) name += char(c);
    dfile_close(s);
    return name;
}

struct TrackEntry {
    const char* folder;
    const char* name;
};

int compare_display_names(const void* a, const void* b) {
    // Read as unsigned so that bytes above 127 reach tolower as values it accepts. The terminating
    // zero takes part in the comparison, which puts "Oak" before "Oakdale".
    const unsigned char* x = reinterpret_cast<const unsigned char*>(static_cast<const TrackEntry*>(a)->name);
    const unsigned char* y = reinterpret_cast<const unsigned char*>(static_cast<const TrackEntry*>(b)->name);
    for (;; x++, y++) {
        int cx = tolower(*x), cy = tolower(*y);
        if (cx != cy) return cx < cy ? -1 : 1;
        if (cx == 0) return 0;
    }
}

// "demos/name.rldemo" shows as "name"; a name with nothing there shows whole.
const char* demo_display_name(const char* file) {
    const char* start = base_name(file);
    // The last dot ends the name, so "demos/a.b.rldemo" shows as "a.b".
    const char* dot = strrchr(start, '.');
    std::string name(start, dot ? size_t(dot - start) : strlen(start));
    return util_str_intern(name.empty() ? file : name.c_str());
}

void skin_choice(MenuChoice* choice, SkinList* list, const char* prefix) {
    // The refill may move the array, so the choice takes its pointer and count afterwards.
    menu_build_skin_list(&list->paths, &list->names, prefix);
    choice->options = list->names.data;
    choice->count = list->names.count;
}

}  // namespace

int track_list_build(int debug_level) {
    std::vector<TrackEntry> entries;
    const char* const* names = vfs_list_names();
    for (const char* const* n = names; n && *n; n++) {
        if (!util_ends_with(*n, "/terrain.hf") && !util_ends_with(*n, "/terrain.hf.gz")) continue;
        // Both suffixes begin with a slash, so strrchr finds one: "a/b/terrain.hf.gz" gives "a/b".
        const std::string folder(*n, size_t(strrchr(*n, '/') - *n));
        entries.push_back({util_str_intern(folder.c_str()), util_str_intern(track_display_name(folder).c_str())});
    }
    if (!entries.empty())
        util_heap_sort(entries.data(), int(entries.size()), sizeof(TrackEntry), compare_display_names);

    grow_array_clear(&track_list.folders);
    grow_array_clear(&track_list.names);
    for (const TrackEntry& e : entries) {
        push(&track_list.folders, e.folder);
        push(&track_list.names, e.name);
        if (debug_level) kobl_log("%s -> %s\n", e.folder, e.name);
    }
    // Taken after the last push, since a push can move the array. The choice's index keeps its old
    // value here.
    setting_track.options = track_list.names.data;
    setting_track.count = track_list.names.count;
    return track_list.names.count;
}

int track_setting_choose(const char* folder) {
    for (int i = 0; i < track_list.folders.count; i++) {
        if (strcmp(track_list.folders[i], folder) != 0) continue;
        // The index goes to the first entry with the same display name. With the names "Oak",
        // "Oak", "Pine", choosing the second folder sets index 0.
        for (int j = 0; j < track_list.names.count; j++)
            if (strcmp(track_list.names[j], track_list.names[i]) == 0) {
                setting_track.index = j;
                return 1;
            }
    }
    return 0;
}

void demo_list_build(int debug_level) {
    DemoList& d = demo_list;
    grow_array_clear(&d.files);
    grow_array_clear(&d.names);
    const char* const* names = vfs_list_names();
    for (const char* const* n = names; n && *n; n++) {
        if (!starts_with(*n, "demos/") || !util_ends_with(*n, ".rldemo")) continue;
        const char* file = util_str_intern(*n);
        const char* name = demo_display_name(file);
        push(&d.files, file);
        push(&d.names, name);
        if (debug_level) kobl_log("%s -> %s\n", file, name);
    }
    d.page = 0;
    // Rounds up, with at least one page: 0 demos give 1 page, 20 give 1, and 21 give 40 / 20 = 2.
    d.page_count = std::max(1, (d.names.count + DEMO_LIST_ROWS - 1) / DEMO_LIST_ROWS);
    for (int i = 0; i < DEMO_LIST_ROWS; i++) d.rows[i] = i < d.names.count ? d.names[i] : nullptr;
}

void menu_build_skin_list(GrowArray<const char*>* paths, GrowArray<const char*>* names, const char* prefix) {
    // An absent list is created by its first entry, with room for 16.
    grow_array_clear(paths);
    grow_array_clear(names);
    push(paths, static_cast<const char*>(nullptr));
    push(names, util_str_intern("default"));
    const size_t prefix_length = strlen(prefix);
    const char* const* list = vfs_list_names();
    for (const char* const* n = list; n && *n; n++) {
        // The "_norm.png" and "_spec.png" names end in ".png" as well, so they have to be ruled
        // out separately.
        if (!util_ends_with(*n, ".png") || util_ends_with(*n, "_norm.png") || util_ends_with(*n, "_spec.png")) continue;
        const char* base = base_name(*n);
        // The length test keeps the unsigned subtraction below from wrapping. "rider_body-red.png"
        // has 18 characters, and 18 - 11 - 4 leaves the 3 of "red".
        if (!starts_with(base, prefix) || strlen(base) < prefix_length + strlen(".png")) continue;
        const std::string short_name(base + prefix_length, strlen(base) - prefix_length - strlen(".png"));
        push(paths, util_str_intern(("@" + std::string(*n)).c_str()));
        push(names, util_str_intern(short_name.c_str()));
    }
}

void skin_lists_build() {
    skin_choice(&setting_rider_texture, &rider_skins, "rider_body-");
    skin_choice(&setting_head_texture, &head_skins, "rider_head-");
    bike_skin_list_rebuild();
    skin_choice(&setting_wheel_texture, &wheel_skins, "wheels-");
}

void bike_skin_list_rebuild() {
    skin_choice(&setting_bike_texture, &bike_skins, setting_bike_graphics_prefix(setting_bike.index));
    // The old index counted entries of the previous list, which may have been longer; 0 is the
    // "default" entry that each rebuild puts first.
    setting_bike_texture.index = 0;
}
