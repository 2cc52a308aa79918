/*
 * Turns key presses on the Playback Race, Points Series and standings screens into page changes,
 * screen changes and race starts. Both lists refill their row labels from the current page before
 * a press is acted on, and a row without a label counts as empty, so the selection steps over it.
 * Picking a series stores its index in series_state.shown, which the standings screen then reads
 * to find the record it races, practises or resets. The remaining functions are calculations on a
 * SeriesRecord: seating for the next event, rounds, totals and cell text. They treat slots 0 to
 * N-1 as the robots and slot N as the player.
 */
#include "frontend/menu_series.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "files/message.h"
#include "files/util.h"
#include "frontend/controls.h"
#include "frontend/lists.h"
#include "frontend/menu_state.h"
#include "frontend/settings.h"
#include "race/race.h"
#include "race/series.h"

namespace {

constexpr int ROW_BACK = 0;
// With 24 rows PLAYBACK_NEXT is 23, which leaves rows 3 to 22 for the 20 demos of a page.
constexpr int PLAYBACK_MODE = 1, PLAYBACK_PREV = 2, PLAYBACK_FIRST = 3, PLAYBACK_NEXT = PLAYBACK_ROWS - 1;
constexpr int SERIES_PREV = 1, SERIES_FIRST = 2, SERIES_NEXT = SERIES_LIST_ROWS - 1;
constexpr int STANDINGS_ENTER = 1, STANDINGS_PRACTICE = 2, STANDINGS_RESET = 3;
// A lineup entry of 0 is an empty gate, 1 is the player, and a robot is 1000 plus its number, so
// robot 27 is stored as 1027.
constexpr int LINEUP_HUMAN = 1, LINEUP_NUMBERED_ROBOT = 1000;
constexpr int GATE_HUMAN = 1;  // the "Human" entry of a Gate setting
const char* const RECORDING_TARGET = "@demos/default.rldemo";

MenuRow button(const char* label) { return MenuRow{MENU_ROW_BUTTON, label, nullptr, nullptr, nullptr, nullptr, {}, 0, 0}; }

// Fifteen gates seat at most 14 robots and the player, which is why series_seating uses this table
// only up to 14 robots.
const int small_field_gates[15] = {6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30, 32, 34};
// Starts at gate index 10 and works outwards on alternating sides to 0, then continues from 20 to
// 39. The 40 entries seat up to 39 robots and the player.
const int large_field_gates[40] = {10, 9,  11, 8,  12, 7,  13, 6,  14, 5,  15, 4,  16, 3,  17, 2,  18, 1,  19, 0,
                                   20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39};

int clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Moves over the empty rows first .. last of a short page in the direction
// of travel, turning at the ends.
void skip_empty_rows(const MenuRow* rows, int first, int last, int direction) {
    // A reference, so the steps below move the menu's real selection. If a page holds five demos
    // (rows 3 to 7) and the selection lands on row 8 going down, it runs on to Next Page at row
    // 23; landing on row 22 going up, it ends on row 7.
    int& row = menu_selected_row;
    for (int guard = 0; guard < 2 * (last + 2) && row >= first && row <= last && !rows[row].label; guard++) {
        row += direction;
        if (row <= 0) direction = 1;
        if (row >= last + 1) direction = -1;
    }
}

int moved_down(int key) { return controls_code_matches(menu_key_codes.down, key); }

// Files and names of demo_list share one index: page 2, row 5 is entry 2 * 20 + 5 - 3 = 42 in
// both.
void start_demo(int row) {
    int lineup[RIDER_SLOTS];
    const std::string name = std::string("@") + demo_list.files[demo_list.page * DEMO_LIST_ROWS + row - PLAYBACK_FIRST];
    const int record = menu_playback_lineup(name.c_str(), lineup);
    // The pointer refers to the buffer of the local string, so it is valid only until this
    // function returns. It is set before race_start and cleared straight after it.
    app_context.demo_file = name.c_str();
    menu_open_screen(MENU_NONE);
    menu_leave_server();
    // By the order of arguments that menu_input_standings also uses, this race has a time limit of
    // 0 and 10 laps.
    race_start(lineup, 1, record, 0, 10, setting_skill.index);
    app_context.demo_file = nullptr;
}

// Null when no loaded series has the shown index; callers have to test for it before using the
// record.
SeriesRecord* shown_series() {
    const SeriesState& st = series_state;
    return st.shown >= 0 && st.shown < st.count ? &st.series[st.shown] : nullptr;
}

// Positions count from 0, so n is the last of the n + 1 riders. The result can also index an array
// of n + 1 entries, as round_points is used below.
int clamped_position(int p, int n) { return p >= 0 && p <= n ? p : n; }

}  // namespace

