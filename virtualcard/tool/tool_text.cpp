#include "tool_text.h"

#include <cctype>
#include <cstdio>

#include "bit_timing.h"
#include "frame_syntax.h"
#include "protocol.h"

namespace tlv {

namespace {

// The cast to unsigned char matters: toupper is undefined for negative values, which a plain char
// holds for bytes above 0x7F on many platforms.
std::string upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

std::string hexByte(std::uint8_t value) {
    char text[3];
    std::snprintf(text, sizeof text, "%02X", value);
    return text;
}

// Bits at kDeviceCount and above are ignored. Mask 0x05 gives "0,2", and an empty set gives "-" so
// that the field never vanishes from the line.
std::string deviceSet(std::uint32_t mask) {
    std::string text;
    for (unsigned device = 0; device < kDeviceCount; ++device) {
        if ((mask >> device & 1u) == 0) continue;
        if (!text.empty()) text += ',';
        text += std::to_string(device);
    }
    return text.empty() ? "-" : text;
}

const char* modeName(GeneratorMode mode) {
    switch (mode) {
    case GeneratorMode::fixed: return "fixed";
    case GeneratorMode::increment: return "increment";
    case GeneratorMode::random: return "random";
    }
    // Reached only by a value outside the three enumerators.
    return "?";
}

// "id=123 data=0A3C0B" for fixed modes, the mode's name for the others.
std::string generatorFrameText(const GeneratorStateRecord& generator) {
    // The frame is formatted once and cut at its '#': "123#0A3C0B" gives the identifier before it
    // and the data after it. Each half is replaced by its mode's name on its own, so a fixed
    // identifier can stand beside random data.
    const std::string frame = formatFrame(generator.identifier, generator.length, generator.data);
    const std::size_t hash = frame.find('#');
    return "id=" + (generator.identifierMode == GeneratorMode::fixed ? frame.substr(0, hash) : modeName(generator.identifierMode)) +
           " data=" + (generator.dataMode == GeneratorMode::fixed ? frame.substr(hash + 1) : modeName(generator.dataMode));
}

const char* errorStateName(std::uint8_t state) {
    switch (state) {
    case 0: return "error-active";
    case 1: return "error-passive";
    case 2: return "bus-off";
    default: return "error-state-unknown";
    }
}

}  // namespace

// Takes digits only: no sign, no spaces. A bare "0x" does not count as hex and then fails on its
// 'x'. value is written only on success, so a caller's default survives a failure.
bool parseNumber(const std::string& text, std::uint64_t max, std::uint64_t& value) {
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const std::size_t start = hex ? 2 : 0;
    if (text.size() == start) return false;
    std::uint64_t result = 0;
    for (std::size_t i = start; i < text.size(); ++i) {
        const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
        unsigned digit;
        if (c >= '0' && c <= '9') digit = static_cast<unsigned>(c - '0');
        else if (hex && c >= 'a' && c <= 'f') digit = static_cast<unsigned>(c - 'a' + 10);
        else return false;
        const std::uint64_t base = hex ? 16 : 10;
        // This is result * base + digit <= max, rearranged so that nothing can overflow. With max
        // 255 and result 25, digit 5 passes because (255 - 5) / 10 is 25, while digit 6 fails
        // because 249 / 10 is 24. Testing digit > max first keeps the subtraction from wrapping
        // when max is small.
        if (digit > max || result > (max - digit) / base) return false;
        result = result * base + digit;
    }
    value = result;
    return true;
}

bool parseDevice(const std::string& text, std::uint32_t& device) {
    const std::string prefix = TLV_DEVICE_BASE_NAME;
    // The prefix is compared in upper case but cut from the text as typed; upper keeps the length,
    // so the position is the same in both.
    const std::string number = upper(text).compare(0, prefix.size(), prefix) == 0 ? text.substr(prefix.size()) : text;
    std::uint64_t value = 0;
    // The digit check comes before parseNumber because that would also take "0x3" as hex. The
    // limit is 255, not kDeviceCount, so a caller must not use the result as an index unchecked.
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos ||
        !parseNumber(number, 0xFF, value))
        return false;
    device = static_cast<std::uint32_t>(value);
    return true;
}

