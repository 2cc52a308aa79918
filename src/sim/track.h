// The loaded track: its ground (the Terrain, g_terrain), timing gates and lap lists,
// starting gates, flaggers, lighting with sky and lens flares, the map
// picture, billboards, statues and their object grid, the storage for learned
// racing lines, and the track hash. track_load reads the folder named by the
// track name, track_free releases it all. Track names come from menus, demo
// files and the network: only a folder of the data files' track list is ever
// opened or written.
#pragma once
#include <cstdint>
#include <string>

#include "files/growarray.h"
#include "sim/track_objects.h"

struct DataStream;
struct TrailPoint;

enum {
    TRACK_MAX_GATES = 256,
    TRACK_MAX_LAP_ENTRIES = 256,
    TRACK_MAX_START_GATES = 40,
    LAP_ENTRY_NO_SPLIT = 100000,  // added to a gate number: a lap entry that ends no line segment
    LINE_SLOTS_PER_SEGMENT = 45,
    LINE_TIME_UNSET = 1000000,
    LENS_FLARE_MAX_ELEMENTS = 8,
};

enum { SKY_NORTH, SKY_EAST, SKY_SOUTH, SKY_WEST, SKY_UP, SKY_TEXTURES };

struct TimingGate {
    float centre[3];
    float vector[3];  // centre to the gate's end; a gate is reached from the side it points to
    float radius;
    int warning;  // set by the renderer for the course flaggers
};

struct StartGate {
    float x, y, z, heading;
    int statue;  // its gate statue
};

// A course flagger waves its warning picture while riders near its gates.
struct Flagger {
    int billboard;
    unsigned textures[2];  // normal, warning
    int gates[4];          // timing gates, -1 = none
};

struct StartFlagger {
    int billboard;  // -1 = none
    unsigned textures[5];
    float start[3], end[3];  // y above the ground
    float move_duration;     // seconds
};

struct LapFlagger {
    int billboard;          // -1 = none
    unsigned textures[4];   // normal, half way, last lap, finished
};

struct LensFlareElement {
    float placement[2];
    float colour[3];
    float size;
    unsigned texture;
};

struct LensFlare {
    float point[3];  // a point, or a direction
    int kind;        // 0 point, 1 direction
    int element_count;
    LensFlareElement elements[LENS_FLARE_MAX_ELEMENTS];
};

struct TrackLighting {
    float sun_vector[3];  // unit length once "lighting" was read
    float sun_colour[3];
    float ambient[3];
    float global_ambient[3];
    unsigned sky[SKY_TEXTURES];
    unsigned sky_env;
    GrowArray<LensFlare> flares;
    float fog_colour[4];
    float fog_density;
};

// One learned line of a segment; its content belongs to the line learner.
struct LineSlot {
    TrailPoint* points;
    int32_t point_count;  // 0 = empty slot
    int32_t time_a, time_b;
    int32_t runs;
    int32_t min_a, min_b;
    int32_t sum_a, sum_b;
    int32_t failures;
    int32_t tick_last_picked;
    int32_t line_id;
};

struct Track {
    const char* name;  // folder name, owned by the front end's track list; null: no track
    TimingGate* gates;
    int gate_count;
    // The first-lap list followed by the normal-lap list; entries below
    // LAP_ENTRY_NO_SPLIT end a line segment.
    int* lap_entries;
    int first_lap_length, normal_lap_length;
    int first_splits, normal_splits;
    LineSlot* line_store;  // (first_splits + normal_splits) x LINE_SLOTS_PER_SEGMENT
    int* line_sets;        // 3 x (first_splits + normal_splits)
    StartGate start_gates[TRACK_MAX_START_GATES];
    int start_gate_count;
    StartFlagger start_flagger;
    LapFlagger lap_flagger;
    GrowArray<Flagger> flaggers;
    TrackLighting lighting;
    unsigned map_texture;
    TrackObjects objects;
    unsigned char hash[20];  // RIPEMD-160 of the defining files
};

extern Track g_track;

// Loads the folder named by g_track.name; on failure the name becomes null
// and nothing of the track stays allocated.
int track_load();
void track_free();
// 1 when the name is a track folder of the data files: a safe data name
// whose "terrain.hf" (or ".gz") is in the data-file index.
int track_name_is_installed(const char* name);

// "@" + track name for the writers of the current track; when the name is no
// installed track, "Can't open '<file>'" and 0.
int track_writable_folder(const char* file, std::string* folder);

// A track file for writing, folder + "/" + file through a temporary;
// "Can't open '<file>'" when it cannot be opened.
DataStream* track_open_writer(const char* folder, const char* file);
// Puts the file in place; 0 and "Error writing '<file>'" when that fails.
int track_close_writer(DataStream* stream, const char* file);

int track_save_timing_gates();
// The same into any folder ("@" + name, or a path: the data generator).
int track_write_timing_gates(const char* folder);

// Steps of track_load, on a file name ("@" + track + "/" + file).
void track_read_timing_gates(const char* path);
void track_load_flaggers(const char* path);
void track_load_lighting(const char* path);
struct Rmd160Context;
void track_hash_statue_shapes(Rmd160Context* hash);
