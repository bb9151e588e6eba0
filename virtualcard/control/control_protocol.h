// Requests of the virtual card's control device \\.\TLVCTL, shared by the card model, the control
// client, the tlvctl tool and tests. Codes use device type 0x8000, buffered, any access, with
// function numbers from 0x900 up, so they never collide with the card's own requests (0x800 up).
// Every request has one fixed-layout input record and, where it answers, one fixed-layout output
// record; a smaller buffer than the record fails the request, and so does an unknown code.
// Records are byte arrays, multi-byte fields little-endian. Compiles freestanding.
#pragma once

#include <cstddef>
#include <cstdint>

#include "protocol.h"

namespace tlv {

constexpr std::uint32_t TLV_CTL_RESET = brenlo::requestCode(0x900);               // no input
constexpr std::uint32_t TLV_CTL_SET_PRESENT_DEVICES = brenlo::requestCode(0x901); // CtlDeviceMaskRecord
constexpr std::uint32_t TLV_CTL_SET_CHANNELS_PER_CARD = brenlo::requestCode(0x902); // CtlValueRecord
constexpr std::uint32_t TLV_CTL_SET_QUEUE_CAPACITY = brenlo::requestCode(0x903);  // CtlValueRecord
constexpr std::uint32_t TLV_CTL_SET_EMPTY_GET_MSG = brenlo::requestCode(0x904);   // CtlEmptyGetMsgRecord
constexpr std::uint32_t TLV_CTL_REFUSE_SENDS = brenlo::requestCode(0x905);        // CtlDeviceCountRecord
constexpr std::uint32_t TLV_CTL_FAIL_NEXT_REQUEST = brenlo::requestCode(0x906);   // CtlFailRequestRecord
constexpr std::uint32_t TLV_CTL_SET_CHANNEL_COUNT_ANSWER = brenlo::requestCode(0x907); // CtlChannelCountRecord
constexpr std::uint32_t TLV_CTL_OVERRIDE_GET_MSG_LENGTH = brenlo::requestCode(0x908);  // CtlDeviceCountRecord
constexpr std::uint32_t TLV_CTL_SHORT_ERROR_COUNTERS = brenlo::requestCode(0x909);     // CtlDeviceCountRecord
constexpr std::uint32_t TLV_CTL_ADD_ERRORS = brenlo::requestCode(0x90A);          // CtlAddErrorsRecord
constexpr std::uint32_t TLV_CTL_REMOTE_FRAME = brenlo::requestCode(0x90B);        // CtlRemoteFrameRecord
constexpr std::uint32_t TLV_CTL_GENERATOR_START = brenlo::requestCode(0x90C);     // CtlGeneratorRecord
constexpr std::uint32_t TLV_CTL_GENERATOR_STOP = brenlo::requestCode(0x90D);      // CtlValueRecord
constexpr std::uint32_t TLV_CTL_READ_BUS_LOG = brenlo::requestCode(0x90E);        // CtlLogQueryRecord -> CtlBusLogRecord
constexpr std::uint32_t TLV_CTL_READ_REQUEST_LOG = brenlo::requestCode(0x90F);    // CtlLogQueryRecord -> CtlRequestLogRecord
constexpr std::uint32_t TLV_CTL_GET_DEVICE_STATE = brenlo::requestCode(0x910);    // CtlValueRecord -> CtlDeviceStateRecord
constexpr std::uint32_t TLV_CTL_GET_CARD_STATE = brenlo::requestCode(0x911);      // no input -> CtlCardStateRecord

constexpr unsigned kDeviceCount = 20;
constexpr unsigned kGeneratorCount = 4;
constexpr std::uint32_t kMaxQueueCapacity = 512;
constexpr std::uint32_t kDefaultQueueCapacity = 256;
constexpr std::uint8_t kDefaultChannelsPerCard = 2;
constexpr std::uint32_t kDefaultPresentDevices = 0x3;  // TLVDEV_0 and TLVDEV_1
constexpr std::uint8_t kAnyDevice = 0xFF;              // CtlFailRequestRecord.device: every device
constexpr std::uint8_t kAllGenerators = 0xFF;          // TLV_CTL_GENERATOR_STOP: every slot
constexpr std::uint8_t kDefaultEmptyLengthByte = 0xFF;

// Origin of a frame in the bus log: a device number 0 to 19, a generator, or a one-off remote frame.
constexpr std::uint8_t kOriginGenerator0 = 0x40;  // 0x40 + slot
constexpr std::uint8_t kOriginRemote = 0x80;

inline void storeLe16(std::uint8_t* at, std::uint16_t value) {
    at[0] = static_cast<std::uint8_t>(value);
    at[1] = static_cast<std::uint8_t>(value >> 8);
}
inline std::uint16_t loadLe16(const std::uint8_t* at) {
    return static_cast<std::uint16_t>(at[0] | at[1] << 8);
}
inline void storeLe64(std::uint8_t* at, std::uint64_t value) {
    brenlo::storeLe32(at, static_cast<std::uint32_t>(value));
    brenlo::storeLe32(at + 4, static_cast<std::uint32_t>(value >> 32));
}
inline std::uint64_t loadLe64(const std::uint8_t* at) {
    return brenlo::loadLe32(at) | static_cast<std::uint64_t>(brenlo::loadLe32(at + 4)) << 32;
}

// One 32-bit value: channels per card (1 to 20), queue capacity (1 to kMaxQueueCapacity),
// a generator slot to stop (or kAllGenerators), a device number.
struct CtlValueRecord {
    std::uint8_t value[4];
};

// Bit n set: TLVDEV_n exists. Bits 20 to 31 must be 0.
struct CtlDeviceMaskRecord {
    std::uint8_t mask[4];
};

enum class EmptyGetMsgAnswer : std::uint8_t {
    lengthByte = 0,  // success with a record whose length byte is lengthByte (9 to 255)
    failure = 1,     // the request fails
};
struct CtlEmptyGetMsgRecord {
    std::uint8_t mode;        // EmptyGetMsgAnswer
    std::uint8_t lengthByte;  // 9 to 255, used by EmptyGetMsgAnswer::lengthByte
    std::uint8_t reserved[2];
};

// A device, a count of requests the fault lasts for, and one byte whose meaning depends on the code:
// TLV_CTL_REFUSE_SENDS: unused. TLV_CTL_OVERRIDE_GET_MSG_LENGTH: the length byte of the answers (a
// waiting frame is taken and answered with it). TLV_CTL_SHORT_ERROR_COUNTERS: bytes returned (0 to 19).
struct CtlDeviceCountRecord {
    std::uint8_t device;
    std::uint8_t value;
    std::uint8_t reserved[2];
    std::uint8_t count[4];
};

struct CtlFailRequestRecord {
    std::uint8_t code[4];  // a card request code
    std::uint8_t device;   // 0 to 19, or kAnyDevice
    std::uint8_t reserved[3];
    std::uint8_t count[4];  // how many of the next such requests fail
};

enum class ChannelCountAnswer : std::uint8_t {
    configured = 0,  // channels per card
    value = 1,       // the given value (0 included)
    failure = 2,     // the request fails
};
struct CtlChannelCountRecord {
    std::uint8_t mode;  // ChannelCountAnswer
    std::uint8_t value;
    std::uint8_t reserved[2];
};

struct CtlAddErrorsRecord {
    std::uint8_t device;
    std::uint8_t reserved[3];
    std::uint8_t busErrors[4];
    std::uint8_t overruns[4];
};

// A frame put on the bus once, as if by another node at the bit rate the registers give.
struct CtlRemoteFrameRecord {
    std::uint8_t timing0;
    std::uint8_t timing1;
    std::uint8_t length;  // 0 to 8
    std::uint8_t reserved;
    std::uint8_t identifier[4];
    std::uint8_t data[8];
};

enum class GeneratorMode : std::uint8_t { fixed = 0, increment = 1, random = 2 };
constexpr std::uint8_t kRandomLength = 0xFF;

// Periodic remote traffic from one generator slot. The first frame is due at the start, then one
// every gapMicros (0: as fast as the bus allows); a period missed while the node waited is skipped.
struct CtlGeneratorRecord {
    std::uint8_t slot;  // 0 to kGeneratorCount - 1
    std::uint8_t timing0;
    std::uint8_t timing1;
    std::uint8_t identifierMode;  // GeneratorMode; increment and random stay within 11 bits
    std::uint8_t dataMode;        // GeneratorMode; increment: frame counter, little-endian
    std::uint8_t length;          // 0 to 8, or kRandomLength
    std::uint8_t reserved[2];
    std::uint8_t identifier[4];  // fixed identifier, or the first one of increment
    std::uint8_t data[8];        // fixed data
    std::uint8_t gapMicros[4];
    std::uint8_t count[4];  // frames to send; 0: until stopped
    std::uint8_t seed[4];   // of the random modes
};

struct CtlLogQueryRecord {
    std::uint8_t sinceSeq[8];  // first sequence number wanted
};

// Answer header of both logs. Entries returned start at firstSeq (later than the asked sinceSeq when
// older entries were overwritten: lost = firstSeq - sinceSeq); continue with firstSeq + count.
struct CtlLogHeaderRecord {
    std::uint8_t firstSeq[8];
    std::uint8_t nextSeq[8];  // sequence number the next logged entry will get
    std::uint8_t lost[8];
    std::uint8_t count[4];
    std::uint8_t reserved[4];
};

constexpr unsigned kLogBatch = 64;  // entries per answer

// A frame that left the bus.
struct BusLogEntryRecord {
    std::uint8_t seq[8];
    std::uint8_t startMicros[8];
    std::uint8_t endMicros[8];    // when it left the bus and was delivered
    std::uint8_t identifier[4];
    std::uint8_t bitRate[4];      // bit/s
    std::uint8_t deliveredTo[4];  // bit n: queued by TLVDEV_n
    std::uint8_t busErrorAt[4];   // bit n: TLVDEV_n counted a bus error (other bit rate)
    std::uint8_t overrunAt[4];    // bit n: TLVDEV_n dropped it, queue full
    std::uint8_t data[8];
    std::uint8_t length;
    std::uint8_t origin;  // device number, kOriginGenerator0 + slot, kOriginRemote
    std::uint8_t reserved[2];
};

struct CtlBusLogRecord {
    CtlLogHeaderRecord header;
    BusLogEntryRecord entries[kLogBatch];
};

constexpr unsigned kLoggedInputBytes = 24;   // a BusParamRecord
constexpr unsigned kLoggedOutputBytes = 20;  // an ErrorCounterRecord

// A request on one of the card's devices.
struct RequestLogEntryRecord {
    std::uint8_t seq[8];
    std::uint8_t micros[8];
    std::uint8_t code[4];
    std::uint8_t inSize[4];
    std::uint8_t outSize[4];
    std::uint8_t returned[4];
    std::uint8_t device;
    std::uint8_t succeeded;
    std::uint8_t reserved[2];
    std::uint8_t input[kLoggedInputBytes];    // the first min(inSize, 24) input bytes
    std::uint8_t output[kLoggedOutputBytes];  // the first min(returned, 20) answer bytes
};

struct CtlRequestLogRecord {
    CtlLogHeaderRecord header;
    RequestLogEntryRecord entries[kLogBatch];
};

struct CtlDeviceStateRecord {
    std::uint8_t present;
    std::uint8_t onBus;
    std::uint8_t cardChannel;
    std::uint8_t status;  // the status byte (card_status.h)
    std::uint8_t timing0;
    std::uint8_t timing1;
    std::uint8_t commsLedLast;
    std::uint8_t errorLedLast;
    std::uint8_t openHandles[4];
    std::uint8_t bitRate[4];  // bit/s, 0 while never set
    std::uint8_t code1[2];    // filter words as 16-bit values
    std::uint8_t mask1[2];
    std::uint8_t code2[2];
    std::uint8_t mask2[2];
    std::uint8_t queueDepth[4];
    std::uint8_t busErrors[4];
    std::uint8_t overruns[4];
    std::uint8_t commsLedCount[4];
    std::uint8_t errorLedCount[4];
    std::uint8_t framesSent[4];
    std::uint8_t framesReceived[4];
    std::uint8_t refuseSendsLeft[4];
};

struct GeneratorStateRecord {
    std::uint8_t active;
    std::uint8_t timing0;
    std::uint8_t timing1;
    std::uint8_t identifierMode;
    std::uint8_t dataMode;
    std::uint8_t length;
    std::uint8_t reserved[2];
    std::uint8_t identifier[4];
    std::uint8_t gapMicros[4];
    std::uint8_t remaining[4];  // 0 with count 0: until stopped
    std::uint8_t produced[4];
    std::uint8_t skipped[4];    // periods skipped (node waiting for the bus, or a long idle time)
};

struct CtlCardStateRecord {
    std::uint8_t presentDevices[4];
    std::uint8_t queueCapacity[4];
    std::uint8_t channelsPerCard;
    std::uint8_t emptyGetMsgMode;
    std::uint8_t emptyGetMsgLength;
    std::uint8_t channelCountMode;
    std::uint8_t channelCountValue;
    std::uint8_t reserved[3];
    std::uint8_t nowMicros[8];
    std::uint8_t busFreeAt[8];
    std::uint8_t busLogNextSeq[8];
    std::uint8_t requestLogNextSeq[8];
    GeneratorStateRecord generators[kGeneratorCount];
};

static_assert(sizeof(CtlValueRecord) == 4, "record size");
static_assert(sizeof(CtlDeviceMaskRecord) == 4, "record size");
static_assert(sizeof(CtlEmptyGetMsgRecord) == 4, "record size");
static_assert(sizeof(CtlDeviceCountRecord) == 8, "record size");
static_assert(sizeof(CtlFailRequestRecord) == 12, "record size");
static_assert(sizeof(CtlChannelCountRecord) == 4, "record size");
static_assert(sizeof(CtlAddErrorsRecord) == 12, "record size");
static_assert(sizeof(CtlRemoteFrameRecord) == 16, "record size");
static_assert(sizeof(CtlGeneratorRecord) == 32, "record size");
static_assert(sizeof(CtlLogQueryRecord) == 8, "record size");
static_assert(sizeof(CtlLogHeaderRecord) == 32, "record size");
static_assert(sizeof(BusLogEntryRecord) == 56, "record size");
static_assert(sizeof(RequestLogEntryRecord) == 80, "record size");
static_assert(sizeof(CtlBusLogRecord) == 32 + 64 * 56, "record size");
static_assert(sizeof(CtlRequestLogRecord) == 32 + 64 * 80, "record size");
static_assert(sizeof(CtlDeviceStateRecord) == 56, "record size");
static_assert(sizeof(GeneratorStateRecord) == 28, "record size");
static_assert(sizeof(CtlCardStateRecord) == 48 + 4 * 28, "record size");
static_assert(offsetof(BusLogEntryRecord, data) == 44, "record layout");
static_assert(offsetof(RequestLogEntryRecord, input) == 36, "record layout");

}  // namespace tlv
