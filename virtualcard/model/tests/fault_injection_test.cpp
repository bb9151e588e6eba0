#include "test_card.h"

namespace tlv::test {
namespace {

using namespace brenlo;

class Faults : public CardTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(setBusParam(0));
        ASSERT_TRUE(setBusParam(1));
    }
};

TEST_F(Faults, RefusedSendsFailAndPutNothingOnTheBus) {
    ASSERT_TRUE(control.refuseSends(0, 2));
    // The count goes down with each refused send, so the third send below succeeds. Only that one
    // reaches the bus log.
    EXPECT_EQ(state(0).refuseSendsLeft, 2u);
    EXPECT_FALSE(send(0, 0x1, {}));
    EXPECT_FALSE(send(0, 0x1, {}));
    EXPECT_TRUE(send(0, 0x1, {}));
    card.advance(1000);
    EXPECT_EQ(busLog().size(), 1u);
    EXPECT_TRUE(send(1, 0x2, {}));  // the other channel was never affected
}

TEST_F(Faults, TheNextRequestsOfACodeFailOnTheChosenDevice) {
    // Two failures for this code on device 1 only. The same code on device 0 and another code on
    // device 1 both succeed and use up neither failure.
    ASSERT_TRUE(control.failNextRequests(IOCTL_CAN_RESET_QUEUE, 2, 1));
    EXPECT_TRUE(request(0, IOCTL_CAN_RESET_QUEUE, {0}));
    EXPECT_TRUE(request(1, IOCTL_CAN_DISABLE, {1}));
    EXPECT_FALSE(request(1, IOCTL_CAN_RESET_QUEUE, {1}));
    EXPECT_FALSE(request(1, IOCTL_CAN_RESET_QUEUE, {1}));
    EXPECT_TRUE(request(1, IOCTL_CAN_RESET_QUEUE, {1}));

    ASSERT_TRUE(control.failNextRequests(IOCTL_CAN_BLINK_COMMS_LED));  // once, any device
    EXPECT_FALSE(request(0, IOCTL_CAN_BLINK_COMMS_LED, {0, 1, 0}));
    EXPECT_TRUE(request(1, IOCTL_CAN_BLINK_COMMS_LED, {1, 1, 0}));
    // A failed request has no effect on the device, so the blink is not counted.
    EXPECT_EQ(state(0).commsLedCount, 0u);
}

TEST_F(Faults, TheChannelCountQueryAnswersAValueOrFails) {
    std::vector<std::uint8_t> answer;
    // A set value replaces the configured count as it stands, even 0 or 7, which no setting here
    // matches. Going back to configured gives the 2 channels per card again.
    ASSERT_TRUE(control.setChannelCountAnswer(ChannelCountAnswer::value, 0));
    ASSERT_TRUE(request(1, IOCTL_CAN_GET_CHANNEL_COUNT, {0}, 1, &answer));
    EXPECT_EQ(answer, std::vector<std::uint8_t>{0});
    ASSERT_TRUE(control.setChannelCountAnswer(ChannelCountAnswer::value, 7));
    ASSERT_TRUE(request(1, IOCTL_CAN_GET_CHANNEL_COUNT, {0}, 1, &answer));
    EXPECT_EQ(answer, std::vector<std::uint8_t>{7});
    ASSERT_TRUE(control.setChannelCountAnswer(ChannelCountAnswer::failure));
    EXPECT_FALSE(request(1, IOCTL_CAN_GET_CHANNEL_COUNT, {0}, 1));
    ASSERT_TRUE(control.setChannelCountAnswer(ChannelCountAnswer::configured));
    ASSERT_TRUE(request(1, IOCTL_CAN_GET_CHANNEL_COUNT, {0}, 1, &answer));
    EXPECT_EQ(answer, std::vector<std::uint8_t>{2});
}

