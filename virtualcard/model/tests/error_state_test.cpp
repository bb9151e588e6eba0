// Error counters and states of the devices on the card's bus: a node alone without the default
// acknowledging node, injected bit errors, bus off and its recovery, as the status byte, the
// device's state, the bus-error counter and the bus log show them.
#include "card_status.h"
#include "error_counters.h"
#include "frame_length.h"
#include "test_card.h"

namespace tlv::test {
namespace {

constexpr std::uint64_t kSecond = 1000000;
const std::uint32_t kClocks125k = clocksPerBit(k125k0, k125k1);

class ErrorStates : public CardTest {
protected:
    void SetUp() override { ASSERT_TRUE(setBusParam(0)); }
    std::vector<BusLogEntryRecord> attempts() {
        std::vector<BusLogEntryRecord> failed;
        for (const BusLogEntryRecord& entry : busLog())
            if (entry.error != kBusErrorNone) failed.push_back(entry);
        return failed;
    }
};

TEST_F(ErrorStates, WithTheAcknowledgingNodeANodeAloneSendsAsBefore) {
    ASSERT_TRUE(send(0, 0x123, {1}));
    card.advance(kSecond);
    EXPECT_EQ(state(0).framesSent, 1u);
    EXPECT_EQ(state(0).transmitErrorCount, 0u);
    EXPECT_TRUE(attempts().empty());
    EXPECT_EQ(status(0) & (kStatusErrorPassive | kStatusBusOff), 0);
}

TEST_F(ErrorStates, ANodeAloneBecomesErrorPassiveAfterSixteenAttemptsAndStaysSo) {
    ASSERT_TRUE(control.setAcknowledger(false));
    EXPECT_EQ(cardState().acknowledger, 0);
    ASSERT_TRUE(send(0, 0x123, {1}));
    // Sixteen attempts of an error-active node: each to the ACK slot, error flag and delimiter.
    const CanFrame frame{0x123, 1, {1}};
    const std::uint64_t active = bitsMicros(stuffedFrameBits(frame) - 8 + 6 + 8 + 3, kClocks125k);
    card.advance(16 * active - 1);
    EXPECT_EQ(state(0).transmitErrorCount, 120u);
    card.advance(1);
    EXPECT_EQ(state(0).transmitErrorCount, 128u);
    EXPECT_EQ(state(0).errorState, 1);
    EXPECT_EQ(status(0) & (kStatusErrorPassive | kStatusBusOff), kStatusErrorPassive);
    card.advance(10 * kSecond);  // thousands of attempts more, none counted in the transmit count
    const CtlDeviceStateRecord lone = state(0);
    EXPECT_EQ(lone.transmitErrorCount, 128u);
    EXPECT_EQ(lone.errorState, 1);
    EXPECT_EQ(lone.framesSent, 0u);
    EXPECT_EQ(lone.transmitQueued, 1u);
    const std::uint64_t passive = bitsMicros(stuffedFrameBits(frame) - 8 + 6 + 8 + 3 + 8, kClocks125k);
    EXPECT_NEAR(double(lone.busErrors), 16.0 + double(10 * kSecond - 0) / double(passive), 2) << "every attempt a bus error";
    const std::vector<BusLogEntryRecord> failed = attempts();
    ASSERT_FALSE(failed.empty());
    EXPECT_EQ(failed.back().error, kBusErrorAcknowledgement);
    EXPECT_EQ(failed.back().busErrorAt, 0x1u);
    EXPECT_EQ(failed.back().deliveredTo, 0u);

    // Another node on the bus acknowledges: the frame leaves, and the count goes down by one.
    ASSERT_TRUE(setBusParam(1));
    card.advance(kSecond);
    EXPECT_EQ(drain(1), std::vector<std::uint32_t>{0x123});
    EXPECT_EQ(state(0).framesSent, 1u);
    EXPECT_EQ(state(0).transmitErrorCount, 127u);
    EXPECT_EQ(state(0).errorState, 0);
}

TEST_F(ErrorStates, ANodeAtAnotherBitRateDoesNotAcknowledge) {
    ASSERT_TRUE(control.setAcknowledger(false));
    ASSERT_TRUE(setBusParam(1, k250k0, k250k1));
    ASSERT_TRUE(send(0, 0x123, {}));
    card.advance(kSecond);
    EXPECT_EQ(state(0).framesSent, 0u);
    EXPECT_EQ(state(0).transmitErrorCount, 128u);
}

TEST_F(ErrorStates, ThirtyTwoBitErrorsPutANodeBusOffUntilItRecovers) {
    ASSERT_TRUE(setBusParam(1));
    ASSERT_TRUE(control.injectBitErrors(0, 32));
    EXPECT_EQ(state(0).bitErrorsLeft, 32u);
    ASSERT_TRUE(send(0, 0x321, {}));
    // Sixteen attempts error active, sixteen error passive (8 bits more each), back to back.
    const CanFrame frame{0x321, 0, {}};
    const std::uint32_t attempt = stuffedFrameBits(frame) - 8 + 6 + 8 + 3;
    const std::uint64_t allAttempts = 16 * bitsMicros(attempt, kClocks125k) + 16 * bitsMicros(attempt + 8, kClocks125k);
    const std::uint64_t started = card.now();
    card.advance(allAttempts);
    const CtlDeviceStateRecord off = state(0);
    EXPECT_EQ(off.errorState, 2);
    EXPECT_EQ(off.bitErrorsLeft, 0u);
    EXPECT_EQ(off.busErrors, 32u);
    EXPECT_EQ(status(0) & (kStatusErrorPassive | kStatusBusOff), kStatusErrorPassive | kStatusBusOff);
    EXPECT_EQ(state(1).receiveErrorCount, 32u) << "the receiver saw each error flag";
    EXPECT_EQ(state(1).busErrors, 32u);
    EXPECT_TRUE(drain(1).empty());
    const std::vector<BusLogEntryRecord> failed = attempts();
    ASSERT_EQ(failed.size(), 32u);
    EXPECT_EQ(failed[0].error, kBusErrorBit);
    EXPECT_EQ(failed[0].busErrorAt, 0x3u);
    EXPECT_EQ(failed.back().endMicros, started + allAttempts);
    // 128 times 11 recessive bits after the last attempt, at 125 kbit/s: 11.264 ms.
    const std::uint64_t recovered = failed.back().endMicros + 128 * 11 * 8;
    ASSERT_TRUE(send(1, 0x100, {}));
    card.advance(1000);
    EXPECT_TRUE(drain(0).empty()) << "a node bus off hears nothing";
    card.advance(recovered - 1 - card.now());
    EXPECT_EQ(state(0).errorState, 2);
    card.advance(1);
    EXPECT_EQ(state(0).errorState, 0);
    EXPECT_EQ(state(0).transmitErrorCount, 0u);
    card.advance(kSecond);
    EXPECT_EQ(drain(1), std::vector<std::uint32_t>{0x321}) << "after recovery the frame goes";
    EXPECT_EQ(state(1).receiveErrorCount, 31u) << "one frame received without error";
}

TEST_F(ErrorStates, ResetQueueDropsAFrameWaitingToBeSentAgain) {
    ASSERT_TRUE(control.setAcknowledger(false));
    ASSERT_TRUE(send(0, 0x123, {}));
    card.advance(1000);
    ASSERT_TRUE(request(0, brenlo::IOCTL_CAN_RESET_QUEUE, {0}));
    card.advance(1000);
    EXPECT_EQ(state(0).transmitQueued, 0u);
    ASSERT_TRUE(setBusParam(1));
    card.advance(kSecond);
    EXPECT_TRUE(drain(1).empty());
    EXPECT_EQ(card.tick(), TLV_CARD_IDLE);
}

TEST_F(ErrorStates, AResetBringsTheAcknowledgingNodeAndErrorActiveBack) {
    ASSERT_TRUE(control.setAcknowledger(false));
    ASSERT_TRUE(control.injectBitErrors(0, 5));
    ASSERT_TRUE(send(0, 0x123, {}));
    card.advance(kSecond);
    ASSERT_TRUE(control.resetToDefaults());
    EXPECT_EQ(cardState().acknowledger, 1);
    EXPECT_EQ(state(0).transmitErrorCount, 0u);
    EXPECT_EQ(state(0).bitErrorsLeft, 0u);
}

}  // namespace
}  // namespace tlv::test
