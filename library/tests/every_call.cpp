/*
 * Calls the exported channel functions one after another on a single channel and checks that each
 * returns 0 and that no output changes. The counters are expected to keep 1, 2 and 3, so this
 * suits a channel without an object; one whose device merely failed to open would have them
 * cleared.
 */
#include "every_call.h"

#include <gtest/gtest.h>

#include "Brenlo.h"

void expectEveryCallFailsUntouched(std::uint8_t channel) {
    SCOPED_TRACE(testing::Message() << "channel " << int(channel));
    std::uint8_t data[8] = {7, 7, 7, 7, 7, 7, 7, 7};
    std::uint8_t length = 5;
    std::uint32_t identifier = 99, busErrors = 1, reserved = 2, overruns = 3;
    // The same buffer serves as send source and receive target, so one check at the end covers
    // both.
    EXPECT_EQ(cpSendCANMsg(channel, data, 3, 1920), 0u);
    EXPECT_EQ(cpGetCANMsg(channel, data, &length, &identifier), 0u);
    EXPECT_EQ(cpResetErrorCounters(channel), 0u);
    EXPECT_EQ(cpResetMsgQue(channel), 0u);
    EXPECT_EQ(cpSetBusParam(channel, 3, 28, 0, 2047, 0, 2047), 0u);
    EXPECT_EQ(cpSetBusParamEx(channel, 3, 28, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF), 0u);
    EXPECT_EQ(cpBlinkCommsLED(channel, 10), 0);
    EXPECT_EQ(cpBlinkErrorLED(channel, 10), 0);
    EXPECT_EQ(cpGetErrorCounters(channel, &busErrors, &reserved, &overruns), 0u);
    EXPECT_EQ(cpDisableCAN(channel), 0u);
    for (std::uint8_t byte : data) EXPECT_EQ(byte, 7);
    EXPECT_EQ(length, 5);
    EXPECT_EQ(identifier, 99u);
    EXPECT_EQ(busErrors, 1u);
    EXPECT_EQ(reserved, 2u);
    EXPECT_EQ(overruns, 3u);
}
