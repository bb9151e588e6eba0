// How long a frame holds the bus, to the bit: its real bits from start of frame to the end of the
// CRC (CRC-15) with a stuff bit after every five equal ones, then CRC delimiter, ACK slot and
// delimiter, end of frame, and the interframe space before the next frame may start. An
// identifier above 0x7FF travels as an extended frame (the card's frames carry no format bit).
#pragma once

#include <cstdint>

#include "can_frame.h"

namespace tlv {

constexpr std::uint32_t kMaxStandardIdentifier = 0x7FF;
constexpr std::uint32_t kInterframeBits = 3;

inline bool extendedFrame(const CanFrame& frame) { return frame.identifier > kMaxStandardIdentifier; }

// Bits from start of frame to end of frame, stuff bits included.
std::uint32_t stuffedFrameBits(const CanFrame& frame);

// A failed attempt, found at the ACK slot (no acknowledgement, or the sender's bit error counted
// there): the frame up to the ACK slot, the error flag and the error delimiter.
constexpr std::uint32_t kErrorFlagBits = 6, kErrorDelimiterBits = 8;
// An error-passive sender waits this long more before it sends again.
constexpr std::uint32_t kSuspendTransmissionBits = 8;
std::uint32_t failedAttemptBits(const CanFrame& frame);

// The fewest bits any frame of `length` data bytes takes, interframe space included: no stuff bit.
constexpr std::uint32_t unstuffedBusBits(std::uint8_t length, bool extended) {
    return (extended ? 64u : 44u) + 8u * (length > 8 ? 8u : length) + kInterframeBits;
}

// Microseconds of `bits` at `clocksPerBit` of the controllers' clock, rounded up.
std::uint64_t bitsMicros(std::uint32_t bits, std::uint32_t clocksPerBit);

// Microseconds the frame holds the bus, interframe space included, rounded up.
inline std::uint64_t busMicros(const CanFrame& frame, std::uint32_t clocksPerBit) {
    return bitsMicros(stuffedFrameBits(frame) + kInterframeBits, clocksPerBit);
}

}  // namespace tlv
