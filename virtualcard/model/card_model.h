// The virtual card: 20 devices, each one CAN channel, on one shared bus, with error counters, LEDs,
// fault injection, remote traffic and logs; every open handle of a device is a listener of its own
// with its own receive queue (open_handle.h), and a device is on the bus while any of its handles
// holds it there. Portable, freestanding C++: no
// heap, no OS calls, no static constructors; time comes in with every request and every tick of
// the shell's clock, so it is exact.
// card_engine.cpp puts it behind the C seam the driver shell calls.
#pragma once

#include <cstdint>

#include "acceptance_filter.h"
#include "arbitration.h"
#include "can_bus.h"
#include "can_frame.h"
#include "card_defaults.h"
#include "card_engine.h"
#include "error_counters.h"
#include "control_protocol.h"
#include "handle_set.h"
#include "open_handle.h"
#include "playback.h"
#include "remote_generator.h"
#include "ring_buffer.h"
#include "sequenced_log.h"

namespace tlv {

constexpr std::uint32_t kLogCapacity = facts::kBusLogCapacity;
// Frames a generator produces one by one in a call before the rest up to now may be counted in
// closed form (see passOverIdleTime): as many as a queue holds, so that a queue taking every frame
// is full by then.
constexpr std::uint32_t kCatchUpFrames = kMaxQueueCapacity;
// Frames all generators together may produce one by one in a call: about a second of work with
// each frame's exact length and arbitration, 13 minutes of four saturating generators of random
// lengths at 1 Mbit/s, and more than one bus carries in 4.5 minutes. Past it, the frames up to now
// are counted from each generator's share of the bus (frames_past_limit.cpp).
constexpr std::uint32_t kMaxFramesCarried = 1u << 23;
constexpr std::uint32_t kMaxRemoteFramesWaiting = 32;
// Past every time a card reaches: its clock and what moves it stay below this.
constexpr std::uint64_t kLatestTime = std::uint64_t{1} << 62;

// Requests answered alone (CardModel::requestAlone) wait this many to a device for their number in
// the request log, which the next request of the card gives them.
constexpr std::uint32_t kAloneLogEntries = 256;

// A request answered alone as the request log will keep it, and where it falls among those of the
// other devices (the shell's clock, finer than the card's).
struct AloneRequest {
    RequestLogEntryRecord entry;
    std::uint64_t order;
};
// Each device's on cache lines of its own: devices answered at once share no line.
struct alignas(64) AloneLog {
    RingBuffer<AloneRequest, kAloneLogEntries> entries;
};

enum class AloneResult { failed = 0, succeeded = 1, notAlone = TLV_CARD_NOT_ALONE };

enum class TickResult { idle = TLV_CARD_IDLE, carrying = TLV_CARD_CARRYING, behind = TLV_CARD_BEHIND };
static_assert(kDeviceCount <= kNodeGenerator0 && kNodeGenerator0 + kGeneratorCount <= kNodeRemote, "node numbers");

// A frame in a node's transmit queue: it may take the bus from readyAt on, at its bit rate then.
struct QueuedFrame {
    CanFrame frame;
    std::uint32_t clocksPerBit;
    std::uint64_t readyAt;
};

// The next frame to take the bus: the winner among the heads of the nodes' queues ready by `start`.
struct BusContest {
    bool found = false;
    std::uint64_t start = 0;
    unsigned winner = 0;       // node number (arbitration.h)
    std::uint32_t lostBy = 0;  // the others that were ready, one bit per node
};

// A request's buffer as its record: records are bytes and little-endian fields, alignment 1.
template <typename Record>
const Record& as(const std::uint8_t* bytes) { return *reinterpret_cast<const Record*>(bytes); }
template <typename Record>
Record& as(std::uint8_t* bytes) { return *reinterpret_cast<Record*>(bytes); }

// An error counter grows by `amount` up to 2^32 - 1 and stays there: a count that wrapped to a
// small number would read as few errors.
inline void addSaturating(std::uint32_t& counter, std::uint64_t amount) {
    const std::uint32_t room = 0xFFFFFFFFu - counter;
    counter = amount < room ? counter + static_cast<std::uint32_t>(amount) : 0xFFFFFFFFu;
}

// One device's channel as its handles share it: one controller, so one bit timing and one transmit
// buffer. Its counts are the device's: a frame counts once however many of its handles took or
// dropped it; each handle keeps its own beside them (OpenHandle).
struct DeviceChannel {
    // Each member starts as reset() leaves it, so no path sees a value that was never set.
    std::uint8_t timing0 = 0;
    std::uint8_t timing1 = 0;
    std::uint32_t clocksPerBit = 0;  // 0 while the bus parameters were never set
    AcceptanceFilter filter = {};    // as the last bus parameters accepted set it, for the status
    // Frames sent and not yet on the bus, oldest first; the one on the bus counts towards the depth.
    RingBuffer<QueuedFrame, kMaxTransmitDepth> transmitQueue;
    std::uint32_t transmitDepth = kDefaultTransmitDepth;
    // The frame that met an error, sent again before the queue's next one.
    QueuedFrame retry = {};
    bool hasRetry = false;
    ErrorCounters errors;
    std::uint64_t busOffUntil = 0;  // while bus off: when it has recovered
    std::uint32_t bitErrorsToInject = 0;
    std::uint32_t busErrors = 0, overruns = 0;
    std::uint32_t commsLedCount = 0, errorLedCount = 0;
    std::uint8_t commsLedLast = 0, errorLedLast = 0;
    std::uint32_t framesSent = 0, framesReceived = 0;
    // Faults, each lasting for a count of requests.
    std::uint32_t refuseSends = 0;
    std::uint32_t getMsgLengthCount = 0;  // GET_MSG answered with length byte getMsgLength
    std::uint8_t getMsgLength = 0;
    std::uint32_t shortCountersCount = 0;  // GET_ERROR_COUNTERS answered in shortCountersBytes
    std::uint8_t shortCountersBytes = 0;

