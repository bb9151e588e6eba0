/*
 * Calls ten of the eleven bound functions on one channel, leaving out cpConnectDriver, and expects
 * 0 from each. The checks are EXPECT, so one run shows every export that answers wrongly.
 */
#include "every_export.h"

#include <gtest/gtest.h>

#include <vector>

void expectEveryExportFails(BrenloBinding& dll, std::uint32_t channel) {
    SCOPED_TRACE(testing::Message() << "channel " << channel);
    // The outputs start nonzero so that a stray write shows: the 7s, 5 and 99 must survive, while
    // the counters 1, 2, 3 must become 0, which a call that leaves them alone would fail.
    std::uint8_t data[8] = {7, 7, 7, 7, 7, 7, 7, 7};
    std::uint8_t length = 5;
    std::uint32_t identifier = 99, busErrors = 1, reserved = 2, overruns = 3;
    EXPECT_EQ(dll.cpSendCANMsg(channel, data, 3, 1920), 0u);
    EXPECT_EQ(dll.cpGetCANMsg(channel, data, &length, &identifier), 0u);
    EXPECT_EQ(dll.cpResetErrorCounters(channel), 0u);
    EXPECT_EQ(dll.cpResetMsgQue(channel), 0u);
    EXPECT_EQ(dll.cpSetBusParam(channel, 3, 28, 0, 2047, 0, 2047), 0u);
    EXPECT_EQ(dll.cpSetBusParamEx(channel, 3, 28, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF), 0u);
    EXPECT_EQ(dll.cpBlinkCommsLED(channel, 10), 0);
    EXPECT_EQ(dll.cpBlinkErrorLED(channel, 10), 0);
    EXPECT_EQ(dll.cpDisableCAN(channel), 0u);
    EXPECT_EQ(dll.cpGetErrorCounters(channel, &busErrors, &reserved, &overruns), 0u);
    EXPECT_EQ(std::vector<std::uint8_t>(data, data + 8), std::vector<std::uint8_t>(8, 7)) << "data untouched";
    EXPECT_EQ(length, 5);
    EXPECT_EQ(identifier, 99u);
    EXPECT_EQ((std::vector<std::uint32_t>{busErrors, reserved, overruns}), std::vector<std::uint32_t>(3, 0))
        << "the counters are cleared";
}
