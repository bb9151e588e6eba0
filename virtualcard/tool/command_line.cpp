/*
 * Hands out a command's words from left to right, each read moving one shared position forward.
 * The typed readers build on word(), so a missing word is reported in one place. Commands finish
 * with end(), which refuses leftovers.
 */
#include "command_line.h"

#include "tool_text.h"

namespace tlv {

std::string Args::word(const char* what) {
    if (done()) throw UsageError{std::string("missing ") + what};
    return words_[next_++];
}

std::uint64_t Args::number(const char* what, std::uint64_t max) {
    const std::string text = word(what);
    std::uint64_t value = 0;
    if (!parseNumber(text, max, value))
        throw UsageError{std::string(what) + " must be a number up to " + std::to_string(max) + ": '" + text + "'"};
    return value;
}

std::uint64_t Args::optionalNumber(const char* what, std::uint64_t otherwise) {
    // Only a missing word gives the default; a word that is present but no valid number still
    // throws.
    return done() ? otherwise : number(what);
}

std::uint32_t Args::device() {
    const std::string text = word("device");
    std::uint32_t device = 0;
    if (!parseDevice(text, device)) throw UsageError{"not a device (a number or " TLV_DEVICE_BASE_NAME "n): '" + text + "'"};
    return device;
}

void Args::end() {
    if (!done()) throw UsageError{"unexpected argument '" + words_[next_] + "'"};
}

}  // namespace tlv
