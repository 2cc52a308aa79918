// The Multiplayer screen: the way into a race server and out of it. It takes
// the server address with its history of recent servers (paged with "page
// up" / "page down"), connects and disconnects, asks a running server race
// for a restart, and while racing online lists the race's riders with their
// ping. The connection itself is the network session's; this screen only
// starts and ends it and reads its tables.
#pragma once

#include "frontend/menu.h"
#include "net/session.h"

enum { MP_ROW_BACK, MP_ROW_CONNECT, MP_ROW_RESTART, MP_ROW_SERVER, MP_ROWS };

// One line of the rider table.
struct MultiplayerRider {
    int slot;
    int ping_ms;
    const char* number;
    const char* bike;  // "" when the server named none
    const char* name;
};
// The table's lines in slot order: the own rider and the remote ones, and
// none unless a socket is open and the race is running. Returns the count.
int menu_multiplayer_riders(MultiplayerRider out[NET_RIDER_SLOTS]);

// The screen's rows; the second reads "Connect", or "Disconnect" while a
// socket is open.
MenuRows menu_multiplayer_rows();

// One press on the open Multiplayer screen.
void menu_input_multiplayer(int key);
