// The ground of the loaded track: one static Terrain record holding the
// square height grid with its shading and shadow pictures, the tile map with
// the material of every tile type, and the ground decals. terrain_load reads
// a track folder's ground files into it, terrain_save writes the editable ones
// back, terrain_free releases everything. The drawing side (level-of-detail
// metric, texture blocks, near and coarse ground textures) keeps its own
// per-terrain state behind the ground hooks of track_hooks.h.
#pragma once
#include "files/growarray.h"
#include "sim/tiles.h"

struct DataStream;

// Largest size exponent a "terrain.hf" may give: 2^11 tiles per side, a grid
// of 4097 x 4097 heights (about 128 MB with its pictures).
enum { TERRAIN_MAX_SIZE_EXP = 11 };

struct Decal {
    unsigned texture;  // from the texture cache
    float x, z;        // feet
    float heading;     // radians
    float size;
    float aspect;
    float sin_heading, cos_heading;
};

struct Terrain {
    float* heights;           // G x G, row by row (index r G + c)
    unsigned char* shading;   // G x G x 3, RGB at half intensity
    unsigned char* shadows;   // G x G, 0 lit .. 255 fully shadowed
    unsigned char* tile_map;  // P x P, always below tile_count
    GrowArray<Decal> decals;  // no storage when the track has no "decals"
    float extent;             // E = (G - 1) s, feet
    float spacing;            // s, feet between grid points
    float tile_size;          // 2 s
    float max_height, min_height;
    TileType tiles[TERRAIN_MAX_TILE_TYPES];
    int size_exp;    // n: P = 2^n tiles, G = 2P + 1 points per side
    int grid_size;   // G
    int tile_count;  // tile types read, 1..256 after a load
    int modification_counter;  // advanced by ground edits the drawing side must follow
    int modified;              // 1 once the ground changed since the load
    int read_only;             // 1 while the ground must not change (network races)
};

// The one Terrain of the program; the front end may point it elsewhere.
extern Terrain* g_terrain;

inline int terrain_tiles_per_side(const Terrain* t) { return 1 << t->size_exp; }

// folder: "@" + track folder (or a path). 1 on success; on failure the
// record is reset and the reason shown.
int terrain_load(Terrain* t, const char* folder);
// Writes the editable ground files of the current track ("@" + track name).
int terrain_save(Terrain* t);
// The same into any folder ("@" + name, or a path: the data generator).
int terrain_save_to(Terrain* t, const char* folder);
// Safe on a reset or partly loaded record.
void terrain_free(Terrain* t);
// folder + "/" + file through dfile_open_new; "Can't open '%.950s'" when it
// fails and report is set.
DataStream* terrain_open_file(const char* folder, const char* file, const char* mode, int report);

// Sizes derived from n and s, buffers allocated (heights at 0, shading and
// shadows zeroed, tile map 0) and one default tile type: a ground ready to be
// shaped in memory (the data generator, tests). 0 when n or s are refused.
int terrain_create(Terrain* t, int size_exp, float spacing);
