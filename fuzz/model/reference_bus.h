// A plain reference of what the card's bus does with each frame that leaves it, written from the
// card's documented behaviour and sharing no code with the card model: between two requests the
// devices' configuration stays as the last request left it, so each frame's fate at every device
// follows from that configuration, the frame and the queue depths, one frame after the other.
// Direct and slow on purpose: bit by bit, device by device.
#pragma once

#include <cstdint>

namespace fuzz {

constexpr unsigned kReferenceDevices = 20;

// A device as a client reads it: what decides which frames it hears and keeps.
struct ReferenceDevice {
    bool present = false;
    bool onBus = false;
    std::uint32_t bitRate = 0;
    std::uint16_t code1 = 0, mask1 = 0, code2 = 0, mask2 = 0;
    std::uint32_t queueDepth = 0;
    std::uint32_t framesReceived = 0, overruns = 0, busErrors = 0;
};

// A filter pair passes a frame's word when every bit its mask leaves 0 is the code's bit.
inline bool referencePairPasses(std::uint16_t word, std::uint16_t code, std::uint16_t mask) {
    for (unsigned bit = 0; bit < 16; ++bit) {
        const bool careful = ((mask >> bit) & 1u) == 0;
        if (careful && ((word >> bit) & 1u) != ((code >> bit) & 1u)) return false;
    }
    return true;
}

// The frame's word is its 11-bit identifier in bits 5 to 15; either pair may take it.
inline bool referenceAccepts(const ReferenceDevice& device, std::uint32_t identifier) {
    std::uint16_t word = 0;
    for (unsigned bit = 0; bit < 11; ++bit)
        if ((identifier >> bit) & 1u) word = static_cast<std::uint16_t>(word | (1u << (bit + 5)));
    return referencePairPasses(word, device.code1, device.mask1) || referencePairPasses(word, device.code2, device.mask2);
}

// Where one frame went, one bit per device.
struct ReferenceFate {
    std::uint32_t deliveredTo = 0, busErrorAt = 0, overrunAt = 0;
};

// The fate of a frame of `bitRate` from `origin` (a device number, or above for other nodes) at
// every device, given the queue capacity; the devices' queues and counters move on with it.
// Rates below 10 kbit/s are reported as `ambiguous`: there two register pairs may share one
// rounded rate, so equal rates do not prove equal bit timing.
inline ReferenceFate referenceDeliver(ReferenceDevice (&devices)[kReferenceDevices], std::uint32_t identifier,
                                      std::uint32_t bitRate, unsigned origin, std::uint32_t capacity,
                                      bool& ambiguous) {
    ReferenceFate fate;
    ambiguous = false;
    for (unsigned n = 0; n < kReferenceDevices; ++n) {
        ReferenceDevice& device = devices[n];
        if (!device.present || !device.onBus || n == origin) continue;  // a node does not hear itself
        const std::uint32_t bit = 1u << n;
        if (device.bitRate != bitRate) {
            fate.busErrorAt |= bit;
            device.busErrors += 1;
            continue;
        }
        if (bitRate < 10000) ambiguous = true;
        if (!referenceAccepts(device, identifier)) continue;
        if (device.queueDepth >= capacity) {
            fate.overrunAt |= bit;
            device.overruns += 1;
        } else {
            fate.deliveredTo |= bit;
            device.queueDepth += 1;
            device.framesReceived += 1;
        }
    }
    return fate;
}

// A frame's bits from start of frame to end of frame, written out bit by bit: its fields, the
// CRC-15 (polynomial 0x4599) over them, a stuff bit after every five equal bits up to the CRC's
// end, then CRC delimiter, ACK slot and delimiter, end of frame. Above 0x7FF it is extended.
inline std::uint32_t referenceFrameBits(std::uint32_t identifier, std::uint8_t length, const std::uint8_t* data) {
    std::uint8_t bits[160];
    unsigned count = 0;
    const auto put = [&](std::uint32_t value, unsigned width) {
        for (unsigned bit = width; bit > 0; --bit) bits[count++] = static_cast<std::uint8_t>(value >> (bit - 1) & 1u);
    };
    put(0, 1);
    if (identifier > 0x7FF) {
        put(identifier >> 18 & 0x7FF, 11);
        put(3, 2);
        put(identifier & 0x3FFFF, 18);
        put(0, 3);
    } else {
        put(identifier, 11);
        put(0, 3);
    }
    if (length > 8) length = 8;
    put(length, 4);
    for (unsigned i = 0; i < length; ++i) put(data[i], 8);
    std::uint32_t crc = 0;
    for (unsigned i = 0; i < count; ++i) {
        const std::uint32_t next = (bits[i] ^ (crc >> 14)) & 1u;
        crc = (crc << 1) & 0x7FFF;
        if (next) crc ^= 0x4599;
    }
    put(crc, 15);
    // The bits as sent, stuff bits among them: a run of five equal ones gets the opposite bit.
    std::uint32_t sent = 0, run = 0;
    std::uint8_t last = 2;
    for (unsigned i = 0; i < count; ++i) {
        run = bits[i] == last ? run + 1 : 1;
        last = bits[i];
        ++sent;
        if (run == 5) {
            ++sent;
            last = static_cast<std::uint8_t>(1 - last);
            run = 1;
        }
    }
    return sent + 10;
}

}  // namespace fuzz
