/*
 * Narrows UTF-16 arguments to plain strings, stopping at the first unit above 0x7F, and decodes
 * UTF-8 into the UTF-16 that this check takes. The two functions share no state; decoding comes
 * first where arguments arrive as bytes.
 */
#include "ascii_arguments.h"

#include <cstdint>

namespace tlv {

bool asciiArguments(const std::vector<std::u16string>& wide, std::vector<std::string>& args, std::string& error) {
    args.clear();
    for (std::size_t n = 0; n < wide.size(); ++n) {
        std::string narrow;
        for (const char16_t unit : wide[n]) {
            if (unit > 0x7F) {
                // Writes the unit as four hex digits, highest first: a fullwidth 1 gives U+FF11.
                error = "argument " + std::to_string(n + 1) + " holds a character that is not ASCII (U+" +
                        "0123456789ABCDEF"[unit >> 12] + "0123456789ABCDEF"[unit >> 8 & 15] +
                        "0123456789ABCDEF"[unit >> 4 & 15] + "0123456789ABCDEF"[unit & 15] +
                        "); tlvctl takes ASCII only";
                return false;
            }
            narrow += static_cast<char>(unit);
        }
        args.push_back(narrow);
    }
    return true;
}

std::u16string utf16FromUtf8(const std::string& bytes) {
    std::u16string wide;
    for (std::size_t n = 0; n < bytes.size();) {
        const auto lead = static_cast<unsigned char>(bytes[n]);
        const std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
        // The shift leaves the lead byte's payload bits: 0x1F for two bytes, 0x0F for three, 0x07
        // for four.
        std::uint32_t code = length == 1 ? lead : length == 0 ? 0 : lead & (0x7Fu >> length);
        bool valid = length != 0 && n + length <= bytes.size();
        for (std::size_t k = 1; valid && k < length; ++k) {
            const auto next = static_cast<unsigned char>(bytes[n + k]);
            valid = (next & 0xC0) == 0x80;
            code = code << 6 | (next & 0x3Fu);
        }
        if (!valid) {
            wide += u'\uFFFD';
            // Moves on by one byte only, so a good character right after a broken sequence is
            // still found.
            ++n;
            continue;
        }
        // U+1F600 becomes 0xD800 + (0xF600 >> 10) = 0xD83D.
        wide += static_cast<char16_t>(code <= 0xFFFF ? code : 0xD800 + ((code - 0x10000) >> 10));
        n += length;
    }
    return wide;
}

}  // namespace tlv
