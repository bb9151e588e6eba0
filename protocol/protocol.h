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
constexpr std::uint32_t functionOf(std::uint32_t code) { return (code - 0x80000000u) / 4u; }

constexpr std::uint8_t kMaxDataLength = 8;

// Records are structs of bytes and little-endian fields (little_endian.h); their byte layout is
// proven by protocol/tests/record_layout_test.cpp.

// Input of IOCTL_CAN_SEND_MSG, output of IOCTL_CAN_GET_MSG.
struct CanMsgRecord {
    std::uint8_t cardChannel;   // sent; not read in an answer
    std::uint8_t data[8];
    std::uint8_t reserved[2];
    std::uint8_t length;        // valid data bytes, 0 to 8; above 8 in an answer: no message
    Le32 identifier;
};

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

// Input of IOCTL_CAN_BLINK_COMMS_LED and IOCTL_CAN_BLINK_ERROR_LED.
struct LedRecord {
    std::uint8_t cardChannel;
    std::uint8_t blinkValue;
    std::uint8_t reserved;
};

// Answer of IOCTL_CAN_GET_ERROR_COUNTERS: a 20-byte buffer of which at least 8 bytes must come back.
struct ErrorCounterRecord {
    Le32 busErrors;
    Le32 overruns;
    std::uint8_t unused[12];
};
constexpr std::uint32_t kErrorCounterMinAnswer = 8;

// An 11-bit identifier as a filter word: bits 10..3 in the first byte, bits 2..0 at the top of the
// second. Mask words also set the five unused low bits, so those bits never matter.
constexpr std::uint8_t filterByte0(std::uint32_t identifier) {
    return static_cast<std::uint8_t>((identifier >> 3) & 0xFF);
}
constexpr std::uint8_t filterByte1(std::uint32_t identifier, bool isMask) {
    return static_cast<std::uint8_t>(((identifier << 5) & 0xFF) | (isMask ? 0x1F : 0x00));
}

// Records of one byte, and the absence of one.
struct ChannelRecord {
    std::uint8_t cardChannel;  // the device's channel on its card
};
// The input of the requests about the device itself, not a channel of its card: one byte, 0.
struct ZeroByteRecord {
    std::uint8_t zero;
};
struct StatusRecord {
    std::uint8_t status;
};
struct ChannelCountRecord {
    std::uint8_t channelsPerCard;
};
struct NoRecord {};

// Bytes of a record on the wire: NoRecord has none.
template <typename Record>
inline constexpr std::uint32_t kRecordSize = sizeof(Record);
template <>
inline constexpr std::uint32_t kRecordSize<NoRecord> = 0;

// The card's requests on TLVDEV_<n>, the one table of them: function number, name (the code is
// IOCTL_CAN_<name>), input record, answer record. X(function, name, input, answer) per row.
#define BRENLO_CARD_REQUESTS(X)                                       \
    X(0x800, SEND_MSG, CanMsgRecord, NoRecord)                         \
    X(0x801, GET_MSG, ChannelRecord, CanMsgRecord)                     \
    X(0x802, RESET_QUEUE, ChannelRecord, NoRecord)                     \
    X(0x805, BLINK_COMMS_LED, LedRecord, NoRecord)                     \
    X(0x806, BLINK_ERROR_LED, LedRecord, NoRecord)                     \
    X(0x807, READ_STATUS, ZeroByteRecord, StatusRecord)                \
    X(0x80A, SET_BUS_PARAM, BusParamRecord, NoRecord)                  \
    X(0x80B, GET_ERROR_COUNTERS, ChannelRecord, ErrorCounterRecord)    \
    X(0x80C, RESET_ERROR_COUNTERS, ChannelRecord, NoRecord)            \
    X(0x80D, DISABLE, ChannelRecord, NoRecord)                         \
    X(0x80E, GET_CHANNEL_COUNT, ZeroByteRecord, ChannelCountRecord)

#define BRENLO_REQUEST_CODE_CONSTANT(function, name, input, answer) \
    constexpr std::uint32_t IOCTL_CAN_##name = requestCode(function);
