/*
 * Parses the comma-separated filter list and tests identifiers against it. The parser works on a
 * private list that replaces the caller's only once every item is valid.
 */
#include "frame_filter.h"

#include "tool_text.h"

namespace tlv {

namespace {

bool parseHex(const std::string& text, std::uint32_t& value) {
    std::uint64_t number = 0;
    // The prefix makes parseNumber read bare digits as hex, so "123" becomes 0x123.
    if (text.empty() || !parseNumber("0x" + text, 0xFFFFFFFFu, number)) return false;
    value = static_cast<std::uint32_t>(number);
    return true;
}

}  // namespace

bool parseFrameFilters(const std::string& text, std::vector<FrameFilter>& filters, std::string& error) {
    std::vector<FrameFilter> parsed;
    std::size_t start = 0;
    // The <= lets an empty last item through to be refused: "1:7FF," ends with start equal to the
    // size, 6.
    while (start <= text.size()) {
        const std::size_t comma = text.find(',', start);
        const std::size_t end = comma == std::string::npos ? text.size() : comma;
        const std::string item = text.substr(start, end - start);
        const std::size_t split = item.find_first_of(":~");
        FrameFilter filter{};
        if (split == std::string::npos || !parseHex(item.substr(0, split), filter.identifier) ||
            !parseHex(item.substr(split + 1), filter.mask)) {
            error = "a filter is ID:MASK or ID~MASK in hex, several separated by commas: '" + item + "'";
            return false;
        }
        filter.inverse = item[split] == '~';
        parsed.push_back(filter);
        start = end + 1;
    }
    filters = parsed;
    return true;
}

bool passesFilters(const std::vector<FrameFilter>& filters, std::uint32_t identifier) {
    if (filters.empty()) return true;
    for (const FrameFilter& filter : filters) {
        // Both sides are masked, so 123:700 passes 1FF, as both give 100.
        const bool matches = (identifier & filter.mask) == (filter.identifier & filter.mask);
        if (matches != filter.inverse) return true;
    }
    return false;
}

}  // namespace tlv
