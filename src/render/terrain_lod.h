// The ground's level-of-detail mesh, decided without GL. A complete quadtree
// over the height grid (depth n, node (d, x, z) with 0 <= x, z < 2^d) carries
// in lod_metric a squared split distance per node that folds in the node's
// height error and its neighbours' distances, so that drawn neighbours never
// differ by more than one level. Each frame the split bits are rebuilt for
// the eye, and the drawn nodes come out back to front as triangle fans around
// their centres, with an edge midpoint only where the neighbour is split, each
// with the ground texture it is drawn with. terrain_draw.cpp feeds the fans
// to GL; the tests collect them.
#pragma once

struct Terrain;

// One fan: the centre, then up to 9 ring points; positions in feet and the
// texture coordinates over the fan's ground texture.
struct TerrainFan {
    unsigned texture;  // near or coarse ground texture
    int level;         // 0..5 near, 6 coarse
    int count;         // vertices, centre included
    int grid[10][2];   // grid point (column, row) of each vertex
    float position[10][3];
    float uv[10][2];
};

struct TerrainFanSink {
    void* context;
    void (*fan)(void* context, const TerrainFan& fan);
};

// Advances the metric computation by a budget of grid points (< 0: no
// limit); 1 when the metric is complete and current (buffers swapped), 0 when
// the budget ran out first. A computation in progress finishes even when the
// modification counter moves meanwhile; the next call then starts again.
int terrain_lod_error_step(Terrain* t, int budget);

// The frame's camera cell, view octant and split bits for the terrain's
// camera eye and view direction.
void terrain_lod_prepare(Terrain* t);
// Every drawn node's fans, back to front, culled against the eye plane; the
// ground polygon count grows by the ring vertices emitted.
void terrain_lod_walk(Terrain* t, const TerrainFanSink& sink);

// Node numbering: index of (d, x, z) in lod_metric and lod_split.
int terrain_lod_index(int depth, int x, int z);
// Texture level chosen for a node (0..5, or 6 for the coarse texture) and its
// texture name.
int terrain_node_texture_level(const Terrain* t, int depth, int x, int z, unsigned* texture);

// Draws the mesh for the terrain's camera fields (terrain_draw.cpp).
void terrain_draw(Terrain* t);
