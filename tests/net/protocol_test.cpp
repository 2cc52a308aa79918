// The wire format: every client packet packed to its exact bytes, every
// server packet the client takes parsed from its exact bytes, the rider text
// in both forms, the password proof against a digest worked out apart.
#include "net/protocol.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "net/bytes.h"

namespace {

// Goes out as 07000000 d4c3b2a1: the slot, then the key, each least significant byte first. The
// key's four bytes all differ, so a wrong byte order shows at once.
const NetHeader kHeader = {7, 0xA1B2C3D4u};

// Bytes 0x40 to 0x66, each one higher than the last, so a frame copied from the wrong offset
// cannot compare equal.
std::vector<uint8_t> frame_39() {
    std::vector<uint8_t> f(39);
    for (int i = 0; i < 39; i++) f[size_t(i)] = uint8_t(0x40 + i);
    return f;
}

struct ClientCase {
    const char* what;
    std::function<int(uint8_t*)> pack;
    std::vector<uint8_t> expected;
};

TEST(ProtocolTest, ClientPacketsPackToTheirExactBytes) {
    std::vector<uint8_t> frame = frame_39();
    const ClientCase cases[] = {
        {"hello, no password", [](uint8_t* o) { return net_pack_hello(o, 0); },
         hex_bytes("00 00000000 00000000 01000000")},
        {"hello, password", [](uint8_t* o) { return net_pack_hello(o, 1); },
         hex_bytes("00 01000000 00000000 01000000")},
        {"client info", [](uint8_t* o) { return net_pack_client_info(o, kHeader, 0x11223344u, "m\n12\nAl"); },
         concat(hex_bytes("03 07000000 d4c3b2a1 44332211" + std::string(56, '0')), text_bytes("m\n12\nAl"))},
        {"track ack", [](uint8_t* o) { return net_pack_word(o, NET_PKT_TRACK_ACK, kHeader, 0x0102); },
         hex_bytes("05 07000000 d4c3b2a1 02010000")},
        {"riders ack", [](uint8_t* o) { return net_pack_riders_ack(o, kHeader, 9, 40); },
         hex_bytes("07 07000000 d4c3b2a1 09000000 28000000")},
        {"loaded", [](uint8_t* o) { return net_pack_word(o, NET_PKT_LOADED, kHeader, 9); },
         hex_bytes("09 07000000 d4c3b2a1 09000000")},
        {"own state", [&](uint8_t* o) { return net_pack_state(o, kHeader, 9, 0x1000, 0x0FFC, frame.data()); },
         concat(hex_bytes("0b 07000000 d4c3b2a1 09000000 00100000 fc0f0000"), frame)},
        {"restart request", [](uint8_t* o) { return net_pack_word(o, NET_PKT_RESTART_REQUEST, kHeader, 1); },
         hex_bytes("0d 07000000 d4c3b2a1 01000000")},
        {"restart ack", [](uint8_t* o) { return net_pack_word(o, NET_PKT_RESTART, kHeader, 10); },
         hex_bytes("0e 07000000 d4c3b2a1 0a000000")},
        {"disconnect", [](uint8_t* o) { return net_pack_disconnect(o, kHeader); },
         hex_bytes("0f 07000000 d4c3b2a1")},
        {"chat line", [](uint8_t* o) { return net_pack_reliable(o, kHeader, 3, NET_MSG_TEXT, "hi", 2); },
         hex_bytes("11 07000000 d4c3b2a1 03000000 13 6869")},
        {"gate report", [&](uint8_t* o) {
             // Three words: race 9, then gate and tick, both -1 and so ffffffff on the wire. The
             // payload is packed first because net_pack_reliable takes it finished and puts the
             // 14-byte head in front.
             uint8_t payload[NET_GATES_PAYLOAD];
             net_pack_gates_payload(payload, 9, -1, -1);
             return net_pack_reliable(o, kHeader, 0, NET_MSG_GATES, payload, NET_GATES_PAYLOAD);
         },
         hex_bytes("11 07000000 d4c3b2a1 00000000 15 09000000 ffffffff ffffffff")},
        {"rider text message", [](uint8_t* o) { return net_pack_reliable(o, kHeader, 1, NET_MSG_RIDER_INFO, "cr", 2); },
         hex_bytes("11 07000000 d4c3b2a1 01000000 03 6372")},
        {"ack", [](uint8_t* o) { return net_pack_word(o, NET_PKT_ACK, kHeader, 0xFFFFFFFEu); },
         hex_bytes("12 07000000 d4c3b2a1 feffffff")},
    };
    for (const ClientCase& c : cases) {
        uint8_t out[1100];
        // The fill makes a byte the packer skips show up as ee. In a zeroed buffer a forgotten
        // zero, such as one of the 28 in the client info, would pass unnoticed.
        memset(out, 0xEE, sizeof out);
        int n = c.pack(out);
        EXPECT_EQ(std::vector<uint8_t>(out, out + n), c.expected) << c.what;
    }
}

// A reliable packet has a head of 14 bytes (kind 1, slot 4, key 4, sequence 4, sub-kind 1) and
// keeps 466 of the 600 characters, 480 bytes in all. Client info has 41 bytes before its text
// (header 9, proof 4, zeros 28) and keeps 981 of 1200, 1022 in all.
TEST(ProtocolTest, LongPayloadsAndTextsAreCutAtTheirRoom) {
    uint8_t out[1100];
    std::string chat(600, 'x');
    EXPECT_EQ(net_pack_reliable(out, kHeader, 0, NET_MSG_TEXT, chat.data(), int(chat.size())), 14 + 466);
    std::string text(1200, 'y');
    EXPECT_EQ(net_pack_client_info(out, kHeader, 0, text.c_str()), 41 + 981);
}

// One datagram and what should come out of it. Words left out of an initializer are zero and the
// test compares all four, so a packet with fewer words must leave the others at zero.
struct ServerCase {
    const char* what;
    std::vector<uint8_t> bytes;
    int kind;  // -1: ignored
    uint32_t words[4];
    int rest_length;
};

// Server packets have no slot and key header: their own words or text follow the kind byte
// directly. Refused are packets too short for their fixed fields, the kinds hello and client info,
// the numbers 12 and 19, and the empty datagram.
TEST(ProtocolTest, ServerPacketsParseFromTheirExactBytes) {
    std::vector<uint8_t> hash = hex_bytes("000102030405060708090a0b0c0d0e0f10111213");
    const ServerCase cases[] = {
        {"server full", hex_bytes("01"), 1, {}, 0},
        {"welcome", hex_bytes("02 05000000 efbeadde 04000000"), 2, {5, 0xDEADBEEFu, 4}, 0},
        {"short welcome", hex_bytes("02 05000000 efbeadde 0400"), -1, {}, 0},
        {"race info", concat(concat(hex_bytes("04 02000000 00780000 03000000 00040000"), hash), text_bytes("rabbithill")),
         4, {2, 0x7800, 3, 0x400}, 10},
        {"race info without hash", hex_bytes("04 02000000 00780000 03000000 00040000 0001"), -1, {}, 0},
        {"rider info", concat(hex_bytes("06 02000000 03000000"), text_bytes("cr\n5\nBo")), 6, {2, 3}, 7},
        {"start", concat(hex_bytes("08 02000000 28000000"), text_bytes("cr")), 8, {2, 40}, 2},
        {"clock", hex_bytes("0a 02000000 00200000 fc0f0000"), 10, {2, 0x2000, 0x0FFC}, 0},
        {"states, no records", hex_bytes("0b 02000000 00200000 00000000 00000000"), 11, {2, 0x2000, 0, 0}, 0},
        {"restart request echo", hex_bytes("0d 01000000"), 13, {1}, 0},
        {"restart", hex_bytes("0e 03000000"), 14, {3}, 0},
        {"disconnected", hex_bytes("0f"), 15, {}, 0},
        {"message", concat(hex_bytes("10"), text_bytes("Kicked")), 16, {}, 6},
        {"numbered message", concat(hex_bytes("11 04000000 13"), text_bytes("yo")), 17, {4}, 2},
        {"short numbered message", hex_bytes("11 04000000"), -1, {}, 0},
        {"ack", hex_bytes("12 02000000"), 18, {2}, 0},
        {"hello from a server", hex_bytes("00 00000000 00000000 01000000"), -1, {}, 0},
        {"client info kind", hex_bytes("03 00000000 00000000 00000000"), -1, {}, 0},
        {"kind 12", hex_bytes("0c 00000000"), -1, {}, 0},
        {"kind 19", hex_bytes("13 00000000"), -1, {}, 0},
        {"empty datagram", {}, -1, {}, 0},
    };
    for (const ServerCase& c : cases) {
        NetPacket p;
        int taken = net_parse_server_packet(c.bytes.data(), int(c.bytes.size()), &p);
        ASSERT_EQ(taken, c.kind >= 0) << c.what;
        if (!taken) continue;
        EXPECT_EQ(p.kind, c.kind) << c.what;
        for (int i = 0; i < 4; i++) EXPECT_EQ(p.words[i], c.words[i]) << c.what << " word " << i;
        EXPECT_EQ(p.rest_length, c.rest_length) << c.what;
        // The rest points into the datagram itself and runs to its last byte; with a rest_length
        // of 0 it must still point just past the end. The datagram therefore has to outlive the
        // packet.
        EXPECT_EQ(p.rest + p.rest_length, c.bytes.data() + c.bytes.size()) << c.what;
    }
}

// A record is 47 bytes: a word with slot and ping, a word with the tick, then 39 bytes of frame.
// The packet's fourth word only announces a count; how many records can be read depends on the
// bytes present.
TEST(ProtocolTest, StateRecordsCarrySlotPingTickAndFrame) {
    std::vector<uint8_t> frame = frame_39();
    // Slot 5 with a ping of 9 ticks: 9 << 6 | 5 = 0x245; a second record for
    // slot 63 (no rider) cut one byte short.
    std::vector<uint8_t> bytes = concat(concat(hex_bytes("0b 02000000 00200000 00000000 02000000 45020000 f01f0000"), frame),
                                        concat(hex_bytes("3f000000 f01f0000"), std::vector<uint8_t>(38, 0)));
    NetPacket p;
    ASSERT_TRUE(net_parse_server_packet(bytes.data(), int(bytes.size()), &p));
    int short_last = 0;
    // Two records are announced, but 47 + 46 bytes follow, so one fits and the flag reports that
    // the last was cut.
    ASSERT_EQ(net_state_records_fitting(&p, &short_last), 1);
    EXPECT_TRUE(short_last);
    NetStateRecord r = net_state_record(&p, 0);
    EXPECT_EQ(r.slot, 5u);
    EXPECT_EQ(r.ping, 9u);
    EXPECT_EQ(r.tick, 0x1FF0u);
    EXPECT_EQ(std::vector<uint8_t>(r.frame, r.frame + 39), frame);

    bytes.push_back(0);  // now whole: both records fit
    // Parsed again because push_back may move the vector's bytes, which would leave p.rest
    // dangling, and because rest_length still holds the old size.
    ASSERT_TRUE(net_parse_server_packet(bytes.data(), int(bytes.size()), &p));
    EXPECT_EQ(net_state_records_fitting(&p, &short_last), 2);
    EXPECT_FALSE(short_last);
    EXPECT_EQ(net_state_record(&p, 1).slot, 63u);
}

// Behind the sub-kind come the race id and the count, 8 bytes together, then 12 bytes for a
// record. Fewer than 8 bytes refuse the header; a count too large is lowered to what fits, so
// ffffffff with one record behind it gives 1.
TEST(ProtocolTest, GateRecordsAreBoundedByTheDatagram) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        int header_ok, count;
    };
    const Case cases[] = {
        {"two records", hex_bytes("11 00000000 15 02000000 02000000 03000000 04000000 00010000 05000000 ffffffff ffffffff"),
         1, 2},
        {"count beyond the datagram", hex_bytes("11 00000000 15 02000000 ffffffff 03000000 04000000 00010000"), 1, 1},
        {"no count", hex_bytes("11 00000000 15 02000000 0100"), 0, 0},
        {"no race id", hex_bytes("11 00000000 15"), 0, 0},
    };
    for (const Case& c : cases) {
        NetPacket p;
        ASSERT_TRUE(net_parse_server_packet(c.bytes.data(), int(c.bytes.size()), &p)) << c.what;
        NetServerMessage m = net_server_message(&p);
        EXPECT_EQ(m.sub_kind, NET_MSG_GATES) << c.what;
        uint32_t race = 0;
        int count = -1;
        ASSERT_EQ(net_gates_header(&m, &race, &count), c.header_ok) << c.what;
        if (!c.header_ok) continue;
        EXPECT_EQ(race, 2u);
        EXPECT_EQ(count, c.count) << c.what;
    }
    std::vector<uint8_t> two = cases[0].bytes;
    NetPacket p;
    net_parse_server_packet(two.data(), int(two.size()), &p);
    NetServerMessage m = net_server_message(&p);
    NetGateRecord r0 = net_gate_record(&m, 0), r1 = net_gate_record(&m, 1);
    EXPECT_EQ(r0.slot, 3u);
    EXPECT_EQ(r0.gate_index, 4);
    EXPECT_EQ(r0.tick, 256);
    EXPECT_EQ(r1.slot, 5u);
    EXPECT_EQ(r1.gate_index, -1);
    EXPECT_EQ(r1.tick, -1);
}