int menu_playback_lineup(const char* demo, int lineup[RIDER_SLOTS]) {
    for (int i = 0; i < RIDER_SLOTS; i++) lineup[i] = 0;
    // Index 1 is "Race Against". In the other mode the lineup stays all zero and the record flag
    // is 0, whatever "Record Demo" says.
    if (setting_playback_mode.index != 1) return 0;
    int slot = 0;
    // Only the first Human gate counts. With the default gates that is index 19, labelled "Gate
    // 20".
    for (int i = 0; i < GATE_SETTINGS; i++)
        if (setting_gates[i].index == GATE_HUMAN) {
            slot = i;
            break;
        }
    lineup[slot] = LINEUP_HUMAN;
    if (strcmp(demo, RECORDING_TARGET) != 0) return setting_record.index;
    msg_print("Can't record and play from same file - recording disabled");
    return 0;
}

MenuRow playback_rows[PLAYBACK_ROWS];
MenuRow series_list_rows[SERIES_LIST_ROWS];
MenuRow standings_rows[STANDINGS_ROWS] = {button("Back to Points Series List"), button("Enter Next Event"),
                                          button("Practice Next Event"), button("Reset Points")};
int series_list_page;

// Fills the fixed rows while the program starts. It has to stand below the arrays, since objects
// in one source file are initialised in order. Only the address of setting_playback_mode is taken,
// so it does not matter whether that setting has been initialised yet. The demo and series rows
// get their labels later from the fill functions.
static const int series_rows_built = [] {
    playback_rows[ROW_BACK] = button("Back to Main Menu");
    playback_rows[PLAYBACK_MODE] =
        MenuRow{MENU_ROW_CHOICE, nullptr, &setting_playback_mode, nullptr, nullptr, nullptr, {}, 0, 0};
    playback_rows[PLAYBACK_PREV] = button("Prev Page");
    playback_rows[PLAYBACK_NEXT] = button("Next Page");
    series_list_rows[ROW_BACK] = button("Back to Main Menu");
    series_list_rows[SERIES_PREV] = button("Prev Page");
    series_list_rows[SERIES_NEXT] = button("Next Page");
    return 1;
}();

// A key that moved the selection is finished with here; any other key goes to the selected row,
// and the action follows only if that row accepts it.
void menu_input_playback(int key) {
    if (menu_navigate(PLAYBACK_ROWS, key)) {
        playback_list_fill();
        skip_empty_rows(playback_rows, PLAYBACK_FIRST, PLAYBACK_NEXT - 1, moved_down(key) ? 1 : -1);
        menu_selected_row = clamp(menu_selected_row, 0, PLAYBACK_NEXT);
        return;
    }
    // Refilled before the row sees the key, so the label tested below belongs to the demo that
    // start_demo would play.
    playback_list_fill();
    const int row = menu_selected_row;
    if (!menu_row_input(&playback_rows[row], key)) return;
    if (row == ROW_BACK) {
        menu_open_screen(MENU_SCREEN_MAIN);
    } else if (row == PLAYBACK_PREV || row == PLAYBACK_NEXT) {
        demo_list.page = clamp(demo_list.page + (row == PLAYBACK_NEXT ? 1 : -1), 0, demo_list.page_count - 1);
        playback_list_fill();
    } else if (row >= PLAYBACK_FIRST && row < PLAYBACK_NEXT && playback_rows[row].label) {
        start_demo(row);
    }
}

void playback_list_fill() {
    const DemoList& d = demo_list;
    for (int i = 0; i < DEMO_LIST_ROWS; i++) {
        const int k = d.page * DEMO_LIST_ROWS + i;
        // Past the end of the list the label is null, which marks the row as empty for both the
        // selection and the press.
        demo_list.rows[i] = k < d.names.count ? d.names[k] : nullptr;
        menu_relabel_row(&playback_rows[PLAYBACK_FIRST + i], demo_list.rows[i]);
    }
}

int series_list_last_page() {
    const int n = series_state.count;
    // Subtracting 1 keeps a full page from opening an empty one: 20 series give page 0, 21 give
    // page 1.
    return n > 0 ? (n - 1) / SERIES_LIST_PAGE : 0;
}

void series_list_fill() {
    // The Prev and Next presses change the page without a check and rely on this clamp, which also
    // brings the page back into range if fewer series are loaded than before.
    series_list_page = clamp(series_list_page, 0, series_list_last_page());
    for (int i = 0; i < SERIES_LIST_PAGE; i++) {
        const int k = series_list_page * SERIES_LIST_PAGE + i;
        menu_relabel_row(&series_list_rows[SERIES_FIRST + i], k < series_state.count ? series_state.series[k].name : nullptr);
    }
}

