// The virtual card's control client: one method per control request, plain values in and out.
// Used by the tlvctl tool and by tests, over \\.\TLVCTL (Win32Transport) or over a model in
// memory (InProcessCard). Every method returns false when the request failed.
#pragma once

#include <cstdint>
#include <vector>

#include "control_protocol.h"
#include "control_transport.h"

namespace tlv {

struct RemoteFrame {
    std::uint32_t identifier = 0;
    std::uint8_t length = 0;
    std::uint8_t data[8] = {};
};

struct GeneratorConfig {
    std::uint8_t timing0 = 3;  // 125 kbit/s
    std::uint8_t timing1 = 0x1C;
    GeneratorMode identifierMode = GeneratorMode::fixed;
    GeneratorMode dataMode = GeneratorMode::fixed;
    std::uint8_t length = 8;  // 0 to 8, or kRandomLength
    std::uint32_t identifier = 0;
    std::uint8_t data[8] = {};
    std::uint32_t gapMicros = 200000;
    std::uint32_t count = 0;  // 0: until stopped
    std::uint32_t seed = 1;
};

struct BusLogEntry {
    std::uint64_t seq;
    std::uint64_t startMicros;
    std::uint64_t endMicros;
    std::uint32_t identifier;
    std::uint32_t bitRate;
    std::uint32_t deliveredTo;  // bit n: TLVDEV_n queued it
    std::uint32_t busErrorAt;
    std::uint32_t overrunAt;
    std::uint8_t length;
    std::uint8_t data[8];
    std::uint8_t origin;  // device number, kOriginGenerator0 + slot, kOriginRemote
};

struct RequestLogEntry {
    std::uint64_t seq;
    std::uint64_t micros;
    std::uint8_t device;
    std::uint32_t code;
    std::uint32_t inSize;
    std::uint32_t outSize;
    std::uint32_t returned;
    bool succeeded;
    std::vector<std::uint8_t> input;   // the first min(inSize, 24) bytes
    std::vector<std::uint8_t> output;  // the first min(returned, 20) bytes
};

// Entries read since a sequence number; continue with nextSeq.
template <typename Entry>
struct LogRead {
    std::vector<Entry> entries;
    std::uint64_t lost = 0;     // entries after the asked one that were overwritten before reading
    std::uint64_t nextSeq = 0;  // where to continue: everything before it has been read or lost
};

struct DeviceState {
    bool present;
    bool onBus;
    std::uint8_t cardChannel;
    std::uint8_t status;
    std::uint8_t timing0;
    std::uint8_t timing1;
    std::uint32_t openHandles;
    std::uint32_t bitRate;
    std::uint16_t code1, mask1, code2, mask2;
    std::uint32_t queueDepth;
    std::uint32_t busErrors;
    std::uint32_t overruns;
    std::uint32_t commsLedCount;
    std::uint8_t commsLedLast;
    std::uint32_t errorLedCount;
    std::uint8_t errorLedLast;
    std::uint32_t framesSent;
    std::uint32_t framesReceived;
    std::uint32_t refuseSendsLeft;
};

struct GeneratorState {
    bool active;
    std::uint8_t timing0;
    std::uint8_t timing1;
    GeneratorMode identifierMode;
    GeneratorMode dataMode;
    std::uint8_t length;
    std::uint32_t identifier;
    std::uint32_t gapMicros;
    std::uint32_t remaining;
    std::uint32_t produced;
    std::uint32_t skipped;
};

struct CardState {
    std::uint32_t presentDevices;
    std::uint32_t queueCapacity;
    std::uint8_t channelsPerCard;
    EmptyGetMsgAnswer emptyGetMsg;
    std::uint8_t emptyGetMsgLength;
    ChannelCountAnswer channelCountMode;
    std::uint8_t channelCountValue;
    std::uint64_t nowMicros;
    std::uint64_t busFreeAt;
    std::uint64_t busLogNextSeq;
    std::uint64_t requestLogNextSeq;
    GeneratorState generators[kGeneratorCount];
};

class CardControl {
public:
    explicit CardControl(ControlTransport& transport) : transport_(transport) {}

    // Configuration.
    bool resetToDefaults();
    bool setPresentDevices(std::uint32_t deviceMask);  // bit n: TLVDEV_n
    bool setChannelsPerCard(unsigned count);
    bool setQueueCapacity(std::uint32_t frames);
    bool setEmptyGetMsgAnswer(EmptyGetMsgAnswer mode, std::uint8_t lengthByte = kDefaultEmptyLengthByte);

    // Fault injection.
    bool refuseSends(unsigned device, std::uint32_t count);
    bool failNextRequests(std::uint32_t code, std::uint32_t count = 1, std::uint8_t device = kAnyDevice);
    bool setChannelCountAnswer(ChannelCountAnswer mode, std::uint8_t value = 0);
    bool overrideGetMsgLength(unsigned device, std::uint8_t lengthByte, std::uint32_t count = 1);
    bool shortErrorCounters(unsigned device, std::uint8_t bytes, std::uint32_t count = 1);
    bool addErrors(unsigned device, std::uint32_t busErrors, std::uint32_t overruns = 0);

    // Remote traffic.
    bool sendRemoteFrame(std::uint8_t timing0, std::uint8_t timing1, const RemoteFrame& frame);
    bool startGenerator(unsigned slot, const GeneratorConfig& config);
    bool stopGenerator(unsigned slot);  // kAllGenerators: every slot

    // Logs, one batch of at most kLogBatch entries from sinceSeq; readAll* read until caught up.
    bool readBusLog(std::uint64_t sinceSeq, LogRead<BusLogEntry>& result);
    bool readRequestLog(std::uint64_t sinceSeq, LogRead<RequestLogEntry>& result);
    bool readAllBusLog(std::uint64_t sinceSeq, LogRead<BusLogEntry>& result);
    bool readAllRequestLog(std::uint64_t sinceSeq, LogRead<RequestLogEntry>& result);

    // State.
    bool deviceState(unsigned device, DeviceState& state);
    bool cardState(CardState& state);

private:
    template <typename Record>
    bool send(std::uint32_t code, const Record& record) {
        std::uint32_t returned = 0;
        return transport_.request(code, &record, sizeof record, nullptr, 0, &returned);
    }
    template <typename Record, typename Answer>
    bool ask(std::uint32_t code, const Record* record, Answer& answer) {
        std::uint32_t returned = 0;
        return transport_.request(code, record, record == nullptr ? 0 : sizeof *record, &answer,
                                  sizeof answer, &returned) &&
               returned == sizeof answer;
    }
    bool sendValue(std::uint32_t code, std::uint32_t value);
    bool sendDeviceCount(std::uint32_t code, unsigned device, std::uint8_t value, std::uint32_t count);

    ControlTransport& transport_;
};

}  // namespace tlv
