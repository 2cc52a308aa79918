// The lag and loss queue under the client's receive. The pool is static and
// its entries are recycled by moving pointers, so no datagram allocates.
#include <cstring>

#include "net/sock.h"

namespace {

struct LagEntry {
    double arrival;
    unsigned char data[SOCK_LAG_DATA];
    int length;
    NetAddress from;
};

struct LagQueue {
    LagEntry pool[SOCK_LAG_ENTRIES];
    LagEntry* order[SOCK_LAG_ENTRIES];  // the first `count` wait, oldest first
    int count;
    int built;
};
LagQueue g_lag;

// The drops draw from a sequence of their own: the program's random sequence
// is part of what the race replays, and a lossy link must not change it.
uint32_t g_loss_draws = 1;
uint32_t loss_draw() {
    g_loss_draws = g_loss_draws * 1103515245u + 12345u;
    return (g_loss_draws >> 16) & 0x7fffu;
}

void build_order() {
    if (g_lag.built) return;
    for (int i = 0; i < SOCK_LAG_ENTRIES; i++) g_lag.order[i] = &g_lag.pool[i];
    g_lag.built = 1;
}

// Takes every waiting datagram while the pool has room; the last receive's
// error name is what the caller sees when nothing is handed out.
void fill(int socket, double now, int loss) {
    while (g_lag.count < SOCK_LAG_ENTRIES) {
        LagEntry* e = g_lag.order[g_lag.count];
        e->arrival = now;
        e->length = sock_recvfrom(socket, e->data, SOCK_LAG_DATA, &e->from);
        if (e->length < 0) return;
        if (!sock_loss_drops(loss_draw(), loss)) g_lag.count++;
    }
}

}  // namespace

int sock_loss_drops(uint32_t r, int loss) { return int(r) < loss * 327; }

int sock_recv_delayed(int socket, void* buffer, int size, NetAddress* from, double now, double lag, int loss) {
    build_order();
    fill(socket, now, loss);
    if (g_lag.count == 0 || !(lag + g_lag.order[0]->arrival < now)) return -1;
    LagEntry* e = g_lag.order[0];
    int n = e->length < size ? e->length : size;
    memcpy(buffer, e->data, size_t(n));
    *from = e->from;
    // The waiting ones move up one place and the freed entry becomes the
    // first free one.
    memmove(&g_lag.order[0], &g_lag.order[1], sizeof(LagEntry*) * size_t(g_lag.count - 1));
    g_lag.count--;
    g_lag.order[g_lag.count] = e;
    return n;
}

void sock_lag_flush() { g_lag.count = 0; }
