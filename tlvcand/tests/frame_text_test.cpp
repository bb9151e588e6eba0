// Frame lines and the identifier rules, exactly.
#include <gtest/gtest.h>

#include "frame_text.h"

namespace tlvcand {
namespace {

TEST(FrameText, Stamps) {
    // The fraction has six digits with leading zeros, so 1 gives 0.000001, and 1000000 is the
    // first value to carry into the seconds.
    const std::pair<EpochMicros, const char*> cases[] = {
        {0, "0.000000"}, {1, "0.000001"}, {999999, "0.999999"}, {1000000, "1.000000"},
        {1767225600123456, "1767225600.123456"}};
    for (const auto& c : cases) {
        std::string out;
        appendStamp(out, c.first);
        EXPECT_EQ(out, c.second);
    }
}

TEST(FrameText, BcmAndRawForms) {
    const std::uint8_t data[] = {0xDE, 0xAD};
    std::string raw, bcm, empty;
    // 0x1ABCDEF is above 7FF, so it is written with eight digits, padded to 01ABCDEF; 0x12 gets
    // three. The raw form runs the bytes together, the bcm form puts a space between them.
    appendFrameLine(raw, cardFrame(0x1ABCDEF, 2, data), 1000001, FrameStyle::raw);
    appendFrameLine(bcm, cardFrame(0x12, 2, data), 1000001, FrameStyle::bcm);
    // With length 0 the data passed in is ignored, and the bcm form leaves a single space before
    // the bracket.
    appendFrameLine(empty, cardFrame(0x12, 0, data), 0, FrameStyle::bcm);
    EXPECT_EQ(raw, "< frame 01ABCDEF 1.000001 DEAD >");
    EXPECT_EQ(bcm, "< frame 012 1.000001 DE AD >");
    EXPECT_EQ(empty, "< frame 012 0.000000 >");
}

TEST(FrameText, SendCommandsReadBackAsTheSameFrame) {
    const std::uint8_t data[] = {1, 0xAB, 3, 4, 5, 6, 7, 0xFF};
    // The identifiers are the two ends of the standard range and the two ends of the extended
    // range the card can carry.
    for (std::uint32_t id : {0x0u, 0x7FFu, 0x800u, 0x1FFFFFFFu}) {
        for (std::uint8_t length : {0, 1, 8}) {
            std::string command;
            appendSendCommand(command, cardFrame(id, length, data));
            // "< send ID DLC B... >": the words between "send" and ">"
            std::vector<std::string> words;
            std::string word;
            // "< send " takes 7 bytes and " >" takes 2, hence the 9: of the 17 bytes of "< send
            // 123 1 01 >" the 8 of "123 1 01" remain.
            for (char c : command.substr(7, command.size() - 9)) {
                if (c == ' ') {
                    words.push_back(word);
                    word.clear();
                } else {
                    word += c;
                }
            }
            // No space follows the last word, so the loop leaves it in word.
            words.push_back(word);
            // The views point into words, which must not change from here on.
            std::vector<std::string_view> views(words.begin(), words.end());
            std::string error;
            const CanFrame back = parseFrameFields(views.data(), views.size(), error);
            EXPECT_EQ(error, "") << command;
            EXPECT_EQ(back.id, id) << command;
            EXPECT_EQ(back.length, length) << command;
            EXPECT_EQ(back.extended, id > kMaxStandardId) << command;
            for (std::uint8_t i = 0; i < length; ++i) EXPECT_EQ(back.data[i], data[i]) << command;
        }
    }
}

TEST(FrameText, Identifiers) {
    struct Case {
        const char* word;
        std::uint32_t id;
        bool extended;
        bool good;
    };
    // The number of digits decides the kind: "800" and "0800" are standard and too large,
    // "00000800" is extended and good, "000007FF" is extended and too small. Bit 31 is accepted
    // and removed, so 9FFFFFFF reads as 1FFFFFFF, while bits 29 and 30 are refused.
    const Case cases[] = {
        {"0", 0, false, true},          {"7FF", 0x7FF, false, true},      {"7ff", 0x7FF, false, true},
        {"0000007FF", 0, false, false}, {"800", 0x800, false, false},     {"0800", 0x800, false, false},
        {"00000800", 0x800, true, true}, {"000007FF", 0x7FF, true, false}, {"1FFFFFFF", 0x1FFFFFFF, true, true},
        {"9FFFFFFF", 0x1FFFFFFF, true, true}, {"20000123", 0x20000123, true, false}, {"40000800", 0x40000800, true, false},
        {"", 0, false, false},          {"-1", 0, false, false},          {"12 ", 0, false, false},
    };
    for (const Case& c : cases) {
        std::string error;
        const CanFrame frame = parseIdentifier(c.word, error);
        EXPECT_EQ(error.empty(), c.good) << c.word << ": " << error;
        // For a refused word the id and extended columns are not compared.
        if (!c.good) continue;
        EXPECT_EQ(frame.id, c.id) << c.word;
        EXPECT_EQ(frame.extended, c.extended) << c.word;
    }
}

}  // namespace
}  // namespace tlvcand
