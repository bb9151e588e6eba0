/*
 * Tests the frame parser against a table in a text file, and the formatter against fixed strings
 * and by reading its output back. frameCases() turns each line of the table into a FrameCase, and
 * the first test runs parseFrame on them one by one, checking results, refusal wording and
 * untouched fields.
 */
#include "frame_syntax.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <vector>

namespace tlv {
namespace {

// One line of frame_cases.txt.
struct FrameCase {
    std::string text;
    bool cansendTakesIt;
    bool refused;
    std::uint32_t identifier = 0;
    std::vector<std::uint8_t> data;
    std::string reason;  // words of the refusal
};

// A line holds the frame text, a word that is "frame" if cansend takes it, then either "refused"
// and a reason or the identifier and its bytes in hex.
std::vector<FrameCase> frameCases() {
    std::ifstream file(TLVCTL_FRAME_CASES);
    std::vector<FrameCase> cases;
    std::string line;
    while (std::getline(file, line)) {
        std::istringstream words(line);
        FrameCase c;
        std::string cansend, first;
        // Skips blank lines and those whose first word starts with '#'.
        if (!(words >> c.text) || c.text[0] == '#') continue;
        words >> cansend >> first;
        c.cansendTakesIt = cansend == "frame";
        c.refused = first == "refused";
        if (c.refused) {
            // The reason may contain spaces, so the rest of the line is taken after the leading
            // blanks.
            std::getline(words >> std::ws, c.reason);
        } else {
            c.identifier = static_cast<std::uint32_t>(std::stoul(first, nullptr, 16));
            for (std::string byte; words >> byte;)
                if (byte != "-") c.data.push_back(static_cast<std::uint8_t>(std::stoul(byte, nullptr, 16)));
        }
        cases.push_back(c);
    }
    return cases;
}

TEST(FrameSyntax, ReadsFramesAsCansendDoesAndRefusesWhatTheCardDoesNotCarry) {
    const std::vector<FrameCase> cases = frameCases();
    // A file that did not open gives no cases, and the loop would then pass without testing
    // anything.
    ASSERT_GT(cases.size(), 20u);
    for (const FrameCase& c : cases) {
        SCOPED_TRACE(c.text);
        CtlRemoteFrameRecord frame{};
        // Marker values: they show below whether parsing changed a field it should leave alone.
        frame.timing0 = 0x43;
        frame.identifier = 0x55;
        std::string error;
        const bool parsed = parseFrame(c.text, frame, error);
        // What cansend refuses is no frame here either.
        if (!c.cansendTakesIt) {
            // One direction only: a frame cansend takes may still be refused here.
            EXPECT_TRUE(c.refused);
        }
        if (c.refused) {
            EXPECT_FALSE(parsed);
            EXPECT_NE(error.find(c.reason), std::string::npos) << error;
            EXPECT_EQ(frame.identifier, 0x55u);  // untouched
            continue;
        }
        ASSERT_TRUE(parsed) << error;
        EXPECT_EQ(frame.identifier, c.identifier);
        EXPECT_EQ(std::vector<std::uint8_t>(frame.data, frame.data + frame.length), c.data);
        EXPECT_EQ(frame.timing0, 0x43);  // the bit timing is not the text's
    }
}

TEST(FrameSyntax, FormatsWhatItReadsBack) {
    const std::uint8_t data[8] = {0x0A, 0x3C, 0x0B, 1, 2, 3, 4, 0xFF};
    EXPECT_EQ(formatFrame(0x780, 3, data), "780#0A3C0B");
    EXPECT_EQ(formatFrame(0x7, 0, data), "007#");
    EXPECT_EQ(formatFrame(0x7FF, 8, data), "7FF#0A3C0B01020304FF");
    EXPECT_EQ(formatFrame(0x800, 1, data), "00000800#0A");
    EXPECT_EQ(formatFrame(0xFFFFFFFF, 1, data), "FFFFFFFF#0A");
    // Only uppercase, dotless texts can come back identical, as formatFrame writes no other form.
    for (const char* text : {"780#0A3C0B", "007#", "00000800#0A", "1F334455#0102"}) {
        CtlRemoteFrameRecord frame{};
        std::string error;
        ASSERT_TRUE(parseFrame(text, frame, error)) << error;
        EXPECT_EQ(formatFrame(frame.identifier, frame.length, frame.data), text);
    }
}

}  // namespace
}  // namespace tlv
