/*
 * Checks the conversion between CAN controller timing registers and bit rates in both directions:
 * registers to clocks per bit to rate, and a rate back to a register pair. The last test holds the
 * pairs published in Brenlo.h against both directions, so the header and the model cannot drift
 * apart unnoticed.
 */
#include "bit_timing.h"

#include <gtest/gtest.h>

#include "Brenlo.h"

namespace tlv {
namespace {

struct RateCase {
    std::uint8_t timing0, timing1;
    std::uint32_t bitRate;  // 0: refused
};

TEST(BitTiming, RegistersGiveTheBitRate) {
    // The low six bits of timing0 plus 1, doubled, are the clocks per quantum; timing1 gives 1 +
    // (low nibble + 1) + (bits 4 to 6 + 1) quanta. So 0x03/0x1C is 8 * 16 = 128 clocks, and 16 MHz
    // / 128 = 125000.
    const RateCase cases[] = {
        {0x03, 0x1C, 125000}, {0x00, 0x1C, 500000}, {0x01, 0x1C, 250000}, {0x00, 0x14, 1000000},
        {0x00, 0x16, 800000}, {0x09, 0x1C, 50000},  {0x31, 0x1C, 10000},  {0x43, 0x1C, 125000},  // SJW ignored
        {0x03, 0x9C, 125000},  // triple sampling ignored
        {0x3F, 0x7F, 5000},    // slowest: 64 * 2 * 25 clocks
        {0x00, 0x00, 0},       // 3 quanta at 8 MHz: beyond 1 Mbit/s
        {0x00, 0x13, 0},       // 7 quanta: 1.14 Mbit/s
    };
    for (const RateCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "timing " << int(c.timing0) << "/" << int(c.timing1));
        EXPECT_EQ(bitRateOf(clocksPerBit(c.timing0, c.timing1)), c.bitRate);
    }
}

TEST(BitTiming, StandardRatesHaveRegisterPairsThatGiveThemBack) {
    for (std::uint32_t rate : {1000000u, 800000u, 500000u, 250000u, 125000u, 100000u, 50000u, 20000u, 10000u}) {
        std::uint8_t timing0 = 0, timing1 = 0;
        ASSERT_TRUE(timingForBitRate(rate, &timing0, &timing1)) << rate;
        EXPECT_EQ(bitRateOf(clocksPerBit(timing0, timing1)), rate) << rate;
    }
    std::uint8_t timing0 = 0, timing1 = 0;
    // Several pairs give 128 clocks, 0x07/0x14 among them (16 * 8), so the pair chosen is pinned
    // here.
    ASSERT_TRUE(timingForBitRate(125000, &timing0, &timing1));
    EXPECT_EQ(timing0, 3);
    EXPECT_EQ(timing1, 0x1C);
    // 16 MHz divided by 333333 leaves a remainder, so no whole number of clocks gives this rate
    // exactly.
    EXPECT_FALSE(timingForBitRate(333333, &timing0, &timing1));
    EXPECT_FALSE(timingForBitRate(2000000, &timing0, &timing1));
    EXPECT_FALSE(timingForBitRate(0, &timing0, &timing1));
}

TEST(BitTiming, TheRegistersBrenloHNamesGiveTheirRatesAndAreTheModelsOwnChoice) {
    const RateCase cases[] = {
        {BRENLO_BTR0_10K, BRENLO_BTR1_10K, 10000},     {BRENLO_BTR0_20K, BRENLO_BTR1_20K, 20000},
        {BRENLO_BTR0_50K, BRENLO_BTR1_50K, 50000},     {BRENLO_BTR0_100K, BRENLO_BTR1_100K, 100000},
        {BRENLO_BTR0_125K, BRENLO_BTR1_125K, 125000},  {BRENLO_BTR0_250K, BRENLO_BTR1_250K, 250000},
        {BRENLO_BTR0_500K, BRENLO_BTR1_500K, 500000},  {BRENLO_BTR0_800K, BRENLO_BTR1_800K, 800000},
        {BRENLO_BTR0_1M, BRENLO_BTR1_1M, 1000000},
    };
    for (const RateCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.bitRate << " bit/s");
        EXPECT_EQ(bitRateOf(clocksPerBit(c.timing0, c.timing1)), c.bitRate);
        // tlvctl's -b RATE picks registers by the model: the same ones the header publishes.
        std::uint8_t timing0 = 0, timing1 = 0;
        ASSERT_TRUE(timingForBitRate(c.bitRate, &timing0, &timing1));
        EXPECT_EQ(timing0, c.timing0);
        EXPECT_EQ(timing1, c.timing1);
    }
}

}  // namespace
}  // namespace tlv
