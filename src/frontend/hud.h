// The HUD over every frame: the viewed rider's instruments (tachometer and
// gear, the pit board with number, position, gap and lap times, the lean
// indicator, the track map with every rider's marker, the name of the
// points-series event being raced over its first seconds) and the overlay (the
// results table with penalties, the status lines, the newest message lines).
// Everything is drawn in the overlay plane one unit in front of the eye, in
// units of the view's half height H, so it scales with the window. The
// number rules the two share are plain functions of the race.
#pragma once
#include <cstddef>
#include <cstdint>

struct Bike;
struct RaceOrderEntry;

// One quad from (x0, y0) to (x1, y1) at depth 0, blended, untextured.
void hud_draw_rect(float r, float g, float b, float a, float x0, float y0, float x1, float y1);
// A ring section from angle a0 to a1 (radians from +y toward +x) between the
// two radii, the inner edge in one RGBA colour and the outer in another.
void hud_draw_arc_strip(float a0, float a1, float r_inner, float r_outer, const float inner[4],
                        const float outer[4]);

// The instruments of the rider in the slot (camera modes 0 and 3).
void hud_draw_player(int slot);
// Results, status lines and messages; the slot's results row is highlighted.
void hud_draw_overlay(int slot);

// Ticks between running-order entry i and its neighbour (the one ahead, or
// the second for the leader): the neighbour's tick minus the entry's own at
// the last gate both passed; 0 with fewer than two riders or an unknown tick.
int hud_gap_ticks(const RaceOrderEntry* order, int count, int i);
// The fastest completed lap after the first (the earliest of equals); 0
// before two laps are done.
int hud_best_lap(const Bike* bike);
// "%d:%02d.%d" (tenths) and "%d:%02d.%03d" (thousandths) of a time in seconds.
void hud_format_tenths(char* out, size_t size, float seconds);
void hud_format_thousandths(char* out, size_t size, float seconds);
// "Ping - %dms (%dms offset)": the own ping and the server tick estimate's
// lead over the race tick, in milliseconds.
void hud_format_ping(char* out, size_t size, uint32_t ping_ticks, int server_tick_estimate, int tick);
// The tachometer needle's clockwise turn: -135 degrees at 0 rpm, +135 at 16000.
float hud_needle_degrees(float rpm);
// The shifter picture's cell of a gear: column and row of the 3 x 3 grid.
void hud_gear_cell(int gear, int* column, int* row);
// Frames a second from the longest frame interval; 0 when none was measured.
int hud_frames_per_second(double longest_interval);
