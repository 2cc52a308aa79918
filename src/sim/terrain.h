// The ground of the loaded track: one static Terrain record holding the
// square height grid with its shading and shadow pictures, the tile map with
// the material of every tile type, and the ground decals. terrain_load reads
// a track folder's ground files into it, terrain_save writes the editable ones
// back, terrain_free releases everything. The record also holds the drawing
// side's state of this ground (level-of-detail metric and split bits, texture
// blocks, near and coarse ground textures, the decal grid) as plain data:
// the loading allocates and frees it, the renderer fills it, and every GL
// object in it is made and deleted through the ground hooks (ground_blocks.h).
#pragma once
#include "files/growarray.h"
#include "sim/tiles.h"

struct DataStream;

// Largest size exponent a "terrain.hf" may give: 2^11 tiles per side, a grid
// of 4097 x 4097 heights (about 128 MB with its pictures).
enum { TERRAIN_MAX_SIZE_EXP = 11 };

// Ground texture windows: levels 0..5, each a 4 x 4 window of textures of
// 2^k x 2^k tiles around the camera; the decal grid is 8 x 8 cells.
enum { GROUND_NEAR_LEVELS = 6, GROUND_WINDOW = 4, DECAL_GRID = 8 };
// The camera cell before any frame: no window slot can be valid for it.
enum { TERRAIN_NO_CAMERA_CELL = -1000000 };

// The resumable state of the level-of-detail metric computation.
struct TerrainLodJob {
    int done_stamp;  // > 0: complete for that modification counter; < 0: running for minus it
    int level, x, z;
    int phase;  // triangle of the node being scanned (0, 1)
    int row;    // next row of grid points of that triangle
    float running_error;
};

struct Decal {
    unsigned texture;  // from the texture cache
    float x, z;        // feet
    float heading;     // radians
    float size;
    float aspect;
    float sin_heading, cos_heading;
    const char* texture_name;  // as given (interned): saved even when the picture did not load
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

    // Level-of-detail mesh: a complete quadtree of depth n, nodes numbered
    // level by level ((4^(n+1) - 1) / 3 of them).
    float* lod_metric;       // squared split distance of every node, feet^2
    float* lod_metric_next;  // the buffer being computed
    unsigned char* lod_split;  // one bit per node, rebuilt every frame
    TerrainLodJob lod_job;
    float detail;            // ground detail factor (ground_options.detail at load)
    float camera_eye[3];     // of the frame being drawn
    float view_dir[3];
    int camera_cell[2];      // floor(eye.x / s), floor(eye.z / s); TERRAIN_NO_CAMERA_CELL
    int view_octant;         // bit 0: view x >= 0, bit 1: y >= 0, bit 2: z >= 0
    int ground_polygons;     // fan ring vertices emitted this frame
    int frame_counter;       // frames drawn; never 0 again once it wrapped

    // Low-detail shading blocks of 448 x 448 cells (with a 32-texel margin).
    int block_count;           // B per side
    unsigned* block_textures;  // B x B, row by row
    unsigned char* block_dirty;  // B x B bits
    float last_block_scale;    // 1 / texture edge of the last block of a row
    int next_block;            // where the rotating upload goes on

    // Ground textures composited from tiles, decals and shading.
    int ground_texture_size;   // texels per side; 128 when no terrain is loaded
    unsigned fbo;              // 0: the back buffer is copied instead
    unsigned near_textures[GROUND_NEAR_LEVELS][GROUND_WINDOW][GROUND_WINDOW];  // [k][row][column]
    int near_ready[GROUND_NEAR_LEVELS][GROUND_WINDOW][GROUND_WINDOW];
    int near_dirty[GROUND_NEAR_LEVELS][GROUND_WINDOW][GROUND_WINDOW];  // 0, or the frame it changed
    int coarse_level;          // min(6, n): a coarse texture covers 2^coarse_level tiles per side
    int coarse_count;          // per side
    unsigned* coarse_textures; // coarse_count^2, row by row
    unsigned char* coarse_dirty;  // a bit per coarse texture
    GrowArray<int> decal_grid[DECAL_GRID][DECAL_GRID];  // [row][column], ascending indices
    GrowArray<int> decal_scratch[2];
    int ground_elements;       // tiles plus decals composited this frame
};

// Bits of the rendering fields' bit arrays.
inline int terrain_bit(const unsigned char* bits, int i) { return bits[i >> 3] >> (i & 7) & 1; }
inline void terrain_set_bit(unsigned char* bits, int i) { bits[i >> 3] = (unsigned char)(bits[i >> 3] | 1 << (i & 7)); }
inline void terrain_clear_bit(unsigned char* bits, int i) { bits[i >> 3] = (unsigned char)(bits[i >> 3] & ~(1 << (i & 7))); }

// Quadtree nodes of depths 0..d - 1: (4^d - 1) / 3.
inline int terrain_lod_offset(int depth) { return int(((1u << (2 * depth)) - 1) / 3); }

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
// The heights as a 16-bit grey PNG scaled between the record's minimum and
// maximum (what terrain_save_to leaves in "terrain.png").
int terrain_write_height_picture(const Terrain* t, const char* path);
// Safe on a reset or partly loaded record.
void terrain_free(Terrain* t);
// folder + "/" + file through dfile_open_new; "Can't open '%.950s'" when it
// fails and report is set.
DataStream* terrain_open_file(const char* folder, const char* file, const char* mode, int report);

// Sizes derived from n and s, buffers allocated (heights at 0, shading and
// shadows zeroed, tile map 0) and one default tile type: a ground ready to be
// shaped in memory (the data generator, tests). 0 when n or s are refused.
int terrain_create(Terrain* t, int size_exp, float spacing);
