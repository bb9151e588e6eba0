// The one CAN bus that joins all channels: frames take the bus one after another in the order they
// were put on it, each starting when the bus is free and lasting its transmission time.
#pragma once

#include <cstdint>

#include "can_frame.h"
#include "ring_buffer.h"

namespace tlv {

struct BusTransmission {
    CanFrame frame;
    std::uint8_t origin = 0;  // device number, kOriginGenerator0 + slot or kOriginRemote
    std::uint32_t clocksPerBit = 0;
    std::uint64_t start = 0;
    std::uint64_t end = 0;
};

class CanBus {
public:
    // Room for one frame per channel, one per generator and the one-off remote frames.
    static constexpr std::uint32_t kCapacity = 64;

    void clear() {
        transmissions_.clear();
        freeAt_ = 0;
    }
    std::uint64_t freeAt() const { return freeAt_; }
    bool empty() const { return transmissions_.empty(); }

    // Puts the frame on the bus at `at` or when the bus is free, whichever is later, and returns
    // when it will have left.
    std::uint64_t transmit(const CanFrame& frame, std::uint8_t origin, std::uint32_t clocksPerBit,
                           std::uint64_t at);

    // The frame that leaves the bus next, if it has left by `now`.
    const BusTransmission* leftBy(std::uint64_t now) const {
        if (transmissions_.empty() || transmissions_.front().end > now) return nullptr;
        return &transmissions_.front();
    }
    void popLeft() { transmissions_.pop(); }
    // withItems: each frame on the bus checked too, beside the indices.
    bool consistent(bool withItems) const {
        if (!withItems) return transmissions_.indicesValid();
        return transmissions_.consistent([](const BusTransmission& t) { return t.frame.length <= 8 && t.clocksPerBit != 0; });
    }

private:
    RingBuffer<BusTransmission, kCapacity> transmissions_;
    std::uint64_t freeAt_ = 0;
};

}  // namespace tlv