// The digests were worked out with an independent RIPEMD-160 over the
// password's bytes followed by the key's bytes, least significant first.
TEST(ProtocolTest, PasswordProofIsTheDigestsFirstFourBytesReversed) {
    // RIPEMD-160("secret" 78 56 34 12) = dc6f875c b18275ba ...
    EXPECT_EQ(net_password_proof("secret", 0x12345678u), 0xDC6F875Cu);
    // An empty password still proves the key: RIPEMD-160(01 00 00 00) = 49889169 ...
    EXPECT_EQ(net_password_proof("", 1u), 0x49889169u);
    // RIPEMD-160("hunter2" ef be ad de) = 23ea03ea ...
    EXPECT_EQ(net_password_proof("hunter2", 0xDEADBEEFu), 0x23EA03EAu);

    // The proof sits right behind the 9-byte header. The digest's first byte, dc, is the top byte
    // of the number and so goes out last.
    uint8_t out[64];
    net_pack_client_info(out, kHeader, net_password_proof("secret", 0x12345678u), "");
    EXPECT_EQ(std::vector<uint8_t>(out + 9, out + 13), hex_bytes("5c 87 6f dc"));
}

// The long form puts bars between the model and four textures, then number and name on lines of
// their own. Where that does not fit, all four textures are dropped and no field is cut.
TEST(ProtocolTest, RiderTextTakesTheLongFormWhenItFits) {
    std::string model(400, 'm');
    NetRiderFields f = {model.c_str(), "@gear.png", "@bike.png", "@wheels.png", "@helmet.png", "12", nullptr};
    // 400 + 9 + 9 + 11 + 11 + 2 = 442 characters; 16 of name make 458.
    std::string name(16, 'n');
    f.name = name.c_str();
    char buffer[NET_RIDER_MESSAGE_ROOM];
    net_format_rider_info(&f, buffer, sizeof buffer);
    EXPECT_EQ(std::string(buffer), model + "|@gear.png|@bike.png|@wheels.png|@helmet.png\n12\n" + name);
    // 458 characters of fields, 4 bars and 2 line breaks make 464; the terminator is the 465th
    // byte.
    EXPECT_EQ(strlen(buffer), 464u);

    name += 'n';  // 459: the long form no longer fits with its terminator
    // Set again because appending may move the string's storage, and the old pointer would then be
    // invalid.
    f.name = name.c_str();
    net_format_rider_info(&f, buffer, sizeof buffer);
    EXPECT_EQ(std::string(buffer), model + "\n12\n" + name);

    // Null fields are written as empty ones. The bars and line breaks stay, so the fields can
    // still be told apart by position.
    NetRiderFields empty = {"cr250", nullptr, nullptr, nullptr, nullptr, nullptr, "Al"};
    net_format_rider_info(&empty, buffer, sizeof buffer);
    EXPECT_EQ(std::string(buffer), "cr250||||\n\nAl");
}

