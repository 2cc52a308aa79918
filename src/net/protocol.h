// The race-server protocol: the bytes of every datagram the client sends and
// takes, the rider information text, the numbered (reliable) messages and the
// password proof. Numbers are 32-bit little-endian, written and read byte by
// byte; byte 0 of a datagram is its kind. Every client packet but the hello
// opens with the 9-byte header: kind, own slot, connection key. What the
// client does with a packet is the session's (net/session.h).
#pragma once
#include <cstdint>

enum {
    NET_DEFAULT_PORT = 19800,
    NET_PROTOCOL_VERSION = 4,
    NET_NO_SLOT = 40,
    NET_RIDER_SLOTS = 40,
    NET_RECEIVE_MAX = 1023,     // bytes of a datagram the client takes
    NET_HEADER_SIZE = 9,
    NET_CLIENT_INFO_FIXED = 41,
    NET_CLIENT_INFO_ROOM = 982,  // own rider text of the client info, with its terminator
    NET_RIDER_MESSAGE_ROOM = 465,  // own rider text of a numbered message, with its terminator
    NET_RELIABLE_HEAD = 14,
    NET_RELIABLE_PAYLOAD_MAX = 466,
    NET_STATE_SIZE = 60,
    NET_STATE_RECORD_SIZE = 47,
    NET_STATE_RECORDS_AT = 17,
    NET_GATES_PAYLOAD = 12,
    NET_GATES_RECORD_SIZE = 12,
    NET_GATES_RECORDS_AT = 14,  // in a server message: kind, number, sub-kind, race id, count
    NET_STATE_INTERVAL = 4,     // ticks between own states
};

enum NetPacketKind {
    NET_PKT_HELLO = 0,
    NET_PKT_SERVER_FULL = 1,
    NET_PKT_WELCOME = 2,
    NET_PKT_CLIENT_INFO = 3,
    NET_PKT_RACE_INFO = 4,
    NET_PKT_TRACK_ACK = 5,
    NET_PKT_RIDER_INFO = 6,
    NET_PKT_RIDERS_ACK = 7,
    NET_PKT_START = 8,
    NET_PKT_LOADED = 9,
    NET_PKT_CLOCK = 10,
    NET_PKT_STATE = 11,
    NET_PKT_RESTART_REQUEST = 13,
    NET_PKT_RESTART = 14,
    NET_PKT_DISCONNECT = 15,
    NET_PKT_MESSAGE = 16,
    NET_PKT_RELIABLE = 17,
    NET_PKT_ACK = 18,
};

enum NetMessageKind { NET_MSG_RIDER_INFO = 3, NET_MSG_TEXT = 19, NET_MSG_GATES = 21 };

void net_put_u32(uint8_t* at, uint32_t value);
uint32_t net_get_u32(const uint8_t* at);

// What every client packet but the hello carries after its kind.
struct NetHeader {
    uint32_t slot, key;
};

// Client packets, packed into `out` (room for the whole packet); each returns
// the packet's length.
int net_pack_hello(uint8_t* out, int has_password);
// text: at most 981 characters are sent.
int net_pack_client_info(uint8_t* out, NetHeader h, uint32_t proof, const char* text);
// Kinds whose body is one word: 5 track ack, 9 loaded, 13 restart request,
// 14 restart ack, 18 ack (race id, constant 1 or sequence number).
int net_pack_word(uint8_t* out, int kind, NetHeader h, uint32_t word);
int net_pack_riders_ack(uint8_t* out, NetHeader h, uint32_t race_id, uint32_t highest_slot);
int net_pack_state(uint8_t* out, NetHeader h, uint32_t race_id, uint32_t newest_server_tick, uint32_t tick,
                   const uint8_t* frame);
int net_pack_disconnect(uint8_t* out, NetHeader h);
// Kind 17: sequence, sub-kind and payload (cut at 466 bytes).
int net_pack_reliable(uint8_t* out, NetHeader h, uint32_t sequence, int sub_kind, const void* payload, int length);
// The payload of a sub-kind 21 the client sends.
int net_pack_gates_payload(uint8_t* out, uint32_t race_id, int32_t gate_index, int32_t tick);

