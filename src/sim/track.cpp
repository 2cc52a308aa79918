/*
 * Loads, identifies and releases the current track, whose state lives in g_track and g_terrain.
 * g_track.name has to be set before track_load, which checks it, releases the old track and then
 * reads ground, gates, flaggers, billboards, statues and lighting in a fixed order. Along the way
 * it feeds some of the files into one RIPEMD-160 digest, stored in g_track.hash. When a load fails
 * or the track is freed, the name goes back to null. The remaining functions check track names and
 * open and close files for writing.
 */
#include "sim/track.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "files/datastream.h"
#include "files/hash.h"
#include "files/message.h"
#include "files/util.h"
#include "files/vfs.h"
#include "platform/log.h"
#include "sim/shape.h"
#include "sim/sim_hooks.h"
#include "sim/terrain.h"
#include "sim/track_hooks.h"

namespace {

Track initial_track() {
    Track t{};
    // The fog colour lasts from track to track; white before the first.
    for (float& c : t.lighting.fog_colour) c = 1;
    // Index 0 is a real billboard, the first dirt particle, so "none" has to be -1.
    t.start_flagger.billboard = -1;
    t.lap_flagger.billboard = -1;
    return t;
}

// Frees nothing, so it may only run on lists that release_track has already emptied.
void init_lists(TrackObjects* o) {
    grow_array_init(&o->billboards);
    grow_array_init(&o->billboard_sort);
    grow_array_init(&o->statues);
    for (auto& row : o->grid)
        for (GrowArray<int>& cell : row) grow_array_init(&cell);
    for (GrowArray<int>& m : o->merge) grow_array_init(&m);
    grow_array_init(&g_track.flaggers);
}

// Each slot owns its points, and the number of slots follows from the split counts, so
// release_track must call this before it zeroes those counts.
void free_line_store() {
    const int segments = g_track.first_splits + g_track.normal_splits;
    if (g_track.line_store)
        for (int i = 0; i < segments * LINE_SLOTS_PER_SEGMENT; i++) free(g_track.line_store[i].points);
    free(g_track.line_store);
    free(g_track.line_sets);
    g_track.line_store = nullptr;
    g_track.line_sets = nullptr;
}

// Everything a load creates, in any state of completion.
void release_track() {
    // Pointers and counts are cleared as things are freed, so this can run on a half-loaded track
    // or twice in a row. The fog colour is left alone.
    free(g_track.gates);
    free(g_track.lap_entries);
    free_line_store();
    g_track.gates = nullptr;
    g_track.lap_entries = nullptr;
    g_track.gate_count = 0;
    g_track.first_lap_length = g_track.normal_lap_length = 0;
    g_track.first_splits = g_track.normal_splits = 0;
    g_track.start_gate_count = 0;
    TrackObjects* o = &g_track.objects;
    for (auto& row : o->grid)
        for (GrowArray<int>& cell : row) grow_array_free(&cell);
    for (GrowArray<int>& m : o->merge) grow_array_free(&m);
    // The statues own their shapes, so these go before the array that holds the pointers.
    for (Statue& s : o->statues) free(s.shape);
    grow_array_free(&g_track.lighting.flares);
    grow_array_free(&o->statues);
    grow_array_free(&o->billboards);
    grow_array_free(&o->billboard_sort);
    grow_array_free(&g_track.flaggers);
    o->first_editable_billboard = o->first_editable_statue = 0;
    g_track.start_flagger.billboard = -1;
    g_track.lap_flagger.billboard = -1;
    g_track.map_texture = 0;
    terrain_free(g_terrain);
}

// Returns a temporary, so a c_str() taken from it is good only within the statement that calls
// this. The track's name must not be null.
std::string track_path(const char* file) { return "@" + std::string(g_track.name) + "/" + file; }

// The dirt particles are billboards 0..1999, each particle drawn by its own.
// They all start as the same billboard at the origin: it is made once and
// copied (the room is there, so no growth can fail).
void create_particle_billboards() {
    // Has to run before anything else adds a billboard, or the particles would not get the indices
    // from 0. The sort list takes two entries per billboard, hence the doubled room.
    TrackObjects* o = &g_track.objects;
    if (!grow_array_reserve(&o->billboards, TRACK_PARTICLE_BILLBOARDS) ||
        !grow_array_reserve(&o->billboard_sort, 2 * TRACK_PARTICLE_BILLBOARDS))
        util_out_of_memory();
    // Held by value, so that the pushes below do not read from the array they append to. The loop
    // starts at 1 because this call has already added the first one.
    const Billboard particle = o->billboards[track_add_billboard(0, 0, 0, 1, 1, nullptr)];
    for (int i = 1; i < TRACK_PARTICLE_BILLBOARDS; i++) {
        grow_array_push(&o->billboards, particle);
        grow_array_push(&o->billboard_sort, 0);
        grow_array_push(&o->billboard_sort, 0);
    }
}

// Feeds a data file's bytes (decompressed) into the hash; nothing when absent.
void track_hash_file(Rmd160Context* hash, const char* path) {
    // An absent file is no error, as several of the hashed files are optional; it leaves the
    // digest as it was.
    DataStream* s = dfile_open_new(path, "rb");
    if (!s) return;
    unsigned char block[1024];
    for (size_t n; (n = dfile_read(s, block, sizeof block)) > 0;) rmd160_update(hash, block, n);
    dfile_close(s);
}

void log_texture_bytes(const char* when) {
    if (track_debug_level >= 1) kobl_log("%lu bytes texture memory used after %s creation\n", sim_tex_bytes(), when);
}

}  // namespace

