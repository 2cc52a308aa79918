// The multiplayer client's socket layer: one non-blocking IPv4 UDP socket,
// "host[:port]" resolution, sending and receiving with the sender's address,
// and the name of the last socket error (null when the last call succeeded or
// only would have blocked or was interrupted). Below the client's receive sits
// a test aid that delays and drops incoming datagrams ("--fake-lag",
// "--fake-loss"). Main thread only; nothing here ever blocks.
#pragma once
#include <netinet/in.h>

#include <cstdint>

// Zero-filled when built; length 16 for IPv4. The spare room takes a longer
// address the system may return.
struct NetAddress {
    int length;
    sockaddr_in in;
    unsigned char spare[16];
};

enum { SOCK_LAG_ENTRIES = 1024, SOCK_LAG_DATA = 1024 };

// The text is a host name or IPv4 address, optionally followed by ":" and a
// port: the port is taken only when everything after the last ":" is decimal
// digits, and must then be 1..65535 (else 0); any other text is looked up
// whole. 0 when the host cannot be resolved to an IPv4 address.
int sock_resolve(NetAddress* out, const char* text, int default_port);
// A non-blocking UDP socket, or -1 with the error name set.
int sock_open_udp();
// Bytes sent, or -1 (the error name stays null when it would block).
int sock_sendto(int socket, const void* bytes, int length, const NetAddress* to);
// Length of the datagram taken, or -1; -1 with a null error name means that
// nothing is waiting.
int sock_recvfrom(int socket, void* buffer, int size, NetAddress* from);
void sock_close(int socket);
// Nothing to release on this system; kept so that main's shut-down is the
// same everywhere.
void sock_shutdown();
const char* sock_error_name();
// 1 when both name the same IPv4 address and port.
int sock_same_address(const NetAddress* a, const NetAddress* b);

// One datagram through the lag and loss queue: every waiting datagram is
// taken off the socket into the pool (a loss percentage of them dropped by
// draws of the queue's own, never from the program's random sequence), and
// the oldest is handed out once it has waited more than lag seconds of the
// clock `now`. Same results as sock_recvfrom; at most size bytes are copied.
int sock_recv_delayed(int socket, void* buffer, int size, NetAddress* from, double now, double lag, int loss);
// Forgets every datagram waiting in the pool (a new connection must not see
// the old one's).
void sock_lag_flush();
// 1 when a draw r of 0..32767 drops a datagram at this loss percentage.
int sock_loss_drops(uint32_t r, int loss);
