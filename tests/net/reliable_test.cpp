// Numbered messages: the outgoing queue's sends, resends and acks, and the
// order in which the server's messages are taken and acknowledged.
#include "net/reliable.h"

#include <gtest/gtest.h>

namespace {

class ReliableTest : public ::testing::Test {
protected:
    void TearDown() override { net_reliable_clear(&queue); }
    NetReliableQueue queue = {};
    NetHeader header = {3, 0x55AA55AAu};
};

TEST_F(ReliableTest, OnlyTheHeadGoesOutAndIsResentEveryHalfSecond) {
    net_reliable_push(&queue, NET_MSG_TEXT, "one", 3);
    net_reliable_push(&queue, NET_MSG_TEXT, "two", 3);
    ReliableMessage* m = net_reliable_due(&queue, 10.0, header);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->sequence, 0u);
    EXPECT_EQ(m->length, 17);
    EXPECT_EQ(net_get_u32(m->bytes + 1), 3u);
    EXPECT_EQ(net_get_u32(m->bytes + 5), 0x55AA55AAu);
    EXPECT_EQ(net_reliable_due(&queue, 10.4, header), nullptr);
    EXPECT_EQ(net_reliable_due(&queue, 10.5, header), nullptr);  // strictly later
    EXPECT_EQ(net_reliable_due(&queue, 10.51, header), m);

    EXPECT_FALSE(net_reliable_ack(&queue, 1));  // not the head: ignored
    EXPECT_EQ(net_reliable_count(&queue), 2);
    EXPECT_TRUE(net_reliable_ack(&queue, 0));
    EXPECT_FALSE(net_reliable_ack(&queue, 0));  // a repeated ack
    // The next goes out in the same step as the ack that freed the way.
    ReliableMessage* next = net_reliable_due(&queue, 10.52, header);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->sequence, 1u);
}

// A full queue takes nothing more and uses no number, so that the numbers
// the server sees stay without a gap.
TEST_F(ReliableTest, AFullQueueRefusesTheNextMessageWithoutUsingItsNumber) {
    for (int i = 0; i < NET_RELIABLE_QUEUE_MAX; i++) ASSERT_NE(net_reliable_push(&queue, NET_MSG_TEXT, "x", 1), nullptr);
    EXPECT_EQ(net_reliable_push(&queue, NET_MSG_TEXT, "y", 1), nullptr);
    EXPECT_EQ(net_reliable_count(&queue), NET_RELIABLE_QUEUE_MAX);
    EXPECT_TRUE(net_reliable_ack(&queue, 0));
    ReliableMessage* m = net_reliable_push(&queue, NET_MSG_TEXT, "z", 1);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->sequence, uint32_t(NET_RELIABLE_QUEUE_MAX));
}

TEST_F(ReliableTest, TheHeaderIsTheConnectionsAtSendTime) {
    // Queued before the welcome gave the slot and key.
    net_reliable_push(&queue, NET_MSG_TEXT, "early", 5);
    ReliableMessage* m = net_reliable_due(&queue, 1.0, NetHeader{12, 99});
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(net_get_u32(m->bytes + 1), 12u);
    EXPECT_EQ(net_get_u32(m->bytes + 5), 99u);
}

TEST_F(ReliableTest, ClearingFreesAllAndNumbersStartAgain) {
    for (int i = 0; i < 5; i++) net_reliable_push(&queue, NET_MSG_TEXT, "x", 1);
    net_reliable_clear(&queue);
    EXPECT_EQ(net_reliable_count(&queue), 0);
    EXPECT_EQ(net_reliable_push(&queue, NET_MSG_TEXT, "y", 1)->sequence, 0u);
}

TEST(ReliableInboundTest, OnlyTheExpectedNumberIsTakenAndOnlyTakenOnesAcknowledged) {
    struct Case {
        uint32_t expected, sequence;
        NetInbound result;
    };
    const Case cases[] = {
        {0, 0, NET_INBOUND_NEXT},       {5, 5, NET_INBOUND_NEXT},       {5, 4, NET_INBOUND_SEEN},
        {5, 0, NET_INBOUND_SEEN},       {5, 6, NET_INBOUND_AHEAD},      {0, 0xFFFFFFFFu, NET_INBOUND_SEEN},
        {0xFFFFFFFFu, 0, NET_INBOUND_AHEAD}, {0, 1, NET_INBOUND_AHEAD},
    };
    for (const Case& c : cases)
        EXPECT_EQ(net_inbound_classify(c.expected, c.sequence), c.result) << c.expected << " " << c.sequence;
}

}  // namespace
