#include "can_bus.h"

#include "frame_length.h"

namespace tlv {

std::uint64_t CanBus::transmit(const CanFrame& frame, unsigned node, std::uint8_t origin,
                               std::uint32_t clocksPerBit, std::uint64_t start, std::uint32_t lostBy,
                               std::uint8_t error, bool errorPassive) {
    current_.frame = frame;
    current_.node = static_cast<std::uint8_t>(node);
    current_.origin = origin;
    current_.clocksPerBit = clocksPerBit;
    current_.bits = error == kBusErrorNone ? stuffedFrameBits(frame) : failedAttemptBits(frame);
    current_.lostBy = lostBy;
    current_.error = error;
    current_.start = start;
    const std::uint32_t suspended = error != kBusErrorNone && errorPassive ? kSuspendTransmissionBits : 0;
    current_.end = start + bitsMicros(current_.bits + kInterframeBits + suspended, clocksPerBit);
    onBus_ = true;
    freeAt_ = current_.end;
    return current_.end;
}

}  // namespace tlv