    void reset();
};

class CardModel {
public:
    CardModel() { resetToDefaults(); }
    CardModel(const CardModel&) = delete;
    CardModel& operator=(const CardModel&) = delete;

    bool devicePresent(unsigned device) const {
        return device < kDeviceCount && (presentDevices_ >> device & 1u) != 0;
    }
    // The handles of card_engine.h: a number below kMaxOpenHandles, or TLV_CARD_NO_HANDLE.
    std::uint32_t openHandle(unsigned device);
    bool restoreHandle(unsigned device, std::uint32_t handle);
    void closeHandle(std::uint32_t handle);
    // Every value within what the model's own requests leave, so that no index, count or divisor
    // is out of its range: for a card in memory that other processes wrote. Without the items,
    // only what a request relies on to stay within the card's memory (every index, count, divisor
    // and choice), not each frame held nor each device's bus parameters: cheap enough to check
    // before each request.
    bool consistent(bool withItems = true) const;
    // On a card just built with its defaults: what of a card that checks proved inconsistent is
    // within its range is taken over (the configuration, each device's bus parameters, filter and
    // counters, its open handles under their numbers with their filters and counters, the clock,
    // the logs' numbering), and the frames the handles' queues held count as their overruns, since
    // they are lost.
    void salvage(const CardModel& damaged);
    void noteRecovery(std::uint32_t recoveries, std::uint64_t lastMicros) {
        recoveries_ = recoveries;
        lastRecoveryMicros_ = lastMicros;
    }

    // One request through an open handle or on the control device; *returned gets the bytes written.
    bool deviceRequest(std::uint32_t handle, std::uint32_t code, const std::uint8_t* in,
                       std::uint32_t inSize, std::uint8_t* out, std::uint32_t outSize,
                       std::uint32_t* returned, std::uint64_t nowMicros);
    bool controlRequest(std::uint32_t code, const std::uint8_t* in, std::uint32_t inSize,
                        std::uint8_t* out, std::uint32_t outSize, std::uint32_t* returned,
                        std::uint64_t nowMicros);

    // The device the handle is open on, or kDeviceCount.
    unsigned deviceOfHandle(std::uint32_t handle) const { return handleOpen(handle) ? handles_[handle].device : kDeviceCount; }
    // A request answered as deviceRequest answers it, when it changes nothing but the state of the
    // handle and of its device: on a quiet card (quiet()) its time moves nothing else, and its
    // entry of the request log waits beside the device, numbered by the next request of the card
    // in the order of `order`. notAlone, with nothing changed, when the request may change more.
    AloneResult requestAlone(std::uint32_t handle, std::uint32_t code, const std::uint8_t* in, std::uint32_t inSize,
                             std::uint8_t* out, std::uint32_t outSize, std::uint32_t* returned,
                             std::uint64_t nowMicros, std::uint64_t order);
    // Nothing for time alone to change: nothing to carry, no clock move, no device bus off or with
    // frames that contend, no injected failure to count. Kept up to date by refreshQuiet(), which
    // the C seam calls after each change of the card.
    bool quiet() const { return quiet_ == 1; }
    void refreshQuiet() { quiet_ = computeQuiet() ? 1 : 0; }

