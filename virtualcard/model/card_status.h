// Bits of the status byte the card answers to IOCTL_CAN_READ_STATUS for one channel.
#pragma once

#include <cstdint>

namespace tlv {

constexpr std::uint8_t kStatusReceiveDataWaiting = 0x01;  // the receive queue holds a frame
constexpr std::uint8_t kStatusTransmitBufferFree = 0x02;  // a send would be taken now
constexpr std::uint8_t kStatusOnBus = 0x04;               // bus parameters set, not disabled since
constexpr std::uint8_t kStatusErrorPassive = 0x08;        // an error count at 128 or more (also while bus off)
constexpr std::uint8_t kStatusBusOff = 0x10;              // the transmit count passed 255: off the bus until it recovers
// Bits 5 to 7 are always 0.

}  // namespace tlv
