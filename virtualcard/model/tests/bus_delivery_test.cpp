// Frames on the one bus: who gets them, when, and what the sender may do meanwhile.
#include "card_status.h"
#include "test_card.h"

namespace tlv::test {
namespace {

// Exact stuffed lengths with the interframe space, at 8 us a bit.
constexpr std::uint64_t k780ThreeBytes125k = 600;  // 780#0A3C0B: 75 bits
constexpr std::uint64_t k001ThreeBytes125k = 632;  // 001#010203: 79 bits
constexpr std::uint64_t k002ThreeBytes125k = 624;  // 002#010203: 78 bits

class BusDelivery : public CardTest {
protected:
    void SetUp() override {
        // The mask has one bit per device: 0x7 is devices 0 to 2. All three get the same bit rate,
        // so a test has to change a channel's parameters to set it apart.
        ASSERT_TRUE(control.setPresentDevices(0x7));
        for (unsigned device = 0; device < 3; ++device) ASSERT_TRUE(setBusParam(device));
    }
};

TEST_F(BusDelivery, AFrameReachesEveryOtherChannelOnceItHasLeftTheBus) {
    const std::uint64_t sentAt = card.now();
    ASSERT_TRUE(send(0, 0x780, {0x0A, 0x3C, 0x0B}));
    card.advance(k780ThreeBytes125k - 1);
    EXPECT_TRUE(drain(1).empty());

    card.advance(1);
    Message message;
    ASSERT_TRUE(getMsg(1, message));
    EXPECT_EQ(message.identifier, 0x780u);
    EXPECT_EQ(message.length, 3);
    EXPECT_EQ(message.data, (std::vector<std::uint8_t>{0x0A, 0x3C, 0x0B, 0, 0, 0, 0, 0}));
    EXPECT_EQ(drain(2), std::vector<std::uint32_t>{0x780});
    EXPECT_TRUE(drain(0).empty());  // never back to its sender

    const std::vector<BusLogEntryRecord> log = busLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].origin, 0);
    EXPECT_EQ(log[0].startMicros, sentAt);
    EXPECT_EQ(log[0].endMicros, sentAt + k780ThreeBytes125k);
    EXPECT_EQ(log[0].bits, 72u);
    EXPECT_EQ(log[0].deliveredTo, 0x6u);
    EXPECT_EQ(log[0].bitRate, 125000u);
}

TEST_F(BusDelivery, AChannelAtAnotherBitRateCountsABusErrorAndReceivesNothing) {
    ASSERT_TRUE(setBusParam(2, k250k0, k250k1));
    ASSERT_TRUE(send(0, 0x100, {1}));
    card.advance(10000);
    EXPECT_TRUE(drain(2).empty());
    EXPECT_EQ(state(2).busErrors, 1u);
    EXPECT_EQ(state(1).busErrors, 0u);
    EXPECT_EQ(drain(1), std::vector<std::uint32_t>{0x100});
    // Bit 2 is the channel at the other rate.
    EXPECT_EQ(busLog()[0].busErrorAt, 0x4u);
}

TEST_F(BusDelivery, ChannelsOffTheBusNeitherReceiveNorCountErrors) {
    ASSERT_TRUE(request(2, brenlo::IOCTL_CAN_DISABLE, {0}));
    ASSERT_TRUE(control.setPresentDevices(0xF));  // TLVDEV_3: bus parameters never set
    ASSERT_TRUE(send(0, 0x100, {}));
    card.advance(10000);
    EXPECT_TRUE(drain(2).empty());
    EXPECT_TRUE(drain(3).empty());
    EXPECT_EQ(state(2).busErrors + state(3).busErrors, 0u);
    // Only device 1 is left: device 2 was disabled and device 3 never configured.
    EXPECT_EQ(busLog()[0].deliveredTo, 0x2u);
}

TEST_F(BusDelivery, TheAcceptanceFilterDecidesWhichChannelsQueueTheFrame) {
    ASSERT_TRUE(setBusParam(1, k125k0, k125k1, 0x2460, 0x001F, 0x2460, 0x001F));  // 0x123 only
    ASSERT_TRUE(send(0, 0x780, {}));
    // Longer than the 440 us of an empty frame, so the transmit buffer is free again for the
    // second send.
    card.advance(1000);
    ASSERT_TRUE(send(0, 0x123, {}));
    card.advance(1000);
    EXPECT_EQ(drain(1), std::vector<std::uint32_t>{0x123});
    EXPECT_EQ(drain(2), (std::vector<std::uint32_t>{0x780, 0x123}));
}