struct ParseCase {
    const char* what;
    const char* text;
    // NetRiderInfo lists the name before the number, while NetRiderFields and the text itself have
    // the number first.
    NetRiderInfo expected;
};

// A field absent from the text leaves the rider as it was, but one that is present and empty
// overwrites it: a texture becomes null, a name or number "". So the short form keeps the four old
// textures, and "cr||||" clears them.
TEST(ProtocolTest, RiderTextParsesBothFormsAndKeepsWhatIsMissing) {
    const char* g = "@gear";
    const char* b = "@bike";
    const char* w = "@wheel";
    const char* h = "@helm";
    NetRiderInfo before = {"old", g, b, w, h, "Old", "99"};
    const ParseCase cases[] = {
        {"long form", "cr|@g.png|@b.png|@w.png|@h.png\n7\nAl", {"cr", "@g.png", "@b.png", "@w.png", "@h.png", "Al", "7"}},
        {"short form", "cr\n7\nAl", {"cr", g, b, w, h, "Al", "7"}},
        {"one line without bars", "cr", {"cr", g, b, w, h, "Old", "99"}},
        {"two fields", "cr|@g.png", {"cr", "@g.png", b, w, h, "Old", "99"}},
        {"a field after the fifth bar", "cr|@g|@b|@w|@h|@extra", {"cr", "@g", "@b", "@w", "@h", "Old", "99"}},
        {"four-digit number", "cr\n1234\nAl\nmore", {"cr", g, b, w, h, "Al", "123"}},
        {"empty fields", "cr||||\n\n", {"cr", nullptr, nullptr, nullptr, nullptr, "", ""}},
        // Names from the server reach the texture cache only when they are
        // plain data names; anything else means the model's own texture.
        {"unsafe textures", "cr|@../../etc/passwd|/etc/x.png|gear.png|@a b.png",
         {"cr", nullptr, nullptr, nullptr, nullptr, "Old", "99"}},
    };
    for (const ParseCase& c : cases) {
        NetRiderInfo info = before;
        std::string text = c.text;
        static NetTextStore store;
        store.used = 0;
        net_parse_rider_info(&info, &text[0], &store);
        // Tells null from an empty string, a difference the texture fields depend on. strcmp is
        // reached only when both pointers are set.
        auto same = [](const char* a, const char* e) { return a == e || (a && e && strcmp(a, e) == 0); };
        EXPECT_STREQ(info.model, c.expected.model) << c.what;
        EXPECT_TRUE(same(info.riding_gear, c.expected.riding_gear)) << c.what;
        EXPECT_TRUE(same(info.bike_graphics, c.expected.bike_graphics)) << c.what;
        EXPECT_TRUE(same(info.wheel_graphics, c.expected.wheel_graphics)) << c.what;
        EXPECT_TRUE(same(info.helmet, c.expected.helmet)) << c.what;
        EXPECT_STREQ(info.name, c.expected.name) << c.what;
        EXPECT_STREQ(info.number, c.expected.number) << c.what;
    }
}

