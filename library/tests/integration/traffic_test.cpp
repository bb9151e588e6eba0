// Frames between the card's channels through the real library: delivery, filters, bit rates,
// queues, counters and disabling.
#include <windows.h>

#include "card_fixture.h"
#include "protocol.h"

namespace {

using Traffic = CardTest;
using Bytes = std::vector<std::uint8_t>;

// Connects the library after the card is reset, but leaves both channels off the bus; each test
// configures the channels it needs.
class TwoChannels : public CardTest {
protected:
    void SetUp() override {
        CardTest::SetUp();
        ASSERT_EQ(dll().cpConnectDriver(), 2u);
    }
};

TEST_F(TwoChannels, AMessageSentOnChannelZeroArrivesIntactOnChannelOneOnly) {
    configure(0);
    configure(1);
    const std::uint64_t mark = busLogMark();
    EXPECT_EQ(send(0, 0x780, {0x0A, 0x3C, 0x0B}), 1u);
    waitForBus();
    const auto arrived = receiveAll(1);
    ASSERT_EQ(arrived.size(), 1u);
    EXPECT_EQ(arrived[0].identifier, 0x780u);
    EXPECT_EQ(arrived[0].length, 3);
    // The data vector holds eight bytes whatever the length, so only the first three are compared.
    EXPECT_EQ(Bytes(arrived[0].data.begin(), arrived[0].data.begin() + 3), (Bytes{0x0A, 0x3C, 0x0B}));
    EXPECT_FALSE(receive(0).has_value()) << "never back to the sender";
    const auto frames = framesSince(mark);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].origin, 0);
    EXPECT_EQ(frames[0].bitRate, 125000u);
    // One bit per device: 1u << 1 is 2, so device 1 received the frame and the sender's bit 0 is
    // clear.
    EXPECT_EQ(frames[0].deliveredTo, 1u << 1);
}

