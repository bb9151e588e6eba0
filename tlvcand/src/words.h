// A command's words, split on whitespace.
#pragma once

#include <cstddef>
#include <string_view>

namespace tlvcand {

constexpr std::size_t kMaxWords = 16;

// What separates words, and commands from each other.
inline bool isProtocolSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

// Fills words[0..kMaxWords) and returns the count; kMaxWords + 1 when there are more.
std::size_t splitWords(std::string_view text, std::string_view* words);

}  // namespace tlvcand
