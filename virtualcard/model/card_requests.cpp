// The card's own requests on TLVDEV_<n>, each through one open handle: sizes checked, cardChannel
// checked where the request carries it, answers built in the request's answer buffer. The queue,
// the counters' view and being on the bus are the handle's; timing and transmit are the device's.
#include "bit_timing.h"
#include "card_model.h"

namespace tlv {

using namespace brenlo;

bool CardModel::serve(Request& request) {
    DeviceChannel& channel = devices_[request.device];
    OpenHandle& handle = handles_[request.handle];
    switch (request.code) {
    case IOCTL_CAN_SEND_MSG: return sendMsg(request);
    case IOCTL_CAN_GET_MSG: return getMsg(request);
    case IOCTL_CAN_RESET_QUEUE:
        if (!carriesOwnChannel(request, 1)) return false;
        handle.queue.clear();
        // The device's frames not yet on the bus go too, and one to be sent again (the one on it
        // finishes), when no other program holds the device: their frames are theirs.
        if (handlesOpenOn(request.device) == 1) {
            channel.transmitQueue.clear();
            channel.hasRetry = false;
        }
        return true;
    case IOCTL_CAN_BLINK_COMMS_LED:
    case IOCTL_CAN_BLINK_ERROR_LED: {
        if (!carriesOwnChannel(request, sizeof(LedRecord))) return false;
        const std::uint8_t value = as<LedRecord>(request.in).blinkValue;
        if (request.code == IOCTL_CAN_BLINK_COMMS_LED) {
            ++channel.commsLedCount;
            channel.commsLedLast = value;
        } else {
            ++channel.errorLedCount;
            channel.errorLedLast = value;
        }
        return true;
    }
    case IOCTL_CAN_READ_STATUS:
        if (request.inSize < 1 || request.outSize < 1) return false;
        request.answer[0] = statusOf(request.device, !handle.queue.empty(), onBus_.has(request.handle));
        request.answerSize = 1;
        return true;
    case IOCTL_CAN_SET_BUS_PARAM: return setBusParam(request);
    case IOCTL_CAN_GET_ERROR_COUNTERS: return getErrorCounters(request);
    case IOCTL_CAN_RESET_ERROR_COUNTERS:
        if (!carriesOwnChannel(request, 1)) return false;
        handle.busErrors = handle.overruns = 0;
        channel.busErrors = channel.overruns = 0;
        return true;
    case IOCTL_CAN_DISABLE:
        if (!carriesOwnChannel(request, 1)) return false;
        leaveBus(request.handle);
        return true;
    case IOCTL_CAN_GET_CHANNEL_COUNT: return channelCount(request);
    default: return false;
    }
}

// The input holds at least minInput bytes and starts with the device's channel on its card.
bool CardModel::carriesOwnChannel(const Request& request, std::uint32_t minInput) const {
    // The size is tested first, so in[0] is read only when that byte exists; this needs a minInput
    // of at least 1. With inSize 0 the input is not touched.
    return request.inSize >= minInput && request.in[0] == cardChannelOf(request.device);
}

// Another handle of the device holds it on the bus, with the timing it has now.
bool CardModel::heldOnBusByAnother(const Request& request) const {
    bool held = false;
    onBus_.forEach([&](std::uint32_t handle) {
        held = held || (handle != request.handle && handles_[handle].device == request.device);
    });
    return held;
}

bool CardModel::sendMsg(Request& request) {
    if (!carriesOwnChannel(request, sizeof(CanMsgRecord))) return false;
    const CanMsgRecord& record = as<CanMsgRecord>(request.in);
    CanFrame frame{};
    frame.length = record.length;
    if (frame.length > kMaxDataLength) return false;
    copyBytes(frame.data, record.data, frame.length);
    frame.identifier = record.identifier;

    DeviceChannel& channel = devices_[request.device];
    if (channel.refuseSends > 0) {
        --channel.refuseSends;
        return false;
    }
    if (!onBus_.has(request.handle) || transmitQueued(request.device) >= channel.transmitDepth) return false;
    channel.transmitQueue.push(QueuedFrame{frame, channel.clocksPerBit, now_});
    // On a free bus the frame starts at once.
    advance(now_);
    return true;
}

bool CardModel::getMsg(Request& request) {
    if (!carriesOwnChannel(request, 1) || request.outSize < sizeof(CanMsgRecord)) return false;
    DeviceChannel& channel = devices_[request.device];
    RingBuffer<CanFrame, kMaxQueueCapacity>& queue = handles_[request.handle].queue;
    CanMsgRecord& record = as<CanMsgRecord>(request.answer);
    record.cardChannel = cardChannelOf(request.device);
    request.answerSize = sizeof(CanMsgRecord);
    const bool overridden = channel.getMsgLengthCount > 0;
    if (overridden) --channel.getMsgLengthCount;
    // A length byte above 8 reads as no message: the queued frame stays for the next GET_MSG.
    const bool noMessage = overridden && channel.getMsgLength > kMaxDataLength;
    if (!queue.empty() && !noMessage) {
        const CanFrame& frame = queue.front();
        copyBytes(record.data, frame.data, 8);
        record.length = frame.length;
        record.identifier = frame.identifier;
        queue.pop();
    } else if (!overridden) {
        // Off the bus nothing more can come: the request fails, the card's other answer for an empty
        // queue, so that a caller polling through a handle a reset took off the bus can tell.
        if (!onBus_.has(request.handle) || emptyGetMsg_ == EmptyGetMsgAnswer::failure) return false;
        record.length = emptyGetMsgLength_;
    }
    if (overridden) record.length = channel.getMsgLength;
    return true;
}

bool CardModel::setBusParam(Request& request) {
    if (!carriesOwnChannel(request, sizeof(BusParamRecord))) return false;
    const BusParamRecord& record = as<BusParamRecord>(request.in);
    const std::uint32_t clocks = clocksPerBit(record.timing0, record.timing1);
    if (clocks == 0) return false;
    DeviceChannel& channel = devices_[request.device];
    // One controller, one timing: a handle may not move the bus under another that holds it there.
    if (heldOnBusByAnother(request) && (record.timing0 != channel.timing0 || record.timing1 != channel.timing1))
        return false;
    channel.timing0 = record.timing0;
    channel.timing1 = record.timing1;
    channel.clocksPerBit = clocks;
    channel.filter = AcceptanceFilter::fromRecord(record);
    handles_[request.handle].filter = channel.filter;
    joinBus(request.handle);
    return true;
}

bool CardModel::getErrorCounters(Request& request) {
    if (!carriesOwnChannel(request, 1)) return false;
    DeviceChannel& channel = devices_[request.device];
    const OpenHandle& handle = handles_[request.handle];
    std::uint32_t size = request.outSize < sizeof(ErrorCounterRecord) ? request.outSize
                                                                      : sizeof(ErrorCounterRecord);
    if (channel.shortCountersCount > 0) {
        --channel.shortCountersCount;
        if (channel.shortCountersBytes < size) size = channel.shortCountersBytes;
    } else if (size < kErrorCounterMinAnswer) {
        return false;
    }
    ErrorCounterRecord full{};
    full.busErrors = handle.busErrors;
    full.overruns = handle.overruns;
    copyBytes(request.answer, reinterpret_cast<const std::uint8_t*>(&full), size);
    request.answerSize = size;
    return true;
}

bool CardModel::channelCount(Request& request) {
    if (request.inSize < 1 || request.outSize < 1) return false;
    switch (channelCountMode_) {
    case ChannelCountAnswer::configured: request.answer[0] = channelsPerCard_; break;
    case ChannelCountAnswer::value: request.answer[0] = channelCountValue_; break;
    case ChannelCountAnswer::failure: return false;
    }
    request.answerSize = 1;
    return true;
}

}  // namespace tlv