// A length byte up to 8 comes with the waiting frame (taken from the queue); one above 8 reads as
// no message, so the frame stays queued and the next GET_MSG past the fault delivers it.
TEST_F(Faults, AnOverriddenLengthByteTakesAFrameOnlyWhenItReadsAsAMessage) {
    struct Case {
        std::uint8_t lengthByte;
        std::uint32_t identifierAnswered;  // with the fault's answer
        std::uint32_t queuedAfter;
    };
    const Case cases[] = {{3, 0x55, 0}, {8, 0x55, 0}, {9, 0, 1}, {0xFF, 0, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(unsigned{c.lengthByte});
        ASSERT_TRUE(control.resetToDefaults());
        ASSERT_TRUE(setBusParam(0));
        ASSERT_TRUE(setBusParam(1));
        ASSERT_TRUE(send(0, 0x55, {1, 2}));
        card.advance(1000);
        ASSERT_TRUE(control.overrideGetMsgLength(1, c.lengthByte, 1));
        Message message;
        ASSERT_TRUE(getMsg(1, message));
        EXPECT_EQ(message.length, c.lengthByte);
        EXPECT_EQ(message.identifier, c.identifierAnswered);
        EXPECT_EQ(state(1).queueDepth, c.queuedAfter);
        ASSERT_TRUE(getMsg(1, message));  // the fault is used up
        if (c.queuedAfter == 1) {
            EXPECT_EQ(message.length, 2);
            EXPECT_EQ(message.identifier, 0x55u);
            EXPECT_EQ(message.data[1], 2);
        } else {
            EXPECT_EQ(message.length, 0xFF) << "the queue's empty answer";
        }
        EXPECT_EQ(state(1).framesReceived, 1u);
    }
}

TEST_F(Faults, AnOverriddenLengthByteOnAnEmptyQueueIsTheAnswer) {
    ASSERT_TRUE(control.overrideGetMsgLength(1, 9, 2));
    Message message;
    ASSERT_TRUE(getMsg(1, message));
    EXPECT_EQ(message.length, 9);
    ASSERT_TRUE(getMsg(1, message));
    EXPECT_EQ(message.length, 9);
    ASSERT_TRUE(getMsg(1, message));
    EXPECT_EQ(message.length, 0xFF);
}

TEST_F(Faults, ShortErrorCounterAnswersReturnFewerBytes) {
    // The next answer is cut to 4 bytes but the request still succeeds, so a caller can notice it
    // only by the returned size. The request after it gets all 20 bytes.
    ASSERT_TRUE(control.shortErrorCounters(1, 4));
    std::vector<std::uint8_t> answer;
    ASSERT_TRUE(request(1, IOCTL_CAN_GET_ERROR_COUNTERS, {1}, 20, &answer));
    EXPECT_EQ(answer.size(), 4u);
    ASSERT_TRUE(request(1, IOCTL_CAN_GET_ERROR_COUNTERS, {1}, 20, &answer));
    EXPECT_EQ(answer.size(), 20u);
}

TEST_F(Faults, AddedErrorsShowInTheCounters) {
    // Bus errors come first, then overruns, and calls add up: 3 + 1 = 4 bus errors. The second
    // call leaves out the overruns, which stay at 4.
    ASSERT_TRUE(control.addErrors(0, 3, 4));
    ASSERT_TRUE(control.addErrors(0, 1));
    EXPECT_EQ(state(0).busErrors, 4u);
    EXPECT_EQ(state(0).overruns, 4u);
}

// The counters stop at 2^32 - 1, however they grow: added, or by frames on the bus.
TEST_F(Faults, ErrorCountersSaturateAtTheirLargestValue) {
    constexpr std::uint32_t kMost = 0xFFFFFFFFu;
    ASSERT_TRUE(control.addErrors(0, kMost - 1, kMost - 2));
    ASSERT_TRUE(control.addErrors(0, 1, 1));
    EXPECT_EQ(state(0).busErrors, kMost);
    EXPECT_EQ(state(0).overruns, kMost - 1);
    ASSERT_TRUE(control.addErrors(0, kMost, kMost));
    EXPECT_EQ(state(0).busErrors, kMost);
    EXPECT_EQ(state(0).overruns, kMost);
    // A frame at another bit rate is a bus error more; one into a full queue an overrun more.
    ASSERT_TRUE(control.addErrors(1, kMost, kMost));
    ASSERT_TRUE(control.setQueueCapacity(1));
    ASSERT_TRUE(send(0, 0x1, {}));
    card.advance(1000);
    ASSERT_TRUE(send(0, 0x2, {}));
    card.advance(1000);
    EXPECT_EQ(state(1).overruns, kMost);
    ASSERT_TRUE(setBusParam(1, 1));  // another rate
    ASSERT_TRUE(send(0, 0x3, {}));
    card.advance(1000);
    EXPECT_EQ(state(1).busErrors, kMost);
    std::vector<std::uint8_t> answer;
    ASSERT_TRUE(request(1, IOCTL_CAN_GET_ERROR_COUNTERS, {1}, 20, &answer));
    EXPECT_EQ(answer, (std::vector<std::uint8_t>{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

// Over a long idle time the card counts a generator's frames in closed form: those stop too.
TEST_F(Faults, ErrorCountersSaturateOverIdleTime) {
    constexpr std::uint32_t kMost = 0xFFFFFFFFu;
    ASSERT_TRUE(control.addErrors(0, kMost - 10, kMost - 10));
    ASSERT_TRUE(control.addErrors(1, kMost - 10, kMost - 10));
    ASSERT_TRUE(control.setQueueCapacity(1));
    ASSERT_TRUE(setBusParam(1, 1));  // another rate: bus errors
    CtlGeneratorRecord flood = generatorSettings();
    flood.gapMicros = 0;
    ASSERT_TRUE(control.startGenerator(0, flood));
    for (std::uint64_t micros : {2000000ull, 600000000ull}) {
        card.advance(micros);
        EXPECT_EQ(state(0).overruns, kMost) << "a full queue";
        EXPECT_EQ(state(1).busErrors, kMost) << "another bit rate";
    }
}

TEST_F(Faults, ResetToDefaultsClearsFaultsAndConfiguration) {
    ASSERT_TRUE(control.refuseSends(0, 5));
    ASSERT_TRUE(control.setChannelCountAnswer(ChannelCountAnswer::failure));
    ASSERT_TRUE(control.setPresentDevices(0xFF));
    // The fixture had put channel 0 on the bus, so finding it off the bus below is the work of
    // this reset.
    ASSERT_TRUE(control.resetToDefaults());
    const CtlCardStateRecord card = cardState();
    EXPECT_EQ(card.presentDevices, 0x3u);
    EXPECT_EQ(card.channelCountMode, ChannelCountAnswer::configured);
    EXPECT_EQ(card.queueCapacity, 256u);
    EXPECT_EQ(card.emptyGetMsgLength, 0xFF);
    EXPECT_EQ(card.busLogNextSeq, 0u);
    EXPECT_EQ(state(0).refuseSendsLeft, 0u);
    EXPECT_FALSE(state(0).onBus);
}

}  // namespace
}  // namespace tlv::test
