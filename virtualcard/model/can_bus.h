// The one CAN bus that joins all channels: one frame holds it at a time, from its start for its
// exact stuffed length and the interframe space (frame_length.h). Who starts next, when it is
// free, the card decides by arbitration (arbitration.h) among the frames waiting at the heads of
// the nodes' queues.
#pragma once

#include <cstdint>

#include "arbitration.h"
#include "can_frame.h"

namespace tlv {

struct BusTransmission {
    CanFrame frame;
    std::uint8_t node = 0;    // who sent it (arbitration.h's node numbers)
    std::uint8_t origin = 0;  // the bus log's: device number, kOriginGenerator0 + slot, kOriginRemote...
    std::uint32_t clocksPerBit = 0;
    std::uint32_t bits = 0;    // start of frame to end of frame
    std::uint32_t lostBy = 0;  // nodes that lost arbitration to it, one bit each
    std::uint8_t error = kBusErrorNone;  // the attempt failed: it lasted to the end of the error delimiter
    std::uint64_t start = 0;
    std::uint64_t end = 0;     // the interframe space after it included
};

class CanBus {
public:
    void clear() {
        onBus_ = false;
        freeAt_ = 0;
    }
    // When the frame on the bus, or the last one, leaves it.
    std::uint64_t freeAt() const { return freeAt_; }
    bool empty() const { return !onBus_; }

    // Puts the frame on the free bus at `start`; returns when it will have left.
    std::uint64_t transmit(const CanFrame& frame, unsigned node, std::uint8_t origin, std::uint32_t clocksPerBit,
                           std::uint64_t start, std::uint32_t lostBy, std::uint8_t error = kBusErrorNone,
                           bool errorPassive = false);
    // The bus idle from now to `at`, as after attempts counted without carrying them.
    void freeFrom(std::uint64_t at) { freeAt_ = at; }

    // The frame on the bus, if it has left by `now`.
    const BusTransmission* leftBy(std::uint64_t now) const {
        return onBus_ && current_.end <= now ? &current_ : nullptr;
    }
    // The frame on the bus; only when not empty().
    const BusTransmission& current() const { return current_; }
    void popLeft() { onBus_ = false; }
    bool consistent() const {
        return !onBus_ || (current_.frame.length <= 8 && current_.clocksPerBit != 0 && current_.node < kNodeCount &&
                           current_.end <= freeAt_);
    }

private:
    BusTransmission current_;
    bool onBus_ = false;
    std::uint64_t freeAt_ = 0;
};

}  // namespace tlv
