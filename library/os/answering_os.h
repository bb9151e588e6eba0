// A second stand-in for the OS seam, for measuring and for the allocation test: it records nothing
// and answers at once as a card with devices 0 and 1, two channels each, a message always waiting
// and every other request granted. Its own cost is what a benchmark sets beside the library's.
#pragma once

#include <cstdint>

namespace answering {

// The message every GET_MSG delivers.
constexpr std::uint32_t kIdentifier = 0x123;
constexpr std::uint8_t kLength = 8;

// Requests answered since the program started.
std::uint64_t requestCount();

}  // namespace answering
