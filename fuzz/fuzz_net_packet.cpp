// One server datagram through the protocol's readers: the fixed part, every
// state record, a numbered message's gate records, the rider texts and the
// shown form of its text, each read only within the datagram (the buffer is exactly its size, plus the 0
// the client's receive buffer puts after it).
#include <cstdint>
#include <cstring>
#include <vector>

#include "net/protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > NET_RECEIVE_MAX) size = NET_RECEIVE_MAX;
    std::vector<uint8_t> buffer(data, data + size);
    buffer.push_back(0);
    NetPacket p;
    if (!net_parse_server_packet(buffer.data(), int(size), &p)) return 0;
    volatile uint32_t sink = 0;
    if (p.kind == NET_PKT_STATE) {
        int short_last = 0;
        int n = net_state_records_fitting(&p, &short_last);
        for (int i = 0; i < n; i++) {
            NetStateRecord r = net_state_record(&p, i);
            sink = sink + r.slot + r.ping + r.tick + r.frame[38];
        }
    } else if (p.kind == NET_PKT_RELIABLE) {
        NetServerMessage m = net_server_message(&p);
        uint32_t race = 0;
        int count = 0;
        if (m.sub_kind == NET_MSG_GATES && net_gates_header(&m, &race, &count))
            for (int i = 0; i < count; i++) sink = sink + net_gate_record(&m, i).slot;
    } else if (p.kind == NET_PKT_RIDER_INFO || p.kind == NET_PKT_START) {
        static NetTextStore store;
        store.used = 0;
        NetRiderInfo info = {};
        net_parse_rider_info(&info, reinterpret_cast<char*>(buffer.data()) + (p.rest - buffer.data()), &store);
        sink = sink + uint32_t(strlen(info.number));
        for (const char* name : {info.model, info.name})
            for (const char* c = name; c && *c; c++)
                if (static_cast<unsigned char>(*c) < 0x20) __builtin_trap();
    }
    // Any text the server sends, as it is shown: no control character left.
    char shown[4 * NET_RECEIVE_MAX + 1];
    net_visible_text(reinterpret_cast<const char*>(p.rest), shown, sizeof shown);
    for (const char* c = shown; *c; c++)
        if (static_cast<unsigned char>(*c) < 0x20 || *c == 0x7f) __builtin_trap();
    return 0;
}