TEST_F(BusDelivery, IdentifiersTravelWithAllTheirBits) {
    // The low 11 bits are 0x780; the bits above them must arrive too.
    ASSERT_TRUE(send(0, 0xDEADB780u, {}));
    card.advance(1000);
    EXPECT_EQ(drain(1), std::vector<std::uint32_t>{0xDEADB780u});
}

TEST_F(BusDelivery, ATransmitQueueOfOneRefusesASendUntilTheFrameHasLeft) {
    ASSERT_TRUE(control.setTransmitDepth(0, 1));
    ASSERT_TRUE(send(0, 0x1, {1, 2, 3}));
    EXPECT_EQ(status(0) & kStatusTransmitBufferFree, 0);
    card.advance(k001ThreeBytes125k - 1);
    EXPECT_FALSE(send(0, 0x2, {1, 2, 3}));
    card.advance(1);
    EXPECT_NE(status(0) & kStatusTransmitBufferFree, 0);
    EXPECT_TRUE(send(0, 0x3, {1, 2, 3}));
    card.advance(k001ThreeBytes125k);
    EXPECT_EQ(drain(1), (std::vector<std::uint32_t>{0x1, 0x3}));
}

TEST_F(BusDelivery, AFrameWaitsForTheBusWhileAnotherChannelHoldsIt) {
    const std::uint64_t first = card.now();
    ASSERT_TRUE(send(0, 0x1, {1, 2, 3}));
    card.advance(100);
    ASSERT_TRUE(send(1, 0x2, {1, 2, 3}));
    card.advance(k001ThreeBytes125k);  // the first has left, the second has not
    EXPECT_EQ(busLog().size(), 1u);
    EXPECT_EQ(state(1).transmitQueued, 1u);
    card.advance(k002ThreeBytes125k);
    const std::vector<BusLogEntryRecord> log = busLog();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1].startMicros, first + k001ThreeBytes125k);
    EXPECT_EQ(log[1].endMicros, first + k001ThreeBytes125k + k002ThreeBytes125k);
    EXPECT_EQ(state(1).transmitQueued, 0u);
    EXPECT_EQ(log[1].deliveredTo, 0x5u);
}

TEST_F(BusDelivery, ASendOffTheBusFails) {
    ASSERT_TRUE(request(0, brenlo::IOCTL_CAN_DISABLE, {0}));
    EXPECT_FALSE(send(0, 0x1, {}));
    // Setting the bus parameters puts the disabled channel back on the bus.
    ASSERT_TRUE(setBusParam(0));
    EXPECT_TRUE(send(0, 0x1, {}));
}

TEST_F(BusDelivery, AFullQueueDropsNewFramesAndCountsOverrunsKeepingEveryAcceptedOne) {
    // Nobody reads during the loop, so the queues of channels 1 and 2 both fill up.
    for (std::uint32_t identifier = 0; identifier < 300; ++identifier) {
        ASSERT_TRUE(remote(identifier));
        card.advance(500);  // a frame without data lasts 440 us
    }
    std::vector<std::uint32_t> expected;
    for (std::uint32_t identifier = 0; identifier < 256; ++identifier) expected.push_back(identifier);
    // 300 frames less the 256 that fit. The newest are the ones dropped, so identifiers 0 to 255
    // remain.
    EXPECT_EQ(state(1).overruns, 44u);
    EXPECT_EQ(drain(1), expected);

    // Channel 1 has just been drained and channel 2 still holds 256 frames, so the smaller
    // capacity meets an empty queue and an overfull one.
    ASSERT_TRUE(control.setQueueCapacity(2));
    for (std::uint32_t identifier : {7u, 8u, 9u}) ASSERT_TRUE(remote(identifier));
    // Enough for three empty frames one after another, 3 * 440 = 1320 us.
    card.advance(2000);
    EXPECT_EQ(drain(2).size(), 256u);  // frames queued before the capacity shrank stay
    EXPECT_EQ(drain(1), (std::vector<std::uint32_t>{7, 8}));
    // Only frame 9 found the queue of two full, which adds one to the 44.
    EXPECT_EQ(state(1).overruns, 45u);
}

}  // namespace
}  // namespace tlv::test
