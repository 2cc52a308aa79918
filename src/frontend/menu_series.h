// Playback Race, the Points Series list and the standings screen: their rows,
// what their presses do, and the rules the standings screen draws and seats
// by (the gate order for an event after the first, the totals of a block of
// eight rounds, the order of the table and the text of its round cells). The
// series themselves and their results belong to race control.
#pragma once
#include "frontend/menu.h"

struct SeriesRecord;

enum {
    PLAYBACK_ROWS = 24,  // back, mode, prev, 20 demos, next
    SERIES_LIST_PAGE = 20,
    SERIES_LIST_ROWS = SERIES_LIST_PAGE + 3,  // back, prev, 20 series, next
    STANDINGS_ROWS = 4,
    STANDINGS_BLOCK_ROUNDS = 8,
};

extern MenuRow playback_rows[PLAYBACK_ROWS];
extern MenuRow series_list_rows[SERIES_LIST_ROWS];
extern MenuRow standings_rows[STANDINGS_ROWS];
extern int series_list_page;

void menu_input_playback(int key);
// The lineup for playing a demo ("@" + data-file name) in the current
// "Playback Mode": empty for "Playback Only"; for "Race Against" the local
// rider on the first "Human" gate (slot 0 without one). Returns the record
// flag: "Record Demo", but never while playing the file recording writes.
int menu_playback_lineup(const char* demo, int lineup[RIDER_SLOTS]);
void menu_input_series_list(int key);
void menu_input_standings_screen(int key);
// Starts the shown series' next event (the menu closed first); 1 when a race
// started.
int menu_input_standings();
// The 20 demo rows of the current page.
void playback_list_fill();
// The list's 20 rows from the loaded series on the current page.
void series_list_fill();
int series_list_last_page();

// The lineup of the series' next event: for the first, the robots in series
// order and the player after them; later, the slowest of the previous event
// on the first gates of the gate order. Positions read outside 0..N count
// as last.
void series_seating(const SeriesRecord& s, int lineup[RIDER_SLOTS]);

struct StandingsEntry {
    int slot;  // 0..N-1 the robots, N the player
    int total;
    int last_round_position;
};
// Higher total first, then the lower last round position.
int menu_compare_standings(const void* a, const void* b);

// A round's events: first .. last (the event ending it). Returns the number
// of rounds (at most `max`), counting an unfinished tail as a round only
// when it ends in an event that ends a round.
int series_rounds(const SeriesRecord& s, int* first, int* last, int max);
// The entries of block k (rounds 8k + 1 .. 8k + 8), totals over every
// completed round up to the block's end, sorted; returns N + 1.
int standings_block(const SeriesRecord& s, int block, StandingsEntry entries[40]);
// The cell of a slot in round r (0-based).
void standings_round_cell(const SeriesRecord& s, int round, int slot, char* out, int size);
