#include "ascii_arguments.h"

namespace tlv {

bool asciiArguments(const std::vector<std::u16string>& wide, std::vector<std::string>& args, std::string& error) {
    args.clear();
    for (std::size_t n = 0; n < wide.size(); ++n) {
        std::string narrow;
        for (const char16_t unit : wide[n]) {
            if (unit > 0x7F) {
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

}  // namespace tlv
