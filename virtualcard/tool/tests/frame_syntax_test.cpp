#include "frame_syntax.h"

#include <gtest/gtest.h>

#include <vector>

namespace tlv {
namespace {

struct GoodFrame {
    const char* text;
    std::uint32_t identifier;
    std::vector<std::uint8_t> data;
    const char* formatted;
};

TEST(FrameSyntax, ParsesAndFormatsTheCompactSyntax) {
    const GoodFrame cases[] = {
        {"780#0A3C0B", 0x780, {0x0A, 0x3C, 0x0B}, "780#0A3C0B"},
        {"123#", 0x123, {}, "123#"},
        {"7#ff", 0x7, {0xFF}, "007#FF"},
        {"1F334455#11.22.33", 0x1F334455, {0x11, 0x22, 0x33}, "1F334455#112233"},
        {"800#0102030405060708", 0x800, {1, 2, 3, 4, 5, 6, 7, 8}, "00000800#0102030405060708"},
    };
    for (const GoodFrame& c : cases) {
        SCOPED_TRACE(c.text);
        RemoteFrame frame;
        std::string error;
        ASSERT_TRUE(parseFrame(c.text, frame, error)) << error;
        EXPECT_EQ(frame.identifier, c.identifier);
        ASSERT_EQ(frame.length, c.data.size());
        EXPECT_EQ(std::vector<std::uint8_t>(frame.data, frame.data + frame.length), c.data);
        EXPECT_EQ(formatFrame(frame.identifier, frame.length, frame.data), c.formatted);
    }
}

TEST(FrameSyntax, RejectsMalformedFramesWithAReason) {
    for (const char* text : {"780", "#01", "123456789#", "78G#01", "780#0", "780#0G", "780#010203040506070809",
                             "780#R", "780#01..0"}) {
        SCOPED_TRACE(text);
        RemoteFrame frame;
        frame.identifier = 0x55;
        std::string error;
        EXPECT_FALSE(parseFrame(text, frame, error));
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(frame.identifier, 0x55u);  // untouched
    }
}

}  // namespace
}  // namespace tlv
