// Commands cut out of a stream however it is segmented.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "command_stream.h"

namespace tlvcand {
namespace {

// Each item as text: the command's inside, or [long] / [stray].
std::vector<std::string> items(CommandStream& stream, const std::string& bytes) {
    std::vector<std::string> found;
    std::size_t taken = 0;
    while (taken < bytes.size()) {
        CommandStream::Item item;
        // next() may stop in the middle of the bytes, after one item, so the loop goes on from
        // what it took. It must take at least one byte per call, or this would not end.
        taken += stream.next(bytes.data() + taken, bytes.size() - taken, item);
        if (item.kind == CommandStream::Kind::command) found.emplace_back(item.text);
        if (item.kind == CommandStream::Kind::tooLong) found.emplace_back("[long]");
        if (item.kind == CommandStream::Kind::strayText) found.emplace_back("[stray]");
    }
    return found;
}

TEST(CommandStream, SplitAndJoinedSegments) {
    const std::string stream = " < open can0 >\n<rawmode>< send 123 0 ><echo>";
    const std::vector<std::string> expected = {" open can0 ", "rawmode", " send 123 0 ", "echo"};
    // Both ends are included, so one part is empty at the first and last cut. One parser gets both
    // parts, because a command begun in the first has to be finished by the second.
    for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
        CommandStream parser;
        std::vector<std::string> found = items(parser, stream.substr(0, cut));
        for (const std::string& more : items(parser, stream.substr(cut))) found.push_back(more);
        EXPECT_EQ(found, expected) << "cut at " << cut;
    }
}

TEST(CommandStream, GarbageReportedOncePerRun) {
    CommandStream parser;
    // Whitespace ends a run, so "de", "f" and ">" are three reports, not one.
    EXPECT_EQ(items(parser, "abc <echo> de\nf >"), (std::vector<std::string>{"[stray]", "echo", "[stray]", "[stray]", "[stray]"}));
}

TEST(CommandStream, LongCommandsAreSkippedToTheirEnd) {
    CommandStream parser;
    const std::string limit(kMaxCommandLength, 'x');
    // The limit counts the bytes between the brackets: exactly kMaxCommandLength still passes, one
    // more does not.
    EXPECT_EQ(items(parser, "<" + limit + ">"), std::vector<std::string>{limit});
    EXPECT_EQ(items(parser, "<" + limit + "y" + "><echo>"), (std::vector<std::string>{"[long]", "echo"}));
    // This command is 2 * kMaxCommandLength + 1 bytes long and is reported twice; its closing
    // bracket adds no item of its own.
    EXPECT_EQ(items(parser, "<" + limit + std::string(kMaxCommandLength + 1, 'y') + ">"),
              (std::vector<std::string>{"[long]", "[long]"}));
}

}  // namespace
}  // namespace tlvcand