void menu_input_series_list(int key) {
    series_list_fill();
    if (menu_navigate(SERIES_LIST_ROWS, key)) {
        int& row = menu_selected_row;
        int direction = moved_down(key) ? 1 : -1;
        const int last = series_list_last_page();
        // The longest walk happens with no series loaded: from row 1 down to 22 and back up to 0
        // takes 43 steps, within the limit of 46.
        for (int guard = 0; guard < 2 * SERIES_LIST_ROWS; guard++) {
            // Unlike the playback list, Prev Page is passed over on the first page and Next Page
            // on the last. With three series (rows 2 to 4), landing on row 5 runs down to 22,
            // turns there and comes back to row 4.
            const int skip = (row == SERIES_PREV && series_list_page == 0) ||
                             (row == SERIES_NEXT && series_list_page == last) ||
                             (row >= SERIES_FIRST && row < SERIES_NEXT && !series_list_rows[row].label);
            if (!skip) break;
            if (row >= SERIES_NEXT) direction = -1;
            if (row <= 0) direction = 1;
            row += direction;
        }
        row = clamp(row, 0, SERIES_NEXT);
        return;
    }
    const int row = menu_selected_row;
    if (!menu_row_input(&series_list_rows[row], key)) return;
    if (row == ROW_BACK) {
        menu_open_screen(MENU_SCREEN_MAIN);
    } else if (row == SERIES_PREV || row == SERIES_NEXT) {
        series_list_page += row == SERIES_NEXT ? 1 : -1;
        series_list_fill();
    } else if (series_list_rows[row].label) {
        // Page 1, row 5 is series 20 + 5 - 2 = 23. It is set before the standings screen opens,
        // because that screen finds its series through it.
        series_state.shown = series_list_page * SERIES_LIST_PAGE + row - SERIES_FIRST;
        menu_open_screen(MENU_SCREEN_STANDINGS);
    }
}

void series_seating(const SeriesRecord& s, int lineup[RIDER_SLOTS]) {
    for (int i = 0; i < RIDER_SLOTS; i++) lineup[i] = 0;
    const int n = s.robot_count;
    if (s.completed_events == 0) {
        for (int k = 0; k < n; k++) lineup[k] = LINEUP_NUMBERED_ROBOT + s.robot_numbers[k];
        lineup[n] = LINEUP_HUMAN;
        return;
    }
    const int* gates = n <= 14 ? small_field_gates : large_field_gates;
    const SeriesEvent& previous = s.events[s.completed_events - 1];
    int next = 0;
    // Walks from last place to first, handing out gates in table order. With 14 robots the last
    // rider gets gate index 6 and the winner index 34. Clamping gives each rider exactly one
    // matching p, so n + 1 gates are used; riders with equal positions are seated robots first, in
    // series order.
    for (int p = n; p >= 0; p--) {
        for (int k = 0; k < n; k++)
            if (clamped_position(previous.finishing_position[k], n) == p)
                lineup[gates[next++]] = LINEUP_NUMBERED_ROBOT + s.robot_numbers[k];
        if (clamped_position(previous.finishing_position[n], n) == p) lineup[gates[next++]] = LINEUP_HUMAN;
    }
}

int menu_input_standings() {
    menu_open_screen(MENU_NONE);
    // An event left for this one counts first (race_start would record it
    // only after the next event was chosen), so a practice of the series
    // being raced is of the event after the one abandoned.
    series_record_event();
    SeriesRecord* s = shown_series();
    // A series with all its events completed has nothing to start, and the caller sees 0.
    if (!s || s->completed_events >= s->event_count) return 0;
    const SeriesEvent& e = s->events[s->completed_events];
    int lineup[RIDER_SLOTS];
    series_seating(*s, lineup);
    // A track index outside the loaded list leaves the current track selected.
    if (e.track >= 0 && e.track < setting_track.count) setting_track.index = e.track;
    menu_leave_server();
    // Minutes become game ticks: 2 minutes are 120 seconds, times TICKS_PER_SECOND.
    const int time_limit = int(float(e.minutes) * 60.0f * float(TICKS_PER_SECOND));
    return race_start(lineup, 0, setting_record.index, time_limit, e.laps, s->robot_skill);
}

