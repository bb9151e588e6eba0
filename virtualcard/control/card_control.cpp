#include "card_control.h"

#include <memory>

namespace tlv {

namespace {

// Numbers too large for a record byte become 0xFE, which the card refuses as a device or slot (0xFF
// may mean every one of them).
std::uint8_t deviceByte(std::uint32_t device) { return static_cast<std::uint8_t>(device > 0xFF ? 0xFE : device); }

// One batch of a log: the answer records are a few kilobytes, so they live on the heap.
template <typename AnswerRecord, typename Entry>
bool readLogBatch(ControlTransport& transport, std::uint32_t code, std::uint64_t sinceSeq,
                  LogRead<Entry>& result) {
    CtlLogQueryRecord query{};
    query.sinceSeq = sinceSeq;
    auto answer = std::make_unique<AnswerRecord>();
    std::uint32_t returned = 0;
    // An answer counts only if it has exactly the size of the record. The check of count must come
    // before the copy below, which would otherwise read past the end of entries. On failure result
    // keeps its old contents.
    if (!transport.request(code, &query, sizeof query, answer.get(), sizeof *answer, &returned) ||
        returned != sizeof *answer || answer->header.count > kLogBatch)
        return false;
    result.entries.assign(answer->entries, answer->entries + answer->header.count);
    result.lost = answer->header.lost;
    // The place to go on from: a batch that starts at 40 with 3 entries gives 43.
    result.nextSeq = answer->header.firstSeq + answer->header.count;
    result.epoch = answer->header.epoch;
    return true;
}

// Batches until one comes back short of a full batch.
template <typename AnswerRecord, typename Entry>
bool readLogAll(ControlTransport& transport, std::uint32_t code, std::uint64_t sinceSeq,
                LogRead<Entry>& result) {
    LogRead<Entry> batch;
    result = {};
    // Clearing result also cleared the position, so it is set again for the first request of the
    // loop.
    result.nextSeq = sinceSeq;
    // A full batch may have more behind it, so it leads to one more request. If the log ends
    // exactly there, that request brings an empty batch and the loop stops.
    do {
        // If a later batch fails, result still holds the entries read so far, but the caller gets
        // false and should not take them for the whole log.
        if (!readLogBatch<AnswerRecord>(transport, code, result.nextSeq, batch)) return false;
        // Losses are added up over the batches, while the epoch is simply that of the last one.
        result.lost += batch.lost;
        result.nextSeq = batch.nextSeq;
        result.epoch = batch.epoch;
        result.entries.insert(result.entries.end(), batch.entries.begin(), batch.entries.end());
    } while (batch.entries.size() == kLogBatch);
    return true;
}

}  // namespace

CtlRemoteFrameRecord remoteFrame(std::uint8_t timing0, std::uint8_t timing1, std::uint32_t identifier,
                                 std::initializer_list<std::uint8_t> data) {
    CtlRemoteFrameRecord record{};
    record.timing0 = timing0;
    record.timing1 = timing1;
    record.identifier = identifier;
    // Says how many bytes the caller gave, up to 255, and not how many fit into the record. A
    // frame can therefore claim more data than it carries.
    record.length = static_cast<std::uint8_t>(data.size() > 0xFF ? 0xFF : data.size());
    std::size_t i = 0;
    // Bytes beyond the size of data are dropped, and places that are not filled stay zero.
    for (std::uint8_t byte : data)
        if (i < sizeof record.data) record.data[i++] = byte;
    return record;
}

CtlGeneratorRecord generatorSettings() {
    // Settings for a caller to change before startGenerator. The slot is left out because
    // startGenerator fills it in.
    CtlGeneratorRecord record{};
    record.timing0 = 3;  // 125 kbit/s
    record.timing1 = 0x1C;
    record.identifierMode = record.dataMode = GeneratorMode::fixed;
    record.length = 8;
    // A fifth of a second, given in microseconds.
    record.gapMicros = 200000;
    record.seed = 1;
    return record;
}

std::vector<std::uint8_t> loggedInput(const RequestLogEntryRecord& entry) {
    // The size in the entry is that of the request, which can be more than the log keeps, so it is
    // limited to the stored bytes. Without that the copy would run past the end of input.
    const std::uint32_t kept = entry.inSize < kLoggedInputBytes ? entry.inSize : kLoggedInputBytes;
    return {entry.input, entry.input + kept};
}

std::vector<std::uint8_t> loggedOutput(const RequestLogEntryRecord& entry) {
    // The same limit for the answer, with the constant that belongs to output.
    const std::uint32_t kept = entry.returned < kLoggedOutputBytes ? entry.returned : kLoggedOutputBytes;
    return {entry.output, entry.output + kept};
}

bool CardControl::sendValue(std::uint32_t code, std::uint32_t value) {
    CtlValueRecord record{};
    record.value = value;
    return send(code, record);
}

bool CardControl::sendDeviceCount(std::uint32_t code, unsigned device, std::uint8_t value,
                                  std::uint32_t count) {
    // One record layout serves several faults; the meaning of value depends on the code, and
    // refuseSends passes 0 because it has none.
    CtlDeviceFaultRecord record{};
    record.device = deviceByte(device);
    record.value = value;
    record.count = count;
    return send(code, record);
}

bool CardControl::sendNothing(std::uint32_t code) {
    // There is no answer to receive, but the transport still gets a place to store the returned
    // size. The value is not looked at.
    std::uint32_t returned = 0;
    return transport_.request(code, nullptr, 0, nullptr, 0, &returned);
}

bool CardControl::resetToDefaults() { return sendNothing(controlCode(ControlRequest::resetToDefaults)); }

bool CardControl::setPresentDevices(std::uint32_t deviceMask) {
    CtlDeviceMaskRecord record{};
    record.mask = deviceMask;
    return send(controlCode(ControlRequest::setPresentDevices), record);
}

bool CardControl::setChannelsPerCard(std::uint32_t count) {
    return sendValue(controlCode(ControlRequest::setChannelsPerCard), count);
}

bool CardControl::setQueueCapacity(std::uint32_t frames) {
    return sendValue(controlCode(ControlRequest::setQueueCapacity), frames);
}

bool CardControl::setEmptyGetMsgAnswer(EmptyGetMsgAnswer mode, std::uint8_t lengthByte) {
    CtlEmptyGetMsgRecord record{};
    record.mode = mode;
    record.lengthByte = lengthByte;
    return send(controlCode(ControlRequest::setEmptyGetMsgAnswer), record);
}

bool CardControl::setTransmitDepth(unsigned device, std::uint32_t frames) {
    CtlTransmitDepthRecord record{};
    record.device = deviceByte(device);
    record.depth = frames;
    return send(controlCode(ControlRequest::setTransmitDepth), record);
}

bool CardControl::setAcknowledger(bool present) {
    return sendValue(controlCode(ControlRequest::setAcknowledger), present ? 1 : 0);
}

bool CardControl::injectBitErrors(unsigned device, std::uint32_t count) {
    return sendDeviceCount(controlCode(ControlRequest::injectBitErrors), device, 0, count);
}

bool CardControl::refuseSends(unsigned device, std::uint32_t count) {
    return sendDeviceCount(controlCode(ControlRequest::refuseSends), device, 0, count);
}

// Here code names the request that is to fail, not the one being sent. The count comes before the
// device, the other way round from refuseSends, and both are plain integers, so the compiler does
// not notice a swap.
bool CardControl::failNextRequests(std::uint32_t code, std::uint32_t count, std::uint32_t device) {
    CtlFailRequestRecord record{};
    record.code = code;
    record.device = deviceByte(device);
    record.count = count;
    return send(controlCode(ControlRequest::failNextRequests), record);
}

bool CardControl::setChannelCountAnswer(ChannelCountAnswer mode, std::uint8_t value) {
    CtlChannelCountRecord record{};
    record.mode = mode;
    record.value = value;
    return send(controlCode(ControlRequest::setChannelCountAnswer), record);
}

bool CardControl::overrideGetMsgLength(unsigned device, std::uint8_t lengthByte, std::uint32_t count) {
    return sendDeviceCount(controlCode(ControlRequest::overrideGetMsgLength), device, lengthByte, count);
}

bool CardControl::shortErrorCounters(unsigned device, std::uint8_t bytes, std::uint32_t count) {
    return sendDeviceCount(controlCode(ControlRequest::shortErrorCounters), device, bytes, count);
}

bool CardControl::addErrors(unsigned device, std::uint32_t busErrors, std::uint32_t overruns) {
    CtlAddErrorsRecord record{};
    record.device = deviceByte(device);
    record.busErrors = busErrors;
    record.overruns = overruns;
    return send(controlCode(ControlRequest::addErrors), record);
}

bool CardControl::sendRemoteFrame(const CtlRemoteFrameRecord& frame) { return send(controlCode(ControlRequest::sendRemoteFrame), frame); }

bool CardControl::startGenerator(unsigned slot, CtlGeneratorRecord settings) {
    // Overwrites any slot already in settings. The record is passed by value, so the caller's copy
    // stays as it was and can be used again for another slot.
    settings.slot = deviceByte(slot);
    return send(controlCode(ControlRequest::startGenerator), settings);
}

// The slot travels in a 32-bit field here, so it is sent as it is, without the limit that
// startGenerator applies.
bool CardControl::stopGenerator(std::uint32_t slot) { return sendValue(controlCode(ControlRequest::stopGenerator), slot); }

bool CardControl::feedPlayback(const CtlPlaybackChunkRecord& chunk, CtlPlaybackStateRecord& state) {
    return ask(controlCode(ControlRequest::feedPlayback), &chunk, sizeof chunk, state);
}

bool CardControl::stopPlayback() { return sendNothing(controlCode(ControlRequest::stopPlayback)); }

bool CardControl::readRequestLog(std::uint64_t sinceSeq, LogRead<RequestLogEntryRecord>& result) {
    // Fetches a single batch; to go on, the caller passes result.nextSeq as the next sinceSeq.
    return readLogBatch<CtlRequestLogRecord>(transport_, controlCode(ControlRequest::readRequestLog), sinceSeq, result);
}

bool CardControl::readAllBusLog(std::uint64_t sinceSeq, LogRead<BusLogEntryRecord>& result) {
    // The record type has to be named because it appears in no argument, and it must be the one
    // that belongs to the request code. The entry type follows from result.
    return readLogAll<CtlBusLogRecord>(transport_, controlCode(ControlRequest::readBusLog), sinceSeq, result);
}

bool CardControl::readAllRequestLog(std::uint64_t sinceSeq, LogRead<RequestLogEntryRecord>& result) {
    return readLogAll<CtlRequestLogRecord>(transport_, controlCode(ControlRequest::readRequestLog), sinceSeq, result);
}

bool CardControl::deviceState(std::uint32_t device, CtlDeviceStateRecord& state) {
    CtlValueRecord query{};
    // A full 32-bit value, so a large device number reaches the card unchanged and is not turned
    // into 0xFE.
    query.value = device;
    return ask(controlCode(ControlRequest::deviceState), &query, sizeof query, state);
}

bool CardControl::cardState(CtlCardStateRecord& state) { return ask(controlCode(ControlRequest::cardState), nullptr, 0, state); }

bool CardControl::moveClock(std::uint64_t micros, CtlClockRecord& clock) {
    CtlClockMoveRecord move{};
    move.micros = micros;
    return ask(controlCode(ControlRequest::moveClock), &move, sizeof move, clock);
}

bool CardControl::handleStates(std::vector<CtlHandleStateRecord>& handles) {
    handles.clear();
    CtlValueRecord query{};
    do {
        CtlHandleListRecord list{};
        if (!ask(controlCode(ControlRequest::handleStates), &query, sizeof query, list) || list.count > kHandleBatch ||
            (list.nextHandle != 0 && list.nextHandle <= query.value))
            return false;
        handles.insert(handles.end(), list.entries, list.entries + list.count);
        query.value = list.nextHandle;
    } while (query.value != 0);
    return true;
}

}  // namespace tlv
