/*
 * Queues each frame behind those already on the bus, so transmissions never overlap and end times
 * stay in order, which lets leftBy check only the front.
 */
#include "can_bus.h"

#include "bit_timing.h"

namespace tlv {

std::uint64_t CanBus::transmit(const CanFrame& frame, std::uint8_t origin,
                               std::uint32_t clocksPerBit, std::uint64_t at) {
    const std::uint64_t start = at > freeAt_ ? at : freeAt_;
    const std::uint64_t end = start + frameMicros(frame.length, clocksPerBit);
    transmissions_.push({frame, origin, clocksPerBit, start, end});
    freeAt_ = end;
    return end;
}

}  // namespace tlv