    // Moves the bus on towards `nowMicros`, by at most `stepMicros` of the card's time, between
    // requests: what a request at that time would carry first, with no request. The result says
    // whether anything is left to carry and whether the card is still short of `nowMicros`.
    TickResult tick(std::uint64_t nowMicros, std::uint64_t stepMicros);
    // A generator, a played log or a frame on the bus: time alone changes what a client sees.
    bool carrying() const;

private:
    // A card request after its input was copied: answers into answer (at most 20 bytes).
    struct Request {
        std::uint32_t handle;
        unsigned device;  // the handle's, or kDeviceCount for a handle not open
        std::uint32_t code;
        const std::uint8_t* in;  // the copy, kLoggedInputBytes long, zero beyond inSize
        std::uint32_t inSize;
        std::uint32_t outSize;
        std::uint8_t* answer;
        std::uint32_t answerSize;
    };

    void resetToDefaults();
    std::uint64_t cardTime(std::uint64_t hostMicros) const { return hostMicros + clockAhead_; }
    // What is left of a clock move, at once: with nothing to carry, no tick comes.
    void settleClockMove();
    void advance(std::uint64_t now);
    // True when it counted frames.
    bool passOverIdleTime(unsigned slot, std::uint64_t now, std::uint32_t listeners);
    void countPastTheLimit(std::uint64_t now, std::uint32_t listeners);
    void countOnChannels(RemoteGenerator& generator, std::uint64_t frames, std::uint64_t next,
                         std::uint32_t listeners);
    void deliver(const BusTransmission& transmission, std::uint32_t listeners);
    // The devices any of whose handles are on the bus, present or not: kept beside the handles,
    // since the bus asks for every frame.
    std::uint32_t devicesOnBus() const { return devicesOnBus_; }
    std::uint32_t computeDevicesOnBus() const;
    bool handleOpen(std::uint32_t handle) const { return handle < kMaxOpenHandles && open_.has(handle); }
    // Takes the handle off the bus; the device leaves it with its last handle there.
    void leaveBus(std::uint32_t handle) {
        onBus_.remove(handle);
        devicesOnBus_ = computeDevicesOnBus();
    }
    void joinBus(std::uint32_t handle) {
        onBus_.add(handle);
        devicesOnBus_ = computeDevicesOnBus();
    }
    // Resets the state of every handle open on the device (or on any device for kDeviceCount).
    void resetHandles(unsigned device);
    bool deviceOnBus(unsigned device) const { return (devicesOnBus() >> device & 1u) != 0; }
    std::uint32_t handlesOpenOn(unsigned device) const;
    // The bus log's entry for the transmission, its receivers' masks 0.
    BusLogEntryRecord& logTransmission(const BusTransmission& transmission);
    // Arbitration (bus_arbitration.cpp): who takes the free bus next, by `now`, and putting it on.
    BusContest contest(std::uint64_t now) const;
    void startWinner(const BusContest& contest);
    void finishFrame(const BusTransmission& transmission, std::uint32_t listeners);
    // Frames of the device's in its transmit queue and on the bus.
    std::uint32_t transmitQueued(unsigned device) const;
    std::uint32_t remoteFramesWaiting() const;
    // A node whose queued frames contend for the bus.
    bool deviceContends(unsigned device) const {
        const DeviceChannel& channel = devices_[device];
        return devicePresent(device) && deviceOnBus(device) && (channel.hasRetry || !channel.transmitQueue.empty());
    }
    // Error confinement (bus_errors.cpp).
    bool busOffAt(unsigned device, std::uint64_t time) const {
        return devices_[device].errors.state() == ErrorState::busOff && devices_[device].busOffUntil > time;
    }
    void recoverBusOff(std::uint64_t time);
    // Whether a frame of `device` at that bit rate meets an acknowledgement at `time`.
    bool acknowledged(unsigned device, std::uint32_t clocksPerBit, std::uint64_t time) const;
    void countErrors(const BusTransmission& transmission, std::uint32_t listeners);
    // Bus errors seen by the device: its count and that of each of its handles on the bus.
    void addBusErrors(unsigned device, std::uint32_t count);
    void countFrameWithoutError(const BusTransmission& transmission, std::uint32_t listeners);
    // A lone error-passive node's attempts, all alike until another node is ready: counted at once
    // but the last. False when the contest is not such a one.
    bool passOverLoneRetries(const BusContest& contest, std::uint64_t now);
    std::uint8_t cardChannelOf(unsigned device) const {
        return static_cast<std::uint8_t>(device % channelsPerCard_);
    }
    std::uint8_t statusOf(unsigned device, bool frameWaiting, bool onBus) const;
    bool consumeFailFault(unsigned device, std::uint32_t code);
    // The request log's entry of a request answered at `micros`, its number 0.
    void describe(RequestLogEntryRecord& entry, const Request& request, bool succeeded, std::uint64_t micros) const;
    // A request on the card at its time: answered from a copy of its input, and described in
    // `entry` (its number left to the caller) as answered at `micros`.
    bool respond(std::uint32_t handle, unsigned device, std::uint32_t code, const std::uint8_t* in,
                 std::uint32_t inSize, std::uint8_t* out, std::uint32_t outSize, std::uint32_t* returned,
                 std::uint64_t micros, RequestLogEntryRecord& entry);
    bool computeQuiet() const;
    // The requests answered alone, into the request log in their order: before anything else the
    // card does, which then comes after them.
    void takeInAloneRequests();

