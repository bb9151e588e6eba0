// One open handle of a device: a listener of its own, as each node on a bus hears every frame.
// It has its own receive queue (the card's queue capacity), its own acceptance filter, and its
// own view of the error counters, which a reset through another handle leaves alone.
#pragma once

#include <cstdint>

#include "acceptance_filter.h"
#include "can_frame.h"
#include "control_protocol.h"
#include "ring_buffer.h"

namespace tlv {

// Which handles are open the card keeps apart (CardModel's set of them): the state of a handle
// nobody holds is left as its last holder's close reset it.
struct OpenHandle {
    std::uint8_t device = 0;  // the device it was opened on
    AcceptanceFilter filter = {};
    std::uint32_t busErrors = 0, overruns = 0, framesReceived = 0;
    RingBuffer<CanFrame, kMaxQueueCapacity> queue;

    // All but the device: what a reset of the card or of the device leaves of a handle still open.
    void reset() {
        filter = {};
        busErrors = overruns = framesReceived = 0;
        queue.clear();
    }
};

}  // namespace tlv
