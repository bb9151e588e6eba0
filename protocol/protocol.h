// Requests and records exchanged with the card's kernel driver. Shared by the library and by the
// virtual card, so it depends on nothing but <cstdint>, <cstddef> and its neighbours here (it
// compiles freestanding).
#pragma once

#include <cstddef>
#include <cstdint>

#include "device_names.h"
#include "little_endian.h"

namespace brenlo {

// The card's devices: the device names the library tries, one channel table entry each.
constexpr unsigned kDeviceCount = TLV_DEVICE_COUNT;
constexpr char kDevicePathFormat[] = "\\\\.\\" TLV_DEVICE_BASE_NAME "%d";
constexpr std::size_t kDevicePathSize = 16;    // "\\.\TLVDEV_19" is 13 characters

// Device type 0x8000, any access, buffered: 0x80000000 + 4 * function.
constexpr std::uint32_t requestCode(std::uint32_t function) { return 0x80000000u + 4u * function; }

constexpr std::uint32_t IOCTL_CAN_SEND_MSG = requestCode(0x800);
constexpr std::uint32_t IOCTL_CAN_GET_MSG = requestCode(0x801);
constexpr std::uint32_t IOCTL_CAN_RESET_QUEUE = requestCode(0x802);
constexpr std::uint32_t IOCTL_CAN_BLINK_COMMS_LED = requestCode(0x805);
constexpr std::uint32_t IOCTL_CAN_BLINK_ERROR_LED = requestCode(0x806);
constexpr std::uint32_t IOCTL_CAN_READ_STATUS = requestCode(0x807);
constexpr std::uint32_t IOCTL_CAN_SET_BUS_PARAM = requestCode(0x80A);
constexpr std::uint32_t IOCTL_CAN_GET_ERROR_COUNTERS = requestCode(0x80B);
constexpr std::uint32_t IOCTL_CAN_RESET_ERROR_COUNTERS = requestCode(0x80C);
constexpr std::uint32_t IOCTL_CAN_DISABLE = requestCode(0x80D);
constexpr std::uint32_t IOCTL_CAN_GET_CHANNEL_COUNT = requestCode(0x80E);

static_assert(IOCTL_CAN_SEND_MSG == 0x80002000u, "request code layout");
static_assert(IOCTL_CAN_GET_CHANNEL_COUNT == 0x80002038u, "request code layout");

constexpr std::uint8_t kMaxDataLength = 8;

// Records are byte arrays, multi-byte fields little-endian (loadLe32, storeLe32), so they have no
// padding and need no packing pragmas.

// Input of IOCTL_CAN_SEND_MSG, output of IOCTL_CAN_GET_MSG.
struct CanMsgRecord {
    std::uint8_t cardChannel;   // sent; not read in an answer
    std::uint8_t data[8];
    std::uint8_t reserved[2];
    std::uint8_t length;        // valid data bytes, 0 to 8; above 8 in an answer: no message
    std::uint8_t identifier[4];
};
static_assert(sizeof(CanMsgRecord) == 16, "CanMsgRecord size");
static_assert(offsetof(CanMsgRecord, data) == 1, "CanMsgRecord layout");
static_assert(offsetof(CanMsgRecord, length) == 11, "CanMsgRecord layout");
static_assert(offsetof(CanMsgRecord, identifier) == 12, "CanMsgRecord layout");

// One acceptance filter word: two bytes, then two zero bytes.
struct FilterWordRecord {
    std::uint8_t bytes[2];
    std::uint8_t zero[2];
};

// Input of IOCTL_CAN_SET_BUS_PARAM.
struct BusParamRecord {
    std::uint8_t cardChannel;
    std::uint8_t reserved1[3];
    FilterWordRecord code1;
    FilterWordRecord code2;
    FilterWordRecord mask1;
    FilterWordRecord mask2;
    std::uint8_t timing0;
    std::uint8_t timing1;
    std::uint8_t reserved2[2];
};
static_assert(sizeof(BusParamRecord) == 24, "BusParamRecord size");
static_assert(offsetof(BusParamRecord, code1) == 4, "BusParamRecord layout");
static_assert(offsetof(BusParamRecord, code2) == 8, "BusParamRecord layout");
static_assert(offsetof(BusParamRecord, mask1) == 12, "BusParamRecord layout");
static_assert(offsetof(BusParamRecord, mask2) == 16, "BusParamRecord layout");
static_assert(offsetof(BusParamRecord, timing0) == 20, "BusParamRecord layout");
static_assert(offsetof(BusParamRecord, timing1) == 21, "BusParamRecord layout");

// Input of IOCTL_CAN_BLINK_COMMS_LED and IOCTL_CAN_BLINK_ERROR_LED.
struct LedRecord {
    std::uint8_t cardChannel;
    std::uint8_t blinkValue;
    std::uint8_t reserved;
};
static_assert(sizeof(LedRecord) == 3, "LedRecord size");

// Answer of IOCTL_CAN_GET_ERROR_COUNTERS: a 20-byte buffer of which at least 8 bytes must come back.
struct ErrorCounterRecord {
    std::uint8_t busErrors[4];
    std::uint8_t overruns[4];
    std::uint8_t unused[12];
};
static_assert(sizeof(ErrorCounterRecord) == 20, "ErrorCounterRecord size");
static_assert(offsetof(ErrorCounterRecord, overruns) == 4, "ErrorCounterRecord layout");
constexpr std::uint32_t kErrorCounterMinAnswer = 8;

// An 11-bit identifier as a filter word: bits 10..3 in the first byte, bits 2..0 at the top of the
// second. Mask words also set the five unused low bits, so those bits never matter.
constexpr std::uint8_t filterByte0(std::uint32_t identifier) {
    return static_cast<std::uint8_t>((identifier >> 3) & 0xFF);
}
constexpr std::uint8_t filterByte1(std::uint32_t identifier, bool isMask) {
    return static_cast<std::uint8_t>(((identifier << 5) & 0xFF) | (isMask ? 0x1F : 0x00));
}

}  // namespace brenlo
