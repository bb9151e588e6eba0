// The virtual card's control client: one method per control request, with the records of
// control_protocol.h in and out. Used by the tlvctl tool and by tests, over \\.\TLVCTL
// (Win32Transport) or over a model in memory (InProcessCard). Every method returns false when the
// request failed.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "control_protocol.h"
#include "control_transport.h"

namespace tlv {

// A remote frame at the bit rate of the registers: the identifier and up to 8 data bytes (more
// make a frame the card refuses).
CtlRemoteFrameRecord remoteFrame(std::uint8_t timing0, std::uint8_t timing1, std::uint32_t identifier,
                                 std::initializer_list<std::uint8_t> data = {});

// A generator's settings to start from: 125 kbit/s, identifier 0, 8 bytes of 0, every 200 ms
// until stopped, seed 1.
CtlGeneratorRecord generatorSettings();

// The bytes a request log entry kept of the request's input, and of its answer.
std::vector<std::uint8_t> loggedInput(const RequestLogEntryRecord& entry);
std::vector<std::uint8_t> loggedOutput(const RequestLogEntryRecord& entry);

// Entries read since a sequence number; continue with nextSeq.
template <typename Entry>
struct LogRead {
    std::vector<Entry> entries;
    std::uint64_t lost = 0;     // entries after the asked one that were overwritten before reading
    std::uint64_t nextSeq = 0;  // where to continue: everything before it has been read or lost
                                // (below the asked number when that was past the log's end)
    std::uint32_t epoch = 0;    // changes with each reset of the card
};

class CardControl {
public:
    explicit CardControl(ControlTransport& transport) : transport_(transport) {}

    // Configuration.
    bool resetToDefaults();
    bool setPresentDevices(std::uint32_t deviceMask);  // bit n: TLVDEV_n
    bool setChannelsPerCard(std::uint32_t count);
    bool setQueueCapacity(std::uint32_t frames);
    bool setEmptyGetMsgAnswer(EmptyGetMsgAnswer mode, std::uint8_t lengthByte = 0);
    bool setTransmitDepth(unsigned device, std::uint32_t frames);
    // The node beside the devices that acknowledges every frame: there (the default) or not.
    bool setAcknowledger(bool present);

    // Fault injection.
    bool refuseSends(unsigned device, std::uint32_t count);
    bool failNextRequests(std::uint32_t code, std::uint32_t count = 1, std::uint32_t device = kAnyDevice);
    bool setChannelCountAnswer(ChannelCountAnswer mode, std::uint8_t value = 0);
    bool overrideGetMsgLength(unsigned device, std::uint8_t lengthByte, std::uint32_t count = 1);
    bool shortErrorCounters(unsigned device, std::uint8_t bytes, std::uint32_t count = 1);
    bool addErrors(unsigned device, std::uint32_t busErrors, std::uint32_t overruns = 0);
    bool injectBitErrors(unsigned device, std::uint32_t count);  // the device's next count attempts fail

    // Remote traffic.
    bool sendRemoteFrame(const CtlRemoteFrameRecord& frame);
    bool startGenerator(unsigned slot, CtlGeneratorRecord settings);  // settings.slot is set to slot
    bool stopGenerator(std::uint32_t slot);  // kAllGenerators: every slot
    // A chunk of a played log (or with count 0 a look at the play), and stopping the play.
    bool feedPlayback(const CtlPlaybackChunkRecord& chunk, CtlPlaybackStateRecord& state);
    bool stopPlayback();

    // Logs, one batch of at most kLogBatch entries from sinceSeq; readAll* read until caught up.
    bool readRequestLog(std::uint64_t sinceSeq, LogRead<RequestLogEntryRecord>& result);
    bool readAllBusLog(std::uint64_t sinceSeq, LogRead<BusLogEntryRecord>& result);
    bool readAllRequestLog(std::uint64_t sinceSeq, LogRead<RequestLogEntryRecord>& result);

    // State.
    bool deviceState(std::uint32_t device, CtlDeviceStateRecord& state);
    bool cardState(CtlCardStateRecord& state);
    // The card's clock put ahead by micros more (0: a look only), moved as the card's ticks go.
    bool moveClock(std::uint64_t micros, CtlClockRecord& clock);
    // Every open handle of the card, in number order, read in batches.
    bool handleStates(std::vector<CtlHandleStateRecord>& handles);

private:
    template <typename Record>
    bool send(std::uint32_t code, const Record& record) {
        std::uint32_t returned = 0;
        return transport_.request(code, &record, sizeof record, nullptr, 0, &returned);
    }
    template <typename Answer>
    bool ask(std::uint32_t code, const void* record, std::uint32_t recordSize, Answer& answer) {
        std::uint32_t returned = 0;
        return transport_.request(code, record, recordSize, &answer, sizeof answer, &returned) &&
               returned == sizeof answer;
    }
    bool sendNothing(std::uint32_t code);  // a request without records
    bool sendValue(std::uint32_t code, std::uint32_t value);
    bool sendDeviceCount(std::uint32_t code, unsigned device, std::uint8_t value, std::uint32_t count);

    ControlTransport& transport_;
};

}  // namespace tlv
