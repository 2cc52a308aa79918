// One server datagram into a session in any state: the first byte picks the
// state (and whether the client is welcomed), the rest is the datagram. The
// session must stay within its tables and queue nothing without bound.
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz_support.h"
#include "net/session.h"
#include "net/session_internal.h"

static const NetClientState kStates[] = {NET_STATE_HELLO,   NET_STATE_CLIENT_INFO, NET_STATE_TRACK_ACK,
                                         NET_STATE_RIDERS_ACK, NET_STATE_LOADED,  NET_STATE_RACING,
                                         NET_STATE_RESTART_ACK, NET_STATE_DISCONNECTING};

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_scratch();
    if (size < 1) return 0;
    net_reset_session();
    NetSession& s = net_session;
    s.state = kStates[data[0] % 8];
    if (data[0] & 8) {
        s.own_slot = data[0] >> 4;
        s.key = 77;
        s.race_id = 1;
    }
    size_t n = size - 1 > NET_RECEIVE_MAX ? NET_RECEIVE_MAX : size - 1;
    std::vector<uint8_t> buffer(data + 1, data + 1 + n);
    buffer.push_back(0);
    NetPacket p;
    if (net_parse_server_packet(buffer.data(), int(n), &p)) net_take_packet(&p);
    if (s.highest_rider_slot > NET_NO_SLOT || s.own_slot > NET_NO_SLOT) __builtin_trap();
    if (s.own_start_position < 0 || s.own_start_position > NET_NO_SLOT) __builtin_trap();
    if (net_reliable_count(&s.queue) > 1) __builtin_trap();
    for (const NetRiderInfo& r : s.riders)
        if (strnlen(r.number, sizeof r.number) >= sizeof r.number) __builtin_trap();
    return 0;
}