BRENLO_CARD_REQUESTS(BRENLO_REQUEST_CODE_CONSTANT)
#undef BRENLO_REQUEST_CODE_CONSTANT

// A request of a table, its records by size.
struct RequestShape {
    std::uint32_t code;
    const char* name;
    std::uint32_t inSize;
    std::uint32_t outSize;
};

#define BRENLO_CARD_REQUEST_SHAPE(function, name, input, answer) \
    {requestCode(function), #name, kRecordSize<input>, kRecordSize<answer>},
constexpr RequestShape kCardRequests[] = {BRENLO_CARD_REQUESTS(BRENLO_CARD_REQUEST_SHAPE)};
#undef BRENLO_CARD_REQUEST_SHAPE
constexpr unsigned kCardRequestCount = sizeof kCardRequests / sizeof kCardRequests[0];

// The wire layout of every record, offset by offset, in every build that compiles it (the DLL's and
// the driver's included); protocol/tests/record_layout_test.cpp shows the bytes.
#define BRENLO_AT(record, field, offset) (offsetof(record, field) == (offset))
static_assert(BRENLO_AT(CanMsgRecord, cardChannel, 0) && BRENLO_AT(CanMsgRecord, data, 1) &&
              BRENLO_AT(CanMsgRecord, reserved, 9) && BRENLO_AT(CanMsgRecord, length, 11) &&
              BRENLO_AT(CanMsgRecord, identifier, 12) &&
              sizeof(CanMsgRecord) == 16, "CanMsgRecord layout");
static_assert(BRENLO_AT(FilterWordRecord, bytes, 0) && BRENLO_AT(FilterWordRecord, zero, 2) &&
              sizeof(FilterWordRecord) == 4, "FilterWordRecord layout");
static_assert(BRENLO_AT(BusParamRecord, cardChannel, 0) &&
              BRENLO_AT(BusParamRecord, reserved1, 1) && BRENLO_AT(BusParamRecord, code1, 4) &&
              BRENLO_AT(BusParamRecord, code2, 8) && BRENLO_AT(BusParamRecord, mask1, 12) &&
              BRENLO_AT(BusParamRecord, mask2, 16) && BRENLO_AT(BusParamRecord, timing0, 20) &&
              BRENLO_AT(BusParamRecord, timing1, 21) && BRENLO_AT(BusParamRecord, reserved2, 22) &&
              sizeof(BusParamRecord) == 24, "BusParamRecord layout");
static_assert(BRENLO_AT(LedRecord, cardChannel, 0) && BRENLO_AT(LedRecord, blinkValue, 1) &&
              BRENLO_AT(LedRecord, reserved, 2) && sizeof(LedRecord) == 3, "LedRecord layout");
static_assert(BRENLO_AT(ErrorCounterRecord, busErrors, 0) &&
              BRENLO_AT(ErrorCounterRecord, overruns, 4) &&
              BRENLO_AT(ErrorCounterRecord, unused, 8) &&
              sizeof(ErrorCounterRecord) == 20, "ErrorCounterRecord layout");
static_assert(BRENLO_AT(ChannelRecord, cardChannel, 0) &&
              sizeof(ChannelRecord) == 1, "ChannelRecord layout");
static_assert(BRENLO_AT(ZeroByteRecord, zero, 0) &&
              sizeof(ZeroByteRecord) == 1, "ZeroByteRecord layout");
static_assert(BRENLO_AT(StatusRecord, status, 0) &&
              sizeof(StatusRecord) == 1, "StatusRecord layout");
static_assert(BRENLO_AT(ChannelCountRecord, channelsPerCard, 0) &&
              sizeof(ChannelCountRecord) == 1, "ChannelCountRecord layout");

// The codes are part of the wire: existing programs send these numbers.
static_assert(IOCTL_CAN_SEND_MSG == 0x80002000u && IOCTL_CAN_GET_CHANNEL_COUNT == 0x80002038u,
              "request code layout");

}  // namespace brenlo