bool parseDeviceList(const std::string& text, std::uint32_t& mask) {
    // The comma expression sets mask and then returns true. (1u << n) - 1 sets bits 0 to n - 1.
    // Both words are matched in lower case only.
    if (text == "all") return mask = (1u << kDeviceCount) - 1, true;
    if (text == "none") return mask = 0, true;
    std::uint32_t result = 0;
    std::size_t start = 0;
    // The test is <= so that a trailing comma is seen: for "0," start becomes 2, equal to the
    // size, and the empty item is refused by parseDevice. An empty text fails the same way.
    while (start <= text.size()) {
        const std::size_t comma = text.find(',', start);
        const std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        const std::size_t dash = item.find('-');
        std::uint32_t first = 0, last = 0;
        if (!parseDevice(item.substr(0, dash), first)) return false;
        last = first;
        // A single device is a range of one, since last starts as first. "4-7" sets bits 4 to 7
        // (0xF0); a falling range such as "7-4" is refused, and overlapping items just set the
        // same bits again.
        if (dash != std::string::npos && (!parseDevice(item.substr(dash + 1), last) || last < first)) return false;
        // Must stay ahead of the loop: parseDevice lets numbers up to 255 through, and shifting a
        // 32-bit value by 32 or more is undefined. Testing last is enough because first is not
        // above it.
        if (last >= 32) return false;  // beyond the mask
        for (std::uint32_t device = first; device <= last; ++device) result |= 1u << device;
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    mask = result;
    return true;
}

bool parseBitRate(const std::string& text, std::uint8_t& timing0, std::uint8_t& timing1) {
    const std::size_t colon = text.find(':');
    if (colon != std::string::npos) {
        std::uint64_t t0 = 0, t1 = 0;
        // Putting "0x" in front makes each half hex without the user typing it, so "03:1C" gives
        // 0x03 and 0x1C. An empty half becomes a bare "0x" and fails. A pair for which
        // clocksPerBit returns 0 is refused as well, before either output is written.
        if (!parseNumber("0x" + text.substr(0, colon), 0xFF, t0) ||
            !parseNumber("0x" + text.substr(colon + 1), 0xFF, t1) ||
            clocksPerBit(static_cast<std::uint8_t>(t0), static_cast<std::uint8_t>(t1)) == 0)
            return false;
        timing0 = static_cast<std::uint8_t>(t0);
        timing1 = static_cast<std::uint8_t>(t1);
        return true;
    }
    std::string digits = text;
    std::uint64_t scale = 1;
    if (!digits.empty() && (digits.back() == 'k' || digits.back() == 'K')) scale = 1000;
    if (!digits.empty() && (digits.back() == 'm' || digits.back() == 'M')) scale = 1000000;
    // Just one suffix letter is removed, so "1kk" still ends in a letter and parseNumber refuses
    // it.
    if (scale != 1) digits.pop_back();
    std::uint64_t rate = 0;
    // Limiting the number to 1000000 before scaling keeps the product at 10^12 or less, well
    // inside 64 bits.
    if (digits.empty() || digits.find('x') != std::string::npos || !parseNumber(digits, 1000000, rate)) return false;
    rate *= scale;
    // The limit is tested again after scaling, before the value is narrowed to 32 bits: "125k"
    // becomes 125000 and passes, "2M" becomes 2000000 and fails. A rate in range still fails when
    // timingForBitRate returns false.
    return rate <= 1000000 && timingForBitRate(static_cast<std::uint32_t>(rate), &timing0, &timing1);
}

bool parseMillis(const std::string& text, std::uint32_t& micros) {
    const std::size_t dot = text.find('.');
    const std::string whole = text.substr(0, dot);
    std::string fraction = dot == std::string::npos ? "" : text.substr(dot + 1);
    // A fourth decimal is refused rather than rounded, and so is a dot with nothing after it. The
    // fraction is then padded to three digits, so "0.5" gives "500", which is 500 microseconds.
    if (fraction.size() > 3 || (dot != std::string::npos && fraction.empty())) return false;
    while (fraction.size() < 3) fraction += '0';
    std::uint64_t ms = 0, thousandths = 0;
    if (whole.find('x') != std::string::npos || fraction.find('x') != std::string::npos ||
        !parseNumber(whole, 4000000, ms) || !parseNumber(fraction, 999, thousandths))
        return false;
    // The limit of 4000000 ms keeps the largest result, 4000000999, within 32 bits.
    micros = static_cast<std::uint32_t>(ms * 1000 + thousandths);
    return true;
}

bool parseRequestCode(const std::string& text, std::uint32_t& code) {
    std::string name = upper(text);
    if (name.compare(0, 10, "IOCTL_CAN_") == 0) name = name.substr(10);
    // Names are tried before numbers. The typed name is in upper case by now, so an entry of the
    // table must be in upper case to be found.
    for (const brenlo::RequestShape& entry : brenlo::kCardRequests) {
        if (name == entry.name) return code = entry.code, true;
    }
    // A number need not be in the table; a code of any 32-bit value is accepted, in decimal or
    // hex.
    std::uint64_t value = 0;
    if (!parseNumber(text, 0xFFFFFFFFu, value)) return false;
    code = static_cast<std::uint32_t>(value);
    return true;
}

std::string requestCodeName(std::uint32_t code) {
    for (const brenlo::RequestShape& entry : brenlo::kCardRequests) {
        if (entry.code == code) return entry.name;
    }
    char text[16];
    // Ten characters and the terminator fit the buffer. parseRequestCode reads this form back to
    // the same code.
    std::snprintf(text, sizeof text, "0x%08X", code);
    return text;
}

std::string requestCodeNames() {
    std::string names;
    for (const brenlo::RequestShape& entry : brenlo::kCardRequests) {
        if (!names.empty()) names += ", ";
        names += entry.name;
    }
    return names;
}

std::string deviceName(unsigned device) { return TLV_DEVICE_BASE_NAME + std::to_string(device); }

// One byte holds several kinds of origin, told apart by range: devices from 0, then the generator
// slots, then two single values. A byte in none of them is printed in hex, such as "ORIGIN_7F" for
// an unassigned 0x7F.
std::string originName(std::uint8_t origin) {
    if (origin < kDeviceCount) return deviceName(origin);
    if (origin >= kOriginGenerator0 && origin < kOriginGenerator0 + kGeneratorCount)
        return "GEN" + std::to_string(origin - kOriginGenerator0);
    if (origin == kOriginRemote) return "REMOTE";
    if (origin == kOriginPlayback) return "PLAY";
    return "ORIGIN_" + hexByte(origin);
}

std::string formatTime(std::uint64_t micros) {
    char text[40];
    // The zero padding of the fraction is part of its value: 1001080 microseconds is 1 s and 1080
    // us, printed as "(0000000001.001080)".
    std::snprintf(text, sizeof text, "(%010llu.%06llu)", static_cast<unsigned long long>(micros / 1000000),
                  static_cast<unsigned long long>(micros % 1000000));
    return text;
}

std::string counted(std::uint64_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::string formatDelay(std::uint64_t micros) {
    char text[40];
    // Integer division and remainder keep every microsecond without floating point rounding: 500
    // gives "0.500 ms".
    std::snprintf(text, sizeof text, "%llu.%03llu ms", static_cast<unsigned long long>(micros / 1000),
                  static_cast<unsigned long long>(micros % 1000));
    return text;
}

std::string formatBusEntry(const BusLogEntryRecord& entry, bool verbose) {
    std::string line = formatTime(entry.endMicros) + " " + originName(entry.origin) + " " +
                       formatFrame(entry.identifier, entry.length, entry.data);
    // Without verbose the line ends after the frame, which is the form dumpCommand needs for a
    // candump log. The error and overrun sets are added only when they hold a device.
    if (verbose) {
        line += "  " + std::to_string(entry.bitRate) + " bit/s to " + deviceSet(entry.deliveredTo);
        if (entry.busErrorAt != 0) line += " bus-error " + deviceSet(entry.busErrorAt);
        if (entry.overrunAt != 0) line += " overrun " + deviceSet(entry.overrunAt);
    }
    return line;
}

std::string formatRequestEntry(const RequestLogEntryRecord& entry) {
    std::string line = formatTime(entry.micros) + " #" + std::to_string(entry.seq) + " " +
                       (entry.device < kDeviceCount ? originName(entry.device) : "DEVICE_" + std::to_string(entry.device)) +
                       " " + requestCodeName(entry.code) + " in=" + std::to_string(entry.inSize);
    for (std::uint8_t byte : loggedInput(entry)) line += " " + hexByte(byte);
    line += " out=" + std::to_string(entry.returned) + "/" + std::to_string(entry.outSize);
    for (std::uint8_t byte : loggedOutput(entry)) line += " " + hexByte(byte);
    line += entry.succeeded ? " ok" : " failed";
    return line;
}

std::string formatDeviceState(unsigned device, const CtlDeviceStateRecord& state) {
    char text[400];
    std::snprintf(text, sizeof text,
                  TLV_DEVICE_BASE_NAME "%u %s channel=%u handles=%u %s rate=%u (%02X:%02X) filters=%04X/%04X,%04X/%04X "
                  "queue=%u errors=%u overruns=%u sent=%u received=%u comms-led=%u(last %u) "
                  "error-led=%u(last %u) status=0x%02X tx-queue=%u/%u %s tec=%u rec=%u",
                  device, state.present ? "present" : "absent", state.cardChannel,
                  unsigned{state.openHandles}, state.onBus ? "on-bus" : "off-bus", unsigned{state.bitRate},
                  state.timing0, state.timing1, unsigned{state.code1}, unsigned{state.mask1},
                  unsigned{state.code2}, unsigned{state.mask2}, unsigned{state.queueDepth},
                  unsigned{state.busErrors}, unsigned{state.overruns}, unsigned{state.framesSent},
                  unsigned{state.framesReceived}, unsigned{state.commsLedCount}, state.commsLedLast,
                  unsigned{state.errorLedCount}, state.errorLedLast, state.status, unsigned{state.transmitQueued},
                  unsigned{state.transmitDepth}, errorStateName(state.errorState), unsigned{state.transmitErrorCount},
                  unsigned{state.receiveErrorCount});
    std::string line = text;
    if (state.refuseSendsLeft != 0) line += " refuse-sends=" + std::to_string(state.refuseSendsLeft);
    if (state.bitErrorsLeft != 0) line += " bit-errors=" + std::to_string(state.bitErrorsLeft);
    return line;
}

std::string formatHandleState(const CtlHandleStateRecord& handle) {
    char text[200];
    std::snprintf(text, sizeof text,
                  "  handle %u %s filters=%04X/%04X,%04X/%04X queue=%u errors=%u overruns=%u received=%u status=0x%02X",
                  unsigned{handle.handle}, handle.onBus ? "on-bus" : "off-bus", unsigned{handle.code1},
                  unsigned{handle.mask1}, unsigned{handle.code2}, unsigned{handle.mask2}, unsigned{handle.queueDepth},
                  unsigned{handle.busErrors}, unsigned{handle.overruns}, unsigned{handle.framesReceived}, handle.status);
    return text;
}

std::string formatCardState(const CtlCardStateRecord& state) {
    std::string text = "card: devices=" + deviceSet(state.presentDevices) +
                       " channels-per-card=" + std::to_string(state.channelsPerCard) +
                       " queue=" + std::to_string(state.queueCapacity) + " empty-getmsg=" +
                       (state.emptyGetMsgMode == EmptyGetMsgAnswer::failure ? std::string("fail")
                                                                        : "0x" + hexByte(state.emptyGetMsgLength)) +
                       " channel-count=";
    switch (state.channelCountMode) {
    case ChannelCountAnswer::configured: text += "normal"; break;
    case ChannelCountAnswer::value: text += std::to_string(state.channelCountValue); break;
    case ChannelCountAnswer::failure: text += "fail"; break;
    }
    text += std::string(" ack-node=") + (state.acknowledger != 0 ? "on" : "off");
    text += " time=" + formatTime(state.nowMicros) + " bus-log=" + std::to_string(state.busLogNextSeq) +
            " request-log=" + std::to_string(state.requestLogNextSeq) + "\n";
    if (state.recoveries != 0)
        text += "recovered: the card was found inconsistent and rebuilt " + std::to_string(state.recoveries) +
                (state.recoveries == 1 ? " time" : " times") +
                ", its devices' settings and counters kept, last at " + formatTime(state.lastRecoveryMicros) + "\n";
    for (unsigned slot = 0; slot < kGeneratorCount; ++slot) {
        const GeneratorStateRecord& generator = state.generators[slot];
        if (!generator.active) continue;
        text += "GEN" + std::to_string(slot) + " rate=" +
                std::to_string(bitRateOf(clocksPerBit(generator.timing0, generator.timing1))) +
                " gap=" + std::to_string(generator.gapMicros) + "us " + generatorFrameText(generator) + " produced=" + std::to_string(generator.produced) +
                " skipped=" + std::to_string(generator.skipped) +
                (generator.remaining != 0 ? " remaining=" + std::to_string(generator.remaining) : "") + "\n";
    }
    return text;
}

}  // namespace tlv
