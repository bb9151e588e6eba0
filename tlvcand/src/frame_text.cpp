#include "frame_text.h"

#include <cstdio>

namespace tlvcand {

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

void appendHexByte(std::string& out, std::uint8_t byte) {
    out += kHexDigits[byte >> 4];
    out += kHexDigits[byte & 0xF];
}

void appendId(std::string& out, const CanFrame& frame) {
    char text[16];
    std::snprintf(text, sizeof text, frame.extended ? "%08X" : "%03X", static_cast<unsigned>(frame.id));
    out += text;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

constexpr std::uint32_t kRemoteFlag = 0x40000000;  // Linux's marks, which clients may set
constexpr std::uint32_t kErrorFlag = 0x20000000;
constexpr std::uint32_t kExtendedFlag = 0x80000000;

}  // namespace

void appendStamp(std::string& out, EpochMicros stamp) {
    char text[32];
    const long long seconds = stamp >= 0 ? stamp / 1000000 : -((-stamp + 999999) / 1000000);
    const long long micros = stamp - seconds * 1000000;
    std::snprintf(text, sizeof text, "%lld.%06lld", seconds, micros);
    out += text;
}

void appendFrameLine(std::string& out, const CanFrame& frame, EpochMicros stamp, FrameStyle style) {
    out += "< frame ";
    appendId(out, frame);
    out += ' ';
    appendStamp(out, stamp);
    out += ' ';
    for (std::uint8_t i = 0; i < frame.length; ++i) {
        appendHexByte(out, frame.data[i]);
        if (style == FrameStyle::bcm) out += ' ';
    }
    out += style == FrameStyle::raw ? " >" : ">";
}

void appendErrorFrameLine(std::string& out, unsigned errorClass, EpochMicros stamp) {
    char text[16];
    std::snprintf(text, sizeof text, "%03X", errorClass);
    out += "< error ";
    out += text;
    out += ' ';
    appendStamp(out, stamp);
    out += " >";
}

void appendSendCommand(std::string& out, const CanFrame& frame) {
    out += "< send ";
    appendId(out, frame);
    out += ' ';
    out += kHexDigits[frame.length];
    for (std::uint8_t i = 0; i < frame.length; ++i) {
        out += ' ';
        appendHexByte(out, frame.data[i]);
    }
    out += " >";
}

bool parseHex(std::string_view word, std::size_t maxDigits, std::uint32_t& value) {
    if (word.empty() || word.size() > maxDigits) return false;
    std::uint32_t result = 0;
    for (char c : word) {
        const int digit = hexValue(c);
        if (digit < 0) return false;
        result = result << 4 | static_cast<std::uint32_t>(digit);
    }
    value = result;
    return true;
}

CanFrame parseIdentifier(std::string_view word, std::string& error) {
    CanFrame frame;
    std::uint32_t value = 0;
    if (!parseHex(word, 8, value)) {
        error = "bad identifier";
        return frame;
    }
    frame.extended = word.size() == 8;
    if (!frame.extended) {
        if (value > kMaxStandardId) error = "standard identifier above 7FF (extended ones have 8 digits)";
        frame.id = value;
        return frame;
    }
    value &= ~kExtendedFlag;
    if (value & kRemoteFlag) {
        error = "the card sends no remote frames";
    } else if (value & kErrorFlag) {
        error = "the card sends no error frames";
    } else if (value <= kMaxStandardId) {
        error = "extended identifier below 800: the card's frames carry no format mark, it would go out standard";
    }
    frame.id = value;
    return frame;
}

CanFrame parseFrameFields(const std::string_view* words, std::size_t count, std::string& error) {
    if (count < 2) {
        error = "missing identifier or length";
        return CanFrame{};
    }
    CanFrame frame = parseIdentifier(words[0], error);
    if (!error.empty()) return frame;
    std::uint32_t length = 0;
    if (!parseHex(words[1], 2, length)) {
        error = "bad length";
        return frame;
    }
    if (length > kMaxDataLength) {
        error = "length above 8";
        return frame;
    }
    if (count - 2 != length) {
        error = "the number of data bytes differs from the length";
        return frame;
    }
    frame.length = static_cast<std::uint8_t>(length);
    for (std::uint32_t i = 0; i < length; ++i) {
        std::uint32_t byte = 0;
        if (!parseHex(words[2 + i], 2, byte)) {
            error = "bad data byte";
            return frame;
        }
        frame.data[i] = static_cast<std::uint8_t>(byte);
    }
    return frame;
}

}  // namespace tlvcand
