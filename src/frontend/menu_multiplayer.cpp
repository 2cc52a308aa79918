/*
 * Turns presses on one menu screen into calls on the network session, and reads the session back
 * for the rider table. A press first moves the selection; on the server row it then goes to the
 * text field, while a button acts only once menu_row_input reports it activated. The address field
 * and the session's history cursor are shared state: paging copies an entry into the field, and
 * connecting reads the field.
 */
#include "frontend/menu_multiplayer.h"

#include <climits>
#include <cstring>

#include "frontend/controls.h"
#include "frontend/menu.h"
#include "frontend/menu_state.h"
#include "frontend/settings.h"
#include "race/race.h"

namespace {

constexpr int LINEUP_LOCAL = 1, LINEUP_REMOTE = 5;

MenuRow rows[MP_ROWS] = {
    {MENU_ROW_BUTTON, "Back to Main Menu", nullptr, nullptr, nullptr, nullptr, {}, 0, 0},
    {MENU_ROW_BUTTON, "Connect", nullptr, nullptr, nullptr, nullptr, {}, 0, 0},
    {MENU_ROW_BUTTON, "Request Restart", nullptr, nullptr, nullptr, nullptr, {}, 0, 0},
    {MENU_ROW_TEXT, nullptr, nullptr, nullptr, &setting_server_name, nullptr, {}, 0, 0},
};

int is(int bound, int key) { return controls_code_matches(bound, key); }

void show_history_entry(int position) {
    MenuTextField& f = setting_server_name;
    strncpy(f.text, net_session.server_history[position], size_t(f.max_length));
    // strncpy writes no terminator when the entry fills max_length characters, so the buffer needs
    // max_length + 1 bytes.
    f.text[f.max_length] = '\0';
}

// Older entries upward; an entry the field already shows is skipped, and the
// walk stops at the oldest one that is filled.
void history_page_up() {
    NetSession& s = net_session;
    int& at = s.history_cursor;
    // From -1, where no entry is chosen, this lands on 0; at the oldest slot it stays put.
    at = at + 1 < NET_SERVER_HISTORY ? at + 1 : NET_SERVER_HISTORY - 1;
    if (at == 0 && s.server_history[0][0] && strcmp(s.server_history[0], setting_server_name.text) == 0) at = 1;
    if (!s.server_history[at][0]) {
        // Undoes the step, so an empty entry 0 puts the cursor back to -1.
        at--;
        return;
    }
    show_history_entry(at);
}

// Back toward the newest; past entry 0 the field keeps its text.
void history_page_down() {
    int& at = net_session.history_cursor;
    if (at == 0) {
        at = -1;
    } else if (at > 0) {
        at--;
        show_history_entry(at);
    }
}

void input_server(int key) {
    MenuTextField& f = setting_server_name;
    const int up = is(menu_key_codes.page_up, key), down = is(menu_key_codes.page_down, key);
    if (up) history_page_up();
    if (down) history_page_down();
    // A paged-in address can be shorter than the old text, so the caret is pulled back before the
    // field handles the key.
    if (up || down) {
        const int len = int(strlen(f.text));
        if (f.caret > len) f.caret = len;
    }
    menu_input_text_field(&f, key);
}

void connect_or_disconnect() {
    if (net_socket_open()) {
        net_menu_disconnect();
        return;
    }
    net_menu_connect(setting_server_name.text);
    menu_open_screen(MENU_NONE);
}

}  // namespace

int menu_multiplayer_riders(MultiplayerRider out[NET_RIDER_SLOTS]) {
    const NetSession& s = net_session;
    if (!net_socket_open() || s.state != NET_STATE_RACING) return 0;
    int n = 0;
    for (int slot = 0; slot < NET_RIDER_SLOTS; slot++) {
        if (s.lineup[slot] != LINEUP_LOCAL && s.lineup[slot] != LINEUP_REMOTE) continue;
        const NetRiderInfo& r = s.riders[slot];
        // A clock echo from before the own tick wraps to a huge ping.
        const int64_t ms = int64_t(s.ping[slot]) * 1000 / TICKS_PER_SECOND;
        // The 64-bit value may not fit an int, so it is capped rather than narrowed.
        const int ping_ms = ms < INT_MAX ? int(ms) : INT_MAX;
        out[n++] = MultiplayerRider{slot, ping_ms, r.number, r.model ? r.model : "", r.name ? r.name : ""};
    }
    return n;
}

MenuRows menu_multiplayer_rows() {
    // Set on each call, so the label follows the socket.
    rows[MP_ROW_CONNECT].label = net_socket_open() ? "Disconnect" : "Connect";
    return {rows, MP_ROWS};
}

void menu_input_multiplayer(int key) {
    menu_navigate(MP_ROWS, key);
    MenuRow& row = rows[menu_selected_row];
    if (menu_selected_row == MP_ROW_SERVER) {
        input_server(key);
        return;
    }
    if (!menu_row_input(&row, key)) return;
    switch (menu_selected_row) {
    case MP_ROW_BACK: menu_open_screen(MENU_SCREEN_MAIN); break;
    case MP_ROW_CONNECT: connect_or_disconnect(); break;
    case MP_ROW_RESTART:
        net_request_restart();
        menu_open_screen(MENU_NONE);
        break;
    }
}
