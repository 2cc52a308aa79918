// What the session's files share among themselves.
#pragma once
#include <cstdint>

double net_now();
int net_track_installed(const char* folder);
int net_record_demo();
void net_format_own_rider(char* buffer, int size);
// One datagram to the server; the success text is shown when it went out,
// "sendto error (...)" when it failed with a named error. 1 when sent.
int net_send_bytes(const uint8_t* bytes, int length, const char* success);
// State 15 with its packet due at once and its time-out started.
void net_enter_disconnecting();
// Every datagram from the server, once its source is checked.
void net_take_packet(const struct NetPacket* p);
