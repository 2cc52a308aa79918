// Gates and laps. Every rider advances through an endless sequence of gate
// entries: the track's first-lap list once (F entries), then its per-lap list
// (P entries) over and over. Entry e stands for lap-list position e when
// e < F, else F + (e - F) mod P; lap 1 ends at entry F - 1, lap n at
// F - 1 + (n - 1) P. Each tick lap_gate_tick looks whether the front wheel
// reached one of the entries near the rider's place in that sequence and
// stores the tick; laps, lap times and the finish follow from those ticks.
// The lap state lives in the Bike (gates passed, gate ticks, finished).
#pragma once

struct Bike;
struct TimingGate;

// Gate-tick lists never grow past this many entries (a 256-entry lap raced
// for 4000 laps): indexes come from the network too.
constexpr int LAP_MAX_ENTRIES = 1 << 20;

// Tick of entry i; -1 when i < 0, beyond the list, or skipped.
int lap_gate_time(const Bike* bike, int i);
int lap_get_gates_passed(const Bike* bike);
// Stores tick at entry i, the list grown with -1 entries to cover it; an
// index outside 0..LAP_MAX_ENTRIES - 1, or a list that cannot grow, drops it.
void lap_record_gate(Bike* bike, int i, int tick);
// Gates passed := n (at least 0), the tick list cut to n entries, mishap 0.
void lap_set_gates_passed(Bike* bike, int n);
int lap_completed_laps(const Bike* bike);
// Completed laps of a gates-passed count.
int lap_laps_of_gates(int gates_passed);
// Duration of completed lap n in seconds (n < 0: the last one); 0 when it
// cannot be told.
float lap_time(const Bike* bike, int n);
int lap_check_finished(Bike* bike);
// The per-tick gate work, after the bike's dynamics step.
void lap_gate_tick(Bike* bike);

// Sequence helpers over the loaded track: whether it has timing gates, the
// gate of entry e, the entry ending lap n (0 for n <= 0), and whether entry
// e ends a lap.
int lap_track_has_gates();
const TimingGate* lap_entry_gate(int e);
int lap_entry_is_split(int e);
int lap_finish_entry(int lap);
int lap_entry_ends_lap(int e);
// Segment number of the learned lines at sequence position c.
int autopilot_segment_for_gate(int c);
