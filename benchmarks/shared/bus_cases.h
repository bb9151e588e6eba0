// The kinds of traffic the card's clock is measured under, the same natively and under Wine:
// saturating generators at 1 Mbit/s on a bus where devices 0 and 1 listen at that rate. The quiet
// client reads device 0, the second client polls device 1. The last case is the bus without
// traffic, where the card's clock does not run.
#pragma once

#include <cstdint>

#include "card_control.h"

namespace bench {

struct BusCase {
    const char* name;
    unsigned generators;
    std::uint8_t length;  // or tlv::kRandomLength
    tlv::GeneratorMode identifiers;
    // Device 0's acceptance filter, as the library takes it: a mask bit 1 means "any".
    std::uint16_t code, mask;
};

const BusCase kBusCases[] = {
    {"four generators, random lengths", 4, tlv::kRandomLength, tlv::GeneratorMode::random, 0, 0x7FF},
    {"four generators of empty frames", 4, 0, tlv::GeneratorMode::increment, 0, 0x7FF},
    {"one fixed-length generator, filter takes half", 1, 8, tlv::GeneratorMode::increment, 0x400, 0x3FF},
    {"one fixed-length generator, all take all", 1, 8, tlv::GeneratorMode::fixed, 0, 0x7FF},
    // What the host's requests cost with no clock running, for comparison.
    {"nothing on the bus", 0, 8, tlv::GeneratorMode::fixed, 0, 0x7FF},
};

// 1 Mbit/s on the card's 16 MHz controllers.
constexpr std::uint8_t kTiming0 = 0x00, kTiming1 = 0x14;

// Starts the case's generators, back to back.
inline bool startGenerators(tlv::CardControl& control, const BusCase& c) {
    for (unsigned slot = 0; slot < c.generators; ++slot) {
        tlv::CtlGeneratorRecord settings = tlv::generatorSettings();
        settings.timing0 = kTiming0;
        settings.timing1 = kTiming1;
        settings.length = c.length;
        settings.identifierMode = c.identifiers;
        settings.dataMode = tlv::GeneratorMode::random;
        settings.identifier = 0x100 * slot;
        settings.gapMicros = 0;
        settings.seed = slot + 1;
        if (!control.startGenerator(slot, settings)) return false;
    }
    return true;
}

}  // namespace bench
