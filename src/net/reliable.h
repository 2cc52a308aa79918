// Numbered (reliable) messages both ways. Outgoing: a queue, oldest first, of
// which only the head is ever on the wire, sent again every 0.5 s until the
// server acknowledges its number. The slot and key of the header are written
// at each send, so a message queued before the welcome goes out with the
// connection's own. Incoming: the server's messages are taken in order of
// their numbers; one is acknowledged only when it is taken now or was taken
// before, so a lost message is sent again by the server instead of blocking
// every later one.
#pragma once
#include <cstdint>

#include "net/protocol.h"

constexpr double NET_RELIABLE_RESEND = 0.5;  // seconds between sends of the head
// Messages waiting at most. Only the head is on the wire, so a queue this
// long means the server has not acknowledged one for minutes.
constexpr int NET_RELIABLE_QUEUE_MAX = 256;

struct ReliableMessage {
    double resend_time;  // 0: send at the next step
    ReliableMessage* next;
    uint32_t sequence;
    int length;
    uint8_t bytes[NET_RELIABLE_HEAD + NET_RELIABLE_PAYLOAD_MAX];
};

struct NetReliableQueue {
    ReliableMessage* head;
    uint32_t next_sequence;
};

// Appends a message with the next number (payload cut at 466 bytes); null,
// with nothing queued and no number used, when the queue is full.
ReliableMessage* net_reliable_push(NetReliableQueue* queue, int sub_kind, const void* payload, int length);
// The head when its resend time has passed, with the header written for the
// connection and the resend time moved on; else null.
ReliableMessage* net_reliable_due(NetReliableQueue* queue, double now, NetHeader h);
// Removes the head when the acknowledged number is its; 1 then, else 0.
int net_reliable_ack(NetReliableQueue* queue, uint32_t sequence);
// Frees every message; numbering starts again at 0.
void net_reliable_clear(NetReliableQueue* queue);
int net_reliable_count(const NetReliableQueue* queue);

enum NetInbound {
    NET_INBOUND_NEXT,   // the expected number: take it, then acknowledge it
    NET_INBOUND_SEEN,   // taken before: acknowledge again, do not take
    NET_INBOUND_AHEAD,  // one before it is missing: neither
};
NetInbound net_inbound_classify(uint32_t expected, uint32_t sequence);
