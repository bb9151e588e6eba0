// Bit timing of the card's controllers: timing0 and timing1 are the BTR0 and BTR1 registers of a
// controller clocked at 16 MHz. A bit lasts 2 * BRP * (1 + TSEG1 + TSEG2) clock periods, where
// BRP = (BTR0 & 0x3F) + 1, TSEG1 = (BTR1 & 0x0F) + 1 and TSEG2 = ((BTR1 >> 4) & 7) + 1; the
// synchronisation jump width (BTR0 bits 6-7) and sampling mode (BTR1 bit 7) do not change the rate.
// Two channels share a bit rate exactly when their bit lengths in clock periods are equal, so the
// model keeps rates as "clocks per bit" and never rounds.
#pragma once

#include <cstdint>

namespace tlv {

constexpr std::uint32_t kControllerClockHz = 16000000;
constexpr std::uint32_t kMinClocksPerBit = 16;  // 1 Mbit/s, the fastest CAN rate

// Clocks per bit for the register pair, or 0 when the rate would exceed 1 Mbit/s.
std::uint32_t clocksPerBit(std::uint8_t timing0, std::uint8_t timing1);

// Bit rate in bit/s (rounded down) of a clocks-per-bit value; 0 for 0.
std::uint32_t bitRateOf(std::uint32_t clocksPerBit);

// A register pair giving exactly bitRate (sample point near 87 %), false when none does.
bool timingForBitRate(std::uint32_t bitRate, std::uint8_t* timing0, std::uint8_t* timing1);

// Bits a standard data frame of length data bytes occupies on the bus, including the
// interframe space and the worst case of stuff bits.
std::uint32_t frameBits(std::uint8_t length);

// Microseconds the frame occupies the bus, rounded up.
std::uint64_t frameMicros(std::uint8_t length, std::uint32_t clocksPerBit);

}  // namespace tlv
