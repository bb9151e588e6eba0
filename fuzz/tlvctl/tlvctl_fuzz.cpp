// tlvctl's parsers with any text: the frame syntax (taken exactly when the plain second reader of
// cansend_grammar.h takes it, as the same frame, and read back from its own spelling as the same
// frame), the argument readers (values within what each promises), whole command lines run over
// a card in memory (an exit status of 0, 1 or 2, and a reason printed for 2), play's log reader
// and schedule (the log taken exactly when the plain reader of candump_grammar.h takes it, as the
// same frames and times, scheduled as that reader's times give), and dump's filters (taken as the
// plain reader takes them, each frame shown exactly when candump's rule shows it).
// The first input byte picks the part; the rest is the text, words split at newlines.
#include <cstdint>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bit_timing.h"
#include "candump_grammar.h"
#include "candump_log.h"
#include "cansend_grammar.h"
#include "frame_filter.h"
#include "frame_syntax.h"
#include "fuzz_check.h"
#include "inprocess_card.h"
#include "play_schedule.h"
#include "tlvctl.h"
#include "tool_text.h"

namespace {

// Compares two readings of the same text. The plain reader runs first, so its verdict stands ready
// both when parseFrame refuses, where the two must agree on the refusal, and when it accepts,
// where identifier, length and data must match as well.
void frameSyntax(const std::string& text) {
    tlv::CtlRemoteFrameRecord frame{};
    std::string error;
    fuzz::PlainFrame plain;
    const bool plainTakes = fuzz::readCansendFrame(text, plain);
    if (!tlv::parseFrame(text, frame, error)) {
        FUZZ_REQUIRE(!error.empty(), "a frame refused without a reason");
        FUZZ_REQUIRE(!plainTakes, "a frame of cansend's grammar refused");
        return;
    }
    FUZZ_REQUIRE(plainTakes, "a frame taken that cansend's grammar refuses");
    // The braces copy the field into a 32-bit value and would not compile if the field were wider,
    // so the comparison cannot lose high bits.
    FUZZ_REQUIRE(std::uint32_t{frame.identifier} == plain.identifier && frame.length == plain.length,
                 "a frame read as another identifier or length than cansend's grammar gives");
    // readCansendFrame stops at 16 hex digits, so plain.length is at most 8 and the index stays
    // within its data.
    for (unsigned i = 0; i < plain.length; ++i)
        FUZZ_REQUIRE(frame.data[i] == plain.data[i], "a frame read with other data than cansend's grammar gives");
    FUZZ_REQUIRE(frame.length <= brenlo::kMaxDataLength, "a frame of more than 8 bytes");
    // The round trip compares frames and not texts, because one frame has several spellings:
    // 123#AABB and 123#aa.bb both give identifier 0x123 with the bytes AA BB.
    const std::string spelled = tlv::formatFrame(frame.identifier, frame.length, frame.data);
    tlv::CtlRemoteFrameRecord again{};
    FUZZ_REQUIRE(tlv::parseFrame(spelled, again, error), "a frame's own spelling does not read back");
    FUZZ_REQUIRE(std::uint32_t{again.identifier} == std::uint32_t{frame.identifier} &&
                     again.length == frame.length,
                 "a frame's spelling reads back as another identifier or length");
    for (unsigned i = 0; i < frame.length; ++i)
        FUZZ_REQUIRE(again.data[i] == frame.data[i], "a frame's spelling reads back as other data");
}

// Gives one text to each reader in turn. A refusal is accepted without question here; what is
// checked is the value a reader hands back when it says yes.
void argumentReaders(const std::string& text) {
    std::uint8_t data[8];
    // Starts above 8, so a reader that accepts the text but forgets to set the length fails the
    // check below.
    std::uint8_t length = 0xFF;
    std::string error;
    if (tlv::parseHexBytes(text, data, length, error))
        FUZZ_REQUIRE(length <= 8, "more than 8 hex bytes taken");
    std::uint64_t number = 0;
    // The limit follows the text's size, so it varies from input to input: 7 characters give
    // 7000021, and an empty text gives 0.
    const std::uint64_t max = text.size() * 1000003ull;
    if (tlv::parseNumber(text, max, number)) FUZZ_REQUIRE(number <= max, "a number above its maximum");
    std::uint32_t device = 0;
    if (tlv::parseDevice(text, device)) FUZZ_REQUIRE(device <= 0xFF, "a device number beyond a byte");
    std::uint8_t timing0 = 0, timing1 = 0;
    if (tlv::parseBitRate(text, timing0, timing1))
        FUZZ_REQUIRE(tlv::clocksPerBit(timing0, timing1) != 0, "a bit rate the card refuses");
    std::uint32_t micros = 0, mask = 0, code = 0;
    if (tlv::parseMillis(text, micros)) {
        // 4000000.999 ms is 4000000999 microseconds, which still fits in 32 bits.
        FUZZ_REQUIRE(micros <= 4000000999u, "milliseconds beyond 4000000.999");
        // Without a dot the result must be a multiple of 1000: "12" has to come back as 12000.
        FUZZ_REQUIRE(text.find('.') != std::string::npos || micros % 1000 == 0,
                     "whole milliseconds read with a fraction");
    }
    if (tlv::parseDeviceList(text, mask)) {
        // "all" must set one low bit per device and no more; with 20 devices that is 0xFFFFF. The
        // shift needs a device count below 32.
        if (text == "all")
            FUZZ_REQUIRE(mask == (1u << brenlo::kDeviceCount) - 1, "all read as other than the card's devices");
        else
            FUZZ_REQUIRE((mask == 0) == (text == "none"), "a device list read as no devices, or none as some");
    }
    if (tlv::parseRequestCode(text, code)) {
        std::uint32_t again = 0;
        // The name need not be the text that was read; it only has to lead back to the same code.
        FUZZ_REQUIRE(tlv::parseRequestCode(tlv::requestCodeName(code), again) && again == code,
                     "a request code's name does not read back");
    }
}

// Turns the text into an argument list and runs the tool on it with simulated time. An empty text
// still gives one argument, the empty word.
void commandLine(const std::string& text) {
    std::vector<std::string> args;
    std::string word;
    for (char c : text) {
        if (c != '\n') {
            // Once 24 words are stored, a newline neither stores nor clears the current word, so
            // the rest of the text runs together into one last word and the list stops at 25.
            word += c;
        } else if (args.size() < 24) {
            args.push_back(word);
            word.clear();
        }
    }
    args.push_back(word);
    // The card is built once and kept for later inputs, so the reset has to come before each run;
    // otherwise settings left by one input could change the result of the next.
    static tlv::InProcessCard* card = new tlv::InProcessCard;
    FUZZ_REQUIRE(card->control().resetToDefaults(), "the card does not reset");
    // Sleeping moves the card's clock forward instead of waiting. The ull factor makes the product
    // 64-bit, since 4294968 ms is already more microseconds than 32 bits hold.
    tlv::ToolEnvironment environment{
        [](std::string&) -> tlv::ControlTransport* { return card; },
        [](unsigned milliseconds) { card->advance(milliseconds * 1000ull); },
        [] { return false; },  // dump -f reads once
    };
    std::istringstream noInput;  // play - reads an empty log
    // The environment keeps only a pointer, so the stream has to live until runTool returns.
    environment.standardInput = &noInput;
    std::ostringstream out, err;
    const int status = tlv::runTool(args, environment, out, err);
    FUZZ_REQUIRE(status == tlv::kExitOk || status == tlv::kExitFailed || status == tlv::kExitUsage,
                 "an exit status other than 0, 1 or 2");
    // This holds one way only: a status other than kExitUsage may come with error text too.
    FUZZ_REQUIRE(status != tlv::kExitUsage || !err.str().empty(), "bad arguments without a reason");
}

// Checks the reading first and the schedule after it, because the expected times are worked out
// from the plain reader's stamps and rely on both logs having the same frames.
void candumpLog(const std::string& text) {
    std::istringstream in(text);
    std::vector<tlv::LoggedFrame> log;
    std::string error;
    std::vector<fuzz::PlainLogFrame> plain;
    const bool plainTakes = fuzz::readPlainLog(text, plain);
    if (!tlv::readCandumpLog(in, log, error)) {
        // rfind with position 0 can match only at the start, which makes it a prefix test.
        FUZZ_REQUIRE(error.rfind("line ", 0) == 0, "a log refused without its line number");
        FUZZ_REQUIRE(!plainTakes, "a log of candump's grammar refused");
        return;
    }
    FUZZ_REQUIRE(plainTakes, "a log taken that candump's grammar refuses");
    // The loop below indexes both lists with one counter, so their sizes are compared first.
    FUZZ_REQUIRE(log.size() == plain.size(), "a log read as another number of frames");
    for (std::size_t n = 0; n < log.size(); ++n) {
        const tlv::LoggedFrame& frame = log[n];
        FUZZ_REQUIRE(frame.micros == plain[n].micros, "a time stamp read as another time than the grammar gives");
        FUZZ_REQUIRE(frame.interface == plain[n].interface, "an interface read otherwise");
        FUZZ_REQUIRE(frame.identifier == plain[n].frame.identifier && frame.length == plain[n].frame.length,
                     "a logged frame read as another identifier or length");
        for (unsigned i = 0; i < frame.length; ++i)
            FUZZ_REQUIRE(frame.data[i] == plain[n].frame.data[i], "a logged frame read with other data");
    }
    // The schedule: each frame's end from the first's, never running backwards; can1 as device 3.
    const std::map<std::string, std::uint8_t> origins = {{"can1", 3}};
    // The two schedules differ only in the second argument: false keeps the log's spacing, true
    // puts each frame at time 0.
    const std::vector<tlv::PlaybackFrameRecord> timed = tlv::playSchedule(log, false, origins);
    const std::vector<tlv::PlaybackFrameRecord> untimed = tlv::playSchedule(log, true, origins);
    FUZZ_REQUIRE(timed.size() == plain.size() && untimed.size() == plain.size(), "a schedule of another length than its log");
    std::uint64_t latest = 0;
    for (std::size_t n = 0; n < plain.size(); ++n) {
        // Keeps the largest distance from the first stamp so far: stamps 10.0, 12.5 and 11.0 give
        // 0, 2500000 and 2500000. The first comparison keeps a stamp earlier than the first
        // frame's from wrapping round in the unsigned subtraction.
        if (plain[n].micros >= plain[0].micros && plain[n].micros - plain[0].micros > latest)
            latest = plain[n].micros - plain[0].micros;
        FUZZ_REQUIRE(std::uint64_t{timed[n].endMicros} == latest, "a frame scheduled at another time than its log gives");
        FUZZ_REQUIRE(std::uint64_t{untimed[n].endMicros} == 0, "a frame scheduled apart from the others with -t");
        // The whole interface name has to match, so can10 counts as playback and not as device 3.
        FUZZ_REQUIRE(timed[n].origin == (plain[n].interface == "can1" ? 3 : tlv::kOriginPlayback),
                     "a frame scheduled from another origin than -m gives");
        FUZZ_REQUIRE(std::uint32_t{timed[n].identifier} == plain[n].frame.identifier && timed[n].length == plain[n].frame.length,
                     "a frame scheduled as another frame");
    }
}

// The filter list up to the first newline; identifiers to try after it, 4 bytes each, besides
// each filter's own identifier and its neighbours one bit away.
void dumpFilters(const std::string& text) {
    const std::size_t newline = text.find('\n');
    // Without a newline the count is npos, and substr takes the whole text as the list.
    const std::string list = text.substr(0, newline);
    std::vector<tlv::FrameFilter> filters;
    std::string error;
    std::vector<fuzz::PlainFilter> plain;
    // An empty list is one empty item to the plain reader, which refuses it; the rule that no
    // filters take everything is therefore not reached from here.
    const bool plainTakes = fuzz::readPlainFilters(list, plain);
    if (!tlv::parseFrameFilters(list, filters, error)) {
        FUZZ_REQUIRE(!plainTakes, "a filter list of candump's form refused");
        return;
    }
    FUZZ_REQUIRE(plainTakes, "a filter list taken that candump's form refuses");
    std::vector<std::uint32_t> identifiers;
    // Reads little-endian groups, so 23 01 00 00 gives 0x123, and leaves out a tail of fewer than
    // 4 bytes. The unsigned char casts keep bytes from 0x80 up from spreading their sign into the
    // higher bits.
    for (std::size_t at = newline == std::string::npos ? text.size() : newline + 1; at + 4 <= text.size(); at += 4)
        identifiers.push_back(static_cast<std::uint32_t>(static_cast<unsigned char>(text[at])) |
                              static_cast<std::uint32_t>(static_cast<unsigned char>(text[at + 1])) << 8 |
                              static_cast<std::uint32_t>(static_cast<unsigned char>(text[at + 2])) << 16 |
                              static_cast<std::uint32_t>(static_cast<unsigned char>(text[at + 3])) << 24);
    // Bit 32 stands for the unchanged identifier, as shifting by 32 would be undefined. For
    // 123:7FF, flipping bit 0 gives 0x122, which the filter misses, while flipping bit 11 gives
    // 0x923, which it still takes.
    for (const fuzz::PlainFilter& filter : plain)
        for (unsigned bit = 0; bit <= 32; ++bit)
            identifiers.push_back(bit == 32 ? filter.identifier : filter.identifier ^ (1u << bit));
    for (std::uint32_t identifier : identifiers)
        FUZZ_REQUIRE(tlv::passesFilters(filters, identifier) == fuzz::plainFiltersTake(plain, identifier),
                     "a frame shown otherwise than candump's filter rule shows it");
}

}  // namespace

// The empty input has to leave first, because the selector byte is read without a further check.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    // The remainder spreads all byte values over the parts, so 7 picks commandLine. A further part
    // needs a larger divisor as well as its own case.
    switch (data[0] % 5) {
    case 0: frameSyntax(text); break;
    case 1: argumentReaders(text); break;
    case 2: commandLine(text); break;
    case 3: candumpLog(text); break;
    default: dumpFilters(text); break;
    }
    return 0;
}
