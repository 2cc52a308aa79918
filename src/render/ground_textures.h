// Ground textures and decals, decided without GL. Each ground texture is a
// square of tiles composited from the tile textures, the decals over them and
// the shading blocks: coarse textures of 64 x 64 tiles (the whole terrain when
// it is smaller) kept for the whole ground, and for each level k = 0..5 a
// 4 x 4 window of textures of 2^k x 2^k tiles around the camera, scrolled by
// rotating the texture objects and refined one texture per frame. Decals are
// filed in an 8 x 8 grid of ascending index lists. ground_textures_gl.cpp
// draws what groundtex_compose describes and runs the per-frame step.
#pragma once
#include "files/growarray.h"

struct Terrain;

// ---- Window slots ----

// Per level the window origins (u, w) for the terrain's camera cell.
void groundtex_origins(const Terrain* t, int origins[][2]);
// Rotates every level's window from the old origins to those of the current
// camera cell: slots that stay inside keep their texture, ready flag and
// stamp; the others get the leftover objects, not ready.
void groundtex_scroll(Terrain* t, const int old_origins[][2]);
// The slot to render this frame: the first not ready from level 5 down
// (2 = missing), else the oldest changed one (1 = refresh), else 0.
int groundtex_pick_slot(const Terrain* t, int* level, int* row, int* column);
// First tile and tile count of a window slot's square.
void groundtex_slot_square(const Terrain* t, int level, int row, int column, int* tx, int* tz, int* count);

// ---- Decals ----

// Flags the coarse textures and near slots under the decal's bounding box.
void groundtex_dirty_decal(Terrain* t, int index);
// 1, or 0 when a cell had no room: the decal is then in no cell at all.
int decal_grid_insert(Terrain* t, int index);
void decal_grid_remove(Terrain* t, int index);
void decal_grid_rebuild(Terrain* t);
// Ascending decal indices whose grid cells meet the rectangle (feet), each
// once; valid until the next query.
const GrowArray<int>* decal_grid_query(Terrain* t, float x0, float z0, float x1, float z1);

// ---- Compositing ----

enum GroundPass { GROUND_PASS_TILES, GROUND_PASS_DECALS, GROUND_PASS_SHADING };

// One quad on the plane z = -1, where the square spans -1..1 on x (tile x)
// and y (tile z); corners in order with their texture coordinates.
struct GroundQuad {
    int pass;
    unsigned texture;
    float xy[4][2];
    float uv[4][2];
};

struct GroundQuadSink {
    void* context;
    void (*quad)(void* context, const GroundQuad& quad);
};

// The quads of the square of count x count tiles from tile (tx, tz): tiles,
// then decals (split into pieces when split_large_decals), then the shading
// pieces; the number of tiles plus decals drawn.
int groundtex_compose(Terrain* t, int tx, int tz, int count, int split_large_decals, const GroundQuadSink& sink);

// ---- GL (ground_gl.cpp) ----

// Once per frame before the terrain is drawn: the dirty coarse textures,
// the windows scrolled to the camera cell of the terrain's eye, and one near
// texture rendered (a missing one first, else the oldest changed one). The
// viewport found at the start is set again at the end.
void groundtex_update(Terrain* t);
// Composites the square of count x count tiles from tile (tx, tz) into the
// texture; 0 when it could not (an incomplete framebuffer, or no window for
// the back-buffer copy), with the GL state put back. Through the back buffer
// a window smaller than the texture takes it in square pieces.
int groundtex_render(Terrain* t, unsigned texture, int tx, int tz, int count);
// The simulation's ground hooks: textures, framebuffer objects, the metric
// and the decal grid.
void ground_fill_hooks();
