// Ground queries and shading over the Terrain's height grid, read as a surface
// of triangles (a cell with i + j even is split from (i, j) to (i + 1, j + 1),
// an odd one from (i + 1, j) to (i, j + 1)). Points outside the grid see the
// border heights extended. The shading of a grid point follows from the
// slopes around it, the track's sun and the shadow map; thrown dirt reshapes
// the ground locally and keeps the painted look of the neighbourhood.
#pragma once
#include "sim/terrain.h"
#include "sim/vec.h"

struct TileType;

// A column or row index limited to the grid of g points per side.
inline int terrain_clamp_index(int i, int g) { return i < 0 ? 0 : (i >= g ? g - 1 : i); }

// The height of grid point (column, row), the indexes clamped to the grid.
inline float terrain_grid_height(const Terrain* t, int column, int row) {
    const int g = t->grid_size;
    return t->heights[terrain_clamp_index(row, g) * g + terrain_clamp_index(column, g)];
}

// Grid point (column, row) in the world: (column s, height, row s).
inline Vec3f terrain_grid_point(const Terrain* t, int column, int row) {
    return Vec3f(float(column) * t->spacing, terrain_grid_height(t, column, row), float(row) * t->spacing);
}

float terrain_height_at(const Terrain* t, float x, float z);
// Normal of the triangle under (x, z), not normalised, y >= 0 ((0, s^2, 0)
// on level ground).
void terrain_ground_normal(const Terrain* t, float x, float z, float out[3]);
// Height averaged over a disc of radius r, the rim weighted down over one cell.
float terrain_height_smoothed(const Terrain* t, float x, float z, float r);
// The material of the 2 x 2-cell tile under (x, z), the map's border tiles
// standing for everything outside it.
const TileType* terrain_tile_at(const Terrain* t, float x, float z);

// RGB shading (half intensity) of grid point (column, row).
void terrain_shade_cell(const Terrain* t, int column, int row, unsigned char out[3]);
// Shades every point of the rectangle and flags the texture blocks over it.
void terrain_reshade_rect(Terrain* t, int column0, int row0, int column1, int row1);
// Moves one point's stored shading toward its computed shading + target,
// dithered by the race tick.
void terrain_dither_shade_cell(Terrain* t, int column, int row, float factor, const int target[3]);
// Raises (amount > 0) or lowers the ground around (x, z) by a smooth 4 x 4
// kernel; the ground changes only while not read_only, the churned spot
// darkens either way.
void terrain_brush_heights(Terrain* t, float x, float z, float amount);
