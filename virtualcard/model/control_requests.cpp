// Requests of the control device: configuration, fault injection, remote traffic, logs, state.
#include "bit_timing.h"
#include "card_model.h"

namespace tlv {

using brenlo::loadLe32;
using brenlo::storeLe32;

namespace {

constexpr std::uint32_t kAllDevicesMask = (1u << kDeviceCount) - 1;
constexpr std::uint32_t kMaxControlInput = sizeof(CtlGeneratorRecord);

template <typename Record>
const Record& as(const std::uint8_t* bytes) {
    return *reinterpret_cast<const Record*>(bytes);  // records are byte arrays: alignment 1
}

bool validMode(std::uint8_t mode) { return mode <= static_cast<std::uint8_t>(GeneratorMode::random); }

}  // namespace

bool CardModel::controlRequest(std::uint32_t code, const std::uint8_t* in, std::uint32_t inSize,
                               std::uint8_t* out, std::uint32_t outSize, std::uint32_t* returned,
                               std::uint64_t nowMicros) {
    // Input first: in and out may be the same buffer.
    std::uint8_t input[kMaxControlInput] = {};
    if (in == nullptr) inSize = 0;
    copyBytes(input, in, inSize < kMaxControlInput ? inSize : kMaxControlInput);
    if (out == nullptr) outSize = 0;
    *returned = 0;
    advance(nowMicros);
    const bool succeeded = serveControl(code, input, inSize, out, outSize, returned);
    if (!succeeded) *returned = 0;
    return succeeded;
}

bool CardModel::serveControl(std::uint32_t code, const std::uint8_t* in, std::uint32_t inSize,
                             std::uint8_t* out, std::uint32_t outSize, std::uint32_t* returned) {
    // Which input record each code takes; the output is checked where one is answered.
    std::uint32_t need = 0;
    switch (code) {
    case TLV_CTL_RESET: case TLV_CTL_GET_CARD_STATE: need = 0; break;
    case TLV_CTL_SET_PRESENT_DEVICES: need = sizeof(CtlDeviceMaskRecord); break;
    case TLV_CTL_SET_CHANNELS_PER_CARD: case TLV_CTL_SET_QUEUE_CAPACITY:
    case TLV_CTL_GENERATOR_STOP: case TLV_CTL_GET_DEVICE_STATE: need = sizeof(CtlValueRecord); break;
    case TLV_CTL_SET_EMPTY_GET_MSG: need = sizeof(CtlEmptyGetMsgRecord); break;
    case TLV_CTL_REFUSE_SENDS: case TLV_CTL_OVERRIDE_GET_MSG_LENGTH:
    case TLV_CTL_SHORT_ERROR_COUNTERS: need = sizeof(CtlDeviceCountRecord); break;
    case TLV_CTL_FAIL_NEXT_REQUEST: need = sizeof(CtlFailRequestRecord); break;
    case TLV_CTL_SET_CHANNEL_COUNT_ANSWER: need = sizeof(CtlChannelCountRecord); break;
    case TLV_CTL_ADD_ERRORS: need = sizeof(CtlAddErrorsRecord); break;
    case TLV_CTL_REMOTE_FRAME: need = sizeof(CtlRemoteFrameRecord); break;
    case TLV_CTL_GENERATOR_START: need = sizeof(CtlGeneratorRecord); break;
    case TLV_CTL_READ_BUS_LOG: case TLV_CTL_READ_REQUEST_LOG: need = sizeof(CtlLogQueryRecord); break;
    default: return false;
    }
    if (inSize < need) return false;
    const std::uint32_t value = loadLe32(in);  // for the CtlValueRecord and CtlDeviceMaskRecord codes

    switch (code) {
    case TLV_CTL_RESET:
        resetToDefaults();
        return true;
    case TLV_CTL_SET_PRESENT_DEVICES:
        if ((value & ~kAllDevicesMask) != 0) return false;
        // A device that goes away starts afresh when it comes back; its handles stay counted.
        for (unsigned device = 0; device < kDeviceCount; ++device)
            if ((presentDevices_ & ~value) >> device & 1u) channels_[device].reset();
        presentDevices_ = value;
        return true;
    case TLV_CTL_SET_CHANNELS_PER_CARD:
        if (value < 1 || value > kDeviceCount) return false;
        channelsPerCard_ = static_cast<std::uint8_t>(value);
        return true;
    case TLV_CTL_SET_QUEUE_CAPACITY:
        // Frames already queued stay; the capacity limits what arrives from now on.
        if (value < 1 || value > kMaxQueueCapacity) return false;
        queueCapacity_ = value;
        return true;
    case TLV_CTL_SET_EMPTY_GET_MSG: {
        const CtlEmptyGetMsgRecord& record = as<CtlEmptyGetMsgRecord>(in);
        if (record.mode > static_cast<std::uint8_t>(EmptyGetMsgAnswer::failure)) return false;
        // A length byte of 8 or less would read as a message.
        if (record.mode == static_cast<std::uint8_t>(EmptyGetMsgAnswer::lengthByte) &&
            record.lengthByte <= brenlo::kMaxDataLength)
            return false;
        emptyGetMsg_ = static_cast<EmptyGetMsgAnswer>(record.mode);
        if (emptyGetMsg_ == EmptyGetMsgAnswer::lengthByte) emptyGetMsgLength_ = record.lengthByte;
        return true;
    }
    case TLV_CTL_REFUSE_SENDS: case TLV_CTL_OVERRIDE_GET_MSG_LENGTH: case TLV_CTL_SHORT_ERROR_COUNTERS:
        return setDeviceFault(code, as<CtlDeviceCountRecord>(in));
    case TLV_CTL_FAIL_NEXT_REQUEST: {
        const CtlFailRequestRecord& record = as<CtlFailRequestRecord>(in);
        if (record.device >= kDeviceCount && record.device != kAnyDevice) return false;
        failCode_ = loadLe32(record.code);
        failDevice_ = record.device;
        failCount_ = loadLe32(record.count);
        return true;
    }
    case TLV_CTL_SET_CHANNEL_COUNT_ANSWER: {
        const CtlChannelCountRecord& record = as<CtlChannelCountRecord>(in);
        if (record.mode > static_cast<std::uint8_t>(ChannelCountAnswer::failure)) return false;
        channelCountMode_ = static_cast<ChannelCountAnswer>(record.mode);
        channelCountValue_ = record.value;
        return true;
    }
    case TLV_CTL_ADD_ERRORS: {
        const CtlAddErrorsRecord& record = as<CtlAddErrorsRecord>(in);
        if (record.device >= kDeviceCount) return false;
        channels_[record.device].busErrors += loadLe32(record.busErrors);
        channels_[record.device].overruns += loadLe32(record.overruns);
        return true;
    }
    case TLV_CTL_REMOTE_FRAME: return remoteFrame(as<CtlRemoteFrameRecord>(in));
    case TLV_CTL_GENERATOR_START: return startGenerator(as<CtlGeneratorRecord>(in));
    case TLV_CTL_GENERATOR_STOP:
        if (value >= kGeneratorCount && value != kAllGenerators) return false;
        for (unsigned slot = 0; slot < kGeneratorCount; ++slot)
            if (value == kAllGenerators || value == slot) generators_[slot].stop();
        return true;
    case TLV_CTL_READ_BUS_LOG:
        if (outSize < sizeof(CtlBusLogRecord)) return false;
        readBusLog(loadLe64(in), *reinterpret_cast<CtlBusLogRecord*>(out));
        *returned = sizeof(CtlBusLogRecord);
        return true;
    case TLV_CTL_READ_REQUEST_LOG:
        if (outSize < sizeof(CtlRequestLogRecord)) return false;
        readRequestLog(loadLe64(in), *reinterpret_cast<CtlRequestLogRecord*>(out));
        *returned = sizeof(CtlRequestLogRecord);
        return true;
    case TLV_CTL_GET_DEVICE_STATE:
        if (value >= kDeviceCount || outSize < sizeof(CtlDeviceStateRecord)) return false;
        describeDevice(value, *reinterpret_cast<CtlDeviceStateRecord*>(out));
        *returned = sizeof(CtlDeviceStateRecord);
        return true;
    case TLV_CTL_GET_CARD_STATE:
        if (outSize < sizeof(CtlCardStateRecord)) return false;
        describeCard(*reinterpret_cast<CtlCardStateRecord*>(out));
        *returned = sizeof(CtlCardStateRecord);
        return true;
    default: return false;
    }
}

bool CardModel::setDeviceFault(std::uint32_t code, const CtlDeviceCountRecord& record) {
    if (record.device >= kDeviceCount) return false;
    Channel& channel = channels_[record.device];
    const std::uint32_t count = loadLe32(record.count);
    switch (code) {
    case TLV_CTL_REFUSE_SENDS: channel.refuseSends = count; return true;
    case TLV_CTL_OVERRIDE_GET_MSG_LENGTH:
        channel.getMsgLength = record.value;
        channel.getMsgLengthCount = count;
        return true;
    default:  // TLV_CTL_SHORT_ERROR_COUNTERS
        if (record.value >= sizeof(brenlo::ErrorCounterRecord)) return false;
        channel.shortCountersBytes = record.value;
        channel.shortCountersCount = count;
        return true;
    }
}

bool CardModel::remoteFrame(const CtlRemoteFrameRecord& record) {
    const std::uint32_t clocks = clocksPerBit(record.timing0, record.timing1);
    if (clocks == 0 || record.length > brenlo::kMaxDataLength) return false;
    if (remoteFramesWaiting_ >= kMaxRemoteFramesWaiting) return false;
    CanFrame frame{};
    frame.identifier = loadLe32(record.identifier);
    frame.length = record.length;
    copyBytes(frame.data, record.data, record.length);
    bus_.transmit(frame, kOriginRemote, clocks, now_);
    ++remoteFramesWaiting_;
    return true;
}

bool CardModel::startGenerator(const CtlGeneratorRecord& record) {
    const std::uint32_t clocks = clocksPerBit(record.timing0, record.timing1);
    if (record.slot >= kGeneratorCount || clocks == 0 || !validMode(record.identifierMode) ||
        !validMode(record.dataMode) ||
        (record.length > brenlo::kMaxDataLength && record.length != kRandomLength))
        return false;
    GeneratorSettings settings{};
    settings.timing0 = record.timing0;
    settings.timing1 = record.timing1;
    settings.identifierMode = static_cast<GeneratorMode>(record.identifierMode);
    settings.dataMode = static_cast<GeneratorMode>(record.dataMode);
    settings.length = record.length;
    settings.identifier = loadLe32(record.identifier);
    copyBytes(settings.data, record.data, 8);
    settings.gapMicros = loadLe32(record.gapMicros);
    settings.count = loadLe32(record.count);
    settings.seed = loadLe32(record.seed);
    generators_[record.slot].start(settings, clocks, now_);
    // The first frame is due now: put it on the bus at once.
    advance(now_);
    return true;
}

void CardModel::describeDevice(unsigned device, CtlDeviceStateRecord& record) const {
    const Channel& channel = channels_[device];
    record.present = devicePresent(device) ? 1 : 0;
    record.onBus = channel.onBus ? 1 : 0;
    record.cardChannel = cardChannelOf(device);
    record.status = statusOf(device);
    record.timing0 = channel.timing0;
    record.timing1 = channel.timing1;
    record.commsLedLast = channel.commsLedLast;
    record.errorLedLast = channel.errorLedLast;
    storeLe32(record.openHandles, channel.openHandles);
    storeLe32(record.bitRate, bitRateOf(channel.clocksPerBit));
    storeLe16(record.code1, channel.filter.code1);
    storeLe16(record.mask1, channel.filter.mask1);
    storeLe16(record.code2, channel.filter.code2);
    storeLe16(record.mask2, channel.filter.mask2);
    storeLe32(record.queueDepth, channel.queue.size());
    storeLe32(record.busErrors, channel.busErrors);
    storeLe32(record.overruns, channel.overruns);
    storeLe32(record.commsLedCount, channel.commsLedCount);
    storeLe32(record.errorLedCount, channel.errorLedCount);
    storeLe32(record.framesSent, channel.framesSent);
    storeLe32(record.framesReceived, channel.framesReceived);
    storeLe32(record.refuseSendsLeft, channel.refuseSends);
}

void CardModel::describeCard(CtlCardStateRecord& record) const {
    zeroBytes(reinterpret_cast<std::uint8_t*>(&record), sizeof record);
    storeLe32(record.presentDevices, presentDevices_);
    storeLe32(record.queueCapacity, queueCapacity_);
    record.channelsPerCard = channelsPerCard_;
    record.emptyGetMsgMode = static_cast<std::uint8_t>(emptyGetMsg_);
    record.emptyGetMsgLength = emptyGetMsgLength_;
    record.channelCountMode = static_cast<std::uint8_t>(channelCountMode_);
    record.channelCountValue = channelCountValue_;
    storeLe64(record.nowMicros, now_);
    storeLe64(record.busFreeAt, bus_.freeAt());
    storeLe64(record.busLogNextSeq, busLog_.nextSeq());
    storeLe64(record.requestLogNextSeq, requestLog_.nextSeq());
    for (unsigned slot = 0; slot < kGeneratorCount; ++slot) generators_[slot].describe(record.generators[slot]);
}

namespace {

// Fills the header and copies the entries from `since` on (or the oldest kept) into `entries`.
template <typename Log, typename Entry>
void readLog(const Log& log, std::uint64_t since, CtlLogHeaderRecord& header, Entry* entries) {
    const std::uint64_t first = since < log.oldestSeq() ? log.oldestSeq()
                                : since > log.nextSeq() ? log.nextSeq() : since;
    const std::uint64_t available = log.nextSeq() - first;
    const std::uint32_t count = available < kLogBatch ? static_cast<std::uint32_t>(available) : kLogBatch;
    zeroBytes(reinterpret_cast<std::uint8_t*>(&header), sizeof header);
    storeLe64(header.firstSeq, first);
    storeLe64(header.nextSeq, log.nextSeq());
    storeLe64(header.lost, since < first ? first - since : 0);
    storeLe32(header.count, count);
    for (std::uint32_t i = 0; i < count; ++i) entries[i] = log.at(first + i);
    zeroBytes(reinterpret_cast<std::uint8_t*>(entries + count),
              static_cast<std::uint32_t>((kLogBatch - count) * sizeof(Entry)));
}

}  // namespace

void CardModel::readBusLog(std::uint64_t since, CtlBusLogRecord& answer) const {
    readLog(busLog_, since, answer.header, answer.entries);
}

void CardModel::readRequestLog(std::uint64_t since, CtlRequestLogRecord& answer) const {
    readLog(requestLog_, since, answer.header, answer.entries);
}

}  // namespace tlv
