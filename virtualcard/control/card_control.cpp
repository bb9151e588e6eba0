#include "card_control.h"

#include <memory>

namespace tlv {

using brenlo::loadLe32;
using brenlo::storeLe32;

namespace {

// Numbers too large for a record byte become 0xFF, which the card refuses as a device.
std::uint8_t deviceByte(unsigned device) { return static_cast<std::uint8_t>(device > 0xFF ? 0xFF : device); }

BusLogEntry decode(const BusLogEntryRecord& record) {
    BusLogEntry entry{};
    entry.seq = loadLe64(record.seq);
    entry.startMicros = loadLe64(record.startMicros);
    entry.endMicros = loadLe64(record.endMicros);
    entry.identifier = loadLe32(record.identifier);
    entry.bitRate = loadLe32(record.bitRate);
    entry.deliveredTo = loadLe32(record.deliveredTo);
    entry.busErrorAt = loadLe32(record.busErrorAt);
    entry.overrunAt = loadLe32(record.overrunAt);
    entry.length = record.length;
    for (unsigned i = 0; i < 8; ++i) entry.data[i] = record.data[i];
    entry.origin = record.origin;
    return entry;
}

RequestLogEntry decode(const RequestLogEntryRecord& record) {
    RequestLogEntry entry{};
    entry.seq = loadLe64(record.seq);
    entry.micros = loadLe64(record.micros);
    entry.device = record.device;
    entry.code = loadLe32(record.code);
    entry.inSize = loadLe32(record.inSize);
    entry.outSize = loadLe32(record.outSize);
    entry.returned = loadLe32(record.returned);
    entry.succeeded = record.succeeded != 0;
    const std::uint32_t inKept = entry.inSize < kLoggedInputBytes ? entry.inSize : kLoggedInputBytes;
    const std::uint32_t outKept = entry.returned < kLoggedOutputBytes ? entry.returned : kLoggedOutputBytes;
    entry.input.assign(record.input, record.input + inKept);
    entry.output.assign(record.output, record.output + outKept);
    return entry;
}

// One batch of a log: the answer records are a few kilobytes, so they live on the heap.
template <typename AnswerRecord, typename Entry>
bool readLogBatch(ControlTransport& transport, std::uint32_t code, std::uint64_t sinceSeq,
                  LogRead<Entry>& result) {
    CtlLogQueryRecord query{};
    storeLe64(query.sinceSeq, sinceSeq);
    auto answer = std::make_unique<AnswerRecord>();
    std::uint32_t returned = 0;
    if (!transport.request(code, &query, sizeof query, answer.get(), sizeof *answer, &returned) ||
        returned != sizeof *answer)
        return false;
    const std::uint64_t first = loadLe64(answer->header.firstSeq);
    const std::uint32_t count = loadLe32(answer->header.count);
    if (count > kLogBatch) return false;
    result.entries.clear();
    for (std::uint32_t i = 0; i < count; ++i) result.entries.push_back(decode(answer->entries[i]));
    result.lost = loadLe64(answer->header.lost);
    result.nextSeq = first + count;
    return true;
}

// Batches until one comes back short of a full batch.
template <typename AnswerRecord, typename Entry>
bool readLogAll(ControlTransport& transport, std::uint32_t code, std::uint64_t sinceSeq,
                LogRead<Entry>& result) {
    LogRead<Entry> batch;
    result = {};
    result.nextSeq = sinceSeq;
    do {
        if (!readLogBatch<AnswerRecord>(transport, code, result.nextSeq, batch)) return false;
        result.lost += batch.lost;
        result.nextSeq = batch.nextSeq;
        result.entries.insert(result.entries.end(), batch.entries.begin(), batch.entries.end());
    } while (batch.entries.size() == kLogBatch);
    return true;
}

}  // namespace

bool CardControl::sendValue(std::uint32_t code, std::uint32_t value) {
    CtlValueRecord record{};
    storeLe32(record.value, value);
    return send(code, record);
}

bool CardControl::sendDeviceCount(std::uint32_t code, unsigned device, std::uint8_t value,
                                  std::uint32_t count) {
    CtlDeviceCountRecord record{};
    record.device = deviceByte(device);
    record.value = value;
    storeLe32(record.count, count);
    return send(code, record);
}

bool CardControl::resetToDefaults() {
    std::uint32_t returned = 0;
    return transport_.request(TLV_CTL_RESET, nullptr, 0, nullptr, 0, &returned);
}

bool CardControl::setPresentDevices(std::uint32_t deviceMask) {
    return sendValue(TLV_CTL_SET_PRESENT_DEVICES, deviceMask);
}

bool CardControl::setChannelsPerCard(unsigned count) {
    return sendValue(TLV_CTL_SET_CHANNELS_PER_CARD, count);
}

bool CardControl::setQueueCapacity(std::uint32_t frames) {
    return sendValue(TLV_CTL_SET_QUEUE_CAPACITY, frames);
}

bool CardControl::setEmptyGetMsgAnswer(EmptyGetMsgAnswer mode, std::uint8_t lengthByte) {
    CtlEmptyGetMsgRecord record{};
    record.mode = static_cast<std::uint8_t>(mode);
    record.lengthByte = lengthByte;
    return send(TLV_CTL_SET_EMPTY_GET_MSG, record);
}

bool CardControl::refuseSends(unsigned device, std::uint32_t count) {
    return sendDeviceCount(TLV_CTL_REFUSE_SENDS, device, 0, count);
}

bool CardControl::failNextRequests(std::uint32_t code, std::uint32_t count, std::uint8_t device) {
    CtlFailRequestRecord record{};
    storeLe32(record.code, code);
    record.device = device;
    storeLe32(record.count, count);
    return send(TLV_CTL_FAIL_NEXT_REQUEST, record);
}

bool CardControl::setChannelCountAnswer(ChannelCountAnswer mode, std::uint8_t value) {
    CtlChannelCountRecord record{};
    record.mode = static_cast<std::uint8_t>(mode);
    record.value = value;
    return send(TLV_CTL_SET_CHANNEL_COUNT_ANSWER, record);
}

bool CardControl::overrideGetMsgLength(unsigned device, std::uint8_t lengthByte, std::uint32_t count) {
    return sendDeviceCount(TLV_CTL_OVERRIDE_GET_MSG_LENGTH, device, lengthByte, count);
}

bool CardControl::shortErrorCounters(unsigned device, std::uint8_t bytes, std::uint32_t count) {
    return sendDeviceCount(TLV_CTL_SHORT_ERROR_COUNTERS, device, bytes, count);
}

bool CardControl::addErrors(unsigned device, std::uint32_t busErrors, std::uint32_t overruns) {
    CtlAddErrorsRecord record{};
    record.device = deviceByte(device);
    storeLe32(record.busErrors, busErrors);
    storeLe32(record.overruns, overruns);
    return send(TLV_CTL_ADD_ERRORS, record);
}

bool CardControl::sendRemoteFrame(std::uint8_t timing0, std::uint8_t timing1, const RemoteFrame& frame) {
    CtlRemoteFrameRecord record{};
    record.timing0 = timing0;
    record.timing1 = timing1;
    record.length = frame.length;
    storeLe32(record.identifier, frame.identifier);
    for (unsigned i = 0; i < 8; ++i) record.data[i] = frame.data[i];
    return send(TLV_CTL_REMOTE_FRAME, record);
}

bool CardControl::startGenerator(unsigned slot, const GeneratorConfig& config) {
    CtlGeneratorRecord record{};
    record.slot = deviceByte(slot);
    record.timing0 = config.timing0;
    record.timing1 = config.timing1;
    record.identifierMode = static_cast<std::uint8_t>(config.identifierMode);
    record.dataMode = static_cast<std::uint8_t>(config.dataMode);
    record.length = config.length;
    storeLe32(record.identifier, config.identifier);
    for (unsigned i = 0; i < 8; ++i) record.data[i] = config.data[i];
    storeLe32(record.gapMicros, config.gapMicros);
    storeLe32(record.count, config.count);
    storeLe32(record.seed, config.seed);
    return send(TLV_CTL_GENERATOR_START, record);
}

bool CardControl::stopGenerator(unsigned slot) { return sendValue(TLV_CTL_GENERATOR_STOP, slot); }

bool CardControl::readBusLog(std::uint64_t sinceSeq, LogRead<BusLogEntry>& result) {
    return readLogBatch<CtlBusLogRecord>(transport_, TLV_CTL_READ_BUS_LOG, sinceSeq, result);
}

bool CardControl::readRequestLog(std::uint64_t sinceSeq, LogRead<RequestLogEntry>& result) {
    return readLogBatch<CtlRequestLogRecord>(transport_, TLV_CTL_READ_REQUEST_LOG, sinceSeq, result);
}

bool CardControl::readAllBusLog(std::uint64_t sinceSeq, LogRead<BusLogEntry>& result) {
    return readLogAll<CtlBusLogRecord>(transport_, TLV_CTL_READ_BUS_LOG, sinceSeq, result);
}

bool CardControl::readAllRequestLog(std::uint64_t sinceSeq, LogRead<RequestLogEntry>& result) {
    return readLogAll<CtlRequestLogRecord>(transport_, TLV_CTL_READ_REQUEST_LOG, sinceSeq, result);
}

bool CardControl::deviceState(unsigned device, DeviceState& state) {
    CtlValueRecord query{};
    storeLe32(query.value, device);
    CtlDeviceStateRecord record{};
    if (!ask(TLV_CTL_GET_DEVICE_STATE, &query, record)) return false;
    state.present = record.present != 0;
    state.onBus = record.onBus != 0;
    state.cardChannel = record.cardChannel;
    state.status = record.status;
    state.timing0 = record.timing0;
    state.timing1 = record.timing1;
    state.openHandles = loadLe32(record.openHandles);
    state.bitRate = loadLe32(record.bitRate);
    state.code1 = loadLe16(record.code1);
    state.mask1 = loadLe16(record.mask1);
    state.code2 = loadLe16(record.code2);
    state.mask2 = loadLe16(record.mask2);
    state.queueDepth = loadLe32(record.queueDepth);
    state.busErrors = loadLe32(record.busErrors);
    state.overruns = loadLe32(record.overruns);
    state.commsLedCount = loadLe32(record.commsLedCount);
    state.commsLedLast = record.commsLedLast;
    state.errorLedCount = loadLe32(record.errorLedCount);
    state.errorLedLast = record.errorLedLast;
    state.framesSent = loadLe32(record.framesSent);
    state.framesReceived = loadLe32(record.framesReceived);
    state.refuseSendsLeft = loadLe32(record.refuseSendsLeft);
    return true;
}

bool CardControl::cardState(CardState& state) {
    CtlCardStateRecord record{};
    if (!ask(TLV_CTL_GET_CARD_STATE, static_cast<const CtlValueRecord*>(nullptr), record)) return false;
    state.presentDevices = loadLe32(record.presentDevices);
    state.queueCapacity = loadLe32(record.queueCapacity);
    state.channelsPerCard = record.channelsPerCard;
    state.emptyGetMsg = static_cast<EmptyGetMsgAnswer>(record.emptyGetMsgMode);
    state.emptyGetMsgLength = record.emptyGetMsgLength;
    state.channelCountMode = static_cast<ChannelCountAnswer>(record.channelCountMode);
    state.channelCountValue = record.channelCountValue;
    state.nowMicros = loadLe64(record.nowMicros);
    state.busFreeAt = loadLe64(record.busFreeAt);
    state.busLogNextSeq = loadLe64(record.busLogNextSeq);
    state.requestLogNextSeq = loadLe64(record.requestLogNextSeq);
    for (unsigned slot = 0; slot < kGeneratorCount; ++slot) {
        const GeneratorStateRecord& generator = record.generators[slot];
        state.generators[slot] = {generator.active != 0,
                                  generator.timing0,
                                  generator.timing1,
                                  static_cast<GeneratorMode>(generator.identifierMode),
                                  static_cast<GeneratorMode>(generator.dataMode),
                                  generator.length,
                                  loadLe32(generator.identifier),
                                  loadLe32(generator.gapMicros),
                                  loadLe32(generator.remaining),
                                  loadLe32(generator.produced),
                                  loadLe32(generator.skipped)};
    }
    return true;
}

}  // namespace tlv
