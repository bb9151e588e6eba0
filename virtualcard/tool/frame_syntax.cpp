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

}  // namespace

bool parseHexBytes(const std::string& text, std::uint8_t* data, std::uint8_t& length, std::string& error) {
    length = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '.') {
            ++i;
            continue;
        }
        if (i + 1 >= text.size() || hexDigit(text[i]) < 0 || hexDigit(text[i + 1]) < 0) {
            error = "data must be hex byte pairs: '" + text + "'";
            return false;
        }
        if (length == 8) {
            error = "more than 8 data bytes: '" + text + "'";
            return false;
        }
        data[length++] = static_cast<std::uint8_t>(hexDigit(text[i]) << 4 | hexDigit(text[i + 1]));
        i += 2;
    }
    return true;
}

bool parseFrame(const std::string& text, RemoteFrame& frame, std::string& error) {
    const std::size_t hash = text.find('#');
    if (hash == std::string::npos) {
        error = "a frame is ID#DATA, for example 780#0A3C0B: '" + text + "'";
        return false;
    }
    const std::string id = text.substr(0, hash);
    if (id.empty() || id.size() > 8) {
        error = "the identifier needs 1 to 8 hex digits: '" + text + "'";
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
    if (!data.empty() && (data[0] == 'R' || data[0] == 'r')) {
        error = "remote transmission requests are not supported: '" + text + "'";
        return false;
    }
    RemoteFrame parsed;
    parsed.identifier = identifier;
    if (!parseHexBytes(data, parsed.data, parsed.length, error)) return false;
    frame = parsed;
    return true;
}

std::string formatFrame(std::uint32_t identifier, std::uint8_t length, const std::uint8_t* data) {
    std::string text;
    const int digits = identifier > 0x7FF ? 8 : 3;
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) text += kHex[(identifier >> shift) & 0xF];
    text += '#';
    for (std::uint8_t i = 0; i < length && i < 8; ++i) {
        text += kHex[data[i] >> 4];
        text += kHex[data[i] & 0xF];
    }
    return text;
}

}  // namespace tlv
