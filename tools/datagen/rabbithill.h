// "rabbithill", the first track: a closed loop of about 3500 ft round a hill,
// with a level start pad on the start straight, berms in the turns, three
// tabletops, two doubles and a whoops section. The design is pure arithmetic
// over the loop's centre line, so the tests can walk the loop the rider
// meets and compare it with the generated files.
#pragma once
#include <vector>

struct DataSet;

constexpr float RABBITHILL_SPACING = 2.0f;  // feet between grid points
constexpr int RABBITHILL_SIZE_EXP = 9;      // 512 tiles, 1025 x 1025 heights, 2048 ft across
// The loop is drawn round its own origin and laid this far (feet, in x and
// in z) into the ground, so that the ground reaches some 600 ft past it on
// every side; a multiple of the tile size, so that the track's tiles and grid
// points fall where they would without it.
constexpr float RABBITHILL_OFFSET = 528.0f;
// No learned line comes nearer than this to the ground's edge.
constexpr float RABBITHILL_MIN_MARGIN = 300.0f;
// The fence of bales round the whole riding area stands this far outside
// the loop's convex outline.
constexpr float RABBITHILL_FENCE_GAP = 90.0f;
constexpr int RABBITHILL_START_GATES = 12;
constexpr int RABBITHILL_CHECKPOINTS = 16;

// The ramps of a jump, whose faces are the only places where the height
// along the loop changes sharply.
struct TrackFace {
    float from, to;  // arc length, feet
    float rise;      // height gained over the ramp (negative going down)
};

struct RabbitHill {
    // The centre line sampled about every foot, as a closed loop.
    std::vector<float> x, z;
    std::vector<float> s;        // arc length of each sample
    std::vector<float> fx, fz;   // unit direction of travel
    std::vector<float> height;   // ground height on the centre line
    std::vector<float> bank;     // cross slope: height falls by bank x (offset to the left)
    std::vector<float> half_width;
    float length;
    float pad_from, pad_to;      // the level start pad
    float gate_s;                // arc length of the starting gates
    float checkpoint_s[RABBITHILL_CHECKPOINTS];
    std::vector<TrackFace> faces;
};

// The centre line at any arc length (taken round the loop).
struct RabbitHillPoint {
    float x, z, fx, fz, height, bank, half_width;
};

const RabbitHill& rabbithill_design();
RabbitHillPoint rabbithill_at(float s);
// The gentle hills beside and under the loop.
float rabbithill_base_height(float x, float z);

// Writes the track folder "rabbithill" (heights, shading, shadows, tiles,
// gates, objects, lighting, "desc").
int datagen_rabbithill(DataSet& set);
// rabbithill's "lines_novice", "lines_amateur" and "lines_expert", learned
// from laps ridden in the game's own simulation at three paces.
int datagen_rabbithill_lines(DataSet& set);
// The collision shapes of the track objects ("startgate.shp", "haybale.shp").
int datagen_track_shapes(DataSet& set);