    // Card requests (card_requests.cpp).
    bool serve(Request& request);
    bool carriesOwnChannel(const Request& request, std::uint32_t minInput) const;
    bool heldOnBusByAnother(const Request& request) const;
    bool sendMsg(Request& request);
    bool getMsg(Request& request);
    bool setBusParam(Request& request);
    bool getErrorCounters(Request& request);
    bool channelCount(Request& request);

    // The control requests' handlers (control_requests.cpp).
    friend struct ControlRequests;

    // Configuration, as resetToDefaults() sets it.
    std::uint32_t presentDevices_ = kDefaultPresentDevices;
    std::uint8_t channelsPerCard_ = kDefaultChannelsPerCard;
    std::uint32_t queueCapacity_ = kDefaultQueueCapacity;
    EmptyGetMsgAnswer emptyGetMsg_ = EmptyGetMsgAnswer::lengthByte;
    std::uint8_t emptyGetMsgLength_ = kDefaultEmptyLengthByte;
    ChannelCountAnswer channelCountMode_ = ChannelCountAnswer::configured;
    std::uint8_t channelCountValue_ = 0;
    // Another node on the bus beside the devices that acknowledges every frame.
    bool acknowledger_ = true;
    // Fault: fail the next failCount requests of failCode on failDevice (or any device).
    std::uint32_t failCode_ = 0;
    std::uint8_t failDevice_ = kAnyDevice;
    std::uint32_t failCount_ = 0;

    std::uint64_t now_ = 0;  // latest time seen; time never runs backwards here
    // The card's clock ahead of the host's, and what moveClock has still to add to it (tick()).
    // resetToDefaults() keeps both: the card's time never runs backwards.
    std::uint64_t clockAhead_ = 0, clockMoving_ = 0;
    // Rebuilds of a state found inconsistent; resetToDefaults() keeps them.
    std::uint32_t recoveries_ = 0;
    std::uint64_t lastRecoveryMicros_ = 0;
    DeviceChannel devices_[kDeviceCount];
    OpenHandle handles_[kMaxOpenHandles];
    HandleSet open_;   // the handles some opener holds
    HandleSet onBus_;  // the handles on the bus: bus parameters accepted, not disabled since
    std::uint32_t devicesOnBus_ = 0;
    CanBus bus_;
    RemoteGenerator generators_[kGeneratorCount];
    Playback playback_;
    RingBuffer<QueuedFrame, kMaxRemoteFramesWaiting> remoteQueue_;  // not yet on the bus
    SequencedLog<BusLogEntryRecord, kLogCapacity> busLog_;
    SequencedLog<RequestLogEntryRecord, facts::kRequestLogCapacity> requestLog_;
    std::uint8_t quiet_ = 1;  // a byte: memory other processes wrote may hold any value
    AloneLog alone_[kDeviceCount];
};

// Byte loops of the model: it relies on no C library.
inline void copyBytes(std::uint8_t* to, const std::uint8_t* from, std::uint32_t size) {
    for (std::uint32_t i = 0; i < size; ++i) to[i] = from[i];
}
inline void zeroBytes(std::uint8_t* to, std::uint32_t size) {
    for (std::uint32_t i = 0; i < size; ++i) to[i] = 0;
}

}  // namespace tlv
