/*
 * Converts between frame text and records in both directions. parseFrame splits at the first '#',
 * reads the identifier itself and leaves the data to parseHexBytes. Both parsers work on copies
 * and write to the caller's variables only on success, so a refusal leaves those unchanged and
 * sets only the error text.
 */
#include "frame_syntax.h"

namespace tlv {

namespace {

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

constexpr char kHex[] = "0123456789ABCDEF";
constexpr std::size_t kStandardDigits = 3;
constexpr std::size_t kExtendedDigits = 8;

}  // namespace

bool parseHexBytes(const std::string& text, std::uint8_t* data, std::uint8_t& length, std::string& error) {
    std::uint8_t bytes[brenlo::kMaxDataLength];
    std::uint8_t count = 0;
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] == '.') {
            // Each dot checks only the character after it, so ".11.22." passes and "11..22" does
            // not.
            if (i + 1 < text.size() && text[i + 1] == '.') {
                error = "two dots in a row in the data: '" + text + "'";
                return false;
            }
            ++i;
            continue;
        }
        // Pairs must be unbroken: the last digit of "0A3" has no partner, and "1.1" fails at its
        // first digit because a dot follows.
        if (i + 1 >= text.size() || hexDigit(text[i]) < 0 || hexDigit(text[i + 1]) < 0) {
            error = "data must be hex byte pairs: '" + text + "'";
            return false;
        }
        // Tested before the store, so a ninth byte is refused instead of written past the end of
        // bytes.
        if (count == brenlo::kMaxDataLength) {
            error = "more than 8 data bytes, the most a classic frame carries: '" + text + "'";
            return false;
        }
        bytes[count++] = static_cast<std::uint8_t>(hexDigit(text[i]) << 4 | hexDigit(text[i + 1]));
        i += 2;
    }
    for (std::uint8_t i = 0; i < count; ++i) data[i] = bytes[i];
    length = count;
    return true;
}

bool parseFrame(const std::string& text, CtlRemoteFrameRecord& frame, std::string& error) {
    const std::size_t hash = text.find('#');
    if (hash == std::string::npos) {
        error = "a frame is ID#DATA, for example 780#0A3C0B: '" + text + "'";
        return false;
    }
    const std::string id = text.substr(0, hash);
    // At most 8 digits also means the shifts below fill 32 bits exactly and push nothing out.
    if (id.size() != kStandardDigits && id.size() != kExtendedDigits) {
        error = "the identifier needs 3 hex digits (standard) or 8 (extended): '" + text + "'";
        return false;
    }
    std::uint32_t identifier = 0;
    for (char c : id) {
        if (hexDigit(c) < 0) {
            error = "the identifier is not hex: '" + id + "'";
            return false;
        }
        identifier = identifier << 4 | static_cast<std::uint32_t>(hexDigit(c));
    }
    const std::string data = text.substr(hash + 1);
    // parseHexBytes would refuse '#' and 'R' too, but only as bad hex; testing them here gives the
    // precise reason.
    if (!data.empty() && data[0] == '#') {
        error = "CAN FD frames (ID##...) are not carried by this card, only classic ones: '" + text + "'";
        return false;
    }
    if (!data.empty() && (data[0] == 'R' || data[0] == 'r')) {
        error = "remote transmission requests (ID#R) are not carried by this card, only data frames: '" + text + "'";
        return false;
    }
    // Starting from the caller's frame keeps the fields that the text does not carry, such as
    // timing0.
    CtlRemoteFrameRecord parsed = frame;
    parsed.identifier = identifier;
    if (!parseHexBytes(data, parsed.data, parsed.length, error)) return false;
    frame = parsed;
    return true;
}

std::string formatFrame(std::uint32_t identifier, std::uint8_t length, const std::uint8_t* data) {
    std::string text;
    // 7FF is written as "7FF", 800 as "00000800".
    const std::size_t digits = identifier > 0x7FF ? kExtendedDigits : kStandardDigits;
    for (std::size_t digit = digits; digit-- > 0;) text += kHex[(identifier >> (4 * digit)) & 0xF];
    text += '#';
    // The second bound keeps a length above 8 from reading beyond the data of a classic frame.
    for (std::uint8_t i = 0; i < length && i < brenlo::kMaxDataLength; ++i) {
        text += kHex[data[i] >> 4];
        text += kHex[data[i] & 0xF];
    }
    return text;
}

}  // namespace tlv
