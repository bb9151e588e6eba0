// A second reader of candump's log grammar as tlvctl play takes it, kept plain so that play's
// reader and schedule can be checked against it: lines ending in LF (CR LF allowed), the last one
// too, of at most 256 characters, printable ASCII only, each "(SECONDS.FRACTION) IFACE FRAME" with
// single spaces and python-can's " R" or " T" allowed after it; SECONDS 1 to 12 digits, FRACTION 1
// to 6 digits, the leading digits of the microseconds; FRAME cansend's classic frame with an
// identifier up to 0x1FFFFFFF. It walks the text once and shares nothing with candump_log.cpp.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cansend_grammar.h"

namespace fuzz {

struct PlainLogFrame {
    std::uint64_t micros = 0;
    std::string interface;
    PlainFrame frame;
};

inline bool plainDigits(const std::string& text, std::size_t fewest, std::size_t most) {
    if (text.size() < fewest || text.size() > most) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// "(12.5)": 12500000 microseconds.
inline bool readPlainStamp(const std::string& text, std::uint64_t& micros) {
    if (text.size() < 2 || text.front() != '(' || text.back() != ')') return false;
    const std::string inside = text.substr(1, text.size() - 2);
    const std::size_t dot = inside.find('.');
    if (dot == std::string::npos) return false;
    const std::string seconds = inside.substr(0, dot), fraction = inside.substr(dot + 1);
    if (!plainDigits(seconds, 1, 12) || !plainDigits(fraction, 1, 6)) return false;
    std::uint64_t value = 0;
    for (char c : seconds) value = value * 10 + static_cast<std::uint64_t>(c - '0');
    std::uint64_t part = 0, scale = 100000;
    for (char c : fraction) {
        part += static_cast<std::uint64_t>(c - '0') * scale;
        scale /= 10;
    }
    micros = value * 1000000 + part;
    return true;
}

inline bool readPlainLogLine(const std::string& line, PlainLogFrame& read) {
    for (char c : line)
        if (c < 0x20 || c > 0x7E) return false;
    std::vector<std::string> words(1);
    for (char c : line) {
        if (c == ' ') words.emplace_back();
        else words.back() += c;
    }
    if (words.size() == 4 && (words[3] == "R" || words[3] == "T")) words.pop_back();
    if (words.size() != 3 || words[1].empty()) return false;
    if (!readPlainStamp(words[0], read.micros) || !readCansendFrame(words[2], read.frame)) return false;
    read.interface = words[1];
    return read.frame.identifier <= 0x1FFFFFFFu;
}

inline bool readPlainLog(const std::string& text, std::vector<PlainLogFrame>& frames) {
    frames.clear();
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find('\n', at);
        if (end == std::string::npos) return false;  // the last line cut short
        std::string line = text.substr(at, end - at);
        if (line.size() > 256) return false;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        PlainLogFrame frame;
        if (!readPlainLogLine(line, frame)) return false;
        frames.push_back(frame);
        at = end + 1;
    }
    return true;
}

// The candump filter rule: ID:MASK takes a frame whose identifier & MASK is ID & MASK, ID~MASK one
// whose is not; a list takes what any of its filters takes, and no list takes everything.
struct PlainFilter {
    std::uint32_t identifier = 0, mask = 0;
    bool inverse = false;
};

inline bool readPlainHex32(const std::string& text, std::uint32_t& value) {
    if (text.empty()) return false;
    std::uint64_t read = 0;
    for (char c : text) {
        const int digit = plainHexValue(c);
        if (digit < 0) return false;
        read = read * 16 + static_cast<std::uint64_t>(digit);
        if (read > 0xFFFFFFFFu) return false;
    }
    value = static_cast<std::uint32_t>(read);
    return true;
}

inline bool readPlainFilters(const std::string& text, std::vector<PlainFilter>& filters) {
    filters.clear();
    std::vector<std::string> items(1);
    for (char c : text) {
        if (c == ',') items.emplace_back();
        else items.back() += c;
    }
    for (const std::string& item : items) {
        std::size_t split = std::string::npos;
        for (std::size_t i = 0; i < item.size() && split == std::string::npos; ++i)
            if (item[i] == ':' || item[i] == '~') split = i;
        PlainFilter filter;
        if (split == std::string::npos || !readPlainHex32(item.substr(0, split), filter.identifier) ||
            !readPlainHex32(item.substr(split + 1), filter.mask))
            return false;
        filter.inverse = item[split] == '~';
        filters.push_back(filter);
    }
    return true;
}

inline bool plainFiltersTake(const std::vector<PlainFilter>& filters, std::uint32_t identifier) {
    if (filters.empty()) return true;
    for (const PlainFilter& filter : filters) {
        const bool same = (identifier & filter.mask) == (filter.identifier & filter.mask);
        if (filter.inverse ? !same : same) return true;
    }
    return false;
}

}  // namespace fuzz
