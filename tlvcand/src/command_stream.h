// Cuts a client's byte stream into commands: each runs from "<" to the next ">", whatever TCP
// segments it came in; whitespace between commands is ignored. A command longer than the limit
// and text outside commands are reported once each and skipped, so a client's garbage costs the
// server no more than the limit in memory.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tlvcand {

constexpr std::size_t kMaxCommandLength = 256;  // between "<" and ">"; the longest valid is under 80

class CommandStream {
public:
    enum class Kind { none, command, tooLong, strayText };
    struct Item {
        Kind kind = Kind::none;
        std::string_view text;  // a command's inside, valid until the next call
    };

    // Takes bytes from data[0..size) up to the end of the next item, and returns how many it took;
    // item.kind is none when all were taken and no item ended.
    std::size_t next(const char* data, std::size_t size, Item& item);

private:
    bool inCommand_ = false;
    std::size_t garbage_ = 0;  // bytes of the stray text or the over-long command in progress
    std::string command_;
};

}  // namespace tlvcand
