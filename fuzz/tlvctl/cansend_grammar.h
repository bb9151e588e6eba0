// A second reader of cansend's classic frame grammar, kept plain so that tlvctl's frame reader can
// be checked against it: ID '#' DATA, ID 3 or 8 hex digits, DATA hex pairs (at most 8) where a dot
// may stand between two pairs, before the first or after the last, never two dots in a row. It
// walks the text once, digit by digit, and shares nothing with frame_syntax.cpp.
#pragma once

#include <cstdint>
#include <string>

namespace fuzz {

struct PlainFrame {
    std::uint32_t identifier = 0;
    unsigned length = 0;
    std::uint8_t data[8] = {};
};

inline int plainHexValue(char c) {
    const std::string digits = "0123456789abcdef";
    const char lower = c >= 'A' && c <= 'F' ? static_cast<char>(c - 'A' + 'a') : c;
    const std::size_t at = digits.find(lower);
    return lower == '\0' || at == std::string::npos ? -1 : static_cast<int>(at);
}

inline bool readCansendFrame(const std::string& text, PlainFrame& frame) {
    PlainFrame read;
    std::size_t at = 0;
    unsigned idDigits = 0;
    for (; at < text.size() && text[at] != '#'; ++at, ++idDigits) {
        if (plainHexValue(text[at]) < 0) return false;
        read.identifier = read.identifier * 16 + static_cast<std::uint32_t>(plainHexValue(text[at]));
    }
    if (at == text.size() || (idDigits != 3 && idDigits != 8)) return false;
    unsigned digits = 0;  // hex digits of the data so far
    bool lastWasDot = false;
    for (++at; at < text.size(); ++at) {
        const char c = text[at];
        if (c == '.') {
            if (lastWasDot || digits % 2 != 0) return false;
            lastWasDot = true;
            continue;
        }
        lastWasDot = false;
        if (plainHexValue(c) < 0 || digits == 16) return false;
        const unsigned byte = digits / 2;
        read.data[byte] = static_cast<std::uint8_t>(read.data[byte] * 16 + plainHexValue(c));
        ++digits;
    }
    if (digits % 2 != 0) return false;
    read.length = digits / 2;
    frame = read;
    return true;
}

}  // namespace fuzz
