// The test server itself: it answers a hello with a welcome and refuses every
// later packet whose address, port, slot or key is not the joined client's.
#include "net/race_server.h"

#include <gtest/gtest.h>

#include "net/protocol.h"

namespace {

struct RawClient {
    int socket = sock_open_udp();
    NetAddress server = {};
    ~RawClient() { sock_close(socket); }
    void send(const uint8_t* bytes, int n) { sock_sendto(socket, bytes, n, &server); }
    int receive(uint8_t* buffer) {
        NetAddress from;
        return sock_recvfrom(socket, buffer, 1024, &from);
    }
};

TEST(RaceServerTest, RefusesSendersThatAreNotTheJoinedClient) {
    RaceServer server{RaceServerConfig()};
    RawClient a, b;
    ASSERT_TRUE(sock_resolve(&a.server, ("127.0.0.1:" + std::to_string(server.port())).c_str(), 1));
    b.server = a.server;
    uint8_t out[64], in[1024];
    a.send(out, net_pack_hello(out, 0));
    server.step(1.0);
    ASSERT_EQ(a.receive(in), 13);
    ASSERT_EQ(in[0], NET_PKT_WELCOME);
    NetHeader h = {net_get_u32(in + 1), net_get_u32(in + 5)};
    EXPECT_EQ(h.slot, 0u);
    EXPECT_EQ(net_get_u32(in + 9), 4u);

    b.send(out, net_pack_word(out, NET_PKT_TRACK_ACK, h, 1));  // right slot and key, other port
    a.send(out, net_pack_word(out, NET_PKT_TRACK_ACK, NetHeader{h.slot, h.key + 1}, 1));
    a.send(out, net_pack_word(out, NET_PKT_TRACK_ACK, NetHeader{5, h.key}, 1));
    a.send(out, net_pack_word(out, NET_PKT_TRACK_ACK, NetHeader{0xFFFFFFFFu, h.key}, 1));
    a.send(out, 5);  // shorter than a header
    server.step(1.1);
    EXPECT_EQ(server.refused(), 5);
    EXPECT_TRUE(server.client(0).kinds.empty());

    a.send(out, net_pack_client_info(out, h, 0, "cr\n1\nA"));
    server.step(1.2);
    EXPECT_EQ(server.refused(), 5);
    ASSERT_GT(a.receive(in), 37);
    EXPECT_EQ(in[0], NET_PKT_RACE_INFO);
    EXPECT_EQ(server.client(0).rider_text, "cr\n1\nA");
}

}  // namespace