// Sends from channel 1 to channel 0, the reverse of the test above. The open filter with mask 2047
// lets through identifiers wider than eleven bits, and a zero length goes with a null data
// pointer.
TEST_F(TwoChannels, LengthZeroAndAFullWidthIdentifierTravelUnchanged) {
    configure(0);
    configure(1);
    EXPECT_EQ(dll().cpSendCANMsg(1, nullptr, 0, 0x80000123u), 1u);
    EXPECT_EQ(send(1, 0xFFFFFFFFu, {1, 2, 3, 4, 5, 6, 7, 8}), 1u);
    waitForBus();
    const auto arrived = receiveAll(0);
    ASSERT_EQ(arrived.size(), 2u);
    EXPECT_EQ(arrived[0].identifier, 0x80000123u);
    EXPECT_EQ(arrived[0].length, 0);
    EXPECT_EQ(arrived[1].identifier, 0xFFFFFFFFu);
    EXPECT_EQ(arrived[1].data, (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST_F(TwoChannels, BackToBackSendsWaitForTheTransmitBufferAndAllArriveInOrder) {
    configure(0, 0x31, 0x1C);  // 10 kbit/s
    configure(1, 0x31, 0x1C);
    ASSERT_TRUE(card().setTransmitDepth(0, 1));  // a single transmit buffer
    // Taken before the first send, so that the count below includes every attempt, refused ones
    // too.
    const std::uint64_t mark = requestLogMark();
    for (std::uint8_t i = 0; i < 5; ++i) EXPECT_EQ(send(0, 0x100 + i, {i}), 1u);
    waitForBus();
    const auto arrived = receiveAll(1);
    ASSERT_EQ(arrived.size(), 5u);
    for (std::uint8_t i = 0; i < 5; ++i) EXPECT_EQ(arrived[i].identifier, 0x100u + i);
    // A frame at 10 kbit/s stays on the bus some 6 ms, far longer than one request takes, so the
    // library's retries were needed: more send requests than messages.
    EXPECT_GT(requestsSince(mark, brenlo::IOCTL_CAN_SEND_MSG).size(), 5u);
}

TEST_F(TwoChannels, TheTransmitQueueTakesBackToBackSendsAtOnceAndTheyArriveInOrder) {
    configure(0);
    configure(1);
    const std::uint64_t mark = requestLogMark();
    // The identifiers fall from 0x700 to 0x6ED. On CAN a lower identifier wins arbitration, so a
    // queue sorted by priority would send later messages first; the check below requires the order
    // of sending.
    for (std::uint8_t i = 0; i < 20; ++i) EXPECT_EQ(send(0, 0x700 - i, {i}), 1u);
    // 32 frames fit in the queue: no send was refused, whatever their identifiers.
    EXPECT_EQ(requestsSince(mark, brenlo::IOCTL_CAN_SEND_MSG).size(), 20u);
    waitForBus();
    const auto arrived = receiveAll(1);
    ASSERT_EQ(arrived.size(), 20u);
    for (std::uint8_t i = 0; i < 20; ++i) EXPECT_EQ(arrived[i].identifier, 0x700u - i);
}

// A set mask bit means that this identifier bit is not compared. With code 0x120 and mask 0x00F,
// 0x12A differs from the code by 0x00A, which the mask covers, so it passes; 0x130 differs by
// 0x010, outside the mask, and is blocked.
struct FilterCase {
    std::uint32_t code, mask, identifier;
    bool passes;
};

TEST_F(TwoChannels, AcceptanceFiltersPassAndBlock) {
    const FilterCase cases[] = {
        {0x123, 0x000, 0x123, true},   // exact match
        {0x123, 0x000, 0x124, false},
        {0x120, 0x00F, 0x12A, true},   // low four bits free
        {0x120, 0x00F, 0x130, false},
        {0x000, 0x7FF, 0x5A5, true},   // everything
    };
    configure(0);
    for (const auto& c : cases) {
        // Only the receiving side is filtered, and it is configured anew in each round while
        // channel 0 stays as it was.
        configure(1, 3, 28, c.code, c.mask);
        EXPECT_EQ(send(0, c.identifier, {0x11}), 1u);
        waitForBus();
        // Emptying the queue here keeps a frame from one case out of the count of the next.
        const auto arrived = receiveAll(1);
        EXPECT_EQ(arrived.size(), c.passes ? 1u : 0u)
            << std::hex << "code " << c.code << " mask " << c.mask << " identifier " << c.identifier;
    }
}

TEST_F(TwoChannels, ADifferentBitRateCountsBusErrorsAndDeliversNothing) {
    configure(0);
    configure(1, 1, 28);  // 250 kbit/s
    EXPECT_EQ(send(0, 0x780, {1, 2, 3}), 1u);
    EXPECT_EQ(send(0, 0x781, {4}), 1u);
    waitForBus();
    EXPECT_FALSE(receive(1).has_value());
    // Each of the two frames costs one bus error, whatever its length, and neither counts as an
    // overrun.
    EXPECT_EQ(counters(1), (Counters{1, 2, 0, 0}));
}

// Seven frames meet a queue of four: the first four stay, in order and with their data, and the
// last three are dropped and counted. A queue that overwrote its oldest entries would fail the
// identifier check.
TEST_F(TwoChannels, AFullQueueCountsOverrunsAndKeepsEveryFrameItAccepted) {
    ASSERT_TRUE(card().setQueueCapacity(4));
    configure(0);
    configure(1);
    for (std::uint8_t i = 0; i < 7; ++i) ASSERT_EQ(send(0, 0x200 + i, {i}), 1u);
    waitForBus();
    const auto arrived = receiveAll(1);
    ASSERT_EQ(arrived.size(), 4u);
    for (std::uint8_t i = 0; i < 4; ++i) {
        EXPECT_EQ(arrived[i].identifier, 0x200u + i);
        EXPECT_EQ(arrived[i].data[0], i);
    }
    EXPECT_EQ(counters(1), (Counters{1, 0, 0, 3}));
}

TEST_F(TwoChannels, CountersAndTheQueueAreReset) {
    configure(0);
    configure(1);
    ASSERT_TRUE(card().addErrors(1, 12, 3));
    ASSERT_EQ(send(0, 0x300, {1}), 1u);
    // The frame has to be in the queue before the reset, or it could arrive afterwards and still
    // be read.
    waitForBus();
    EXPECT_EQ(dll().cpResetMsgQue(1), 1u);
    EXPECT_FALSE(receive(1).has_value());
    EXPECT_EQ(dll().cpResetErrorCounters(1), 1u);
    EXPECT_EQ(counters(1), (Counters{1, 0, 0, 0}));
}

TEST_F(TwoChannels, ADisabledChannelNeitherSendsNorReceivesUntilConfiguredAgain) {
    configure(0);
    configure(1);
    EXPECT_EQ(dll().cpDisableCAN(1), 1u);
    EXPECT_FALSE(device(1).onBus);
    // The send succeeds although no other channel is on the bus to receive it.
    EXPECT_EQ(send(0, 0x400, {1}), 1u);
    waitForBus();
    EXPECT_FALSE(receive(1).has_value());
    EXPECT_EQ(send(1, 0x401, {2}), 0u) << "a channel off the bus refuses every attempt";
    configure(1);
    EXPECT_EQ(send(0, 0x402, {3}), 1u);
    EXPECT_EQ(send(1, 0x403, {4}), 1u);
    waitForBus();
    const auto onOne = receiveAll(1);
    // Exactly one message: frame 0x400, sent while the channel was off, is not delivered late once
    // it is configured again.
    ASSERT_EQ(onOne.size(), 1u);
    EXPECT_EQ(onOne[0].identifier, 0x402u);
    const auto onZero = receiveAll(0);
    ASSERT_EQ(onZero.size(), 1u);
    EXPECT_EQ(onZero[0].identifier, 0x403u);
}

TEST_F(TwoChannels, RemoteFramesArriveOnEveryConfiguredChannel) {
    configure(0);
    configure(1);
    // The frame comes from a node outside the card, so neither channel is its sender and both
    // receive it.
    ASSERT_TRUE(card().sendRemoteFrame(tlv::remoteFrame(3, 28, 0x7E0, {0xCA, 0xFE})));
    waitForBus();
    for (unsigned channel : {0u, 1u}) {
        const auto arrived = receiveAll(channel);
        ASSERT_EQ(arrived.size(), 1u) << "channel " << channel;
        EXPECT_EQ(arrived[0].identifier, 0x7E0u);
        EXPECT_EQ(arrived[0].length, 2);
        EXPECT_EQ(arrived[0].data[1], 0xFE);
    }
}

// A client that asks nothing while a node floods the bus still finds every frame: the queue full
// and the rest counted as overruns, whatever the node's frame lengths.
TEST_F(TwoChannels, AfterAnIdleGapEveryFrameIsQueuedOrCountedAsAnOverrun) {
    constexpr std::uint32_t kFrames = 3000;
    configure(1, 0x00, 0x14);  // 1 Mbit/s
    tlv::CtlGeneratorRecord flood = tlv::generatorSettings();
    // The flood must use the same timing as channel 1; at another rate its frames would count as
    // bus errors instead of filling the queue.
    flood.timing0 = 0x00;
    flood.timing1 = 0x14;
    flood.length = tlv::kRandomLength;
    flood.identifierMode = tlv::GeneratorMode::random;
    flood.gapMicros = 0;
    // A fixed number of frames ends the flood and makes the expected sum exact.
    flood.count = kFrames;
    ASSERT_TRUE(card().startGenerator(0, flood));
    // A plain sleep is used because waitForBus may give up after 200 one-millisecond polls, sooner
    // than the flood ends.
    Sleep(1500);  // 3000 frames back to back take at most 0.41 s
    const tlv::CtlDeviceStateRecord state = device(1);
    const std::uint32_t capacity = state.queueDepth;
    EXPECT_EQ(capacity, 256u) << "the queue filled";
    // Queued and overrun frames must add up to all those sent: 256 kept and 3000 - 256 = 2744
    // counted. The queue is drained only afterwards, to confirm the 256.
    EXPECT_EQ(counters(1), (Counters{1, 0, 0, kFrames - capacity}));
    EXPECT_EQ(receiveAll(1).size(), capacity);
}

}  // namespace
