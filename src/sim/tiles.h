// Tile materials: every 2 x 2-cell tile of the ground has a tile type saying
// how it looks (texture and the composition code the editor's tile brush
// matches corners by) and how it rides: a friction curve, a rolling-resistance
// curve and up to four kinds of thrown dirt. The table comes from the track's
// "tileinfo" or, without one, its "texturelist".
#pragma once

struct DataStream;
struct Terrain;

enum { TERRAIN_MAX_TILE_TYPES = 256, TILE_CURVE_POINTS = 8, TILE_ROOST_TYPES = 4 };

enum { ROOST_NONE = 0, ROOST_THROWN = 1, ROOST_SPLASH = 2 };

struct RoostType {
    int kind;          // ROOST_*; the first ROOST_NONE ends the list
    unsigned texture;  // particle picture
    float count;       // particles per tick and wheel
    float dig;
    float slip_threshold;  // ft/s
    float slow_angle, fast_angle;  // radians
    float slow_speed, fast_speed;  // wheel spin, rad/s
    float size, grow, drag, vscale, randomize;
    unsigned char r, g, b, a;
    signed char fade_r, fade_g, fade_b, fade_a;  // per tick
};

struct TileType {
    float friction[TILE_CURVE_POINTS];
    float friction_speed[TILE_CURVE_POINTS];  // ascending; 0 ends the curve
    float roll_resist[TILE_CURVE_POINTS][2];  // (just touching, pressed in by the section radius), lbf
    float roll_resist_speed[TILE_CURVE_POINTS];
    RoostType roost[TILE_ROOST_TYPES];
    unsigned texture;
    int composition;  // A << 16 | B << 8 | corner bits
};

// A tile type before any of its lines: friction 1, rolling resistance
// (5, 15), four empty roost slots with their defaults.
void tile_type_default(TileType* type);
RoostType roost_type_default();

// Reads "tileinfo" into the tile table; always 1 (bad lines only warn).
int terrain_read_tileinfo(Terrain* t, DataStream* stream);
// Reads "texturelist" (one tile type per line) into the tile table.
void terrain_read_texturelist(Terrain* t, DataStream* stream);
// Composition code of a tile name among the table's names; -1 when the name
// has no known first part, -256 when its second part is unknown.
int terrain_parse_tile_name(const char* name, const char* const* names, int count);
