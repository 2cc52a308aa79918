// The socket layer on the loopback: resolution of "host[:port]", datagrams
// both ways with the sender's address, and the lag and loss queue.
#include "net/sock.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstring>

#include "files/random.h"
#include "net/protocol.h"

namespace {

TEST(SockTest, ResolvesHostAndPort) {
    NetAddress a, b;
    // The default port passed here is 1, so 19800 can only have come from the text.
    ASSERT_TRUE(sock_resolve(&a, "127.0.0.1:19800", 1));
    // Without a port in the text the default applies, and the result must equal the address above.
    ASSERT_TRUE(sock_resolve(&b, "127.0.0.1", NET_DEFAULT_PORT));
    EXPECT_TRUE(sock_same_address(&a, &b));
    // 16 bytes is the size of an IPv4 sockaddr_in.
    EXPECT_EQ(a.length, 16);
    EXPECT_EQ(ntohs(a.in.sin_port), 19800);
    ASSERT_TRUE(sock_resolve(&a, "localhost:65535", 1));
    EXPECT_EQ(ntohs(a.in.sin_port), 65535);
    EXPECT_EQ(a.in.sin_addr.s_addr, htonl(INADDR_LOOPBACK));

    // Digits only, 1..65535; text after the colon that is not a port is part
    // of the name, which then does not resolve.
    const char* refused[] = {"127.0.0.1:99999", "127.0.0.1:0", "127.0.0.1:80abc", "localhost:abc", "127.0.0.1:",
                             ":19800", "127.0.0.1:000000019800", ""};
    for (const char* text : refused) EXPECT_FALSE(sock_resolve(&a, text, NET_DEFAULT_PORT)) << text;
}

// A receiver bound to the loopback and a sender that sends to it. The lag queue is shared by the
// whole program, so it is emptied before and after each test to keep datagrams from crossing over.
class LoopbackPair : public ::testing::Test {
protected:
    void SetUp() override {
        receiver = sock_open_udp();
        sender = sock_open_udp();
        ASSERT_GE(receiver, 0);
        ASSERT_GE(sender, 0);
        sockaddr_in at = {};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(bind(receiver, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
        socklen_t n = sizeof at;
        // The bind asked for port 0, which lets the system pick a free one; only now can the real
        // port be read for the destination.
        getsockname(receiver, reinterpret_cast<sockaddr*>(&at), &n);
        memset(&to, 0, sizeof to);
        to.length = sizeof at;
        to.in = at;
        sock_lag_flush();
    }
    void TearDown() override {
        sock_lag_flush();
        sock_close(receiver);
        sock_close(sender);
    }
    void send_byte(uint8_t b) { ASSERT_EQ(sock_sendto(sender, &b, 1, &to), 1); }
    int receiver = -1, sender = -1;
    NetAddress to;
};

TEST_F(LoopbackPair, DatagramsArriveWithTheSendersAddressAndNothingBlocks) {
    uint8_t buffer[64];
    NetAddress from;
    EXPECT_EQ(sock_recvfrom(receiver, buffer, sizeof buffer, &from), -1);
    EXPECT_EQ(sock_error_name(), nullptr);  // nothing waiting is no error

    send_byte(42);
    ASSERT_EQ(sock_recvfrom(receiver, buffer, sizeof buffer, &from), 1);
    EXPECT_EQ(buffer[0], 42);
    sockaddr_in mine = {};
    socklen_t n = sizeof mine;
    // The sender was never bound. The system gives it a port at its first send, so this has to
    // come after send_byte.
    getsockname(sender, reinterpret_cast<sockaddr*>(&mine), &n);
    EXPECT_EQ(from.in.sin_port, mine.sin_port);
    EXPECT_EQ(from.length, 16);

    EXPECT_EQ(sock_sendto(-1, buffer, 1, &to), -1);
    EXPECT_STREQ(sock_error_name(), "EBADF");
}

// The time is an argument, so the test steps through the lag without really waiting.
TEST_F(LoopbackPair, LagHandsDatagramsOutInOrderOnceTheyHaveWaited) {
    uint8_t buffer[64];
    NetAddress from;
    for (uint8_t b = 1; b <= 3; b++) send_byte(b);
    // Nothing is due yet, but the call moves the three waiting datagrams into the queue, marked
    // with time 5.0.
    EXPECT_EQ(sock_recv_delayed(receiver, buffer, sizeof buffer, &from, 5.0, 0.2, 0), -1);
    EXPECT_EQ(sock_recv_delayed(receiver, buffer, sizeof buffer, &from, 5.2, 0.2, 0), -1);  // strictly more
    send_byte(4);  // taken off the socket at 5.25
    for (uint8_t b = 1; b <= 3; b++) {
        ASSERT_EQ(sock_recv_delayed(receiver, buffer, sizeof buffer, &from, 5.25, 0.2, 0), 1);
        EXPECT_EQ(buffer[0], b);
    }
    // Byte 4 has waited 0.19 here, less than the lag of 0.2; at 5.46 it has waited 0.21.
    EXPECT_EQ(sock_recv_delayed(receiver, buffer, sizeof buffer, &from, 5.44, 0.2, 0), -1);
    ASSERT_EQ(sock_recv_delayed(receiver, buffer, sizeof buffer, &from, 5.46, 0.2, 0), 1);
    EXPECT_EQ(buffer[0], 4);

    // Entries are recycled: many more datagrams than the pool holds pass.
    for (int round = 0; round < 8; round++) {
        for (int i = 0; i < 200; i++) send_byte(uint8_t(i));
        double now = 10.0 + round;
        // Even a lag of 0 hands nothing out at the time of reading, since the wait must be longer
        // than the lag. A thousandth later all 200 are due.
        EXPECT_EQ(sock_recv_delayed(receiver, buffer, sizeof buffer, &from, now, 0.0, 0), -1);  // read at now
        int got = 0;
        while (sock_recv_delayed(receiver, buffer, sizeof buffer, &from, now + 0.001, 0.0, 0) == 1) {
            EXPECT_EQ(buffer[0], uint8_t(got));
            got++;
        }
        EXPECT_EQ(got, 200);
    }
}

TEST_F(LoopbackPair, FlushForgetsWhatWaits) {
    uint8_t buffer[64];
    NetAddress from;
    send_byte(9);
    EXPECT_EQ(sock_recv_delayed(receiver, buffer, sizeof buffer, &from, 1.0, 0.5, 0), -1);
    sock_lag_flush();
    // At 9.0 the datagram would have been due long ago, so only the flush can explain that it is
    // gone.
    EXPECT_EQ(sock_recv_delayed(receiver, buffer, sizeof buffer, &from, 9.0, 0.5, 0), -1);
}

TEST(SockLossTest, TheDrawDropsBelowLossTimes327) {
    int passed_at_100 = 0;
    for (uint32_t r = 0; r < 32768; r++) passed_at_100 += !sock_loss_drops(r, 100);
    // 100 * 327 = 32700, so the draws 32700 to 32767 get through even at full loss, which makes
    // 68.
    EXPECT_EQ(passed_at_100, 68);
    EXPECT_FALSE(sock_loss_drops(32700, 100));
    EXPECT_TRUE(sock_loss_drops(32699, 100));
    // A loss of 0 gives a limit of 0, and not even the lowest draw is below it.
    EXPECT_FALSE(sock_loss_drops(0, 0));
    EXPECT_TRUE(sock_loss_drops(326, 1));
    EXPECT_FALSE(sock_loss_drops(327, 1));
}

TEST_F(LoopbackPair, FullLossDropsAlmostEverything) {
    uint8_t buffer[64];
    NetAddress from;
    for (int i = 0; i < 200; i++) send_byte(uint8_t(i));
    int passed = 0;
    // Time moves on by 1 with each call, so whatever survived is due by the next one. 300 calls
    // are more than enough for 200 datagrams, of which 68 in 32768 pass on average.
    for (int i = 0; i < 300; i++) passed += sock_recv_delayed(receiver, buffer, sizeof buffer, &from, 100.0 + i, 0.0, 100) == 1;
    EXPECT_LT(passed, 10);
}

// The race's random draws are the same with a lossy link as without one.
TEST_F(LoopbackPair, LossLeavesTheProgramsRandomSequenceAlone) {
    uint8_t buffer[64];
    NetAddress from;
    rng_seed(2024);
    const uint32_t first = rng_next();
    for (int i = 0; i < 200; i++) send_byte(uint8_t(i));
    int passed = 0;
    for (int i = 0; i < 300; i++) passed += sock_recv_delayed(receiver, buffer, sizeof buffer, &from, 100.0 + i, 0.0, 50) == 1;
    // 50 * 327 = 16350 of 32768 draws are dropped, so about 100 of 200 should pass; the bounds
    // leave wide room for chance.
    EXPECT_GT(passed, 60);  // about half are still dropped
    EXPECT_LT(passed, 140);
    // Drawn after the lossy traffic. The same seed without any traffic must give the same second
    // number, which fails if the loss used this generator.
    const uint32_t second = rng_next();
    rng_seed(2024);
    EXPECT_EQ(rng_next(), first);
    EXPECT_EQ(rng_next(), second);
}

}  // namespace
