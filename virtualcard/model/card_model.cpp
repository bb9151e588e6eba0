#include "card_model.h"

#include "bit_timing.h"
#include "card_status.h"

namespace tlv {

void DeviceChannel::reset() {
    timing0 = timing1 = 0;
    clocksPerBit = 0;
    filter = {};
    transmitQueue.clear();
    transmitDepth = kDefaultTransmitDepth;
    retry = {};
    hasRetry = false;
    errors.recover();
    busOffUntil = 0;
    bitErrorsToInject = 0;
    busErrors = overruns = 0;
    commsLedCount = errorLedCount = 0;
    commsLedLast = errorLedLast = 0;
    framesSent = framesReceived = 0;
    refuseSends = 0;
    getMsgLengthCount = 0;
    getMsgLength = 0;
    shortCountersCount = 0;
    shortCountersBytes = 0;
}

void CardModel::resetToDefaults() {
    presentDevices_ = kDefaultPresentDevices;
    channelsPerCard_ = kDefaultChannelsPerCard;
    queueCapacity_ = kDefaultQueueCapacity;
    emptyGetMsg_ = EmptyGetMsgAnswer::lengthByte;
    emptyGetMsgLength_ = kDefaultEmptyLengthByte;
    channelCountMode_ = ChannelCountAnswer::configured;
    channelCountValue_ = 0;
    acknowledger_ = true;
    failCode_ = 0;
    failDevice_ = kAnyDevice;
    failCount_ = 0;
    for (DeviceChannel& channel : devices_) channel.reset();
    resetHandles(kDeviceCount);
    bus_.clear();
    for (RemoteGenerator& generator : generators_) generator.stop();
    playback_.clear();
    remoteQueue_.clear();
    busLog_.clear();
    requestLog_.clear();
    for (AloneLog& log : alone_) log.entries.clear();
    refreshQuiet();
}

namespace {

bool queuedFrameValid(const QueuedFrame& queued) { return queued.frame.length <= 8 && queued.clocksPerBit != 0; }

// onBus: some handle of the device is on the bus.
bool timingValid(const DeviceChannel& channel, bool onBus) {
    return channel.clocksPerBit == 0 ? !onBus : channel.clocksPerBit == clocksPerBit(channel.timing0, channel.timing1);
}

}  // namespace

bool CardModel::consistent(bool withItems) const {
    if (presentDevices_ >> kDeviceCount != 0 || channelsPerCard_ == 0 || channelsPerCard_ > kDeviceCount ||
        queueCapacity_ == 0 || queueCapacity_ > kMaxQueueCapacity || emptyGetMsg_ > EmptyGetMsgAnswer::failure ||
        channelCountMode_ > ChannelCountAnswer::failure || !bus_.consistent() ||
        !remoteQueue_.indicesValid() || !playback_.consistent(withItems))
        return false;
    for (const AloneLog& log : alone_)
        if (!log.entries.indicesValid()) return false;
    // Times the card's arithmetic takes without overflowing (146,000 years of the card's clock):
    // a bus played on towards a time near the end of the range never reaches it.
    if (now_ >= kLatestTime || clockAhead_ >= kLatestTime || clockMoving_ >= kLatestTime) return false;
    // What a request indexes by: every open handle on a device, every handle on the bus open.
    bool handlesSound = true;
    open_.forEach([&](std::uint32_t handle) { handlesSound = handlesSound && handles_[handle].device < kDeviceCount; });
    onBus_.forEach([&](std::uint32_t handle) { handlesSound = handlesSound && open_.has(handle); });
    if (!handlesSound || devicesOnBus_ != computeDevicesOnBus()) return false;
    // What keeps a request within the card's memory: the queues' indices and depths, the frame a
    // device retries, and a generator's length and modes that produce() relies on.
    // A closed handle's state is made anew when it opens: only the open ones are used.
    open_.forEach([&](std::uint32_t handle) { handlesSound = handlesSound && handles_[handle].queue.indicesValid(); });
    if (!handlesSound) return false;
    for (const DeviceChannel& channel : devices_)
        if (!channel.transmitQueue.indicesValid() || channel.transmitDepth == 0 ||
            channel.transmitDepth > kMaxTransmitDepth || (channel.hasRetry && !queuedFrameValid(channel.retry)))
            return false;
    for (const RemoteGenerator& generator : generators_)
        if (generator.active() && !generator.withinRange()) return false;
    // A card taken for quiet when it is not would skip what its time must do.
    if (quiet_ > 1 || (quiet_ == 1 && !computeQuiet())) return false;
    if (!withItems) return true;
    if (!remoteQueue_.consistent(queuedFrameValid)) return false;
    for (const OpenHandle& handle : handles_)
        if (!handle.queue.consistent([](const CanFrame& frame) { return frame.length <= 8; })) return false;
    const std::uint32_t onBus = devicesOnBus();
    for (unsigned device = 0; device < kDeviceCount; ++device) {
        const DeviceChannel& channel = devices_[device];
        if (!timingValid(channel, (onBus >> device & 1u) != 0) ||
            channel.shortCountersBytes >= sizeof(brenlo::ErrorCounterRecord) || !channel.errors.consistent() ||
            !channel.transmitQueue.consistent(queuedFrameValid))
            return false;
    }
    for (const RemoteGenerator& generator : generators_)
        if (!generator.consistent()) return false;
    return true;
}

void CardModel::salvage(const CardModel& damaged) {
    if (damaged.presentDevices_ >> kDeviceCount == 0) presentDevices_ = damaged.presentDevices_;
    if (damaged.channelsPerCard_ != 0 && damaged.channelsPerCard_ <= kDeviceCount) channelsPerCard_ = damaged.channelsPerCard_;
    if (damaged.queueCapacity_ != 0 && damaged.queueCapacity_ <= kMaxQueueCapacity) queueCapacity_ = damaged.queueCapacity_;
    // Its bytes, as a damaged bool may hold any value.
    std::uint8_t acknowledger = 0;
    copyBytes(&acknowledger, reinterpret_cast<const std::uint8_t*>(&damaged.acknowledger_), 1);
    acknowledger_ = acknowledger != 0;
    // The card's time never runs backwards, and log readers go on from their numbers.
    now_ = damaged.now_;
    clockAhead_ = damaged.clockAhead_ + damaged.clockMoving_;
    recoveries_ = damaged.recoveries_;
    lastRecoveryMicros_ = damaged.lastRecoveryMicros_;
    busLog_.continueAfter(damaged.busLog_);
    requestLog_.continueAfter(damaged.requestLog_);
    // The damaged card's handles that are whole enough to keep: open, on a device.
    HandleSet kept;
    damaged.open_.forEach([&](std::uint32_t handle) {
        if (damaged.handles_[handle].device < kDeviceCount) kept.add(handle);
    });
    std::uint32_t wasOnBus = 0;
    damaged.onBus_.forEach([&](std::uint32_t handle) {
        if (kept.has(handle)) wasOnBus |= 1u << damaged.handles_[handle].device;
    });
    for (unsigned device = 0; device < kDeviceCount; ++device) {
        const DeviceChannel& old = damaged.devices_[device];
        DeviceChannel& channel = devices_[device];
        if (timingValid(old, (wasOnBus >> device & 1u) != 0) && old.clocksPerBit != 0) {
            channel.timing0 = old.timing0;
            channel.timing1 = old.timing1;
            channel.clocksPerBit = old.clocksPerBit;
            channel.filter = old.filter;
        }
        if (old.transmitDepth != 0 && old.transmitDepth <= kMaxTransmitDepth) channel.transmitDepth = old.transmitDepth;
        channel.busErrors = old.busErrors;
        channel.overruns = old.overruns;
        channel.framesSent = old.framesSent;
        channel.framesReceived = old.framesReceived;
        channel.commsLedCount = old.commsLedCount;
        channel.errorLedCount = old.errorLedCount;
        channel.commsLedLast = old.commsLedLast;
        channel.errorLedLast = old.errorLedLast;
    }
    // Each handle keeps its number, filter and counters, and is on the bus again where its device
    // kept its timing; the frames its queue held are lost, overruns of the handle. The device counts
    // a frame once however many of its handles lost it: its most.
    std::uint32_t deviceLost[kDeviceCount] = {};
    kept.forEach([&](std::uint32_t number) {
        const OpenHandle& old = damaged.handles_[number];
        restoreHandle(old.device, number);
        OpenHandle& handle = handles_[number];
        const std::uint32_t lost = old.queue.indicesValid() ? old.queue.size() : 0;
        handle.filter = old.filter;
        handle.busErrors = old.busErrors;
        handle.overruns = old.overruns;
        addSaturating(handle.overruns, lost);
        handle.framesReceived = old.framesReceived;
        if (damaged.onBus_.has(number) && devices_[old.device].clocksPerBit != 0) joinBus(number);
        if (lost > deviceLost[old.device]) deviceLost[old.device] = lost;
    });
    for (unsigned device = 0; device < kDeviceCount; ++device) addSaturating(devices_[device].overruns, deviceLost[device]);
}

std::uint32_t CardModel::openHandle(unsigned device) {
    for (std::uint32_t handle = 0; handle < kMaxOpenHandles; ++handle)
        if (restoreHandle(device, handle)) return handle;
    return TLV_CARD_NO_HANDLE;
}

bool CardModel::restoreHandle(unsigned device, std::uint32_t handle) {
    if (device >= kDeviceCount || handle >= kMaxOpenHandles || open_.has(handle)) return false;
    handles_[handle].reset();
    handles_[handle].device = static_cast<std::uint8_t>(device);
    open_.add(handle);
    return true;
}

void CardModel::closeHandle(std::uint32_t handle) {
    if (!handleOpen(handle)) return;
    leaveBus(handle);
    handles_[handle].reset();
    open_.remove(handle);
}

void CardModel::resetHandles(unsigned device) {
    open_.forEach([&](std::uint32_t handle) {
        if (device != kDeviceCount && handles_[handle].device != device) return;
        leaveBus(handle);
        handles_[handle].reset();
    });
}

std::uint32_t CardModel::handlesOpenOn(unsigned device) const {
    std::uint32_t count = 0;
    open_.forEach([&](std::uint32_t handle) { count += handles_[handle].device == device ? 1 : 0; });
    return count;
}

std::uint32_t CardModel::computeDevicesOnBus() const {
    std::uint32_t devices = 0;
    onBus_.forEach([&](std::uint32_t handle) { devices |= 1u << handles_[handle].device; });
    return devices;
}

// Plays the bus forward to `now` in time order: the frame on the bus leaves it and is delivered,
// and whenever the bus is free the nodes' waiting frames arbitrate for it.
void CardModel::advance(std::uint64_t now) {
    if (now < now_) now = now_;
    now_ = now;
    std::uint32_t produced[kGeneratorCount] = {};
    bool triedPassOver[kGeneratorCount] = {};
    std::uint32_t carried = 0;
    // No request runs while the bus plays on, so the channels that hear it stay the same.
    const std::uint32_t listeners = devicesOnBus() & presentDevices_;
    for (;;) {
        if (const BusTransmission* left = bus_.leftBy(now)) {
            finishFrame(*left, listeners);
            continue;
        }
        const BusContest next = contest(now);
        if (!next.found) break;
        if (passOverLoneRetries(next, now)) continue;
        if (next.winner >= kNodeGenerator0 && next.winner < kNodeGenerator0 + kGeneratorCount) {
            const unsigned slot = next.winner - kNodeGenerator0;
            // Once the queues that take its frames are full, the frames up to its last event may be
            // counted in one go; that last event is then produced as usual.
            if (produced[slot] >= kCatchUpFrames && !triedPassOver[slot]) {
                triedPassOver[slot] = true;
                if (passOverIdleTime(slot, now, listeners)) continue;
            }
            if (++carried > kMaxFramesCarried) {
                // Past what one request may carry one by one: the rest up to now is counted.
                countPastTheLimit(now, listeners);
                continue;
            }
            ++produced[slot];
        }
        startWinner(next);
    }
    recoverBusOff(now);
}

// Counts in closed form what the frames of generator `slot` up to `now` would have done, when
// each meets the same end at every channel: the node alone on an idle bus with a fixed length (no
// other generator, no played frame due by then), and every channel on the bus at another bit rate
// (a bus error each), refusing all of its identifiers, or taking them into a full queue (an
// overrun each). Such frames are counted and
// numbered in the bus log but not kept there: its readers see them lost. The last frames, as many
// as the log keeps, are left to be produced one by one, so the log ends as polling leaves it.
// Nothing changes when that does not hold. `listeners`: the present channels on the bus.
bool CardModel::passOverIdleTime(unsigned slot, std::uint64_t now, std::uint32_t listeners) {
    RemoteGenerator& generator = generators_[slot];
    if (!generator.framesAlike() || bus_.freeAt() > generator.nextEventTime() || !remoteQueue_.empty() ||
        (playback_.hasFrame() && playback_.nextEventTime() <= now))
        return false;
    for (unsigned other = 0; other < kGeneratorCount; ++other)
        if (other != slot && generators_[other].active()) return false;
    for (unsigned device = 0; device < kDeviceCount; ++device)
        if (deviceContends(device)) return false;
    std::uint32_t busErrorAt = 0, overrunAt = 0;
    HandleSet overrunning;
    bool sameEnd = true;
    onBus_.forEach([&](std::uint32_t number) {
        const OpenHandle& handle = handles_[number];
        const std::uint32_t bit = 1u << handle.device;
        if ((listeners & bit) == 0) return;
        if (devices_[handle.device].clocksPerBit != generator.clocksPerBit()) {
            busErrorAt |= bit;
            return;
        }
        const int accepts = generator.acceptedBy(handle.filter);
        if (accepts < 0 || (accepts == 1 && handle.queue.size() < queueCapacity_)) sameEnd = false;
        if (accepts == 1) {
            overrunAt |= bit;
            overrunning.add(number);
        }
    });
    if (!sameEnd) return false;
    const std::uint32_t frames = generator.passOver(now, kLogCapacity + 1);  // the last on the bus
    onBus_.forEach([&](std::uint32_t number) {
        OpenHandle& handle = handles_[number];
        if (busErrorAt >> handle.device & 1u) addSaturating(handle.busErrors, frames);
        if (overrunning.has(number)) addSaturating(handle.overruns, frames);
    });
    for (unsigned device = 0; device < kDeviceCount; ++device) {
        if (busErrorAt >> device & 1u) addSaturating(devices_[device].busErrors, frames);
        if (overrunAt >> device & 1u) addSaturating(devices_[device].overruns, frames);
    }
    busLog_.skip(frames);
    return frames != 0;
}

void CardModel::deliver(const BusTransmission& transmission, std::uint32_t listeners) {
    std::uint32_t deliveredTo = 0, busErrorAt = 0, overrunAt = 0;
    // The sending device's handles share its controller, which does not hear its own frame.
    if (transmission.origin < kDeviceCount) listeners &= ~(1u << transmission.origin);
    onBus_.forEach([&](std::uint32_t number) {
        OpenHandle& handle = handles_[number];
        const std::uint32_t bit = 1u << handle.device;
        if ((listeners & bit) == 0) return;
        if (devices_[handle.device].clocksPerBit != transmission.clocksPerBit) {
            addSaturating(handle.busErrors, 1);
            busErrorAt |= bit;
        } else if (!handle.filter.accepts(transmission.frame.identifier)) {
            return;
        } else if (handle.queue.size() >= queueCapacity_ || !handle.queue.push(transmission.frame)) {
            addSaturating(handle.overruns, 1);
            overrunAt |= bit;
        } else {
            ++handle.framesReceived;
            deliveredTo |= bit;
        }
    });
    for (std::uint32_t at = busErrorAt; at != 0; at &= at - 1) addSaturating(devices_[lowestBit(at)].busErrors, 1);
    for (std::uint32_t at = overrunAt; at != 0; at &= at - 1) addSaturating(devices_[lowestBit(at)].overruns, 1);
    for (std::uint32_t at = deliveredTo; at != 0; at &= at - 1) ++devices_[lowestBit(at)].framesReceived;
    BusLogEntryRecord& entry = logTransmission(transmission);
    entry.deliveredTo = deliveredTo;
    entry.busErrorAt = busErrorAt;
    entry.overrunAt = overrunAt;
}

BusLogEntryRecord& CardModel::logTransmission(const BusTransmission& transmission) {
    BusLogEntryRecord& entry = busLog_.append();
    zeroBytes(reinterpret_cast<std::uint8_t*>(&entry), sizeof entry);
    entry.seq = busLog_.nextSeq() - 1;
    entry.startMicros = transmission.start;
    entry.endMicros = transmission.end;
    entry.identifier = transmission.frame.identifier;
    entry.bitRate = bitRateOf(transmission.clocksPerBit);
    copyBytes(entry.data, transmission.frame.data, 8);
    entry.length = transmission.frame.length;
    entry.origin = transmission.origin;
    entry.lostBy = transmission.lostBy;
    entry.bits = static_cast<std::uint16_t>(transmission.bits);
    entry.error = transmission.error;
    return entry;
}

bool CardModel::carrying() const {
    if (!bus_.empty() || playback_.hasFrame()) return true;
    for (const RemoteGenerator& generator : generators_)
        if (generator.active()) return true;
    return false;
}

void CardModel::settleClockMove() {
    if (clockMoving_ != 0) playback_.clockMoved(now_);
    clockAhead_ += clockMoving_;
    advance(now_ + clockMoving_);
    clockMoving_ = 0;
}

TickResult CardModel::tick(std::uint64_t nowMicros, std::uint64_t stepMicros) {
    takeInAloneRequests();
    // A clock move goes on by one step a tick; the card then carries it as any other time.
    const std::uint64_t gained = clockMoving_ < kClockMoveStepMicros ? clockMoving_ : kClockMoveStepMicros;
    if (gained != 0) playback_.clockMoved(now_);
    clockAhead_ += gained;
    clockMoving_ -= gained;
    nowMicros = cardTime(nowMicros);
    const bool shortOfNow = nowMicros > now_ && nowMicros - now_ > stepMicros;
    advance(shortOfNow ? now_ + stepMicros : nowMicros);
    if (!carrying()) {
        // Nothing happens in the rest of the gap; the next request sets the time.
        settleClockMove();
        return TickResult::idle;
    }
    return shortOfNow || clockMoving_ != 0 ? TickResult::behind : TickResult::carrying;
}

std::uint8_t CardModel::statusOf(unsigned device, bool frameWaiting, bool onBus) const {
    std::uint8_t status = 0;
    if (frameWaiting) status |= kStatusReceiveDataWaiting;
    if (transmitQueued(device) < devices_[device].transmitDepth) status |= kStatusTransmitBufferFree;
    if (onBus) status |= kStatusOnBus;
    if (devices_[device].errors.state() != ErrorState::active) status |= kStatusErrorPassive;
    if (devices_[device].errors.state() == ErrorState::busOff) status |= kStatusBusOff;
    return status;
}

bool CardModel::consumeFailFault(unsigned device, std::uint32_t code) {
    if (failCount_ == 0 || code != failCode_ || (failDevice_ != kAnyDevice && failDevice_ != device))
        return false;
    --failCount_;
    return true;
}

bool CardModel::deviceRequest(std::uint32_t handle, std::uint32_t code, const std::uint8_t* in,
                              std::uint32_t inSize, std::uint8_t* out, std::uint32_t outSize,
                              std::uint32_t* returned, std::uint64_t nowMicros) {
    takeInAloneRequests();
    advance(cardTime(nowMicros));
    RequestLogEntryRecord& entry = requestLog_.append();
    const bool succeeded = respond(handle, deviceOfHandle(handle), code, in, inSize, out, outSize, returned, now_, entry);
    entry.seq = requestLog_.nextSeq() - 1;
    return succeeded;
}

bool CardModel::respond(std::uint32_t handle, unsigned device, std::uint32_t code, const std::uint8_t* in,
                        std::uint32_t inSize, std::uint8_t* out, std::uint32_t outSize, std::uint32_t* returned,
                        std::uint64_t micros, RequestLogEntryRecord& entry) {
    // Input first: in and out may be the same buffer.
    std::uint8_t input[kLoggedInputBytes] = {};
    if (in == nullptr) inSize = 0;
    copyBytes(input, in, inSize < kLoggedInputBytes ? inSize : kLoggedInputBytes);
    if (out == nullptr) outSize = 0;
    std::uint8_t answer[kLoggedOutputBytes] = {};
    Request request{handle, device, code, input, inSize, outSize, answer, 0};
    bool succeeded = devicePresent(device) && !consumeFailFault(device, code) && serve(request);
    if (request.answerSize > outSize) succeeded = false;
    if (!succeeded) request.answerSize = 0;
    copyBytes(out, answer, request.answerSize);
    *returned = request.answerSize;
    describe(entry, request, succeeded, micros);
    return succeeded;
}

namespace {

// The requests whose changes stay within their handle and its device.
bool answerableAlone(std::uint32_t code) {
    using namespace brenlo;
    switch (code) {
    case IOCTL_CAN_GET_MSG:
    case IOCTL_CAN_READ_STATUS:
    case IOCTL_CAN_GET_ERROR_COUNTERS:
    case IOCTL_CAN_RESET_ERROR_COUNTERS:
    case IOCTL_CAN_RESET_QUEUE:
    case IOCTL_CAN_BLINK_COMMS_LED:
    case IOCTL_CAN_BLINK_ERROR_LED:
    case IOCTL_CAN_GET_CHANNEL_COUNT: return true;
    default: return false;
    }
}

}  // namespace

AloneResult CardModel::requestAlone(std::uint32_t handle, std::uint32_t code, const std::uint8_t* in,
                                    std::uint32_t inSize, std::uint8_t* out, std::uint32_t outSize,
                                    std::uint32_t* returned, std::uint64_t nowMicros, std::uint64_t order) {
    const unsigned device = deviceOfHandle(handle);
    // What the request indexes and divides by is checked again: no check of the whole card comes
    // before it, and other devices' requests run beside it.
    if (!quiet() || !answerableAlone(code) || !devicePresent(device) || channelsPerCard_ == 0 ||
        !handles_[handle].queue.indicesValid() ||
        !devices_[device].transmitQueue.indicesValid() || !alone_[device].entries.indicesValid() ||
        alone_[device].entries.full())
        return AloneResult::notAlone;
    // On a quiet card, moving it to the request's time changes nothing but its latest time, which
    // the entry carries until it is taken in.
    const std::uint64_t time = cardTime(nowMicros);
    AloneRequest waiting{};
    const bool succeeded =
        respond(handle, device, code, in, inSize, out, outSize, returned, time > now_ ? time : now_, waiting.entry);
    waiting.order = order;
    alone_[device].entries.push(waiting);
    return succeeded ? AloneResult::succeeded : AloneResult::failed;
}

void CardModel::takeInAloneRequests() {
    unsigned waiting[kDeviceCount], count = 0;
    for (unsigned device = 0; device < kDeviceCount; ++device)
        if (!alone_[device].entries.empty()) waiting[count++] = device;
    while (count != 0) {
        unsigned first = 0;
        for (unsigned i = 1; i < count; ++i)
            if (alone_[waiting[i]].entries.front().order < alone_[waiting[first]].entries.front().order) first = i;
        AloneLog& log = alone_[waiting[first]];
        const AloneRequest& next = log.entries.front();
        RequestLogEntryRecord& entry = requestLog_.append();
        entry = next.entry;
        entry.seq = requestLog_.nextSeq() - 1;
        if (next.entry.micros > now_) now_ = next.entry.micros;
        log.entries.pop();
        if (log.entries.empty()) waiting[first] = waiting[--count];
    }
}

bool CardModel::computeQuiet() const {
    if (!bus_.empty() || playback_.hasFrame() || !remoteQueue_.empty() || clockMoving_ != 0 || failCount_ != 0)
        return false;
    for (const RemoteGenerator& generator : generators_)
        if (generator.active()) return false;
    for (unsigned device = 0; device < kDeviceCount; ++device)
        if (deviceContends(device) || devices_[device].errors.state() == ErrorState::busOff) return false;
    return true;
}

void CardModel::describe(RequestLogEntryRecord& entry, const Request& request, bool succeeded,
                         std::uint64_t micros) const {
    entry.seq = 0;
    entry.micros = micros;
    entry.code = request.code;
    entry.inSize = request.inSize;
    entry.outSize = request.outSize;
    entry.returned = request.answerSize;
    entry.device = static_cast<std::uint8_t>(request.device < kDeviceCount ? request.device : 0xFF);  // 0xFF: no open handle
    entry.succeeded = succeeded ? 1 : 0;
    entry.reserved[0] = entry.reserved[1] = 0;
    copyBytes(entry.input, request.in, kLoggedInputBytes);
    zeroBytes(entry.output, kLoggedOutputBytes);
    copyBytes(entry.output, request.answer, request.answerSize);
}

}  // namespace tlv
