// Exact stuffed lengths against a second reckoning written here, apart from the model's: the
// frame as a string of '0' and '1', its CRC by long division of that string, its stuff bits by
// scanning it for runs. The published reference lengths pin both.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "frame_length.h"

namespace tlv::test {
namespace {

std::string binary(std::uint32_t value, unsigned width) {
    std::string text;
    for (unsigned bit = width; bit > 0; --bit) text += (value >> (bit - 1) & 1u) != 0 ? '1' : '0';
    return text;
}

// The CRC-15 as the remainder of the message times x^15 divided by x^15 + 0x4599.
std::string crc15(const std::string& message) {
    const std::string generator = "1" + binary(0x4599, 15);
    std::string rest = message + std::string(15, '0');
    for (std::size_t i = 0; i + 15 < rest.size(); ++i)
        if (rest[i] == '1')
            for (std::size_t k = 0; k < generator.size(); ++k) rest[i + k] = rest[i + k] == generator[k] ? '0' : '1';
    return rest.substr(rest.size() - 15);
}

std::string stuffed(const std::string& bits) {
    std::string out;
    for (char bit : bits) {
        out += bit;
        const std::size_t n = out.size();
        // Five equal bits since the last change, a stuff bit counting as a change.
        if (n >= 5 && out.compare(n - 5, 5, std::string(5, bit)) == 0 && (n == 5 || out[n - 6] != bit))
            out += bit == '1' ? '0' : '1';
    }
    return out;
}

std::uint32_t referenceBits(std::uint32_t identifier, bool extended, const std::vector<std::uint8_t>& data) {
    std::string bits = "0";
    if (extended)
        bits += binary(identifier >> 18, 11) + "11" + binary(identifier & 0x3FFFF, 18) + "000";
    else
        bits += binary(identifier, 11) + "000";
    bits += binary(static_cast<std::uint32_t>(data.size()), 4);
    for (std::uint8_t byte : data) bits += binary(byte, 8);
    bits += crc15(bits);
    return static_cast<std::uint32_t>(stuffed(bits).size()) + 10;
}

CanFrame frameOf(std::uint32_t identifier, const std::vector<std::uint8_t>& data) {
    CanFrame frame{};
    frame.identifier = identifier;
    frame.length = static_cast<std::uint8_t>(data.size());
    for (std::size_t i = 0; i < data.size(); ++i) frame.data[i] = data[i];
    return frame;
}

struct Published {
    std::uint32_t identifier;
    std::vector<std::uint8_t> data;
    std::uint32_t bits;  // start of frame to end of frame
};

TEST(FrameLength, ThePublishedLengthsBothWays) {
    const std::vector<std::uint8_t> ones(8, 0xFF), zeros(8, 0);
    const Published table[] = {
        {0x000, {}, 50},
        {0x7FF, {}, 47},
        {0x123, {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88}, 109},
        {0x123, {0x01, 0xF1}, 63},
        {0x000, zeros, 124},
        {0x7FF, ones, 123},
        {0x1FFFFFFF, ones, 146},
        {0x1AAAAAAA, {0x01, 0xF1}, 83},
    };
    for (const Published& row : table) {
        SCOPED_TRACE(row.identifier);
        EXPECT_EQ(referenceBits(row.identifier, row.identifier > 0x7FF, row.data), row.bits);
        EXPECT_EQ(stuffedFrameBits(frameOf(row.identifier, row.data)), row.bits);
    }
}

TEST(FrameLength, AnExtendedFrameOfIdentifierZeroIsOneWithAFormatBit) {
    // The card sends an identifier above 0x7FF extended; 0 extended is still reckoned here.
    EXPECT_EQ(referenceBits(0, true, {}), 71u);
}

TEST(FrameLength, EveryLengthAndManyIdentifiersAgreeWithTheSecondReckoning) {
    std::uint32_t seed = 12345;
    const auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 8;
    };
    for (unsigned n = 0; n < 3000; ++n) {
        const bool extended = n % 3 == 0;
        const std::uint32_t identifier = extended ? 0x800 + next() % (0x20000000 - 0x800) : next() % 0x800;
        std::vector<std::uint8_t> data(next() % 9);
        for (std::uint8_t& byte : data) byte = static_cast<std::uint8_t>(n % 5 == 0 ? (next() & 1) * 0xFF : next());
        const std::uint32_t bits = stuffedFrameBits(frameOf(identifier, data));
        ASSERT_EQ(bits, referenceBits(identifier, extended, data)) << std::hex << identifier;
        ASSERT_GE(bits + kInterframeBits, unstuffedBusBits(static_cast<std::uint8_t>(data.size()), extended));
    }
}

TEST(FrameLength, BusTimeIsTheBitsAndInterframeSpaceRoundedUpToMicroseconds) {
    const CanFrame empty = frameOf(0x7FF, {});  // 47 bits + 3
    EXPECT_EQ(busMicros(empty, 8), 50u);       // 1 Mbit/s
    EXPECT_EQ(busMicros(empty, 64), 400u);     // 125 kbit/s
    EXPECT_EQ(busMicros(empty, 10), 63u);      // 800 kbit/s: 62.5 rounded up
    EXPECT_EQ(unstuffedBusBits(0, false), 47u);
    EXPECT_EQ(unstuffedBusBits(8, true), 131u);
}

}  // namespace
}  // namespace tlv::test