// The model, number and name reach the number plate, the demo header and
// the results file: no control character of the server's gets there.
TEST(ProtocolTest, RiderTextsLoseTheirControlCharacters) {
    NetTextStore store{};
    NetRiderInfo info = {};
    // The literals are split after \x1b because a hex escape takes in all hex digits that follow
    // it. The \r ends up on the number's line and is dropped there with the escape, which leaves
    // "12".
    std::string text = "yz\x1b" "250|@g.png\n1\x1b" "2\r\nRe\tmote\x7f\x07";
    net_parse_rider_info(&info, &text[0], &store);
    EXPECT_STREQ(info.model, "yz250");
    EXPECT_STREQ(info.riding_gear, "@g.png");
    EXPECT_STREQ(info.number, "12");
    EXPECT_STREQ(info.name, "Remote");
}

// A race's texts are the store's copies; one that finds no room left is
// none, and the store never writes past its end.
TEST(ProtocolTest, TheTextStoreHoldsEveryTextOfARaceAndRefusesMore) {
    static NetTextStore store;
    store.used = 0;
    const std::string longest(NET_RECEIVE_MAX - 9, 'n');  // a rider text as long as a datagram holds
    // Runs once more than there are slots, so the store must have room beyond one full-length text
    // for each. The 9 bytes taken off NET_RECEIVE_MAX are the kind, race id and slot ahead of the
    // text.
    for (int i = 0; i <= NET_RIDER_SLOTS; i++) {
        NetRiderInfo info = {};
        std::string text = longest;
        text[0] = char('A' + i % 26);
        net_parse_rider_info(&info, &text[0], &store);
        ASSERT_NE(info.model, nullptr) << i;
        EXPECT_EQ(std::string(info.model), text) << i;
    }
    // With its terminator this text needs one byte more than the entire store, so it is refused
    // whatever store.used is.
    const std::string big(NET_TEXT_STORE_BYTES, 'b');
    EXPECT_EQ(net_text_keep(&store, big.c_str()), nullptr);
    // The longest text that still fits: one byte is left for the terminator, and the store ends up
    // full to its last byte.
    const std::string rest(size_t(NET_TEXT_STORE_BYTES - store.used - 1), 'r');
    const char* last = net_text_keep(&store, rest.c_str());
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(std::string(last), rest);
    EXPECT_EQ(store.used, NET_TEXT_STORE_BYTES);
    // Even an empty text needs a byte for its terminator.
    EXPECT_EQ(net_text_keep(&store, ""), nullptr);
}

