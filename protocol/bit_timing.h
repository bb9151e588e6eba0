// Bit timing of the card's controllers, the one arithmetic of it (freestanding): timing0 and
// timing1 are the BTR0 and BTR1 registers of a controller whose clock is the card's 16 MHz
// oscillator divided by two, 8 MHz. A time quantum lasts BRP = (BTR0 & 0x3F) + 1 clock periods, a
// bit 1 + TSEG1 + TSEG2 quanta, where TSEG1 = (BTR1 & 0x0F) + 1 and TSEG2 = ((BTR1 >> 4) & 7) + 1;
// the synchronisation jump width (BTR0 bits 6-7) and sampling mode (BTR1 bit 7) do not change the
// rate. Two channels share a bit rate exactly when their bit lengths in clock periods are equal, so
// the card keeps rates as "clocks per bit" and never rounds.
#pragma once

#include <cstdint>

namespace tlv {

constexpr std::uint32_t kOscillatorHz = 16000000;
constexpr std::uint32_t kControllerClockHz = kOscillatorHz / 2;
constexpr std::uint32_t kMinClocksPerBit = kControllerClockHz / 1000000;  // 1 Mbit/s, the fastest CAN rate

constexpr std::uint32_t prescalerOf(std::uint8_t timing0) { return (timing0 & 0x3Fu) + 1; }
constexpr std::uint32_t tseg1Of(std::uint8_t timing1) { return (timing1 & 0x0Fu) + 1; }
constexpr std::uint32_t tseg2Of(std::uint8_t timing1) { return ((timing1 >> 4) & 0x07u) + 1; }
constexpr std::uint32_t quantaPerBit(std::uint8_t timing1) { return 1 + tseg1Of(timing1) + tseg2Of(timing1); }

// Per mille of the bit at which the controller samples: after the sync quantum and TSEG1.
constexpr std::uint32_t samplePointPerMille(std::uint8_t timing1) {
    return 1000 * (1 + tseg1Of(timing1)) / quantaPerBit(timing1);
}

// Clocks per bit for the register pair, or 0 when the rate would exceed 1 Mbit/s.
constexpr std::uint32_t clocksPerBit(std::uint8_t timing0, std::uint8_t timing1) {
    const std::uint32_t clocks = prescalerOf(timing0) * quantaPerBit(timing1);
    return clocks < kMinClocksPerBit ? 0 : clocks;
}

// Bit rate in bit/s (rounded down) of a clocks-per-bit value; 0 for 0.
constexpr std::uint32_t bitRateOf(std::uint32_t clocks) { return clocks == 0 ? 0 : kControllerClockHz / clocks; }

// A register pair giving exactly bitRate (sample point near 87 %), false when none does. 16 time
// quanta per bit are preferred, then fewer, then more: the usual register tables.
constexpr bool timingForBitRate(std::uint32_t bitRate, std::uint8_t* timing0, std::uint8_t* timing1) {
    if (bitRate == 0 || kControllerClockHz % bitRate != 0) return false;
    const std::uint32_t clocks = kControllerClockHz / bitRate;
    constexpr std::uint8_t kQuantaOrder[] = {16, 15, 14, 13, 12, 11, 10, 9, 8, 17, 18, 19, 20, 21, 22, 23, 24, 25};
    for (std::uint8_t quanta : kQuantaOrder) {
        if (clocks % quanta != 0) continue;
        const std::uint32_t prescaler = clocks / quanta;
        if (prescaler < 1 || prescaler > 64) continue;
        const std::uint32_t tseg2 = quanta <= 10 ? 2 : quanta / 8;  // 1 + tseg1 + tseg2 = quanta
        const std::uint32_t tseg1 = quanta - 1 - tseg2;
        if (tseg1 > 16) continue;
        *timing0 = static_cast<std::uint8_t>(prescaler - 1);
        *timing1 = static_cast<std::uint8_t>(((tseg2 - 1) << 4) | (tseg1 - 1));
        return true;
    }
    return false;
}

}  // namespace tlv
