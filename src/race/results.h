// Results and penalties: the running order after every gate reached, the
// timed race's half and final lap, and, once every rider has finished, the
// final order with cut-track penalties, written to "results.txt" in the home
// folder (unless only a demo's riders rode: playback never replaces the
// results of a race that was raced).
#pragma once

struct RaceOrderEntry;

void race_update_results();
// More gates passed first, then the earlier tick, then the lower slot.
int race_order_cmp(const void* a, const void* b);
// The expected ticks from gate entry start to gate entry end, from the riders
// who rode that stretch cleanly; 60 s when nobody did.
int race_expected_section_ticks(int start, int end);
// The cut-track penalty in ticks of a rider's gate ticks (at most INT32_MAX).
int race_cut_penalty(const struct Bike* bike);