Track g_track = initial_track();

int track_name_is_installed(const char* name) {
    // A null name is accepted as input and simply counts as not installed, which is the state
    // after track_free.
    if (!name || !vfs_name_is_safe(name)) return 0;
    const char* const* names = vfs_list_names();
    if (!names) return 0;
    // A track counts as installed when its height file is listed, plain or compressed: "foo" needs
    // "foo/terrain.hf" or "foo/terrain.hf.gz".
    const std::string plain = std::string(name) + "/terrain.hf", packed = plain + ".gz";
    for (; *names; names++)
        if (plain == *names || packed == *names) return 1;
    return 0;
}

// Sets the folder only on success; file serves just for the message.
int track_writable_folder(const char* file, std::string* folder) {
    if (!track_name_is_installed(g_track.name)) {
        msg_printf("Can't open '%.100s'\n", file);
        return 0;
    }
    *folder = "@" + std::string(g_track.name);
    return 1;
}

DataStream* track_open_writer(const char* folder, const char* file) {
    // Opened without a report because the message is printed here. The caller has to test for
    // null.
    DataStream* s = terrain_open_file(folder, file, "wb", 0);
    if (!s) {
        msg_printf("Can't open '%.100s'\n", file);
    }
    return s;
}

// A write can still fail at the close, so a save has succeeded only if this returns 1.
int track_close_writer(DataStream* stream, const char* file) {
    if (dfile_close(stream)) return 1;
    msg_printf("Error writing '%.100s'\n", file);
    return 0;
}

// Hashes each shape file once, in order of first use: statues with shapes a, b, a feed a and then
// b. The order of the statues therefore affects the digest.
void track_hash_statue_shapes(Rmd160Context* hash) {
    std::vector<const char*> hashed;
    for (const Statue& s : g_track.objects.statues) {
        if (!s.shape) continue;
        const char* name = shape_name(s.shape);
        bool seen = false;
        for (const char* h : hashed) seen = seen || strcmp(h, name) == 0;
        if (seen) continue;
        hashed.push_back(name);
        track_hash_file(hash, name);
    }
}

int track_load() {
    // Checked before release_track, so a name that is not installed clears the name but does not
    // touch the data in memory.
    if (!track_name_is_installed(g_track.name)) {
        msg_printf("Can't find track '%.150s'\n", g_track.name ? g_track.name : "");
        g_track.name = nullptr;
        return 0;
    }
    release_track();
    const std::string folder = "@" + std::string(g_track.name);
    Rmd160Context hash;
    rmd160_init(&hash);
    init_lists(&g_track.objects);
    track_loading_screen("Loading track...");

    // The digest depends on this order, so moving or adding a name changes the hash of existing
    // tracks.
    for (const char* file : {"terrain.hf", "terrain.png", "texturelist", "tilemap", "tileinfo"})
        track_hash_file(&hash, track_path(file).c_str());
    if (track_debug_level >= 1) kobl_log("Loading '%s'\n", folder.c_str());
    // By now the lists are initialised, so a failed ground load has to release them as well.
    if (!terrain_load(g_terrain, folder.c_str())) {
        release_track();
        g_track.name = nullptr;
        return 0;
    }
    log_texture_bytes("hf");

    track_hash_file(&hash, track_path("timing_gates").c_str());
    track_read_timing_gates(track_path("timing_gates").c_str());
    // Comes before the flaggers and the track's own billboards, so that the particles get the
    // lowest indices.
    create_particle_billboards();
    track_load_flaggers(track_path("flaggers").c_str());
    log_texture_bytes("flagger");

    TrackObjects* o = &g_track.objects;
    // Marks where the track's own objects begin; particles and whatever the flaggers added lie
    // below. If the flaggers added 5 billboards, the first editable one would be 2005.
    o->first_editable_billboard = o->billboards.count;
    o->first_editable_statue = o->statues.count;
    track_read_billboards(track_path("billboards").c_str());
    log_texture_bytes("billboard");
    track_hash_file(&hash, track_path("statues").c_str());
    track_read_statues(track_path("statues").c_str());
    log_texture_bytes("statue");

    track_load_lighting(track_path("lighting").c_str());
    g_track.map_texture = sim_tex_load(track_path("map.png").c_str());
    // Follows the reading of billboards and statues, so that the grid is built from the complete
    // lists.
    objgrid_rebuild();
    track_editor_init(g_terrain);
    // Only possible once the statues are read, since they say which shape files to hash.
    track_hash_statue_shapes(&hash);
    rmd160_final(&hash);
    memcpy(g_track.hash, hash.digest, sizeof g_track.hash);
    return 1;
}

void track_free() {
    kobl_log("Deallocating track\n");
    // The editor is shut down while the track data still exists; release_track then frees that
    // data and the ground.
    track_editor_free();
    release_track();
    // With no name, track_writable_folder refuses, so nothing can be saved until another track is
    // chosen.
    g_track.name = nullptr;
    kobl_log("Finished deallocating track\n");
}
