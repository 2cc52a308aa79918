/*
 * Keeps outgoing messages in a singly linked list of heap blocks that the queue owns: push appends
 * a fully packed packet, due hands out the head for sending, and a matching acknowledgment frees
 * it and exposes the next. Incoming numbers are only classified here, against an expected number
 * the caller keeps.
 */
#include "net/reliable.h"

#include <cstdlib>
#include <cstring>

#include "files/util.h"

ReliableMessage* net_reliable_push(NetReliableQueue* queue, int sub_kind, const void* payload, int length) {
    ReliableMessage** tail = &queue->head;
    int waiting = 0;
    for (; *tail; tail = &(*tail)->next) waiting++;
    if (waiting >= NET_RELIABLE_QUEUE_MAX) return nullptr;
    auto* m = static_cast<ReliableMessage*>(util_xmalloc(sizeof(ReliableMessage)));
    memset(m, 0, sizeof *m);
    m->sequence = queue->next_sequence++;
    m->length = net_pack_reliable(m->bytes, NetHeader{NET_NO_SLOT, 0}, m->sequence, sub_kind, payload, length);
    *tail = m;
    return m;
}

ReliableMessage* net_reliable_due(NetReliableQueue* queue, double now, NetHeader h) {
    ReliableMessage* m = queue->head;
    if (!m || !(now > m->resend_time)) return nullptr;
    m->resend_time = now + NET_RELIABLE_RESEND;
    net_put_u32(m->bytes + 1, h.slot);
    net_put_u32(m->bytes + 5, h.key);
    return m;
}

// A number other than the head's, such as a repeated acknowledgment of one already removed,
// changes nothing. On a match the message is freed, so pointers from push or due go stale.
int net_reliable_ack(NetReliableQueue* queue, uint32_t sequence) {
    ReliableMessage* m = queue->head;
    if (!m || m->sequence != sequence) return 0;
    queue->head = m->next;
    free(m);
    return 1;
}

void net_reliable_clear(NetReliableQueue* queue) {
    while (queue->head) net_reliable_ack(queue, queue->head->sequence);
    queue->next_sequence = 0;
}

int net_reliable_count(const NetReliableQueue* queue) {
    int n = 0;
    for (const ReliableMessage* m = queue->head; m; m = m->next) n++;
    return n;
}

// The signed difference keeps the order across wrap-around: expected 2 and sequence 0xFFFFFFFF
// give -3, so seen.
NetInbound net_inbound_classify(uint32_t expected, uint32_t sequence) {
    if (sequence == expected) return NET_INBOUND_NEXT;
    return int32_t(sequence - expected) < 0 ? NET_INBOUND_SEEN : NET_INBOUND_AHEAD;
}
