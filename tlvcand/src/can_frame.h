// A classic CAN data frame as the server carries it, and the two clocks it is stamped and timed by.
#pragma once

#include <cstdint>

namespace tlvcand {

constexpr std::uint32_t kMaxStandardId = 0x7FF;
constexpr std::uint32_t kMaxExtendedId = 0x1FFFFFFF;
constexpr std::uint8_t kMaxDataLength = 8;

struct CanFrame {
    std::uint32_t id = 0;
    bool extended = false;  // written with 8 digits
    std::uint8_t length = 0;
    std::uint8_t data[kMaxDataLength] = {};
};

// Microseconds since 1970-01-01 UTC: the frames' time stamps.
using EpochMicros = std::int64_t;
// Microseconds of the monotonic clock: the timers.
using MonoMicros = std::int64_t;

struct Now {
    MonoMicros mono = 0;
    EpochMicros wall = 0;
};

// The card's frames carry no format mark: identifiers above 0x7FF are extended.
inline CanFrame cardFrame(std::uint32_t id, std::uint8_t length, const std::uint8_t* data) {
    CanFrame frame;
    frame.id = id;
    frame.extended = id > kMaxStandardId;
    frame.length = length > kMaxDataLength ? kMaxDataLength : length;
    for (std::uint8_t i = 0; i < frame.length; ++i) frame.data[i] = data[i];
    return frame;
}

}  // namespace tlvcand
