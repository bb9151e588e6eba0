// The system's facts, the one table of them: what the library, the card, tlvctl and the bindings
// must agree on. C++ code uses the constants; tools/writer writes them for the Python package, the
// C# class and the texts. A row is X(name, value, what it is).
#pragma once

#include <cstdint>

#include "bit_timing.h"
#include "device_names.h"

#define BRENLO_FACTS(X)                                                                          \
    X(kDeviceCount, TLV_DEVICE_COUNT, "devices the library tries, TLVDEV_0 upwards")            \
    X(kSendAttempts, 750, "attempts of a send the driver refuses, before cpSendCANMsg gives up") \
    X(kSendRetryMilliseconds, 1, "sleep between two attempts of a send")                         \
    X(kBusParamSettleMilliseconds, 350, "wait after the driver accepted bus parameters")         \
    X(kDefaultQueueCapacity, 256, "frames a receive queue of the card holds by default")         \
    X(kMaxQueueCapacity, 512, "the largest receive queue the card can be given")                 \
    X(kDefaultTransmitDepth, 32, "frames a device's transmit queue holds by default")          \
    X(kMaxTransmitDepth, 256, "the largest transmit queue a device can be given")               \
    X(kBusLogCapacity, 4096, "newest frames the card's bus log keeps")                           \
    X(kRequestLogCapacity, 4096, "newest requests the card's request log keeps")                 \
    X(kPlaybackCapacity, 1024, "frames of a played log the card holds at once")                  \
    X(kPlaybackChunk, 16, "frames of a played log per control request")

// The standard bit rates' registers: X(bit rate, BTR0, BTR1), 16 time quanta per bit with the
// sample point at 87.5 %; 800 kbit/s has 10 quanta (80 %) and 1 Mbit/s 8 (75 %).
#define BRENLO_BIT_TIMINGS(X) \
    X(10000, 0x31, 0x1C)      \
    X(20000, 0x18, 0x1C)      \
    X(50000, 0x09, 0x1C)      \
    X(100000, 0x04, 0x1C)     \
    X(125000, 0x03, 0x1C)     \
    X(250000, 0x01, 0x1C)     \
    X(500000, 0x00, 0x1C)     \
    X(800000, 0x00, 0x16)     \
    X(1000000, 0x00, 0x14)

namespace facts {

#define BRENLO_FACT_CONSTANT(name, value, what) constexpr std::uint32_t name = value;
BRENLO_FACTS(BRENLO_FACT_CONSTANT)
#undef BRENLO_FACT_CONSTANT

// Each row's registers give its rate at the controller's clock, exactly.
#define BRENLO_BIT_TIMING_CHECK(rate, btr0, btr1)                                        \
    static_assert(tlv::clocksPerBit(btr0, btr1) != 0 &&                                  \
                      tlv::kControllerClockHz % tlv::clocksPerBit(btr0, btr1) == 0 &&    \
                      tlv::bitRateOf(tlv::clocksPerBit(btr0, btr1)) == (rate),           \
                  "the registers of the row do not give its bit rate");
BRENLO_BIT_TIMINGS(BRENLO_BIT_TIMING_CHECK)
#undef BRENLO_BIT_TIMING_CHECK

}  // namespace facts