// The room counts the terminator, so 4 leaves "abc". An escape goes in whole or not at all: "ab",
// the four characters of \x1b and the terminator need 7 bytes, one more than the 6 given. The
// bytes c3 a9 are a letter and stay, while c2 9b encode a control character and are both escaped.
TEST(ProtocolTest, ServerTextsShowControlCharactersAsEscapes) {
    struct Case {
        const char* what;
        std::string text;
        int room;
        const char* shown;
    };
    const Case cases[] = {
        {"a plain line", "hello there", 100, "hello there"},
        {"a forged log line", "hi\nDisconnected\n", 100, "hi\\nDisconnected\\n"},
        {"terminal sequences", "\x1b[2J\x1b]0;t\x07", 100, "\\x1b[2J\\x1b]0;t\\x07"},
        {"returns, tabs and delete", "a\rb\tc\x7f", 100, "a\\rb\\tc\\x7f"},
        {"letters beyond ASCII stay", "Jos\xc3\xa9", 100, "Jos\xc3\xa9"},
        {"a C1 control in UTF-8", "a\xc2\x9b" "2J", 100, "a\\xc2\\x9b2J"},
        {"an escape is never cut", "ab\x1b", 6, "ab"},
        {"cut at the room", "abcdef", 4, "abc"},
    };
    for (const Case& c : cases) {
        char out[128];
        net_visible_text(c.text.c_str(), out, c.room);
        EXPECT_STREQ(out, c.shown) << c.what;
    }
}

TEST(ProtocolTest, OwnRiderTextReadsBackToItsFields) {
    NetRiderFields f = {"yz250", "@riders/red.png", "@bikes/blue.png", "", "@helmets/h.png", "42", "Rider Name"};
    char buffer[NET_CLIENT_INFO_ROOM];
    net_format_rider_info(&f, buffer, sizeof buffer);
    NetRiderInfo info = {};
    NetTextStore store{};
    net_parse_rider_info(&info, buffer, &store);
    EXPECT_STREQ(info.model, "yz250");
    EXPECT_STREQ(info.riding_gear, "@riders/red.png");
    EXPECT_STREQ(info.bike_graphics, "@bikes/blue.png");
    // The empty wheel texture comes back as null: the text form does not tell the two apart.
    EXPECT_EQ(info.wheel_graphics, nullptr);
    EXPECT_STREQ(info.helmet, "@helmets/h.png");
    EXPECT_STREQ(info.number, "42");
    EXPECT_STREQ(info.name, "Rider Name");
}

}  // namespace
