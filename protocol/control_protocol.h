// Requests of the virtual card's control device \\.\TLVCTL, shared unchanged by the card model, the
// control client, the tlvctl tool and tests. Codes use device type 0x8000, buffered, any access,
// with function numbers from 0x900 up, so they never collide with the card's own requests (0x800
// up). Every request has one fixed-layout input record and, where it answers, one fixed-layout
// output record; an input of another size than its record fails the request, so does an answer
// buffer smaller than its record, and so does an unknown code.
// Records are bytes and little-endian fields (little_endian.h), as the card's own records;
// protocol/tests/record_layout_test.cpp proves their byte layout. Compiles freestanding.
#pragma once

#include <cstdint>

#include "facts.h"
#include "little_endian.h"
#include "protocol.h"

namespace tlv {

using brenlo::Le16;
using brenlo::Le32;
using brenlo::Le64;
using brenlo::kDeviceCount;
using brenlo::NoRecord;
using brenlo::RequestShape;

// The control requests, in function order from 0x900: the one list of them, one row each:
// X(name, input record, answer record). The control client's methods carry the same names.
#define TLV_CONTROL_REQUESTS(X)                                  \
    X(resetToDefaults, NoRecord, NoRecord)                       \
    X(setPresentDevices, CtlDeviceMaskRecord, NoRecord)          \
    X(setChannelsPerCard, CtlValueRecord, NoRecord)              \
    X(setQueueCapacity, CtlValueRecord, NoRecord)                \
    X(setEmptyGetMsgAnswer, CtlEmptyGetMsgRecord, NoRecord)      \
    X(refuseSends, CtlDeviceFaultRecord, NoRecord)               \
    X(failNextRequests, CtlFailRequestRecord, NoRecord)          \
    X(setChannelCountAnswer, CtlChannelCountRecord, NoRecord)    \
    X(overrideGetMsgLength, CtlDeviceFaultRecord, NoRecord)      \
    X(shortErrorCounters, CtlDeviceFaultRecord, NoRecord)        \
    X(addErrors, CtlAddErrorsRecord, NoRecord)                   \
    X(sendRemoteFrame, CtlRemoteFrameRecord, NoRecord)           \
    X(startGenerator, CtlGeneratorRecord, NoRecord)              \
    X(stopGenerator, CtlValueRecord, NoRecord)                   \
    X(readBusLog, CtlLogQueryRecord, CtlBusLogRecord)            \
    X(readRequestLog, CtlLogQueryRecord, CtlRequestLogRecord)    \
    X(deviceState, CtlValueRecord, CtlDeviceStateRecord)         \
    X(cardState, NoRecord, CtlCardStateRecord)                   \
    X(feedPlayback, CtlPlaybackChunkRecord, CtlPlaybackStateRecord) \
    X(stopPlayback, NoRecord, NoRecord)                          \
    X(moveClock, CtlClockMoveRecord, CtlClockRecord)             \
    X(setTransmitDepth, CtlTransmitDepthRecord, NoRecord)       \
    X(setAcknowledger, CtlValueRecord, NoRecord)                 \
    X(injectBitErrors, CtlDeviceFaultRecord, NoRecord) \
    X(handleStates, CtlValueRecord, CtlHandleListRecord)

#define TLV_CONTROL_REQUEST_NAME(name, input, answer) name,
enum class ControlRequest : std::uint32_t {
    TLV_CONTROL_REQUESTS(TLV_CONTROL_REQUEST_NAME)
    count  // not a request: the first function number past the last one
};
#undef TLV_CONTROL_REQUEST_NAME

constexpr std::uint32_t kFirstControlFunction = 0x900;
constexpr std::uint32_t kControlRequestCount = static_cast<std::uint32_t>(ControlRequest::count);

constexpr std::uint32_t controlCode(ControlRequest request) {
    return brenlo::requestCode(kFirstControlFunction + static_cast<std::uint32_t>(request));
}

// The codes are part of the wire: existing clients send these numbers.
static_assert(controlCode(ControlRequest::resetToDefaults) == 0x80002400u &&
              controlCode(ControlRequest::cardState) == 0x80002444u, "control codes");

constexpr unsigned kGeneratorCount = 4;
constexpr std::uint32_t kMaxQueueCapacity = facts::kMaxQueueCapacity;
constexpr std::uint8_t kAnyDevice = 0xFF;      // CtlFailRequestRecord.device: every device
constexpr std::uint8_t kAllGenerators = 0xFF;  // stopGenerator: every slot

// Origin of a frame in the bus log: a device number 0 to 19, a generator, or a one-off remote frame.
constexpr std::uint8_t kOriginGenerator0 = 0x40;  // 0x40 + slot
constexpr std::uint8_t kOriginRemote = 0x80;
constexpr std::uint8_t kOriginPlayback = 0x81;  // a played log's frame not given a device

// The nodes that may lose arbitration to a frame, as bits of BusLogEntryRecord.lostBy: bit n
// TLVDEV_n, then the generators' slots, the remote node's one-off frames and a played log.
constexpr unsigned kLostByGenerator0Bit = 20;  // + slot
constexpr unsigned kLostByRemoteBit = 24;
constexpr unsigned kLostByPlaybackBit = 25;

// The frames a device's transmit queue holds, from 1 (one transmit buffer) to kMaxTransmitDepth.
constexpr std::uint32_t kDefaultTransmitDepth = facts::kDefaultTransmitDepth;
constexpr std::uint32_t kMaxTransmitDepth = facts::kMaxTransmitDepth;

// A transmission that failed, in BusLogEntryRecord.error: nobody acknowledged it, or the sender
// met a bit error (injectBitErrors). The sender sends the frame again at the next free bus.
constexpr std::uint8_t kBusErrorNone = 0;
constexpr std::uint8_t kBusErrorAcknowledgement = 1;
constexpr std::uint8_t kBusErrorBit = 2;

struct CtlTransmitDepthRecord {
    std::uint8_t device;
    std::uint8_t reserved[3];
    Le32 depth;  // 1 to kMaxTransmitDepth
};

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

// A fault of one device lasting for a count of its requests, and the one byte of its setting:
// refuseSends: unused. overrideGetMsgLength: the length byte of the answers (a waiting frame is
// taken and answered with it). shortErrorCounters: bytes returned (0 to 19).
struct CtlDeviceFaultRecord {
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
// older entries were overwritten or emptied: lost = firstSeq - sinceSeq); continue with firstSeq +
// count. A sinceSeq past nextSeq reads from nextSeq, lost 0. The numbers go on across resets of the
// card, which empty the logs and change epoch.
struct CtlLogHeaderRecord {
    Le64 firstSeq;
    Le64 nextSeq;  // sequence number the next logged entry will get
    Le64 lost;
    Le32 count;
    Le32 epoch;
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
    Le32 lostBy;  // the nodes whose frames lost arbitration to it (kLostBy*Bit)
    Le16 bits;    // start of frame to end of frame (of the error delimiter after an error), stuff bits included
    std::uint8_t error;  // kBusError*: then nobody received it and busErrorAt names who counted the error
    std::uint8_t reserved2;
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
    Le32 transmitDepth;   // frames its transmit queue holds
    Le32 transmitQueued;  // frames in it now, the one on the bus included
    Le16 transmitErrorCount;  // ISO 11898-1's TEC and REC
    Le16 receiveErrorCount;
    std::uint8_t errorState;  // 0 error active, 1 error passive, 2 bus off
    std::uint8_t reserved[3];
    Le32 bitErrorsLeft;       // injected bit errors still to come
};

// The open handles of the card's devices from handle number `value` of a CtlValueRecord on, in
// number order, at most kHandleBatch of them: each a listener of its own, with its own queue,
// filter and view of the counters (which a reset through another handle leaves alone). Ask again
// from nextHandle while it is not 0.
constexpr unsigned kHandleBatch = 16;
struct CtlHandleStateRecord {
    Le32 handle;
    std::uint8_t device;
    std::uint8_t onBus;   // its bus parameters accepted, not disabled since
    std::uint8_t status;  // the status byte a READ_STATUS through it answers (card_status.h)
    std::uint8_t reserved;
    Le16 code1;  // its filter words as 16-bit values
    Le16 mask1;
    Le16 code2;
    Le16 mask2;
    Le32 queueDepth;
    Le32 busErrors;
    Le32 overruns;
    Le32 framesReceived;
};

struct CtlHandleListRecord {
    Le32 count;
    Le32 nextHandle;  // where the next batch starts; 0: no handle is left past this batch
    CtlHandleStateRecord entries[kHandleBatch];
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
    std::uint8_t acknowledger;  // 1: a node beside the devices acknowledges every frame (the default)
    std::uint8_t reserved[2];
    Le64 nowMicros;
    Le64 busFreeAt;
    Le64 busLogNextSeq;
    Le64 requestLogNextSeq;
    GeneratorStateRecord generators[kGeneratorCount];
    // Times the card was found inconsistent and rebuilt, its devices' settings and counters kept
    // (the simulated card shared by processes), and when the last time was.
    Le32 recoveries;
    std::uint8_t reserved2[4];
    Le64 lastRecoveryMicros;
};

// A played log: the card keeps a schedule of at most kPlaybackCapacity frames, fed in chunks as it
// puts them on the bus, and serves it as it serves generators, so its times are the card's clock
// however late the requests come. The play's node has one transmit buffer: a frame goes on the bus
// at its time, or once the one before has left it (a gap shorter than a frame: back to back).
constexpr unsigned kPlaybackChunk = facts::kPlaybackChunk;
constexpr unsigned kPlaybackCapacity = facts::kPlaybackCapacity;
constexpr std::uint8_t kPlaybackStart = 0x01;  // a new play: it replaces any other one
constexpr std::uint8_t kPlaybackLast = 0x02;   // the chunk ends the play (taken whole)

struct PlaybackFrameRecord {
    // When the frame has left the bus, counted from when the play's first frame has (0 for the
    // first frame, which goes on the bus at once); never less than the frame before.
    Le64 endMicros;
    Le32 identifier;
    std::uint8_t length;  // 0 to 8
    std::uint8_t origin;  // kOriginPlayback, or a device number: that device does not hear it
    std::uint8_t reserved[2];
    std::uint8_t data[8];
};

// The next frames of play `play`, or with kPlaybackStart the first ones of a new play at the bit
// rate of timing0/timing1. count 0 asks for the state only. A chunk of another play than the card's
// current one takes nothing (its answer shows the current play).
struct CtlPlaybackChunkRecord {
    Le32 play;
    std::uint8_t timing0;  // used with kPlaybackStart
    std::uint8_t timing1;
    std::uint8_t flags;
    std::uint8_t count;  // 0 to kPlaybackChunk
    PlaybackFrameRecord frames[kPlaybackChunk];
};

// open, waiting, room and startMicros are of the card's current play; known, clockMoved, sent, late
// and worstLateMicros of the play the chunk names (the current one for play 0 or kPlaybackStart), also
// once it was replaced or ended by a reset, as long as the card remembers it.
struct CtlPlaybackStateRecord {
    Le32 play;              // the card's current play, numbered from 1 (0: none yet), across resets
    std::uint8_t open;      // 1 until it is stopped, replaced, or its last frame has left the bus
    std::uint8_t accepted;  // frames of the chunk taken; the rest did not fit the schedule
    std::uint8_t known;     // 0: the card no longer remembers the chunk's play (sent, late, worst 0)
    std::uint8_t clockMoved;  // 1: the card's clock was moved ahead (moveClock) while it played
    Le32 waiting;           // frames in the schedule, not yet on the bus
    Le32 room;              // frames the schedule takes now
    Le32 sent;              // frames of the play put on the bus (each then leaves it)
    Le32 late;              // frames that left the bus later than their time because the card had
                            // them (or one before them) after it
    Le64 startMicros;       // card time of endMicros 0
    Le64 nowMicros;
    Le64 worstLateMicros;   // the longest such delay
};

// The card's clock put ahead of the host's by `micros` more (0: the answer only), as if that much
// more time had passed: while the card carries traffic, kClockMoveStepMicros of it at each tick of
// the card's own clock, so that its clock thread carries the traffic as real time would have, and
// no request finds more than a step's worth left; with nothing to carry, at once. Refused when it
// and what is still to move exceed kMaxClockMoveMicros. Nothing else changes, and a reset keeps the
// clock. The answer: the card's time and what is still to move.
constexpr std::uint64_t kMaxClockMoveMicros = 86400ull * 1000000;  // a day
constexpr std::uint64_t kClockMoveStepMicros = 1000;
struct CtlClockMoveRecord {
    Le64 micros;
};
struct CtlClockRecord {
    Le64 nowMicros;
    Le64 movingMicros;
};

// The control requests with their records by size, in function order.
#define TLV_CONTROL_REQUEST_SHAPE(name, input, answer) \
    {controlCode(ControlRequest::name), #name, brenlo::kRecordSize<input>, brenlo::kRecordSize<answer>},
constexpr RequestShape kControlRequests[] = {TLV_CONTROL_REQUESTS(TLV_CONTROL_REQUEST_SHAPE)};
#undef TLV_CONTROL_REQUEST_SHAPE
static_assert(sizeof kControlRequests / sizeof kControlRequests[0] == kControlRequestCount, "one list");

// The wire layout of every record, offset by offset (BRENLO_AT of protocol.h).
static_assert(BRENLO_AT(CtlValueRecord, value, 0) &&
              sizeof(CtlValueRecord) == 4, "CtlValueRecord layout");
static_assert(BRENLO_AT(CtlDeviceMaskRecord, mask, 0) &&
              sizeof(CtlDeviceMaskRecord) == 4, "CtlDeviceMaskRecord layout");
static_assert(BRENLO_AT(CtlEmptyGetMsgRecord, mode, 0) &&
              BRENLO_AT(CtlEmptyGetMsgRecord, lengthByte, 1) &&
              BRENLO_AT(CtlEmptyGetMsgRecord, reserved, 2) &&
              sizeof(CtlEmptyGetMsgRecord) == 4, "CtlEmptyGetMsgRecord layout");
static_assert(BRENLO_AT(CtlDeviceFaultRecord, device, 0) &&
              BRENLO_AT(CtlDeviceFaultRecord, value, 1) &&
              BRENLO_AT(CtlDeviceFaultRecord, reserved, 2) &&
              BRENLO_AT(CtlDeviceFaultRecord, count, 4) &&
              sizeof(CtlDeviceFaultRecord) == 8, "CtlDeviceFaultRecord layout");
static_assert(BRENLO_AT(CtlFailRequestRecord, code, 0) &&
              BRENLO_AT(CtlFailRequestRecord, device, 4) &&
              BRENLO_AT(CtlFailRequestRecord, reserved, 5) &&
              BRENLO_AT(CtlFailRequestRecord, count, 8) &&
              sizeof(CtlFailRequestRecord) == 12, "CtlFailRequestRecord layout");
static_assert(BRENLO_AT(CtlChannelCountRecord, mode, 0) &&
              BRENLO_AT(CtlChannelCountRecord, value, 1) &&
              BRENLO_AT(CtlChannelCountRecord, reserved, 2) &&
              sizeof(CtlChannelCountRecord) == 4, "CtlChannelCountRecord layout");
static_assert(BRENLO_AT(CtlAddErrorsRecord, device, 0) &&
              BRENLO_AT(CtlAddErrorsRecord, reserved, 1) &&
              BRENLO_AT(CtlAddErrorsRecord, busErrors, 4) &&
              BRENLO_AT(CtlAddErrorsRecord, overruns, 8) &&
              sizeof(CtlAddErrorsRecord) == 12, "CtlAddErrorsRecord layout");
static_assert(BRENLO_AT(CtlRemoteFrameRecord, timing0, 0) &&
              BRENLO_AT(CtlRemoteFrameRecord, timing1, 1) &&
              BRENLO_AT(CtlRemoteFrameRecord, length, 2) &&
              BRENLO_AT(CtlRemoteFrameRecord, reserved, 3) &&
              BRENLO_AT(CtlRemoteFrameRecord, identifier, 4) &&
              BRENLO_AT(CtlRemoteFrameRecord, data, 8) &&
              sizeof(CtlRemoteFrameRecord) == 16, "CtlRemoteFrameRecord layout");
static_assert(BRENLO_AT(CtlGeneratorRecord, slot, 0) && BRENLO_AT(CtlGeneratorRecord, timing0, 1) &&
              BRENLO_AT(CtlGeneratorRecord, timing1, 2) &&
              BRENLO_AT(CtlGeneratorRecord, identifierMode, 3) &&
              BRENLO_AT(CtlGeneratorRecord, dataMode, 4) &&
              BRENLO_AT(CtlGeneratorRecord, length, 5) &&
              BRENLO_AT(CtlGeneratorRecord, reserved, 6) &&
              BRENLO_AT(CtlGeneratorRecord, identifier, 8) &&
              BRENLO_AT(CtlGeneratorRecord, data, 12) &&
              BRENLO_AT(CtlGeneratorRecord, gapMicros, 20) &&
              BRENLO_AT(CtlGeneratorRecord, count, 24) && BRENLO_AT(CtlGeneratorRecord, seed, 28) &&
              sizeof(CtlGeneratorRecord) == 32, "CtlGeneratorRecord layout");
static_assert(BRENLO_AT(CtlLogQueryRecord, sinceSeq, 0) &&
              sizeof(CtlLogQueryRecord) == 8, "CtlLogQueryRecord layout");
static_assert(BRENLO_AT(CtlLogHeaderRecord, firstSeq, 0) &&
              BRENLO_AT(CtlLogHeaderRecord, nextSeq, 8) &&
              BRENLO_AT(CtlLogHeaderRecord, lost, 16) && BRENLO_AT(CtlLogHeaderRecord, count, 24) &&
              BRENLO_AT(CtlLogHeaderRecord, epoch, 28) &&
              sizeof(CtlLogHeaderRecord) == 32, "CtlLogHeaderRecord layout");
static_assert(BRENLO_AT(BusLogEntryRecord, seq, 0) &&
              BRENLO_AT(BusLogEntryRecord, startMicros, 8) &&
              BRENLO_AT(BusLogEntryRecord, endMicros, 16) &&
              BRENLO_AT(BusLogEntryRecord, identifier, 24) &&
              BRENLO_AT(BusLogEntryRecord, bitRate, 28) &&
              BRENLO_AT(BusLogEntryRecord, deliveredTo, 32) &&
              BRENLO_AT(BusLogEntryRecord, busErrorAt, 36) &&
              BRENLO_AT(BusLogEntryRecord, overrunAt, 40) &&
              BRENLO_AT(BusLogEntryRecord, data, 44) && BRENLO_AT(BusLogEntryRecord, length, 52) &&
              BRENLO_AT(BusLogEntryRecord, origin, 53) &&
              BRENLO_AT(BusLogEntryRecord, reserved, 54) &&
              BRENLO_AT(BusLogEntryRecord, lostBy, 56) && BRENLO_AT(BusLogEntryRecord, bits, 60) &&
              BRENLO_AT(BusLogEntryRecord, error, 62) && BRENLO_AT(BusLogEntryRecord, reserved2, 63) &&
              sizeof(BusLogEntryRecord) == 64, "BusLogEntryRecord layout");
static_assert(BRENLO_AT(CtlBusLogRecord, header, 0) && BRENLO_AT(CtlBusLogRecord, entries, 32) &&
              sizeof(CtlBusLogRecord) == 4128, "CtlBusLogRecord layout");
static_assert(BRENLO_AT(RequestLogEntryRecord, seq, 0) &&
              BRENLO_AT(RequestLogEntryRecord, micros, 8) &&
              BRENLO_AT(RequestLogEntryRecord, code, 16) &&
              BRENLO_AT(RequestLogEntryRecord, inSize, 20) &&
              BRENLO_AT(RequestLogEntryRecord, outSize, 24) &&
              BRENLO_AT(RequestLogEntryRecord, returned, 28) &&
              BRENLO_AT(RequestLogEntryRecord, device, 32) &&
              BRENLO_AT(RequestLogEntryRecord, succeeded, 33) &&
              BRENLO_AT(RequestLogEntryRecord, reserved, 34) &&
              BRENLO_AT(RequestLogEntryRecord, input, 36) &&
              BRENLO_AT(RequestLogEntryRecord, output, 60) &&
              sizeof(RequestLogEntryRecord) == 80, "RequestLogEntryRecord layout");
static_assert(BRENLO_AT(CtlRequestLogRecord, header, 0) &&
              BRENLO_AT(CtlRequestLogRecord, entries, 32) &&
              sizeof(CtlRequestLogRecord) == 5152, "CtlRequestLogRecord layout");
static_assert(BRENLO_AT(CtlDeviceStateRecord, present, 0) &&
              BRENLO_AT(CtlDeviceStateRecord, onBus, 1) &&
              BRENLO_AT(CtlDeviceStateRecord, cardChannel, 2) &&
              BRENLO_AT(CtlDeviceStateRecord, status, 3) &&
              BRENLO_AT(CtlDeviceStateRecord, timing0, 4) &&
              BRENLO_AT(CtlDeviceStateRecord, timing1, 5) &&
              BRENLO_AT(CtlDeviceStateRecord, commsLedLast, 6) &&
              BRENLO_AT(CtlDeviceStateRecord, errorLedLast, 7) &&
              BRENLO_AT(CtlDeviceStateRecord, openHandles, 8) &&
              BRENLO_AT(CtlDeviceStateRecord, bitRate, 12) &&
              BRENLO_AT(CtlDeviceStateRecord, code1, 16) &&
              BRENLO_AT(CtlDeviceStateRecord, mask1, 18) &&
              BRENLO_AT(CtlDeviceStateRecord, code2, 20) &&
              BRENLO_AT(CtlDeviceStateRecord, mask2, 22) &&
              BRENLO_AT(CtlDeviceStateRecord, queueDepth, 24) &&
              BRENLO_AT(CtlDeviceStateRecord, busErrors, 28) &&
              BRENLO_AT(CtlDeviceStateRecord, overruns, 32) &&
              BRENLO_AT(CtlDeviceStateRecord, commsLedCount, 36) &&
              BRENLO_AT(CtlDeviceStateRecord, errorLedCount, 40) &&
              BRENLO_AT(CtlDeviceStateRecord, framesSent, 44) &&
              BRENLO_AT(CtlDeviceStateRecord, framesReceived, 48) &&
              BRENLO_AT(CtlDeviceStateRecord, refuseSendsLeft, 52) &&
              BRENLO_AT(CtlDeviceStateRecord, transmitDepth, 56) &&
              BRENLO_AT(CtlDeviceStateRecord, transmitQueued, 60) &&
              BRENLO_AT(CtlDeviceStateRecord, transmitErrorCount, 64) &&
              BRENLO_AT(CtlDeviceStateRecord, receiveErrorCount, 66) &&
              BRENLO_AT(CtlDeviceStateRecord, errorState, 68) && BRENLO_AT(CtlDeviceStateRecord, reserved, 69) &&
              BRENLO_AT(CtlDeviceStateRecord, bitErrorsLeft, 72) &&
              sizeof(CtlDeviceStateRecord) == 76, "CtlDeviceStateRecord layout");
static_assert(BRENLO_AT(CtlHandleStateRecord, handle, 0) &&
              BRENLO_AT(CtlHandleStateRecord, device, 4) &&
              BRENLO_AT(CtlHandleStateRecord, onBus, 5) &&
              BRENLO_AT(CtlHandleStateRecord, status, 6) &&
              BRENLO_AT(CtlHandleStateRecord, reserved, 7) &&
              BRENLO_AT(CtlHandleStateRecord, code1, 8) &&
              BRENLO_AT(CtlHandleStateRecord, mask1, 10) &&
              BRENLO_AT(CtlHandleStateRecord, code2, 12) &&
              BRENLO_AT(CtlHandleStateRecord, mask2, 14) &&
              BRENLO_AT(CtlHandleStateRecord, queueDepth, 16) &&
              BRENLO_AT(CtlHandleStateRecord, busErrors, 20) &&
              BRENLO_AT(CtlHandleStateRecord, overruns, 24) &&
              BRENLO_AT(CtlHandleStateRecord, framesReceived, 28) &&
              sizeof(CtlHandleStateRecord) == 32, "CtlHandleStateRecord layout");
static_assert(BRENLO_AT(CtlHandleListRecord, count, 0) && BRENLO_AT(CtlHandleListRecord, nextHandle, 4) &&
              BRENLO_AT(CtlHandleListRecord, entries, 8) &&
              sizeof(CtlHandleListRecord) == 520, "CtlHandleListRecord layout");
static_assert(BRENLO_AT(GeneratorStateRecord, active, 0) &&
              BRENLO_AT(GeneratorStateRecord, timing0, 1) &&
              BRENLO_AT(GeneratorStateRecord, timing1, 2) &&
              BRENLO_AT(GeneratorStateRecord, identifierMode, 3) &&
              BRENLO_AT(GeneratorStateRecord, dataMode, 4) &&
              BRENLO_AT(GeneratorStateRecord, length, 5) &&
              BRENLO_AT(GeneratorStateRecord, reserved, 6) &&
              BRENLO_AT(GeneratorStateRecord, identifier, 8) &&
              BRENLO_AT(GeneratorStateRecord, gapMicros, 12) &&
              BRENLO_AT(GeneratorStateRecord, remaining, 16) &&
              BRENLO_AT(GeneratorStateRecord, produced, 20) &&
              BRENLO_AT(GeneratorStateRecord, skipped, 24) &&
              BRENLO_AT(GeneratorStateRecord, data, 28) &&
              sizeof(GeneratorStateRecord) == 36, "GeneratorStateRecord layout");
static_assert(BRENLO_AT(CtlCardStateRecord, presentDevices, 0) &&
              BRENLO_AT(CtlCardStateRecord, queueCapacity, 4) &&
              BRENLO_AT(CtlCardStateRecord, channelsPerCard, 8) &&
              BRENLO_AT(CtlCardStateRecord, emptyGetMsgMode, 9) &&
              BRENLO_AT(CtlCardStateRecord, emptyGetMsgLength, 10) &&
              BRENLO_AT(CtlCardStateRecord, channelCountMode, 11) &&
              BRENLO_AT(CtlCardStateRecord, channelCountValue, 12) &&
              BRENLO_AT(CtlCardStateRecord, acknowledger, 13) && BRENLO_AT(CtlCardStateRecord, reserved, 14) &&
              BRENLO_AT(CtlCardStateRecord, nowMicros, 16) &&
              BRENLO_AT(CtlCardStateRecord, busFreeAt, 24) &&
              BRENLO_AT(CtlCardStateRecord, busLogNextSeq, 32) &&
              BRENLO_AT(CtlCardStateRecord, requestLogNextSeq, 40) &&
              BRENLO_AT(CtlCardStateRecord, generators, 48) &&
              BRENLO_AT(CtlCardStateRecord, recoveries, 192) &&
              BRENLO_AT(CtlCardStateRecord, reserved2, 196) &&
              BRENLO_AT(CtlCardStateRecord, lastRecoveryMicros, 200) &&
              sizeof(CtlCardStateRecord) == 208, "CtlCardStateRecord layout");
static_assert(BRENLO_AT(PlaybackFrameRecord, endMicros, 0) &&
              BRENLO_AT(PlaybackFrameRecord, identifier, 8) &&
              BRENLO_AT(PlaybackFrameRecord, length, 12) &&
              BRENLO_AT(PlaybackFrameRecord, origin, 13) &&
              BRENLO_AT(PlaybackFrameRecord, reserved, 14) &&
              BRENLO_AT(PlaybackFrameRecord, data, 16) &&
              sizeof(PlaybackFrameRecord) == 24, "PlaybackFrameRecord layout");
static_assert(BRENLO_AT(CtlPlaybackChunkRecord, play, 0) &&
              BRENLO_AT(CtlPlaybackChunkRecord, timing0, 4) &&
              BRENLO_AT(CtlPlaybackChunkRecord, timing1, 5) &&
              BRENLO_AT(CtlPlaybackChunkRecord, flags, 6) &&
              BRENLO_AT(CtlPlaybackChunkRecord, count, 7) &&
              BRENLO_AT(CtlPlaybackChunkRecord, frames, 8) &&
              sizeof(CtlPlaybackChunkRecord) == 392, "CtlPlaybackChunkRecord layout");
static_assert(BRENLO_AT(CtlPlaybackStateRecord, play, 0) &&
              BRENLO_AT(CtlPlaybackStateRecord, open, 4) &&
              BRENLO_AT(CtlPlaybackStateRecord, accepted, 5) &&
              BRENLO_AT(CtlPlaybackStateRecord, known, 6) &&
              BRENLO_AT(CtlPlaybackStateRecord, clockMoved, 7) &&
              BRENLO_AT(CtlPlaybackStateRecord, waiting, 8) &&
              BRENLO_AT(CtlPlaybackStateRecord, room, 12) &&
              BRENLO_AT(CtlPlaybackStateRecord, sent, 16) &&
              BRENLO_AT(CtlPlaybackStateRecord, late, 20) &&
              BRENLO_AT(CtlPlaybackStateRecord, startMicros, 24) &&
              BRENLO_AT(CtlPlaybackStateRecord, nowMicros, 32) &&
              BRENLO_AT(CtlPlaybackStateRecord, worstLateMicros, 40) &&
              sizeof(CtlPlaybackStateRecord) == 48, "CtlPlaybackStateRecord layout");
static_assert(BRENLO_AT(CtlClockMoveRecord, micros, 0) &&
              sizeof(CtlClockMoveRecord) == 8, "CtlClockMoveRecord layout");
static_assert(BRENLO_AT(CtlClockRecord, nowMicros, 0) && BRENLO_AT(CtlClockRecord, movingMicros, 8) &&
              sizeof(CtlClockRecord) == 16, "CtlClockRecord layout");
static_assert(BRENLO_AT(CtlTransmitDepthRecord, device, 0) && BRENLO_AT(CtlTransmitDepthRecord, reserved, 1) &&
              BRENLO_AT(CtlTransmitDepthRecord, depth, 4) &&
              sizeof(CtlTransmitDepthRecord) == 8, "CtlTransmitDepthRecord layout");

}  // namespace tlv
