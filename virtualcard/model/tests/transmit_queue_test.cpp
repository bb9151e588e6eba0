// A device's transmit queue: frames leave in the order it queued them, a send into a full queue
// is refused, RESET_QUEUE empties what is not yet on the bus, and a depth of 1 is one buffer.
#include "card_status.h"
#include "test_card.h"

namespace tlv::test {
namespace {

constexpr std::uint64_t kSecond = 1000000;

class TransmitQueue : public CardTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(setBusParam(0));
        ASSERT_TRUE(setBusParam(1));
    }
};

TEST_F(TransmitQueue, FramesLeaveInTheOrderTheDeviceQueuedThemWhateverTheirIdentifiers) {
    const std::vector<std::uint32_t> sent = {0x700, 0x100, 0x1ABCDEF0, 0x001, 0x400};
    for (std::uint32_t identifier : sent) ASSERT_TRUE(send(0, identifier, {1, 2}));
    EXPECT_EQ(state(0).transmitQueued, sent.size());
    card.advance(kSecond);
    EXPECT_EQ(drain(1), sent);
    EXPECT_EQ(state(0).transmitQueued, 0u);
    EXPECT_EQ(state(0).framesSent, sent.size());
    const std::vector<BusLogEntryRecord> log = busLog();
    for (std::size_t n = 1; n < log.size(); ++n) EXPECT_EQ(log[n].startMicros, log[n - 1].endMicros) << "back to back";
}

TEST_F(TransmitQueue, TheDefaultDepthTakesThirtyTwoFramesAndRefusesTheNext) {
    EXPECT_EQ(state(0).transmitDepth, kDefaultTransmitDepth);
    for (std::uint32_t n = 0; n < kDefaultTransmitDepth; ++n) ASSERT_TRUE(send(0, n, {})) << n;
    EXPECT_EQ(status(0) & kStatusTransmitBufferFree, 0);
    EXPECT_FALSE(send(0, 0x7FF, {}));
    card.advance(423);  // 000#: 50 bits and 3 of interframe space, 424 us at 125 kbit/s
    EXPECT_FALSE(send(0, 0x7FF, {})) << "the first frame is still on the bus";
    card.advance(1);
    EXPECT_NE(status(0) & kStatusTransmitBufferFree, 0);
    EXPECT_TRUE(send(0, 0x7FF, {}));
    card.advance(kSecond);
    EXPECT_EQ(drain(1).size(), kDefaultTransmitDepth + 1);
}

TEST_F(TransmitQueue, DepthsFromOneToTheLargestAreTakenPerDeviceAndOthersRefused) {
    struct Case {
        std::uint32_t depth;
        bool taken;
    };
    const Case cases[] = {{0, false}, {1, true}, {2, true}, {kMaxTransmitDepth, true}, {kMaxTransmitDepth + 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.depth);
        ASSERT_TRUE(control.resetToDefaults());
        SetUp();
        ASSERT_EQ(control.setTransmitDepth(1, c.depth), c.taken);
        const std::uint32_t depth = c.taken ? c.depth : kDefaultTransmitDepth;
        EXPECT_EQ(state(1).transmitDepth, depth);
        EXPECT_EQ(state(0).transmitDepth, kDefaultTransmitDepth);
        for (std::uint32_t n = 0; n < depth; ++n) ASSERT_TRUE(send(1, 0x100, {})) << n;
        EXPECT_FALSE(send(1, 0x100, {}));
    }
    EXPECT_FALSE(control.setTransmitDepth(kDeviceCount, 1));
}

TEST_F(TransmitQueue, ResetQueueDropsTheFramesNotYetOnTheBusAndTheOneOnItFinishes) {
    for (std::uint32_t n = 0; n < 5; ++n) ASSERT_TRUE(send(0, 0x200 + n, {}));
    card.advance(10);
    ASSERT_TRUE(request(0, brenlo::IOCTL_CAN_RESET_QUEUE, {0}));
    EXPECT_EQ(state(0).transmitQueued, 1u);
    card.advance(kSecond);
    EXPECT_EQ(drain(1), std::vector<std::uint32_t>{0x200});
    EXPECT_EQ(state(0).transmitQueued, 0u);
}

TEST_F(TransmitQueue, ACardResetEmptiesTheQueuesAndRestoresTheDepth) {
    ASSERT_TRUE(control.setTransmitDepth(0, 100));
    for (std::uint32_t n = 0; n < 50; ++n) ASSERT_TRUE(send(0, 0x300, {}));
    ASSERT_TRUE(control.resetToDefaults());
    SetUp();
    EXPECT_EQ(state(0).transmitQueued, 0u);
    EXPECT_EQ(state(0).transmitDepth, kDefaultTransmitDepth);
    card.advance(kSecond);
    EXPECT_TRUE(drain(1).empty());
}

TEST_F(TransmitQueue, ADeviceThatGoesAwayLosesItsQueue) {
    for (std::uint32_t n = 0; n < 5; ++n) ASSERT_TRUE(send(0, 0x300, {}));
    ASSERT_TRUE(control.setPresentDevices(0x2));
    ASSERT_TRUE(control.setPresentDevices(0x3));
    card.advance(kSecond);
    EXPECT_EQ(drain(1).size(), 1u) << "only the frame already on the bus";
    EXPECT_EQ(state(0).transmitQueued, 0u);
}

TEST_F(TransmitQueue, OneSenderFillsTheBusBackToBack) {
    // 32 frames queued at once keep the bus busy: none waits for another request.
    for (std::uint32_t n = 0; n < kDefaultTransmitDepth; ++n) ASSERT_TRUE(send(0, 0x123, {1, 2, 3, 4, 5, 6, 7, 8}));
    card.advance(kSecond);
    const std::vector<BusLogEntryRecord> log = busLog();
    ASSERT_EQ(log.size(), kDefaultTransmitDepth);
    EXPECT_EQ(log.back().endMicros - log.front().startMicros, kDefaultTransmitDepth * (log[0].endMicros - log[0].startMicros));
}

}  // namespace
}  // namespace tlv::test
