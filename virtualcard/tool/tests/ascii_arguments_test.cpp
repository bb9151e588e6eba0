#include "ascii_arguments.h"

#include <gtest/gtest.h>

namespace tlv {
namespace {

TEST(AsciiArguments, AsciiPassesAsIs) {
    std::vector<std::string> args;
    std::string error;
    ASSERT_TRUE(asciiArguments({u"send", u"0", u"123#00", u""}, args, error));
    EXPECT_EQ(args, (std::vector<std::string>{"send", "0", "123#00", ""}));
}

TEST(AsciiArguments, AnythingElseIsRefusedAndNamed) {
    struct Case {
        std::u16string argument;
        const char* named;
    };
    const Case cases[] = {
        {u"\uFF11\uFF12\uFF13#00", "U+FF11"},  // fullwidth digits, which best-fit mapping makes 123
        {u"12\u00B3#00", "U+00B3"},            // superscript three
        {u"\u0080", "U+0080"},                 // the first beyond ASCII
    };
    for (const Case& c : cases) {
        std::vector<std::string> args;
        std::string error;
        EXPECT_FALSE(asciiArguments({u"send", u"0", c.argument}, args, error));
        EXPECT_NE(error.find("argument 3"), std::string::npos) << error;
        EXPECT_NE(error.find(c.named), std::string::npos) << error;
    }
}

// On Linux the same refusals, from the UTF-8 bytes of the command line.
TEST(AsciiArguments, Utf8BytesAreReadAsTheCharactersTyped) {
    struct Case {
        std::string bytes;
        std::u16string wide;
    };
    const Case cases[] = {
        {"123#00", u"123#00"},
        {"\xEF\xBC\x91#", u"\uFF11#"},        // fullwidth one, three bytes
        {"12\xC2\xB3", u"12\u00B3"},           // superscript three, two bytes
        {"\xF0\x9F\x98\x80", u"\xD83D"},      // beyond U+FFFF: its first surrogate
        {"\x80x", u"\uFFFDx"},                 // a lone continuation byte
        {"\xE2\x82", u"\uFFFD\uFFFD"},         // cut short
    };
    for (const Case& c : cases) EXPECT_EQ(utf16FromUtf8(c.bytes), c.wide) << c.bytes;
}

}  // namespace
}  // namespace tlv
