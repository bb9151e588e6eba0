#include "panel_texts.h"

namespace panel_texts {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string messageDisplay(std::int32_t identifier, std::uint8_t length, const std::uint8_t data[8]) {
    std::string text = "Ident = " + std::to_string(identifier) + " Size = " + std::to_string(length) +
                       " Msg = " + std::to_string(data[0]);
    for (int i = 1; i < 8; ++i) {
        text += ' ';
        text += std::to_string(data[i]);
    }
    text += ' ';
    return text;
}

std::string addToDecimal(const std::string& text, std::uint64_t amount) {
    std::size_t pos = 0;
    while (pos < text.size() && isBlank(text[pos])) ++pos;
    std::size_t end = pos;
    while (end < text.size() && isDigit(text[end])) ++end;
    while (pos + 1 < end && text[pos] == '0') ++pos;  // no leading zeros in the result

    // Column by column from the right, the amount's digits and the carry added in.
    std::string digits = pos == end ? "0" : text.substr(pos, end - pos);
    unsigned carry = 0;
    for (std::size_t i = digits.size(); i-- > 0 && (amount || carry);) {
        const unsigned sum = unsigned(digits[i] - '0') + unsigned(amount % 10) + carry;
        amount /= 10;
        digits[i] = char('0' + sum % 10);
        carry = sum / 10;
    }
    // What is left goes in front: the rest of the amount with the last carry.
    if (amount || carry) digits.insert(0, std::to_string(amount + carry));
    return digits;
}

std::optional<std::uint8_t> parseChannelReply(const std::string& reply) {
    std::size_t pos = 0;
    std::size_t end = reply.size();
    while (pos < end && isBlank(reply[pos])) ++pos;
    while (end > pos && isBlank(reply[end - 1])) --end;
    if (pos == end) return std::nullopt;

    unsigned value = 0;
    for (std::size_t i = pos; i < end; ++i) {
        if (!isDigit(reply[i])) return std::nullopt;
        value = value * 10 + unsigned(reply[i] - '0');
        if (value > 255) return std::nullopt;
    }
    return static_cast<std::uint8_t>(value);
}

}  // namespace panel_texts
