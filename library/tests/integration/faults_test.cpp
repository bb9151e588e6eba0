// The library's answers to a card that refuses or answers oddly: retries, empty queues, short
// counter answers, odd length bytes.
#include <windows.h>

#include "card_fixture.h"
#include "protocol.h"

namespace {

// The performance counter, not GetTickCount: under Wine the tick count advances in steps of about
// 16 ms, so a measured wait can look that much shorter than it was.
double millisecondsNow() {
    LARGE_INTEGER counter, frequency;
    QueryPerformanceCounter(&counter);
    QueryPerformanceFrequency(&frequency);
    // Ticks divided by ticks per second give seconds, and the factor 1000 makes them milliseconds.
    // Converting to double first keeps the fraction that an integer division would drop.
    return 1000.0 * static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// Starts each test with both default devices open and set to the same bus timing, so a frame sent
// on channel 0 can be received on channel 1. The base SetUp must run first: it restores the card's
// defaults, on which the count of 2 depends.
class Faults : public CardTest {
protected:
    void SetUp() override {
        CardTest::SetUp();
        ASSERT_EQ(dll().cpConnectDriver(), 2u);
        configure(0);
        configure(1);
    }
};

TEST_F(Faults, RefusalsBelowTheAttemptLimitStillSend) {
    ASSERT_TRUE(card().refuseSends(0, 200));
    const std::uint64_t mark = requestLogMark();
    EXPECT_EQ(send(0, 0x55, {9}), 1u);
    // 200 refused attempts plus the accepted one.
    EXPECT_EQ(requestsSince(mark, brenlo::IOCTL_CAN_SEND_MSG).size(), 201u);
    // The send returns once the card accepts the frame, so the bus needs time to carry it before
    // channel 1 can have it.
    waitForBus();
    ASSERT_TRUE(receive(1).has_value());
}

TEST_F(Faults, ConstantRefusalFailsAfterSevenHundredFiftyAttempts) {
    // Far more refusals than the library makes attempts, so its own limit must end the loop.
    ASSERT_TRUE(card().refuseSends(0, 100000));
    const std::uint64_t mark = requestLogMark();
    const double started = millisecondsNow();
    EXPECT_EQ(send(0, 0x55, {9}), 0u);
    const double elapsed = millisecondsNow() - started;
    const auto attempts = requestsSince(mark, brenlo::IOCTL_CAN_SEND_MSG);
    // The log shows the exact limit: 750 requests for one send, all refused.
    EXPECT_EQ(attempts.size(), 750u);
    for (const auto& attempt : attempts) EXPECT_FALSE(attempt.succeeded);
    // Each refusal is followed by a sleep of at least 1 ms.
    EXPECT_GE(elapsed, 700.0);
    // Waiting first makes the empty queue meaningful: a frame sent by mistake would have arrived
    // by now.
    waitForBus();
    EXPECT_FALSE(receive(1).has_value());
}

// The card can signal an empty queue by failing the request or by a length byte above 8. Both 0xFF
// and 9, the first value past a full frame of eight bytes, must count as no message.
TEST_F(Faults, BothWaysOfAnsweringAnEmptyQueueMeanNoMessage) {
    ASSERT_TRUE(card().setEmptyGetMsgAnswer(tlv::EmptyGetMsgAnswer::lengthByte, 0xFF));
    EXPECT_FALSE(receive(1).has_value());
    ASSERT_TRUE(card().setEmptyGetMsgAnswer(tlv::EmptyGetMsgAnswer::failure));
    EXPECT_FALSE(receive(1).has_value());
    ASSERT_TRUE(card().setEmptyGetMsgAnswer(tlv::EmptyGetMsgAnswer::lengthByte, 9));
    std::uint8_t data[8] = {};
    std::uint8_t length = 0;
    std::uint32_t identifier = 0;
    EXPECT_EQ(dll().cpGetCANMsg(1, data, &length, &identifier), 0u);
    EXPECT_EQ(length, 9) << "the outputs are written even when no message is delivered";
}

TEST_F(Faults, AShortCounterAnswerFailsWithZeroedOutputs) {
    ASSERT_TRUE(card().addErrors(1, 4, 2));
    ASSERT_TRUE(card().shortErrorCounters(1, 4));
    // Zeros differ from the 9 that Counters starts with, so they show that the library wrote the
    // outputs although the call failed.
    EXPECT_EQ(counters(1), (Counters{0, 0, 0, 0}));
    // The second read returns the 4 bus errors and 2 overruns added above, so the failed read did
    // not use them up.
    EXPECT_EQ(counters(1), (Counters{1, 4, 0, 2})) << "only the next answer was short";
}

// Pairs a request code the card is told to fail with the library call that issues it. The lambdas
// capture nothing, so they convert to plain function pointers; the LED calls are cast to give all
// of them one return type.
struct FailedRequestCase {
    std::uint32_t code;
    std::uint32_t (*call)(BrenloBinding&);
};

TEST_F(Faults, FailedRequestsAreReportedAsZero) {
    const FailedRequestCase cases[] = {
        {brenlo::IOCTL_CAN_RESET_QUEUE, [](BrenloBinding& b) { return b.cpResetMsgQue(1); }},
        {brenlo::IOCTL_CAN_DISABLE, [](BrenloBinding& b) { return b.cpDisableCAN(1); }},
        {brenlo::IOCTL_CAN_RESET_ERROR_COUNTERS, [](BrenloBinding& b) { return b.cpResetErrorCounters(1); }},
        {brenlo::IOCTL_CAN_BLINK_COMMS_LED, [](BrenloBinding& b) { return std::uint32_t{b.cpBlinkCommsLED(1, 10)}; }},
        {brenlo::IOCTL_CAN_BLINK_ERROR_LED, [](BrenloBinding& b) { return std::uint32_t{b.cpBlinkErrorLED(1, 10)}; }},
        {brenlo::IOCTL_CAN_SET_BUS_PARAM, [](BrenloBinding& b) { return b.cpSetBusParam(1, 1, 28, 0, 2047, 0, 2047); }},
        {brenlo::IOCTL_CAN_GET_ERROR_COUNTERS, [](BrenloBinding& b) {
             // Only the result matters in this case, so the outputs are dropped.
             std::uint32_t busErrors, reserved, overruns;
             return b.cpGetErrorCounters(1, &busErrors, &reserved, &overruns);
         }},
    };
    for (const auto& c : cases) {
        // Armed anew for each case just before its call, so each failure hits the request it is
        // meant for.
        ASSERT_TRUE(card().failNextRequests(c.code, 1, 1));
        EXPECT_EQ(c.call(dll()), 0u) << std::hex << c.code;
    }
    // The refused call asked for timing 1, 28; 125000 is the rate that the fixture's 3, 28 gave.
    EXPECT_EQ(device(1).bitRate, 125000u) << "the refused settings changed nothing";
    // Still on the bus, so the refused disable had no effect either.
    EXPECT_TRUE(device(1).onBus);
}

TEST_F(Faults, AcceptedBusParametersWaitAboutAThirdOfASecond) {
    const double started = millisecondsNow();
    EXPECT_EQ(dll().cpSetBusParamEx(1, 3, 28, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF), 1u);
    // Only a lower bound is checked, since a loaded machine can stretch the wait.
    EXPECT_GE(millisecondsNow() - started, 340.0);
    const tlv::CtlDeviceStateRecord state = device(1);
    EXPECT_EQ(state.bitRate, 125000u);
    // Mask bytes of 0xFF and code bytes of 0 join into the 16-bit values 0xFFFF and 0x0000.
    EXPECT_EQ(state.mask1, 0xFFFF);
    EXPECT_EQ(state.code1, 0x0000);
}

}  // namespace
