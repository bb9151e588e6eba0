// The message display, the decimal count and the channel reply.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "panel_texts.h"

using panel_texts::addToDecimal;
using panel_texts::messageDisplay;
using panel_texts::parseChannelReply;

TEST(MessageDisplay, ShowsAllEightBytesWithATrailingBlank) {
    const std::uint8_t data[8] = {10, 60, 11, 0, 0, 0, 0, 0};
    EXPECT_EQ(messageDisplay(1920, 3, data), "Ident = 1920 Size = 3 Msg = 10 60 11 0 0 0 0 0 ");
}

// The length is only printed and does not cut the list of bytes. 255 shows that bytes are printed
// unsigned.
TEST(MessageDisplay, LengthZeroStillShowsEveryByte) {
    const std::uint8_t data[8] = {1, 2, 3, 4, 5, 6, 7, 255};
    EXPECT_EQ(messageDisplay(5, 0, data), "Ident = 5 Size = 0 Msg = 1 2 3 4 5 6 7 255 ");
}

// The identifier is printed as a signed 32-bit number: the pattern 0x80000000 appears as
// -2147483648 and 0xFFFFFFFF as -1.
TEST(MessageDisplay, IdentifierWithTheTopBitSetIsNegative) {
    const std::uint8_t data[8] = {};
    EXPECT_EQ(messageDisplay(INT32_MIN, 8, data), "Ident = -2147483648 Size = 8 Msg = 0 0 0 0 0 0 0 0 ");
    EXPECT_EQ(messageDisplay(-1, 8, data), "Ident = -1 Size = 8 Msg = 0 0 0 0 0 0 0 0 ");
}

// One sum: before and after are decimal texts, so they can exceed what any built-in integer holds,
// while amount is limited to 64 bits.
struct Addition {
    const char* before;
    std::uint64_t amount;
    const char* after;
};

class AddToDecimal : public ::testing::TestWithParam<Addition> {};

TEST_P(AddToDecimal, AddsExactly) {
    EXPECT_EQ(addToDecimal(GetParam().before, GetParam().amount), GetParam().after);
}

// The cases cover carries that lengthen the number (9 to 10), the steps past 31, 32 and 64 bits,
// and a count far beyond 64 bits. Empty text counts as 0, and a leading blank or leading zeros
// vanish from the result, so "007" plus 1 is "8". The largest amount is added too, to catch an
// overflow in the carry.
INSTANTIATE_TEST_SUITE_P(
    Counts, AddToDecimal,
    ::testing::Values(Addition{"0", 1, "1"}, Addition{"8", 1, "9"}, Addition{"9", 1, "10"},
                      Addition{"1299", 1, "1300"}, Addition{"2147483647", 1, "2147483648"},
                      Addition{"4294967295", 1, "4294967296"},
                      Addition{"18446744073709551615", 1, "18446744073709551616"},
                      Addition{"", 1, "1"}, Addition{"007", 1, "8"}, Addition{" 41", 1, "42"},
                      Addition{"41", 0, "41"}, Addition{"", 0, "0"}, Addition{"5", 995, "1000"},
                      Addition{"999", 1000, "1999"}, Addition{"1", 18446744073709551615u, "18446744073709551616"},
                      Addition{"18446744073709551615", 18446744073709551615u, "36893488147419103230"},
                      Addition{"99999999999999999999999", 1, "100000000000000000000000"}));

TEST(ParseChannelReply, TakesWholeNumbersFrom0To255AndNothingElse) {
    EXPECT_EQ(parseChannelReply("0"), 0);
    EXPECT_EQ(parseChannelReply("255"), 255);
    // Blanks and tabs around the number are accepted; a blank between digits, as in "1 2" below,
    // is not.
    EXPECT_EQ(parseChannelReply("\t 19 "), 19);
    // Each text breaks one rule: no digits, above 255, a sign (even on zero), an inner blank,
    // another notation, or too many digits for a 64-bit integer. The streamed text names the input
    // that failed.
    for (const char* bad : {"", " ", "256", "-0", "+1", "1 2", "0x10", "1.0", "1e2", "12345678901234567890"}) {
        EXPECT_EQ(parseChannelReply(bad), std::nullopt) << '"' << bad << '"';
    }
}
