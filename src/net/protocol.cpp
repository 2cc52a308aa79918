/*
 * Turns the client's messages into bytes and the server's bytes back into fields; sending and
 * receiving happen elsewhere. The pack functions write to the caller's buffer and return the
 * packet's length. Received data must pass net_parse_server_packet first, since the state and
 * message readers rely on its length check, and what they return points into the received buffer,
 * which must outlive it. Rider text has its own path: one function joins the fields, another cuts
 * them apart in place and keeps the pieces in a NetTextStore.
 */
#include "net/protocol.h"

#include <cstdio>
#include <cstring>

#include "files/hash.h"
#include "sim/bike_build.h"

// Lowest byte first whatever the host's byte order, and at any alignment: 0x01020304 is written 04
// 03 02 01.
void net_put_u32(uint8_t* at, uint32_t value) {
    for (int i = 0; i < 4; i++) at[i] = uint8_t(value >> (8 * i));
}

uint32_t net_get_u32(const uint8_t* at) {
    // Each byte is widened before its shift; as a plain int, a top byte of 0x80 or more would not
    // fit when shifted by 24.
    return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

// Fills bytes 0 to 8, so a packet's own fields start at byte 9.
static void put_header(uint8_t* out, int kind, NetHeader h) {
    out[0] = uint8_t(kind);
    net_put_u32(out + 1, h.slot);
    net_put_u32(out + 5, h.key);
}

int net_pack_hello(uint8_t* out, int has_password) {
    // A hello carries no slot or key: bytes 5 to 8 stay zero from this clearing.
    memset(out, 0, 13);
    out[0] = NET_PKT_HELLO;
    net_put_u32(out + 1, has_password ? 1 : 0);
    net_put_u32(out + 9, 1);
    return 13;
}

int net_pack_client_info(uint8_t* out, NetHeader h, uint32_t proof, const char* text) {
    memset(out, 0, NET_CLIENT_INFO_FIXED);
    put_header(out, NET_PKT_CLIENT_INFO, h);
    net_put_u32(out + 9, proof);
    // The text travels without a terminator and is cut to leave one byte of the room; the packet's
    // length tells where it ends.
    size_t n = strnlen(text, NET_CLIENT_INFO_ROOM - 1);
    memcpy(out + NET_CLIENT_INFO_FIXED, text, n);
    return NET_CLIENT_INFO_FIXED + int(n);
}

int net_pack_word(uint8_t* out, int kind, NetHeader h, uint32_t word) {
    put_header(out, kind, h);
    net_put_u32(out + 9, word);
    return 13;
}

int net_pack_riders_ack(uint8_t* out, NetHeader h, uint32_t race_id, uint32_t highest_slot) {
    net_pack_word(out, NET_PKT_RIDERS_ACK, h, race_id);
    net_put_u32(out + 13, highest_slot);
    return 17;
}

int net_pack_state(uint8_t* out, NetHeader h, uint32_t race_id, uint32_t newest_server_tick, uint32_t tick,
                   const uint8_t* frame) {
    net_pack_word(out, NET_PKT_STATE, h, race_id);
    net_put_u32(out + 13, newest_server_tick);
    net_put_u32(out + 17, tick);
    // The caller's frame must hold NET_STATE_SIZE - 21 bytes, as that many are read whatever it
    // contains.
    memcpy(out + 21, frame, NET_STATE_SIZE - 21);
    return NET_STATE_SIZE;
}

int net_pack_disconnect(uint8_t* out, NetHeader h) {
    put_header(out, NET_PKT_DISCONNECT, h);
    return NET_HEADER_SIZE;
}

// An overlong payload is cut without notice, and a negative length counts as empty. With length 0
// the payload is not touched and may be null.
int net_pack_reliable(uint8_t* out, NetHeader h, uint32_t sequence, int sub_kind, const void* payload, int length) {
    if (length > NET_RELIABLE_PAYLOAD_MAX) length = NET_RELIABLE_PAYLOAD_MAX;
    if (length < 0) length = 0;
    net_pack_word(out, NET_PKT_RELIABLE, h, sequence);
    out[13] = uint8_t(sub_kind);
    if (length) memcpy(out + NET_RELIABLE_HEAD, payload, size_t(length));
    return NET_RELIABLE_HEAD + length;
}

int net_pack_gates_payload(uint8_t* out, uint32_t race_id, int32_t gate_index, int32_t tick) {
    net_put_u32(out, race_id);
    net_put_u32(out + 4, uint32_t(gate_index));
    net_put_u32(out + 8, uint32_t(tick));
    return NET_GATES_PAYLOAD;
}

// The least length of each kind the server sends, counting the kind byte. 0 marks an unknown kind,
// which the parser refuses.
int net_server_fixed_size(int kind) {
    switch (kind) {
    case NET_PKT_SERVER_FULL: return 1;
    case NET_PKT_WELCOME: return 13;
    case NET_PKT_RACE_INFO: return 37;
    case NET_PKT_RIDER_INFO: return 9;
    case NET_PKT_START: return 9;
    case NET_PKT_CLOCK: return 13;
    case NET_PKT_STATE: return NET_STATE_RECORDS_AT;
    case NET_PKT_RESTART_REQUEST: return 5;
    case NET_PKT_RESTART: return 5;
    case NET_PKT_DISCONNECT: return 1;
    case NET_PKT_MESSAGE: return 1;
    case NET_PKT_RELIABLE: return 6;
    case NET_PKT_ACK: return 5;
    default: return 0;
    }
}

int net_parse_server_packet(const uint8_t* data, int length, NetPacket* out) {
    memset(out, 0, sizeof *out);
    if (length < 1) return 0;
    int fixed = net_server_fixed_size(data[0]);
    if (fixed == 0 || length < fixed) return 0;
    out->data = data;
    out->length = length;
    out->kind = data[0];
    // Whole words after the kind byte, at most four: 37 fixed bytes hold nine but give 4, and 6
    // give 1, leaving byte 5 for net_server_message. Words not present stay 0.
    int words = (fixed - 1) / 4 < 4 ? (fixed - 1) / 4 : 4;
    for (int i = 0; i < words; i++) out->words[i] = net_get_u32(data + 1 + 4 * i);
    out->rest = data + fixed;
    out->rest_length = length - fixed;
    return 1;
}

// For state packets: the count the server names is cut to the whole records that arrived, and
// short_last tells that some were missing. Comparing unsigned keeps a huge count from turning
// negative.
int net_state_records_fitting(const NetPacket* p, int* short_last) {
    uint32_t count = p->words[3];
    uint32_t fit = uint32_t(p->rest_length / NET_STATE_RECORD_SIZE);
    *short_last = count > fit;
    return int(count < fit ? count : fit);
}

// i must be below the count from net_state_records_fitting; nothing is checked here. The first
// word packs two values: 133 is 2 * 64 + 5, so the low six bits give 5 and the rest 2.
NetStateRecord net_state_record(const NetPacket* p, int i) {
    const uint8_t* at = p->rest + NET_STATE_RECORD_SIZE * i;
    uint32_t word = net_get_u32(at);
    return {word & 63u, word >> 6, net_get_u32(at + 4), at + 8};
}

// For reliable packets, whose fixed size of 6 guarantees that byte 5 exists and the payload length
// is not negative.
NetServerMessage net_server_message(const NetPacket* p) {
    return {p->words[0], p->data[5], p->data + 6, p->length - 6};
}

int net_gates_header(const NetServerMessage* m, uint32_t* race_id, int* count) {
    // A shorter payload lacks the two head words; both outputs are then left unset.
    if (m->length < 8) return 0;
    *race_id = net_get_u32(m->payload);
    uint32_t named = net_get_u32(m->payload + 4);
    uint32_t fit = uint32_t((m->length - 8) / NET_GATES_RECORD_SIZE);
    *count = int(named < fit ? named : fit);
    return 1;
}

NetGateRecord net_gate_record(const NetServerMessage* m, int i) {
    const uint8_t* at = m->payload + 8 + NET_GATES_RECORD_SIZE * i;
    return {net_get_u32(at), int32_t(net_get_u32(at + 4)), int32_t(net_get_u32(at + 8))};
}

// Hashes the password without its terminator, then the key's four bytes in wire order, so the same
// password gives a different proof under another key.
uint32_t net_password_proof(const char* password, uint32_t key) {
    Rmd160Context context;
    rmd160_init(&context);
    rmd160_update(&context, password, strlen(password));
    uint8_t key_bytes[4];
    net_put_u32(key_bytes, key);
    rmd160_update(&context, key_bytes, 4);
    rmd160_final(&context);
    const uint8_t* d = context.digest;
    // Bytes [9..12] of the client info are d[3], d[2], d[1], d[0].
    return uint32_t(d[3]) | uint32_t(d[2]) << 8 | uint32_t(d[1]) << 16 | uint32_t(d[0]) << 24;
}

static const char* text_or_empty(const char* text) { return text ? text : ""; }

void net_format_rider_info(const NetRiderFields* f, char* buffer, int size) {
    const char* model = text_or_empty(f->model);
    const char* number = text_or_empty(f->number);
    const char* name = text_or_empty(f->name);
    const char* looks[4] = {text_or_empty(f->riding_gear), text_or_empty(f->bike_graphics),
                            text_or_empty(f->wheel_graphics), text_or_empty(f->helmet)};
    // The 6 is four bars and two line ends. The strict comparison below leaves room for the
    // terminator: with size 64, a sum of 63 keeps the looks and 64 drops them.
    size_t sum = strlen(model) + strlen(number) + strlen(name) + 6;
    for (const char* t : looks) sum += strlen(t);
    if (sum < size_t(size))
        snprintf(buffer, size_t(size), "%s|%s|%s|%s|%s\n%s\n%s", model, looks[0], looks[1], looks[2], looks[3],
                 number, name);
    else
        snprintf(buffer, size_t(size), "%s\n%s\n%s", model, number, name);
}

// Cuts the text at its first `separator`; the text after it, or null.
static char* cut_at(char* text, char separator) {
    char* at = strchr(text, separator);
    if (!at) return nullptr;
    *at = '\0';
    return at + 1;
}

// Returns a copy that lives as long as the store, or null when text and terminator do not fit; the
// store is then unchanged, so a shorter text may still go in.
const char* net_text_keep(NetTextStore* store, const char* text) {
    const size_t n = strlen(text) + 1;
    if (n > size_t(NET_TEXT_STORE_BYTES - store->used)) return nullptr;
    char* copy = store->bytes + store->used;
    memcpy(copy, text, n);
    store->used += int(n);
    return copy;
}

// Takes an unsigned char so that UTF-8 bytes from 0x80 up do not compare as negative and count as
// controls.
static int is_control(unsigned char c) { return c < 0x20 || c == 0x7f; }

static char* drop_controls(char* text) {
    char* out = text;
    for (const char* p = text; *p; p++)
        if (!is_control(static_cast<unsigned char>(*p))) *out++ = *p;
    *out = '\0';
    return text;
}

static void store_texture(const char** slot, const char* name, NetTextStore* store) {
    *slot = bike_texture_name_is_safe(name) ? net_text_keep(store, name) : nullptr;
}

// Overwrites text while cutting it. Lines and fields that are absent leave their members of info
// as the caller set them.
void net_parse_rider_info(NetRiderInfo* info, char* text, NetTextStore* store) {
    // Lines are cut before drop_controls runs, which would remove the line ends that separate
    // them.
    char* second = cut_at(text, '\n');
    if (second) {
        char* third = cut_at(second, '\n');
        drop_controls(second);
        size_t n = strnlen(second, sizeof info->number - 1);
        memcpy(info->number, second, n);
        info->number[n] = '\0';
        if (third) {
            // Ends the name at its line; otherwise any further lines would be joined to it once
            // their line ends are dropped.
            cut_at(third, '\n');
            info->name = net_text_keep(store, drop_controls(third));
        }
    }
    const char** looks[4] = {&info->riding_gear, &info->bike_graphics, &info->wheel_graphics, &info->helmet};
    char* field = cut_at(text, '|');
    info->model = net_text_keep(store, drop_controls(text));
    // "A|g|b" gives model A, riding gear g and bike graphics b. Cutting at the next bar first also
    // keeps a fifth field out of the fourth.
    for (int i = 0; i < 4 && field; i++) {
        char* next = cut_at(field, '|');
        store_texture(looks[i], field, store);
        field = next;
    }
}

// C1 controls as a terminal reading the log in UTF-8 takes them: U+0080 to
// U+009F, written c2 80 .. c2 9f.
static int is_c1_control(const unsigned char* p) { return p[0] == 0xc2 && p[1] >= 0x80 && p[1] <= 0x9f; }

// Writes control characters as visible escapes and stops at the first piece that does not fit, so
// an escape is never split: "ab" and a line end give "ab\n" in 5 bytes but just "ab" in 4.
void net_visible_text(const char* text, char* out, int size) {
    if (size <= 0) return;
    int n = 0;
    auto put = [&](const char* piece) {
        const int length = int(strlen(piece));
        if (n + length >= size) return 0;
        memcpy(out + n, piece, size_t(length));
        n += length;
        return 1;
    };
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; p++) {
        char piece[12] = {char(*p), 0};
        if (*p == '\n' || *p == '\r' || *p == '\t') {
            snprintf(piece, sizeof piece, "\\%c", *p == '\n' ? 'n' : *p == '\r' ? 'r' : 't');
        } else if (is_control(*p)) {
            snprintf(piece, sizeof piece, "\\x%02x", *p);
        } else if (is_c1_control(p)) {
            snprintf(piece, sizeof piece, "\\xc2\\x%02x", p[1]);
            // Skips the pair's second byte, which the escape already shows and which would
            // otherwise be copied raw.
            p++;
        }
        if (!put(piece)) break;
    }
    out[n] = '\0';
}
