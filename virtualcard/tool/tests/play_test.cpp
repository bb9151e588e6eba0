// tlvctl play and dump's filters over a card in memory: logs played back keep their frames, their
// order and their gaps on the card's clock; logs with any line that is no classic frame send nothing.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>

#include "bit_timing.h"
#include "candump_log.h"
#include "frame_length.h"
#include "stdio_input.h"
#include "tool_fixture.h"

namespace tlv {
namespace {

const std::uint32_t kClocks125k = clocksPerBit(3, 0x1C);

class PlayTest : public TlvctlTest {
protected:
    // dump's lines as frames.
    std::vector<LoggedFrame> dumped(const std::vector<std::string>& options = {}) {
        std::vector<std::string> args = {"dump"};
        args.insert(args.end(), options.begin(), options.end());
        EXPECT_EQ(run(args), kExitOk) << err;
        std::istringstream lines(out);
        std::vector<LoggedFrame> frames;
        std::string error;
        EXPECT_TRUE(readCandumpLog(lines, frames, error)) << error;
        return frames;
    }
    int play(const std::string& log, std::vector<std::string> options) {
        standardInput.str(log);
        standardInput.clear();
        options.insert(options.begin(), "play");
        options.push_back("-");
        return run(options);
    }
};

std::string text(const LoggedFrame& frame) {
    return std::to_string(frame.identifier) + "#" + std::to_string(frame.length) + ":" +
           std::string(frame.data, frame.data + frame.length);
}

// The bus time of a logged frame at 125 kbit/s (its stuffed length is frame_length_test's).
std::uint64_t busMicrosOf(const LoggedFrame& logged) {
    CanFrame frame{};
    frame.identifier = logged.identifier;
    frame.length = logged.length;
    for (unsigned i = 0; i < logged.length; ++i) frame.data[i] = logged.data[i];
    return busMicros(frame, kClocks125k);
}

// The gaps between the frames of the log as played at 125 kbit/s: each leaves the bus at its
// offset from the first, or right behind the frame before when that has not left by then.
std::vector<std::uint64_t> playedGaps(const std::vector<LoggedFrame>& log) {
    std::vector<std::uint64_t> gaps;
    std::uint64_t offset = 0, end = 0;
    for (std::size_t n = 1; n < log.size(); ++n) {
        offset = std::max(offset, log[n].micros - std::min(log[n].micros, log.front().micros));
        const std::uint64_t next = std::max(offset, end + busMicrosOf(log[n]));
        gaps.push_back(next - end);
        end = next;
    }
    return gaps;
}

std::vector<std::uint64_t> gapsOf(const std::vector<LoggedFrame>& frames) {
    std::vector<std::uint64_t> gaps;
    for (std::size_t n = 1; n < frames.size(); ++n) gaps.push_back(frames[n].micros - frames[n - 1].micros);
    return gaps;
}

void expectSameFrames(const std::vector<LoggedFrame>& played, const std::vector<LoggedFrame>& log) {
    ASSERT_EQ(played.size(), log.size());
    for (std::size_t n = 0; n < log.size(); ++n) EXPECT_EQ(text(played[n]), text(log[n])) << "frame " << n;
}

TEST_F(PlayTest, LogsPlayWithTheirFramesOrderAndGapsOnTheCardsClock) {
    struct Case {
        const char* what;
        std::string log;
    };
    const Case cases[] = {
        {"standard and extended identifiers, lengths 0 to 8, gaps from none to seconds",
         "(1700000000.000000) can0 000#\n"
         "(1700000000.000000) can0 7FF#11\n"
         "(1700000000.000010) can1 00000800#1122\n"
         "(1700000000.001000) can0 1FFFFFFF#112233\n"
         "(1700000000.001500) can0 123#11223344\n"
         "(1700000002.501500) can0 456#1122334455\n"
         "(1700000002.502100) can1 12345678#112233445566\n"
         "(1700000002.502101) can0 789#11223344556677\n"
         "(1700000005.000000) can0 0AB#1122334455667788\n"},
        {"python-can's lines: a direction after the frame, vcan0",
         "(0.000000) vcan0 100#01 T\n(0.002000) vcan0 00000200#0203 R\n(1.250000) vcan0 300# R\n"},
        {"a time earlier than the line before, and Windows line ends",
         "(10.000000) can0 001#AA\r\n(10.005000) can0 002#BB\r\n(10.004000) can0 003#CC\r\n(10.010000) can0 004#DD\r\n"},
        {"dots between data bytes, lower-case hex, one frame alone", "(5.000000) x 1a2#0a.0b.0c\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(run({"reset"}), kExitOk);
        std::istringstream in(c.log);
        std::vector<LoggedFrame> log;
        std::string error;
        ASSERT_TRUE(readCandumpLog(in, log, error)) << error;
        ASSERT_EQ(play(c.log, {"-b", "125k"}), kExitOk) << err;
        EXPECT_EQ(err, "");
        const std::vector<LoggedFrame> played = dumped();
        expectSameFrames(played, log);
        EXPECT_EQ(gapsOf(played), playedGaps(log));
        for (const LoggedFrame& frame : played) EXPECT_EQ(frame.interface, "PLAY");
    }
}

// A log dump wrote, played back, dumps again with the same frames and gaps: traffic of two
// generators (one back to back, one every 3 ms, random identifiers and lengths) and remote frames.
TEST_F(PlayTest, ALogDumpWroteDumpsAgainTheSameOncePlayed) {
    busParam(0);
    ASSERT_EQ(run({"gen", "0", "-s", "0", "-g", "3", "-n", "60", "-S", "7"}), kExitOk) << err;
    ASSERT_EQ(run({"gen", "0", "-s", "1", "-g", "0", "-n", "30", "-I", "12345678", "-D", "i", "-L", "4"}), kExitOk) << err;
    ASSERT_EQ(run({"send", "0", "1FFFFFFF#0102"}), kExitOk) << err;
    card.advance(1000000);
    ASSERT_EQ(run({"send", "0", "7FF#"}), kExitOk) << err;
    card.advance(2000000);
    ASSERT_EQ(run({"dump"}), kExitOk);
    const std::string recorded = out;
    const std::vector<LoggedFrame> original = dumped();
    ASSERT_EQ(original.size(), 92u);

    ASSERT_EQ(run({"reset"}), kExitOk);
    ASSERT_EQ(play(recorded, {"-b", "125k"}), kExitOk) << err;
    const std::vector<LoggedFrame> played = dumped();
    expectSameFrames(played, original);
    EXPECT_EQ(gapsOf(played), gapsOf(original));
}

// More frames than the card's schedule holds, fed as it plays them, and each pass after the last.
TEST_F(PlayTest, ALongLogPlayedTwiceKeepsEveryGapAcrossRefillsAndPasses) {
    std::string log;
    for (unsigned n = 0; n < 1500; ++n) {
        char line[64];
        std::snprintf(line, sizeof line, "(0.%06u) can0 %03X#%02X\n", n * 600 + (n % 7) * 50, n & 0x7FF, n & 0xFF);
        log += line;
    }
    std::istringstream in(log);
    std::vector<LoggedFrame> pass;
    std::string error;
    ASSERT_TRUE(readCandumpLog(in, pass, error)) << error;
    ASSERT_EQ(play(log, {"-b", "125k", "-l", "2"}), kExitOk) << err;
    const std::vector<LoggedFrame> played = dumped();
    // The second pass starts where the first one's last frame is due: back to back after it.
    std::vector<LoggedFrame> twice = pass;
    for (LoggedFrame frame : pass) {
        frame.micros += pass.back().micros - pass.front().micros;
        twice.push_back(frame);
    }
    expectSameFrames(played, twice);
    EXPECT_EQ(gapsOf(played), playedGaps(twice));
    EXPECT_EQ(gapsOf(played)[pass.size() - 1], busMicrosOf(pass.front()));
}

TEST_F(PlayTest, OptionsIgnoreTimesMapInterfacesAndTakeTheBusRate) {
    const std::string log = "(1.000000) can0 101#01\n(2.000000) can1 102#0203\n(3.000000) can0 103#\n";
    std::istringstream in(log);
    std::vector<LoggedFrame> frames;
    std::string error;
    ASSERT_TRUE(readCandumpLog(in, frames, error));
    for (LoggedFrame& frame : frames) frame.micros = 0;  // -t: back to back
    ASSERT_EQ(play(log, {"-t", "-b", "125k"}), kExitOk) << err;
    EXPECT_EQ(gapsOf(dumped()), playedGaps(frames));

    ASSERT_EQ(run({"reset"}), kExitOk);
    busParam(0);
    busParam(1, 1);  // 250 kbit/s, the lowest-numbered device's rate is taken
    ASSERT_EQ(play(log, {"-m", "can1=TLVDEV_0"}), kExitOk) << err;
    ASSERT_EQ(run({"dump", "-v"}), kExitOk);
    EXPECT_NE(out.find(") PLAY 101#01  125000 bit/s to 0 bus-error 1"), std::string::npos) << out;
    EXPECT_NE(out.find(") TLVDEV_0 102#0203  125000 bit/s to - bus-error 1"), std::string::npos) << out;

    ASSERT_EQ(run({"reset"}), kExitOk);
    EXPECT_EQ(play(log, {}), kExitFailed);
    EXPECT_NE(err.find("no device is on the bus: give -b RATE"), std::string::npos) << err;
}

TEST_F(PlayTest, LinesThatAreNoClassicFramesRefuseTheLogWithTheirNumberAndSendNothing) {
    const std::string good = "(1.000000) can0 123#11\n";
    const struct {
        std::string line;
        std::string reason;
    } cases[] = {
        {"", "an empty line"},
        {"# recorded on the test bench", "a comment"},
        {"(1.000100) can0 20000080#0000000000000000", "an error frame"},
        {"(1.000100) can0 123#R", "remote transmission requests"},
        {"(1.000100) can0 123##1AABB", "CAN FD frames"},
        {"(1.000100) can0 123#112233445566778899", "more than 8 data bytes"},
        {"(1.000100) can0 123#1122_9", "hex byte pairs"},
        {"(1.000100) can0 1234#11", "3 hex digits"},
        {"(1.0000001) can0 123#11", "the time stamp"},
        {"1.000100 can0 123#11", "the time stamp"},
        {"(1) can0 123#11", "the time stamp"},
        {"(1.000100)  can0 123#11", "single spaces"},
        {"(1.000100)  123#11 R", "no interface name"},
        {"(1.000100) can0 123#11 X", "single spaces"},
        {"(1.000100) can0", "single spaces"},
        {"(1.000100) can0 123#11" + std::string(300, ' '), "longer than any frame's line"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(play(good + good + c.line + "\n" + good, {"-b", "125k"}), kExitUsage);
        EXPECT_EQ(err.rfind("tlvctl: standard input line 3: ", 0), 0u) << err;
        EXPECT_NE(err.find(c.reason), std::string::npos) << err;
    }
    EXPECT_EQ(connects, 0);  // the card was not even asked
    const std::vector<std::vector<std::string>> badOptions = {
        {"play"}, {"play", "-b"}, {"play", "-l", "0", "-"}, {"play", "-l", "x", "-"}, {"play", "-m", "can0", "-"},
        {"play", "-m", "can0=TLVDEV_20", "-"}, {"play", "-q", "-"}, {"play", "a.log", "b.log"},
        {"play", "/nonexistent/recorded.log"}, {"play", "stop", "now"},
    };
    for (const std::vector<std::string>& args : badOptions) {
        SCOPED_TRACE(args.back());
        EXPECT_EQ(run(args), kExitUsage);
    }
    EXPECT_EQ(connects, 0);
}

TEST_F(PlayTest, PlayingForEverEndsWhenStoppedAndStopEndsAPlayOnTheCard) {
    const std::string log = "(0.000000) can0 010#01\n(0.010000) can0 020#02\n";
    ASSERT_EQ(play(log, {"-b", "125k", "-l", "i"}), kExitOk) << err;  // until keepFollowing says no
    EXPECT_NE(err.find("tlvctl: the play was stopped (play stop, or a reset of the card): "), std::string::npos) << err;
    card.advance(1000000);  // the frame on the bus when it stopped leaves it
    const std::size_t sent = dumped().size();
    EXPECT_GT(sent, 2u);
    card.advance(1000000);
    EXPECT_EQ(dumped().size(), sent) << "nothing more once stopped";

    // A play stopped from elsewhere while this one waits for the card.
    environment.sleep = [this](unsigned) {
        ASSERT_TRUE(card.control().stopPlayback());
        card.advance(1000);
    };
    ASSERT_EQ(run({"reset"}), kExitOk);
    ASSERT_EQ(play(log + "(5.000000) can0 030#03\n", {"-b", "125k"}), kExitFailed) << err;
    EXPECT_EQ(err, "tlvctl: the play was stopped (play stop, or a reset of the card): 1 frame of its 3 left the bus\n");
    ASSERT_EQ(run({"play", "stop"}), kExitOk);
}

// A log of `count` frames 1 ms apart: more than the card's schedule holds.
std::string framesAMillisecondApart(unsigned count) {
    std::string log;
    for (unsigned n = 0; n < count; ++n) {
        char line[40];
        std::snprintf(line, sizeof line, "(%u.%06u) can0 123#\n", n / 1000, n % 1000 * 1000);
        log += line;
    }
    return log;
}

TEST_F(PlayTest, APlayHeldUpPastItsFramesTimesExitsWithOneAndSaysHowManyWentOutLate) {
    const std::string log = framesAMillisecondApart(1100);
    environment.sleep = [this](unsigned) { card.advance(60000000); };  // a minute each time
    EXPECT_EQ(play(log, {"-b", "125k"}), kExitFailed);
    // The schedule took 1025 frames; the 75 fed a minute later each went out late, the first of
    // them by a minute less its 1.025 s offset, those behind it back to back.
    EXPECT_NE(err.find("tlvctl: 75 frames left the bus late, the worst by 58975.000 ms ("), std::string::npos) << err;
    EXPECT_EQ(dumped().size(), 1100u) << "late, but none lost";
}

// Late frames name their cause: the feeding held up, or the card's clock moved ahead under the play.
TEST_F(PlayTest, LateFramesSayWhetherPlayWasHeldUpOrTheClockWasMoved) {
    const std::string log = framesAMillisecondApart(1100);
    const struct {
        const char* what;
        std::function<void(unsigned)> sleep;
        const char* cause;
    } cases[] = {
        {"held up", [this](unsigned) { card.advance(5000000); },
         " (the card got frames of the play after their time: play was held up)\n"},
        {"clock moved",
         [this](unsigned milliseconds) {
             CtlClockRecord clock{};
             ASSERT_TRUE(card.control().moveClock(5000000, clock));
             while (card.tick(10000) == TLV_CARD_BEHIND) {
             }
             card.advance(milliseconds * 1000ull);
         },
         " (the card's clock was moved ahead during the play)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(run({"reset"}), kExitOk);
        // A node that keeps the card carrying, so that a clock move goes by the clock's ticks only.
        ASSERT_EQ(run({"gen", "1", "-b", "125k", "-g", "1000"}), kExitOk) << err;
        environment.sleep = c.sleep;
        EXPECT_EQ(play(log, {"-b", "125k"}), kExitFailed);
        const std::size_t late = err.find(" frames left the bus late, the worst by ");
        ASSERT_NE(late, std::string::npos) << err;
        EXPECT_EQ(err.substr(err.find(" (", late)), c.cause) << err;
    }
}

// play sleeps half of what the card's schedule still holds, so a wake-up that comes late finds frames
// left: here every sleep lasts 5 ms longer than asked, on the card's clock, and a dense log at
// 1 Mbit/s (the schedule holds about 50 ms of it) still goes out with no frame late.
TEST_F(PlayTest, ADenseLogKeepsItsMarginThoughEveryWakeUpIsLate) {
    std::string log;
    for (unsigned n = 0; n < 3000; ++n) {  // 000# back to back: 53 us each
        char line[40];
        std::snprintf(line, sizeof line, "(0.%06u) can0 000#\n", n * 53);
        log += line;
    }
    environment.sleep = [this](unsigned milliseconds) { card.advance(milliseconds * 1000ull + 5000); };
    EXPECT_EQ(play(log, {"-b", "1M"}), kExitOk) << err;
    EXPECT_EQ(err, "");
    const std::vector<LoggedFrame> played = dumped();
    ASSERT_EQ(played.size(), 3000u);
    for (std::uint64_t gap : gapsOf(played)) ASSERT_EQ(gap, 53u) << "000#: 50 bits and 3 of interframe space";
}

// Standard input is read as bytes, as a file is: each log gives the same refusal both ways, with
// the offending bytes shown so that a reader sees them, and nothing is sent.
TEST_F(PlayTest, HostileLogsAreRefusedAlikeFromStandardInputAndAFileWithTheirBytesShown) {
    const std::string good = "(1.000000) can0 123#11\n";
    const struct {
        const char* what;
        std::string log;
        std::string refusal;
    } cases[] = {
        {"a Ctrl-Z", good + "(1.000100) can0 123#11\x1A\n" + good,
         "line 2: character 23 is not printable ASCII: '(1.000100) can0 123#11\\x1A'"},
        {"a last line cut short", good + "(1.000100) can0 015#0000", 
         "line 2: cut short: the log ends before its line end: '(1.000100) can0 015#0000'"},
        {"CR CR LF", good + "(1.000100) can0 123#11\r\r\n",
         "line 2: character 23 is not printable ASCII: '(1.000100) can0 123#11\\r'"},
        {"a NUL", good + "(1.000100) can0 123#" + '\0' + "11\n",
         "line 2: character 21 is not printable ASCII: '(1.000100) can0 123#\\x0011'"},
        {"a byte-order mark", "\xEF\xBB\xBF" + good, "line 1: character 1 is not printable ASCII: 'U+FEFF(1.000000) can0 123#11'"},
        {"a byte of no UTF-8 and a tab", good + "(1.000100)\tcan0 \xFF\n",
         "line 2: character 11 is not printable ASCII: '(1.000100)\\tcan0 \\xFF'"},
    };
    const std::string path = testing::TempDir() + "hostile.log";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(play(c.log, {"-b", "125k"}), kExitUsage);
        EXPECT_EQ(err, "tlvctl: standard input " + c.refusal + "\n(tlvctl --help shows the commands)\n");
        std::ofstream(path, std::ios::binary) << c.log;
        EXPECT_EQ(run({"play", path, "-b", "125k"}), kExitUsage);
        EXPECT_EQ(err, "tlvctl: " + path + " " + c.refusal + "\n(tlvctl --help shows the commands)\n");
    }
    EXPECT_EQ(connects, 0);  // nothing sent
    std::remove(path.c_str());

    EXPECT_EQ(play("", {"-b", "125k"}), kExitOk);
    EXPECT_EQ(err, "tlvctl: the log holds no frames: nothing played\n");
}

// Bytes of a log, then a read that fails as a file's does (the stream's reader throws, the
// stream sets badbit): a device's error part way through a log.
class FailingRead : public std::streambuf {
public:
    explicit FailingRead(std::string bytes) : bytes_(std::move(bytes)) {}

protected:
    int_type underflow() override {
        if (given_) throw std::ios_base::failure("read error");
        given_ = true;
        setg(bytes_.data(), bytes_.data(), bytes_.data() + bytes_.size());
        return bytes_.empty() ? underflow() : traits_type::to_int_type(bytes_[0]);
    }

private:
    std::string bytes_;
    bool given_ = false;
};

// A read that fails is no end of the log: play fails with status 1 and sends nothing, wherever the
// failure comes.
TEST_F(PlayTest, AReadThatFailsIsAnErrorNotTheLogsEnd) {
    const std::string line = "(1.000000) can0 123#11\n";
    const struct {
        const char* what;
        std::string before;
        const char* message;
    } cases[] = {
        {"at once", "", "tlvctl: cannot read standard input (nothing played)\n"},
        {"after two lines", line + line, "tlvctl: cannot read standard input past its line 2 (nothing played)\n"},
        {"within a line", line + "(1.000100) can0 12", "tlvctl: cannot read standard input past its line 1 (nothing played)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FailingRead bytes(c.before);
        std::istream failing(&bytes);
        environment.standardInput = &failing;
        std::ostringstream outStream, errStream;
        errno = 0;  // a reason is given only when the system gave one
        EXPECT_EQ(runTool({"play", "-b", "125k", "-"}, environment, outStream, errStream), kExitFailed);
        EXPECT_EQ(errStream.str(), c.message);
    }
    EXPECT_EQ(connects, 0) << "nothing sent";

    // A directory opens as a file does here, and then fails to read, with the system's reason.
    const std::string directory = testing::TempDir();
    EXPECT_EQ(run({"play", "-b", "125k", directory}), kExitFailed) << err;
    EXPECT_EQ(err.rfind("tlvctl: cannot read " + directory + ": ", 0), 0u) << err;
    EXPECT_EQ(connects, 0) << "nothing sent";
}

// The C library's stream read as play reads standard input: a file to its end, a directory as a
// read that fails.
TEST(StdioInput, TellsAFailedReadFromTheEnd) {
    const std::string path = testing::TempDir() + "stdio_input.log";
    const std::string log = framesAMillisecondApart(300);  // more than one block
    std::ofstream(path, std::ios::binary) << log;
    const struct {
        std::string name;
        bool bad;
        std::size_t frames;
    } cases[] = {{path, false, 300}, {testing::TempDir(), true, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::FILE* file = std::fopen(c.name.c_str(), "rb");
        ASSERT_NE(file, nullptr);
        StdioInput input(file);
        std::istream in(&input);
        std::vector<LoggedFrame> frames;
        std::string error;
        EXPECT_TRUE(readCandumpLog(in, frames, error)) << error;
        EXPECT_EQ(in.bad(), c.bad);
        EXPECT_EQ(frames.size(), c.frames);
        std::fclose(file);
    }
    std::remove(path.c_str());
}

// Fractions of one to six digits are the leading digits of the microseconds.
TEST_F(PlayTest, ShortFractionsAreTheLeadingDigitsOfTheMicroseconds) {
    const struct {
        const char* stamp;
        std::uint64_t micros;
    } cases[] = {
        {"(1.5)", 1500000}, {"(1.05)", 1050000}, {"(0.123)", 123000}, {"(2.0001)", 2000100},
        {"(3.00001)", 3000010}, {"(4.000001)", 4000001}, {"(999999999999.999999)", 999999999999999999},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stamp);
        LoggedFrame frame{};
        std::string error;
        ASSERT_TRUE(parseCandumpLine(std::string(c.stamp) + " can0 123#", frame, error)) << error;
        EXPECT_EQ(frame.micros, c.micros);
    }
    // Played: the gap of (1.5) after (1.0) is half a second on the card's clock.
    ASSERT_EQ(play("(1.0) can0 001#\n(1.5) can0 002#\n(1.55) can0 003#\n", {"-b", "125k"}), kExitOk) << err;
    EXPECT_EQ(gapsOf(dumped()), (std::vector<std::uint64_t>{500000, 50000}));
}

// A play another one replaced fails and says how many of its frames left the bus, as the card
// counted them.
TEST_F(PlayTest, AReplacedPlayExitsWithOneAndSaysHowManyOfItsFramesWentOut) {
    std::string log;
    for (unsigned n = 0; n < 40; ++n) log += "(0." + std::to_string(100000 + n * 10000) + ") can0 123#\n";
    environment.sleep = [this](unsigned) {
        card.advance(105000);  // frames 0 to 10, 10 ms apart, have gone out
        CtlPlaybackChunkRecord chunk{};
        chunk.flags = kPlaybackStart | kPlaybackLast;
        chunk.timing0 = 3;
        chunk.timing1 = 0x1C;
        chunk.count = 1;
        chunk.frames[0].identifier = 0x7FF;
        chunk.frames[0].origin = kOriginPlayback;
        CtlPlaybackStateRecord state{};
        ASSERT_TRUE(card.control().feedPlayback(chunk, state));
    };
    EXPECT_EQ(play(log, {"-b", "125k"}), kExitFailed);
    EXPECT_EQ(err, "tlvctl: the play was replaced by another one (or the card restarted): 11 frames of its 40 left the bus\n");
    card.advance(1000000);
    EXPECT_EQ(dumped().size(), 12u);  // its 11 and the other play's one
}

TEST_F(PlayTest, DumpTakesCandumpsFilters) {
    busParam(0);
    for (const char* frame : {"123#", "124#", "7FF#", "400#", "4FF#", "12345678#"}) {
        ASSERT_EQ(run({"send", "0", frame}), kExitOk) << err;
        card.advance(2000);
    }
    const struct {
        std::string filters;
        std::vector<std::uint32_t> shown;
    } cases[] = {
        {"123:7FF", {0x123}},
        {"123:7F0", {0x123, 0x124}},
        {"400~700", {0x123, 0x124, 0x7FF, 0x12345678}},
        {"123:7FF,400~700", {0x123, 0x124, 0x7FF, 0x12345678}},
        {"400:700,7ff:7ff", {0x7FF, 0x400, 0x4FF}},
        {"12345678:1FFFFFFF", {0x12345678}},
        {"0:0", {0x123, 0x124, 0x7FF, 0x400, 0x4FF, 0x12345678}},
        {"0~0", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filters);
        std::vector<std::uint32_t> shown;
        for (const LoggedFrame& frame : dumped({c.filters})) shown.push_back(frame.identifier);
        EXPECT_EQ(shown, c.shown);
    }
    for (const char* bad : {"123", "123:", ":7FF", "xyz:7FF", "123:7FF,", "123;7FF", "123:7FF:1"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(run({"dump", bad}), kExitUsage);
    }
    EXPECT_EQ(run({"dump", "123:7FF", "456:7FF"}), kExitUsage);
}

}  // namespace
}  // namespace tlv
