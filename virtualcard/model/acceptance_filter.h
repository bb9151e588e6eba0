// The acceptance filter of one channel: two (code, mask) pairs of 16-bit words, laid out in the
// BusParamRecord first byte high. A frame's word is its 11-bit identifier shifted left by 5; it
// passes a pair when every bit the mask leaves 0 equals the code's bit, and is accepted when it
// passes either pair.
#pragma once

#include <cstdint>

#include "protocol.h"

namespace tlv {

struct AcceptanceFilter {
    std::uint16_t code1 = 0;
    std::uint16_t mask1 = 0;
    std::uint16_t code2 = 0;
    std::uint16_t mask2 = 0;

    static AcceptanceFilter fromRecord(const brenlo::BusParamRecord& record) {
        return {word(record.code1), word(record.mask1), word(record.code2), word(record.mask2)};
    }

    bool accepts(std::uint32_t identifier) const {
        const std::uint16_t frameWord = static_cast<std::uint16_t>((identifier & 0x7FFu) << 5);
        return passes(frameWord, code1, mask1) || passes(frameWord, code2, mask2);
    }

private:
    static std::uint16_t word(const brenlo::FilterWordRecord& filterWord) {
        return static_cast<std::uint16_t>(filterWord.bytes[0] << 8 | filterWord.bytes[1]);
    }
    static bool passes(std::uint16_t frameWord, std::uint16_t code, std::uint16_t mask) {
        return ((frameWord ^ code) & static_cast<std::uint16_t>(~mask)) == 0;
    }
};

}  // namespace tlv