// A server datagram's fixed part: the words after byte 0, in order, and the
// bytes after the fixed part (texts, state records, message payloads). The
// session receives into a buffer that holds a 0 right after the datagram, so
// a text in `rest` ends with the datagram.
struct NetPacket {
    const uint8_t* data;
    int length;
    int kind;
    uint32_t words[4];
    const uint8_t* rest;
    int rest_length;
};
// The fixed size of a server packet kind the client takes, 0 for a kind the
// client ignores.
int net_server_fixed_size(int kind);
// 1 when the datagram is a server packet the client takes and holds its fixed
// part; else 0 (it is ignored).
int net_parse_server_packet(const uint8_t* data, int length, NetPacket* out);

// One 47-byte record of a server kind 11.
struct NetStateRecord {
    uint32_t slot;  // 0..63; slots 40 and above name no rider
    uint32_t ping;  // ticks
    uint32_t tick;
    const uint8_t* frame;  // BikeStateFrame, format version 5
};
// The records that fit whole in the packet's rest; `*short_last` when the
// count names one more than fits.
int net_state_records_fitting(const NetPacket* p, int* short_last);
NetStateRecord net_state_record(const NetPacket* p, int i);

// A server numbered message's sub-kind and payload (from the packet's rest).
struct NetServerMessage {
    uint32_t sequence;
    int sub_kind;
    const uint8_t* payload;
    int length;
};
NetServerMessage net_server_message(const NetPacket* p);
// Sub-kind 21: race id and the records that fit whole; 0 when the payload
// cannot hold even its race id and count.
struct NetGateRecord {
    uint32_t slot;
    int32_t gate_index;
    int32_t tick;
};
int net_gates_header(const NetServerMessage* m, uint32_t* race_id, int* count);
NetGateRecord net_gate_record(const NetServerMessage* m, int i);

// The password proof of the client info: the first four bytes of the
// RIPEMD-160 of the password's characters and the key's four bytes (least
// significant first), read back to front as a little-endian word.
uint32_t net_password_proof(const char* password, uint32_t key);

// The rider information text's fields. Null stands for the empty text.
struct NetRiderFields {
    const char* model;
    const char* riding_gear;
    const char* bike_graphics;
    const char* wheel_graphics;
    const char* helmet;
    const char* number;
    const char* name;
};
// The long form "model|gear|bike|wheels|helmet\nnumber\nname" when the seven
// fields and their six separators fit the room with a terminator, else the
// short form "model\nnumber\nname" (cut to the room).
void net_format_rider_info(const NetRiderFields* fields, char* buffer, int size);

// Where the rider texts of one race are kept: each slot's text and the own
// start text are taken at most once a race, so the room of one datagram
// each holds them all, and the store empties with the riders at the next race
// information. A server that sends a new text every race therefore leaves
// nothing behind.
enum { NET_TEXT_STORE_BYTES = (NET_RIDER_SLOTS + 1) * (NET_RECEIVE_MAX + 1) };
struct NetTextStore {
    char bytes[NET_TEXT_STORE_BYTES];
    int used;
};
// A copy of the text in the store; null (none) when it has no room left.
const char* net_text_keep(NetTextStore* store, const char* text);

// What the client keeps of a slot's rider text: names in the race's text
// store (null: none), the number of at most 3 characters.
struct NetRiderInfo {
    const char* model;
    const char* riding_gear;
    const char* bike_graphics;
    const char* wheel_graphics;
    const char* helmet;
    const char* name;
    char number[4];
};
// Splits a received text (modified in place) into the record, its names kept
// in the store; a missing line or field leaves what was there. A texture
// name that is not a plain "@" data name (the rule bikes are built by) is
// stored as none, so the bike model's own texture is used. Control
// characters are dropped from the model, number and name, which reach the
// number plate, the demo header and the results file.
void net_parse_rider_info(NetRiderInfo* info, char* text, NetTextStore* store);

// A text from the server as it may be shown: every control character written
// as a visible escape ("\n", "\x1b"), so that no server text can forge a log
// line or drive the terminal showing the log. Cut to the room at a whole
// character.
void net_visible_text(const char* text, char* out, int size);
