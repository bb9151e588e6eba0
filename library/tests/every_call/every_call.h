// Every export but cpConnectDriver called once on a channel where each must fail: the library's own
// tests (linked in, before the first connect or with channels of 20 and more) and the soak (bound
// at run time, with the driver stopped). Exports is anything with the exports as members that take
// a channel in one 32-bit slot: LinkedExports or BrenloBinding.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

// What a failed cpGetErrorCounters promises for its three outputs: nothing written where the
// library cannot tell the channel, all three cleared to 0 where its device does not answer.
enum class FailedCounters { Untouched, Cleared };

// All results 0; data, length and identifier as they were; the counters as promised.
template <typename Exports>
void expectEveryCallFails(const Exports& dll, std::uint32_t channel, FailedCounters counters) {
    SCOPED_TRACE(testing::Message() << "channel " << channel);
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
    EXPECT_EQ(dll.cpGetErrorCounters(channel, &busErrors, &reserved, &overruns), 0u);
    EXPECT_EQ(dll.cpDisableCAN(channel), 0u);
    EXPECT_EQ(std::vector<std::uint8_t>(data, data + 8), std::vector<std::uint8_t>(8, 7)) << "data untouched";
    EXPECT_EQ(length, 5);
    EXPECT_EQ(identifier, 99u);
    const std::vector<std::uint32_t> promised =
        counters == FailedCounters::Untouched ? std::vector<std::uint32_t>{1, 2, 3} : std::vector<std::uint32_t>(3, 0);
    EXPECT_EQ((std::vector<std::uint32_t>{busErrors, reserved, overruns}), promised) << "the counters";
}
