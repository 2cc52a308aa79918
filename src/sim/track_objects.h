// Track objects: billboards (camera-facing pictures such as trees, banners
// and the dirt particles) and statues (models with an optional collision
// shape such as fences and the starting gates), their files "billboards" and
// "statues", their placement on the ground, and the 8 x 8 object grid that
// finds the statues near a point for the per-tick collision test of a bike.
#pragma once
#include "files/growarray.h"

struct Bike;
struct CollisionShape;
struct Mesh;

enum { OBJGRID_SIDE = 8, TRACK_PARTICLE_BILLBOARDS = 2000 };

struct Billboard {
    float x, y, z;  // y absolute: ground height + height above ground
    float size;     // height of the quad, feet
    float height;   // above the ground, as in the file
    float width_factor;
    int sort_key;   // written by the renderer's billboard pass
    unsigned texture;
    const char* texture_name;  // as given, without the tint (interned); what the writer saves
    unsigned char r, g, b, a;
};

struct Statue {
    Mesh* model;
    CollisionShape* shape;  // private instance, or null
    unsigned texture, normal_map, specular_map;
    const char* model_name;    // as given (interned): saved even when the model did not load
    const char* texture_name;
    const char* shape_name;  // as given (interned), null for none: saved even when the shape did not load
    float x, y, z;  // y absolute
    float height;   // above the ground, as in the file
    float heading;
    float orientation[9];  // row by row, object to world
    int touch_tick;        // race tick of the last contact with a bike
};

struct TrackObjects {
    GrowArray<Billboard> billboards;  // the first 2000 are the dirt particles
    GrowArray<int> billboard_sort;    // two ints per billboard for the renderer's sort
    GrowArray<Statue> statues;
    // Statue indexes by cell [row][column], ascending; the grid covers the
    // middle three quarters of the terrain, the border cells the rest.
    GrowArray<int> grid[OBJGRID_SIDE][OBJGRID_SIDE];
    GrowArray<int> merge[2];  // scratch lists for merging cells
    // Where the writers start: the particles, flaggers and starting-gate
    // statues before them are never written back.
    int first_editable_billboard, first_editable_statue;
};

// Index of the new billboard, or -1 when a list could not grow. A name
// "#rrggbb#name" gives the billboard that tint.
int track_add_billboard(float x, float height, float z, float size, float width_factor, const char* texture_name);
// Index of the new statue, or -1 when the list could not grow. shape_name may
// be null (no collision).
int track_add_statue(float x, float height, float z, float heading, const char* model_name, const char* texture_name,
                     const char* shape_name);
// y and orientation again after the ground changed.
void track_resnap_statue(Statue* statue);
// The texture of name with its suffix replaced, 0 when it does not end with
// the suffix or cannot be loaded.
unsigned track_try_companion_texture(const char* name, const char* suffix, const char* replacement);

void track_read_billboards(const char* path);
void track_read_statues(const char* path);
int track_save_billboards();
int track_save_statues();
// The writers into any folder ("@" + name, or a path: the data generator).
int track_write_billboards(const char* folder);
int track_write_statues(const char* folder);

// Cell column or row of a world coordinate for the loaded terrain.
int objgrid_cell(float p);
void objgrid_insert(int statue);
void objgrid_rebuild();
// The statues filed in the cells under the 12 x 12 ft square round (x, z):
// ascending, each once. Valid until the next call.
const GrowArray<int>& objgrid_statues_near(float x, float z);

// One simulated bike's contacts with the ground and with the statues filed
// near its frame for this tick; a statue it touches records the race tick.
void collide_bike_world(Bike* bike);
// For util_heap_sort over a list of Bike pointers: -1 when the first one's
// frame body moves faster, 1 when the second's does, 0 on equal speeds.
int collide_cmp_bike_speed(const void* a, const void* b);

// Ground-aligned orientation at (x, z) turned by heading (columns right, up,
// forward; on level ground the rotation about y by heading).
void terrain_ground_frame(float out[9], float x, float z, float heading);