void menu_input_standings_screen(int key) {
    menu_navigate(STANDINGS_ROWS, key);
    const int row = menu_selected_row;
    if (!menu_row_input(&standings_rows[row], key)) return;
    SeriesState& st = series_state;
    SeriesRecord* s = shown_series();
    if (row == ROW_BACK) {
        menu_open_screen(MENU_SCREEN_SERIES);
    } else if (row == STANDINGS_ENTER) {
        // Enter does nothing while the shown series is already marked as the one being raced.
        if (st.raced == st.shown) return;
        const int event = s ? s->completed_events : -1;
        if (menu_input_standings()) {
            // Marked only after the race has really started. Practice below starts the same event
            // but leaves raced and raced_event as they are.
            st.raced = st.shown;
            st.raced_event = event;
        }
    } else if (row == STANDINGS_PRACTICE) {
        menu_input_standings();
    } else if (row == STANDINGS_RESET && s) {
        // Saved at once, so that the next run does not bring the points back.
        s->completed_events = 0;
        series_write_standings(s);
    }
}

// A negative result puts a first. With totals of 45 each, last round position 2 comes before 5.
// The slot settles what is still equal, so the order does not depend on how the sort treats ties.
int menu_compare_standings(const void* a, const void* b) {
    const StandingsEntry& x = *static_cast<const StandingsEntry*>(a);
    const StandingsEntry& y = *static_cast<const StandingsEntry*>(b);
    if (x.total != y.total) return x.total > y.total ? -1 : 1;
    if (x.last_round_position != y.last_round_position) return x.last_round_position < y.last_round_position ? -1 : 1;
    return x.slot < y.slot ? -1 : (x.slot > y.slot ? 1 : 0);
}

// Both arrays need room for the rounds returned. If events 1, 2 and 4 end rounds, the rounds are
// 0-1, 2-2 and 3-4.
int series_rounds(const SeriesRecord& s, int* first, int* last, int max) {
    int rounds = 0, start = 0;
    for (int e = 0; e < s.event_count && rounds < max; e++) {
        if (!series_event_ends_round(s.events[e])) continue;
        first[rounds] = start;
        last[rounds] = e;
        rounds++;
        start = e + 1;
    }
    return rounds;
}

int standings_block(const SeriesRecord& s, int block, StandingsEntry entries[40]) {
    const int n = s.robot_count;
    for (int slot = 0; slot <= n; slot++) entries[slot] = StandingsEntry{slot, 0, 0};
    // Block 1 ends at round 16, and its totals include rounds 1 to 8 as well.
    const int end_round = STANDINGS_BLOCK_ROUNDS * (block + 1);
    int round = 0;
    for (int e = 0; e < s.event_count && round < end_round; e++) {
        const SeriesEvent& ev = s.events[e];
        if (!series_event_ends_round(ev)) continue;
        round++;
        // Tested after the round is counted, so a round still to be raced takes up its place in
        // the block but adds no points.
        if (e >= s.completed_events) continue;
        for (int slot = 0; slot <= n; slot++) {
            const int p = clamped_position(ev.round_position[slot], n);
            entries[slot].total += ev.round_points[p];
            entries[slot].last_round_position = p;
        }
    }
    util_heap_sort(entries, n + 1, sizeof(StandingsEntry), menu_compare_standings);
    return n + 1;
}

void standings_round_cell(const SeriesRecord& s, int round, int slot, char* out, int size) {
    snprintf(out, size_t(size), "-");
    int first[SERIES_MAX_EVENTS], last[SERIES_MAX_EVENTS];
    // Asking for round + 1 rounds stops the search once the wanted one is found; fewer means the
    // round does not exist and the cell stays "-".
    const int rounds = series_rounds(s, first, last, round + 1);
    if (round >= rounds) return;
    // done is the number of completed events counted from the round's start. It is negative for a
    // round further ahead and can exceed events for an old one.
    const int a = first[round], z = last[round], events = z - a + 1, done = s.completed_events - a;
    const int n = s.robot_count;
    const auto place = [&](int e) { return clamped_position(s.events[e].finishing_position[slot], n) + 1; };
    const SeriesEvent& end = s.events[z];
    const int rp = clamped_position(end.round_position[slot], n), points = end.round_points[rp];
    // One event, or four and more, show points and round place, as in "25 (1)". Two or three show
    // the place in each event: positions 0 and 2 give "(1-3)". Only a two-event round shows a
    // half-finished state, "- (1-)"; other unfinished rounds keep the "-".
    if ((events == 1 || events >= 4) && done >= events) {
        snprintf(out, size_t(size), "%d (%d)", points, rp + 1);
    } else if (events == 2 && done >= 2) {
        snprintf(out, size_t(size), "%d (%d-%d)", points, place(a), place(a + 1));
    } else if (events == 2 && done == 1) {
        snprintf(out, size_t(size), "- (%d-)", place(a));
    } else if (events == 3 && done >= 3) {
        snprintf(out, size_t(size), "%d (%d-%d-%d)", points, place(a), place(a + 1), place(a + 2));
    }
}
