// The message display, the decimal count and the channel reply.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "panel_texts.h"

using panel_texts::incrementDecimal;
using panel_texts::messageDisplay;
using panel_texts::parseChannelReply;

TEST(MessageDisplay, ShowsAllEightBytesWithATrailingBlank) {
    const std::uint8_t data[8] = {10, 60, 11, 0, 0, 0, 0, 0};
    EXPECT_EQ(messageDisplay(1920, 3, data), "Ident = 1920 Size = 3 Msg = 10 60 11 0 0 0 0 0 ");
}

TEST(MessageDisplay, LengthZeroStillShowsEveryByte) {
    const std::uint8_t data[8] = {1, 2, 3, 4, 5, 6, 7, 255};
    EXPECT_EQ(messageDisplay(5, 0, data), "Ident = 5 Size = 0 Msg = 1 2 3 4 5 6 7 255 ");
}

TEST(MessageDisplay, IdentifierWithTheTopBitSetIsNegative) {
    const std::uint8_t data[8] = {};
    EXPECT_EQ(messageDisplay(INT32_MIN, 8, data), "Ident = -2147483648 Size = 8 Msg = 0 0 0 0 0 0 0 0 ");
    EXPECT_EQ(messageDisplay(-1, 8, data), "Ident = -1 Size = 8 Msg = 0 0 0 0 0 0 0 0 ");
}

struct Increment {
    const char* before;
    const char* after;
};

class IncrementDecimal : public ::testing::TestWithParam<Increment> {};

TEST_P(IncrementDecimal, AddsOneExactly) { EXPECT_EQ(incrementDecimal(GetParam().before), GetParam().after); }

INSTANTIATE_TEST_SUITE_P(
    Counts, IncrementDecimal,
    ::testing::Values(Increment{"0", "1"}, Increment{"8", "9"}, Increment{"9", "10"},
                      Increment{"1299", "1300"}, Increment{"2147483647", "2147483648"},
                      Increment{"4294967295", "4294967296"},
                      Increment{"18446744073709551615", "18446744073709551616"},
                      Increment{"", "1"}, Increment{"007", "8"}, Increment{" 41", "42"}));

TEST(ParseChannelReply, TakesWholeNumbersFrom0To255AndNothingElse) {
    EXPECT_EQ(parseChannelReply("0"), 0);
    EXPECT_EQ(parseChannelReply("255"), 255);
    EXPECT_EQ(parseChannelReply("\t 19 "), 19);
    for (const char* bad : {"", " ", "256", "-0", "+1", "1 2", "0x10", "1.0", "1e2", "12345678901234567890"}) {
        EXPECT_EQ(parseChannelReply(bad), std::nullopt) << '"' << bad << '"';
    }
}
