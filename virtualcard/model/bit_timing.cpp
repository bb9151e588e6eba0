/*
 * Converts between controller register pairs, clocks per bit and bit rates, and works out how long
 * a frame holds the bus. Clocks per bit links the parts: clocksPerBit produces it, bitRateOf and
 * frameMicros consume it, and 0 stands for no usable rate. The functions keep no state.
 */
#include "bit_timing.h"

namespace tlv {

std::uint32_t clocksPerBit(std::uint8_t timing0, std::uint8_t timing1) {
    const std::uint32_t prescaler = (timing0 & 0x3Fu) + 1;
    const std::uint32_t tseg1 = (timing1 & 0x0Fu) + 1;
    const std::uint32_t tseg2 = ((timing1 >> 4) & 0x07u) + 1;
    // Registers 0x00 and 0x1C give 2 * 1 * (1 + 13 + 2) = 32 clocks, which is 500 kbit/s.
    const std::uint32_t clocks = 2 * prescaler * (1 + tseg1 + tseg2);
    return clocks < kMinClocksPerBit ? 0 : clocks;
}

std::uint32_t bitRateOf(std::uint32_t clocks) {
    return clocks == 0 ? 0 : kControllerClockHz / clocks;
}

bool timingForBitRate(std::uint32_t bitRate, std::uint8_t* timing0, std::uint8_t* timing1) {
    if (bitRate == 0 || kControllerClockHz % bitRate != 0) return false;
    const std::uint32_t clocks = kControllerClockHz / bitRate;
    // Prefer 16 time quanta per bit, then fewer, then more: the usual register tables.
    static constexpr std::uint8_t kQuantaOrder[] = {16, 15, 14, 13, 12, 11, 10, 9, 8,
                                                    17, 18, 19, 20, 21, 22, 23, 24, 25};
    // For 500 kbit/s, 32 clocks fit 16 quanta with prescaler 1, tseg2 2 and tseg1 13, so the pair
    // is 0x00 and 0x1C.
    for (std::uint8_t quanta : kQuantaOrder) {
        if (clocks % (2u * quanta) != 0) continue;
        const std::uint32_t prescaler = clocks / (2u * quanta);
        if (prescaler < 1 || prescaler > 64) continue;
        const std::uint32_t tseg2 = quanta <= 10 ? 2 : quanta / 8;  // 1 + tseg1 + tseg2 = quanta
        const std::uint32_t tseg1 = quanta - 1 - tseg2;
        if (tseg1 > 16) continue;
        *timing0 = static_cast<std::uint8_t>(prescaler - 1);
        *timing1 = static_cast<std::uint8_t>(((tseg2 - 1) << 4) | (tseg1 - 1));
        return true;
    }
    // Both outputs are still untouched here.
    return false;
}

std::uint32_t frameBits(std::uint8_t length) {
    if (length > 8) length = 8;
    // SOF, identifier, RTR, IDE, r0, DLC, data, CRC: the stuffed part.
    const std::uint32_t stuffed = 1 + 11 + 1 + 1 + 1 + 4 + 8u * length + 15;
    // The first stuff bit needs five equal bits, but each one starts the next run, so later ones
    // need only four more: 98 bits give 24.
    const std::uint32_t stuffBits = (stuffed - 1) / 4;
    // CRC delimiter, ACK slot and delimiter, end of frame, interframe space.
    return stuffed + stuffBits + 1 + 2 + 7 + 3;
}

std::uint64_t frameMicros(std::uint8_t length, std::uint32_t clocks) {
    const std::uint64_t totalClocks = static_cast<std::uint64_t>(frameBits(length)) * clocks;
    const std::uint64_t clocksPerMicro = kControllerClockHz / 1000000;
    // Adding 15 before dividing by 16 rounds up: 990 clocks become 62 microseconds, not 61.
    return (totalClocks + clocksPerMicro - 1) / clocksPerMicro;
}

}  // namespace tlv
