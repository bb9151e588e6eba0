// Requests of the virtual card's control device \\.\TLVCTL, shared unchanged by the card model, the
// control client, the tlvctl tool and tests. Codes use device type 0x8000, buffered, any access,
// with function numbers from 0x900 up, so they never collide with the card's own requests (0x800
// up). Every request has one fixed-layout input record and, where it answers, one fixed-layout
// output record; a smaller buffer than the record fails the request, and so does an unknown code.
// Records are bytes and little-endian fields (little_endian.h). Compiles freestanding.
#pragma once

#include <cstddef>
#include <cstdint>

#include "little_endian.h"
#include "protocol.h"

namespace tlv {

using brenlo::Le16;
using brenlo::Le32;
using brenlo::Le64;
using brenlo::kDeviceCount;

// The control requests, in function order from 0x900: the one list of them.
enum class ControlRequest : std::uint32_t {
    reset,                   // no input
    setPresentDevices,       // CtlDeviceMaskRecord
    setChannelsPerCard,      // CtlValueRecord
    setQueueCapacity,        // CtlValueRecord
    setEmptyGetMsg,          // CtlEmptyGetMsgRecord
    refuseSends,             // CtlDeviceCountRecord
    failNextRequest,         // CtlFailRequestRecord
    setChannelCountAnswer,   // CtlChannelCountRecord
    overrideGetMsgLength,    // CtlDeviceCountRecord
    shortErrorCounters,      // CtlDeviceCountRecord
    addErrors,               // CtlAddErrorsRecord
    remoteFrame,             // CtlRemoteFrameRecord
    generatorStart,          // CtlGeneratorRecord
    generatorStop,           // CtlValueRecord
    readBusLog,              // CtlLogQueryRecord -> CtlBusLogRecord
    readRequestLog,          // CtlLogQueryRecord -> CtlRequestLogRecord
    getDeviceState,          // CtlValueRecord -> CtlDeviceStateRecord
    getCardState,            // no input -> CtlCardStateRecord
    count                    // not a request: the first function number past the last one
};

constexpr std::uint32_t kFirstControlFunction = 0x900;
constexpr std::uint32_t kControlRequestCount = static_cast<std::uint32_t>(ControlRequest::count);

constexpr std::uint32_t controlCode(ControlRequest request) {
    return brenlo::requestCode(kFirstControlFunction + static_cast<std::uint32_t>(request));
}

constexpr std::uint32_t TLV_CTL_RESET = controlCode(ControlRequest::reset);
constexpr std::uint32_t TLV_CTL_SET_PRESENT_DEVICES = controlCode(ControlRequest::setPresentDevices);
constexpr std::uint32_t TLV_CTL_SET_CHANNELS_PER_CARD = controlCode(ControlRequest::setChannelsPerCard);
constexpr std::uint32_t TLV_CTL_SET_QUEUE_CAPACITY = controlCode(ControlRequest::setQueueCapacity);
constexpr std::uint32_t TLV_CTL_SET_EMPTY_GET_MSG = controlCode(ControlRequest::setEmptyGetMsg);
constexpr std::uint32_t TLV_CTL_REFUSE_SENDS = controlCode(ControlRequest::refuseSends);
constexpr std::uint32_t TLV_CTL_FAIL_NEXT_REQUEST = controlCode(ControlRequest::failNextRequest);
constexpr std::uint32_t TLV_CTL_SET_CHANNEL_COUNT_ANSWER = controlCode(ControlRequest::setChannelCountAnswer);
constexpr std::uint32_t TLV_CTL_OVERRIDE_GET_MSG_LENGTH = controlCode(ControlRequest::overrideGetMsgLength);
constexpr std::uint32_t TLV_CTL_SHORT_ERROR_COUNTERS = controlCode(ControlRequest::shortErrorCounters);
constexpr std::uint32_t TLV_CTL_ADD_ERRORS = controlCode(ControlRequest::addErrors);
constexpr std::uint32_t TLV_CTL_REMOTE_FRAME = controlCode(ControlRequest::remoteFrame);
constexpr std::uint32_t TLV_CTL_GENERATOR_START = controlCode(ControlRequest::generatorStart);
constexpr std::uint32_t TLV_CTL_GENERATOR_STOP = controlCode(ControlRequest::generatorStop);
constexpr std::uint32_t TLV_CTL_READ_BUS_LOG = controlCode(ControlRequest::readBusLog);
constexpr std::uint32_t TLV_CTL_READ_REQUEST_LOG = controlCode(ControlRequest::readRequestLog);
constexpr std::uint32_t TLV_CTL_GET_DEVICE_STATE = controlCode(ControlRequest::getDeviceState);
constexpr std::uint32_t TLV_CTL_GET_CARD_STATE = controlCode(ControlRequest::getCardState);
// The codes are part of the wire: existing clients send these numbers.
static_assert(TLV_CTL_RESET == 0x80002400u && TLV_CTL_GET_CARD_STATE == 0x80002444u, "control codes");

constexpr unsigned kGeneratorCount = 4;
constexpr std::uint32_t kMaxQueueCapacity = 512;
constexpr std::uint8_t kAnyDevice = 0xFF;      // CtlFailRequestRecord.device: every device
constexpr std::uint8_t kAllGenerators = 0xFF;  // TLV_CTL_GENERATOR_STOP: every slot

// Origin of a frame in the bus log: a device number 0 to 19, a generator, or a one-off remote frame.
constexpr std::uint8_t kOriginGenerator0 = 0x40;  // 0x40 + slot
constexpr std::uint8_t kOriginRemote = 0x80;

// One 32-bit value: channels per card (1 to 20), queue capacity (1 to kMaxQueueCapacity),
// a generator slot to stop (or kAllGenerators), a device number.
struct CtlValueRecord {
    Le32 value;
};

// Bit n set: TLVDEV_n exists. Bits 20 to 31 must be 0.
struct CtlDeviceMaskRecord {
    Le32 mask;
};

enum class EmptyGetMsgAnswer : std::uint8_t {
    lengthByte = 0,  // success with a record whose length byte is lengthByte (9 to 255)
    failure = 1,     // the request fails
};
struct CtlEmptyGetMsgRecord {
    EmptyGetMsgAnswer mode;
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
    Le32 count;
};

struct CtlFailRequestRecord {
    Le32 code;            // a card request code
    std::uint8_t device;  // 0 to 19, or kAnyDevice
    std::uint8_t reserved[3];
    Le32 count;           // how many of the next such requests fail
};

enum class ChannelCountAnswer : std::uint8_t {
    configured = 0,  // channels per card
    value = 1,       // the given value (0 included)
    failure = 2,     // the request fails
};
struct CtlChannelCountRecord {
    ChannelCountAnswer mode;
    std::uint8_t value;
    std::uint8_t reserved[2];
};

struct CtlAddErrorsRecord {
    std::uint8_t device;
    std::uint8_t reserved[3];
    Le32 busErrors;
    Le32 overruns;
};

// A frame put on the bus once, as if by another node at the bit rate the registers give.
struct CtlRemoteFrameRecord {
    std::uint8_t timing0;
    std::uint8_t timing1;
    std::uint8_t length;  // 0 to 8
    std::uint8_t reserved;
    Le32 identifier;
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
    GeneratorMode identifierMode;  // increment and random stay within 11 bits
    GeneratorMode dataMode;        // increment: frame counter, little-endian
    std::uint8_t length;          // 0 to 8, or kRandomLength
    std::uint8_t reserved[2];
    Le32 identifier;        // fixed identifier, or the first one of increment
    std::uint8_t data[8];   // fixed data
    Le32 gapMicros;
    Le32 count;             // frames to send; 0: until stopped
    Le32 seed;              // of the random modes
};

struct CtlLogQueryRecord {
    Le64 sinceSeq;  // first sequence number wanted
};

// Answer header of both logs. Entries returned start at firstSeq (later than the asked sinceSeq when
// older entries were overwritten: lost = firstSeq - sinceSeq); continue with firstSeq + count.
struct CtlLogHeaderRecord {
    Le64 firstSeq;
    Le64 nextSeq;  // sequence number the next logged entry will get
    Le64 lost;
    Le32 count;
    std::uint8_t reserved[4];
};

constexpr unsigned kLogBatch = 64;  // entries per answer

// A frame that left the bus.
struct BusLogEntryRecord {
    Le64 seq;
    Le64 startMicros;
    Le64 endMicros;    // when it left the bus and was delivered
    Le32 identifier;
    Le32 bitRate;      // bit/s
    Le32 deliveredTo;  // bit n: queued by TLVDEV_n
    Le32 busErrorAt;   // bit n: TLVDEV_n counted a bus error (other bit rate)
    Le32 overrunAt;    // bit n: TLVDEV_n dropped it, queue full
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
    Le64 seq;
    Le64 micros;
    Le32 code;
    Le32 inSize;
    Le32 outSize;
    Le32 returned;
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
    Le32 openHandles;
    Le32 bitRate;  // bit/s, 0 while never set
    Le16 code1;    // filter words as 16-bit values
    Le16 mask1;
    Le16 code2;
    Le16 mask2;
    Le32 queueDepth;
    Le32 busErrors;
    Le32 overruns;
    Le32 commsLedCount;
    Le32 errorLedCount;
    Le32 framesSent;
    Le32 framesReceived;
    Le32 refuseSendsLeft;
};

struct GeneratorStateRecord {
    std::uint8_t active;
    std::uint8_t timing0;
    std::uint8_t timing1;
    GeneratorMode identifierMode;
    GeneratorMode dataMode;
    std::uint8_t length;
    std::uint8_t reserved[2];
    Le32 identifier;
    Le32 gapMicros;
    Le32 remaining;  // 0 with count 0: until stopped
    Le32 produced;
    Le32 skipped;    // periods skipped (node waiting for the bus, or a long idle time)
    std::uint8_t data[8];  // the fixed data, as configured
};

struct CtlCardStateRecord {
    Le32 presentDevices;
    Le32 queueCapacity;
    std::uint8_t channelsPerCard;
    EmptyGetMsgAnswer emptyGetMsgMode;
    std::uint8_t emptyGetMsgLength;
    ChannelCountAnswer channelCountMode;
    std::uint8_t channelCountValue;
    std::uint8_t reserved[3];
    Le64 nowMicros;
    Le64 busFreeAt;
    Le64 busLogNextSeq;
    Le64 requestLogNextSeq;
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
static_assert(sizeof(GeneratorStateRecord) == 36, "record size");
static_assert(sizeof(CtlCardStateRecord) == 48 + 4 * 36, "record size");
static_assert(offsetof(CtlEmptyGetMsgRecord, lengthByte) == 1,
              "CtlEmptyGetMsgRecord layout");
static_assert(offsetof(CtlDeviceCountRecord, value) == 1 &&
              offsetof(CtlDeviceCountRecord, count) == 4,
              "CtlDeviceCountRecord layout");
static_assert(offsetof(CtlFailRequestRecord, device) == 4 &&
              offsetof(CtlFailRequestRecord, count) == 8,
              "CtlFailRequestRecord layout");
static_assert(offsetof(CtlChannelCountRecord, value) == 1,
              "CtlChannelCountRecord layout");
static_assert(offsetof(CtlAddErrorsRecord, busErrors) == 4 &&
              offsetof(CtlAddErrorsRecord, overruns) == 8,
              "CtlAddErrorsRecord layout");
static_assert(offsetof(CtlRemoteFrameRecord, timing1) == 1 &&
              offsetof(CtlRemoteFrameRecord, length) == 2 &&
              offsetof(CtlRemoteFrameRecord, identifier) == 4 &&
              offsetof(CtlRemoteFrameRecord, data) == 8,
              "CtlRemoteFrameRecord layout");
static_assert(offsetof(CtlGeneratorRecord, timing0) == 1 &&
              offsetof(CtlGeneratorRecord, timing1) == 2 &&
              offsetof(CtlGeneratorRecord, identifierMode) == 3 &&
              offsetof(CtlGeneratorRecord, dataMode) == 4 &&
              offsetof(CtlGeneratorRecord, length) == 5 &&
              offsetof(CtlGeneratorRecord, identifier) == 8 &&
              offsetof(CtlGeneratorRecord, data) == 12 &&
              offsetof(CtlGeneratorRecord, gapMicros) == 20 &&
              offsetof(CtlGeneratorRecord, count) == 24 &&
              offsetof(CtlGeneratorRecord, seed) == 28,
              "CtlGeneratorRecord layout");
static_assert(offsetof(CtlLogHeaderRecord, nextSeq) == 8 &&
              offsetof(CtlLogHeaderRecord, lost) == 16 &&
              offsetof(CtlLogHeaderRecord, count) == 24,
              "CtlLogHeaderRecord layout");
static_assert(offsetof(BusLogEntryRecord, startMicros) == 8 &&
              offsetof(BusLogEntryRecord, endMicros) == 16 &&
              offsetof(BusLogEntryRecord, identifier) == 24 &&
              offsetof(BusLogEntryRecord, bitRate) == 28 &&
              offsetof(BusLogEntryRecord, deliveredTo) == 32 &&
              offsetof(BusLogEntryRecord, busErrorAt) == 36 &&
              offsetof(BusLogEntryRecord, overrunAt) == 40 &&
              offsetof(BusLogEntryRecord, data) == 44 &&
              offsetof(BusLogEntryRecord, length) == 52 &&
              offsetof(BusLogEntryRecord, origin) == 53,
              "BusLogEntryRecord layout");
static_assert(offsetof(RequestLogEntryRecord, micros) == 8 &&
              offsetof(RequestLogEntryRecord, code) == 16 &&
              offsetof(RequestLogEntryRecord, inSize) == 20 &&
              offsetof(RequestLogEntryRecord, outSize) == 24 &&
              offsetof(RequestLogEntryRecord, returned) == 28 &&
              offsetof(RequestLogEntryRecord, device) == 32 &&
              offsetof(RequestLogEntryRecord, succeeded) == 33 &&
              offsetof(RequestLogEntryRecord, input) == 36 &&
              offsetof(RequestLogEntryRecord, output) == 60,
              "RequestLogEntryRecord layout");
static_assert(offsetof(CtlDeviceStateRecord, onBus) == 1 &&
              offsetof(CtlDeviceStateRecord, cardChannel) == 2 &&
              offsetof(CtlDeviceStateRecord, status) == 3 &&
              offsetof(CtlDeviceStateRecord, timing0) == 4 &&
              offsetof(CtlDeviceStateRecord, timing1) == 5 &&
              offsetof(CtlDeviceStateRecord, commsLedLast) == 6 &&
              offsetof(CtlDeviceStateRecord, errorLedLast) == 7 &&
              offsetof(CtlDeviceStateRecord, openHandles) == 8 &&
              offsetof(CtlDeviceStateRecord, bitRate) == 12 &&
              offsetof(CtlDeviceStateRecord, code1) == 16 &&
              offsetof(CtlDeviceStateRecord, mask1) == 18 &&
              offsetof(CtlDeviceStateRecord, code2) == 20 &&
              offsetof(CtlDeviceStateRecord, mask2) == 22 &&
              offsetof(CtlDeviceStateRecord, queueDepth) == 24 &&
              offsetof(CtlDeviceStateRecord, busErrors) == 28 &&
              offsetof(CtlDeviceStateRecord, overruns) == 32 &&
              offsetof(CtlDeviceStateRecord, commsLedCount) == 36 &&
              offsetof(CtlDeviceStateRecord, errorLedCount) == 40 &&
              offsetof(CtlDeviceStateRecord, framesSent) == 44 &&
              offsetof(CtlDeviceStateRecord, framesReceived) == 48 &&
              offsetof(CtlDeviceStateRecord, refuseSendsLeft) == 52,
              "CtlDeviceStateRecord layout");
static_assert(offsetof(GeneratorStateRecord, timing0) == 1 &&
              offsetof(GeneratorStateRecord, timing1) == 2 &&
              offsetof(GeneratorStateRecord, identifierMode) == 3 &&
              offsetof(GeneratorStateRecord, dataMode) == 4 &&
              offsetof(GeneratorStateRecord, length) == 5 &&
              offsetof(GeneratorStateRecord, identifier) == 8 &&
              offsetof(GeneratorStateRecord, gapMicros) == 12 &&
              offsetof(GeneratorStateRecord, remaining) == 16 &&
              offsetof(GeneratorStateRecord, produced) == 20 &&
              offsetof(GeneratorStateRecord, skipped) == 24,
              "GeneratorStateRecord layout");
static_assert(offsetof(CtlCardStateRecord, queueCapacity) == 4 &&
              offsetof(CtlCardStateRecord, channelsPerCard) == 8 &&
              offsetof(CtlCardStateRecord, emptyGetMsgMode) == 9 &&
              offsetof(CtlCardStateRecord, emptyGetMsgLength) == 10 &&
              offsetof(CtlCardStateRecord, channelCountMode) == 11 &&
              offsetof(CtlCardStateRecord, channelCountValue) == 12 &&
              offsetof(CtlCardStateRecord, nowMicros) == 16 &&
              offsetof(CtlCardStateRecord, busFreeAt) == 24 &&
              offsetof(CtlCardStateRecord, busLogNextSeq) == 32 &&
              offsetof(CtlCardStateRecord, requestLogNextSeq) == 40 &&
              offsetof(CtlCardStateRecord, generators) == 48,
              "CtlCardStateRecord layout");

}  // namespace tlv
