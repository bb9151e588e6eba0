// tlvctl's parsers with any text: the frame syntax (a frame read back from its own spelling is the
// same frame), the argument readers (values within what each promises), and whole command lines
// run over a card in memory (an exit status of 0, 1 or 2, and a reason printed for 2).
// The first input byte picks the part; the rest is the text, words split at newlines.
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "bit_timing.h"
#include "frame_syntax.h"
#include "fuzz_check.h"
#include "inprocess_card.h"
#include "tlvctl.h"
#include "tool_text.h"

namespace {

void frameSyntax(const std::string& text) {
    tlv::CtlRemoteFrameRecord frame{};
    std::string error;
    if (!tlv::parseFrame(text, frame, error)) {
        FUZZ_REQUIRE(!error.empty(), "a frame refused without a reason");
        return;
    }
    FUZZ_REQUIRE(frame.length <= brenlo::kMaxDataLength, "a frame of more than 8 bytes");
    const std::string spelled = tlv::formatFrame(frame.identifier, frame.length, frame.data);
    tlv::CtlRemoteFrameRecord again{};
    FUZZ_REQUIRE(tlv::parseFrame(spelled, again, error), "a frame's own spelling does not read back");
    FUZZ_REQUIRE(std::uint32_t{again.identifier} == std::uint32_t{frame.identifier} &&
                     again.length == frame.length,
                 "a frame's spelling reads back as another identifier or length");
    for (unsigned i = 0; i < frame.length; ++i)
        FUZZ_REQUIRE(again.data[i] == frame.data[i], "a frame's spelling reads back as other data");
}

void argumentReaders(const std::string& text) {
    std::uint8_t data[8];
    std::uint8_t length = 0xFF;
    std::string error;
    if (tlv::parseHexBytes(text, data, length, error))
        FUZZ_REQUIRE(length <= 8, "more than 8 hex bytes taken");
    std::uint64_t number = 0;
    const std::uint64_t max = text.size() * 1000003ull;
    if (tlv::parseNumber(text, max, number)) FUZZ_REQUIRE(number <= max, "a number above its maximum");
    std::uint32_t device = 0;
    if (tlv::parseDevice(text, device)) FUZZ_REQUIRE(device <= 0xFF, "a device number beyond a byte");
    std::uint8_t timing0 = 0, timing1 = 0;
    if (tlv::parseBitRate(text, timing0, timing1))
        FUZZ_REQUIRE(tlv::clocksPerBit(timing0, timing1) != 0, "a bit rate the card refuses");
    std::uint32_t micros = 0, mask = 0, code = 0;
    if (tlv::parseMillis(text, micros)) {
        FUZZ_REQUIRE(micros <= 4000000999u, "milliseconds beyond 4000000.999");
        FUZZ_REQUIRE(text.find('.') != std::string::npos || micros % 1000 == 0,
                     "whole milliseconds read with a fraction");
    }
    if (tlv::parseDeviceList(text, mask)) {
        if (text == "all")
            FUZZ_REQUIRE(mask == (1u << brenlo::kDeviceCount) - 1, "all read as other than the card's devices");
        else
            FUZZ_REQUIRE((mask == 0) == (text == "none"), "a device list read as no devices, or none as some");
    }
    if (tlv::parseRequestCode(text, code)) {
        std::uint32_t again = 0;
        FUZZ_REQUIRE(tlv::parseRequestCode(tlv::requestCodeName(code), again) && again == code,
                     "a request code's name does not read back");
    }
}

void commandLine(const std::string& text) {
    std::vector<std::string> args;
    std::string word;
    for (char c : text) {
        if (c != '\n') {
            word += c;
        } else if (args.size() < 24) {
            args.push_back(word);
            word.clear();
        }
    }
    args.push_back(word);
    static tlv::InProcessCard* card = new tlv::InProcessCard;
    FUZZ_REQUIRE(card->control().resetToDefaults(), "the card does not reset");
    tlv::ToolEnvironment environment{
        [](std::string&) -> tlv::ControlTransport* { return card; },
        [](unsigned milliseconds) { card->advance(milliseconds * 1000ull); },
        [] { return false; },  // dump -f reads once
    };
    std::istringstream noInput;  // play - reads an empty log
    environment.standardInput = &noInput;
    std::ostringstream out, err;
    const int status = tlv::runTool(args, environment, out, err);
    FUZZ_REQUIRE(status == tlv::kExitOk || status == tlv::kExitFailed || status == tlv::kExitUsage,
                 "an exit status other than 0, 1 or 2");
    FUZZ_REQUIRE(status != tlv::kExitUsage || !err.str().empty(), "bad arguments without a reason");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 3) {
    case 0: frameSyntax(text); break;
    case 1: argumentReaders(text); break;
    default: commandLine(text); break;
    }
    return 0;
}
