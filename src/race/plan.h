// Line planning: joining the learned lines of consecutive segments where one
// can follow the other (it starts on the arc the previous one was turning on,
// at a speed it can reach), pricing each line from the robots' statistics,
// and finding by dynamic programming the cheapest lap: a cycle of lines
// through the per-lap segments and a first lap leading into it. Race start
// plans three line sets with different prices; the robot driver uses the same
// machinery with exploration prices when it picks a line.
#pragma once
#include <cstdint>

struct LineSlot;
struct TrailPoint;

enum {
    LINE_SET_COUNT = 3,
    LINE_RULE_EXPLORE = 3,
    LINE_NO_BACK = 45,  // no previous line on the path
};

constexpr int32_t LINE_PATH_NONE = 100000000;
constexpr int32_t LINE_PRICE_UNPROVEN = 1000000;

typedef uint8_t LineBackTable[45][45];
typedef int32_t LinePathTable[45][45];

// Centre of the circle through three points in the horizontal plane (y of
// p1); far off along the perpendicular when they lie in a line.
void autopilot_circle_center_xz(float out[3], const TrailPoint& p1, const TrailPoint& p2, const TrailPoint& p3);
// Whether line `to` may follow line `from` (0 when either is too short).
int autopilot_line_joins(const LineSlot& from, const LineSlot& to);
// The price of a line under a price rule 0..3, ticks.
int autopilot_line_price(const LineSlot& slot, int rule);
// Fills the path table for segments a .. a + b - 1 (numbers wrap into the
// store); back may be null when the paths are not walked, else it holds
// b - 1 tables.
void autopilot_line_dp(LineBackTable* back, LinePathTable path, int a, int b, int rule);
void autopilot_best_line(int set, int rule);
void autopilot_best_lines_all();
// Entry of line set m for store segment j (0: none planned).
int autopilot_line_set_entry(int m, int j);
