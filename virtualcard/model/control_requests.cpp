// Requests of the control device: configuration, fault injection, remote traffic, logs, state.
// One handler per request; the types of its records say which input it needs and what it answers,
// and call() checks the buffers against them before the handler runs: an input is exactly its
// record (a longer one is some other record, not this one with bytes to spare), an answer buffer
// at least its record.
#include "bit_timing.h"
#include "card_model.h"

namespace tlv {

namespace {

// One bit per device from bit 0: four devices would give 0x0F. The shift needs kDeviceCount to
// stay below 32.
constexpr std::uint32_t kAllDevicesMask = (1u << kDeviceCount) - 1;
constexpr std::uint32_t kMaxControlInput = sizeof(CtlPlaybackChunkRecord);  // the largest input record

// A record can carry any number here. A mode added after random would be refused until this bound
// moves.
bool validMode(GeneratorMode mode) { return mode <= GeneratorMode::random; }

// The buffers of one control request, its input already copied.
struct ControlCall {
    // Points at the local copy made in controlRequest, so a handler may write its answer while
    // still reading its input.
    const std::uint8_t* in;
    std::uint32_t inSize;
    std::uint8_t* out;
    // The caller's own buffer, or size 0 when it gave none; handlers write into it directly.
    std::uint32_t outSize;
    std::uint32_t* returned;
};

// The overloads of call() are picked by the handler's signature. This one has no records, so no
// size is checked and the answer stays at 0 bytes.
bool call(CardModel& card, bool (*handler)(CardModel&), ControlCall&) { return handler(card); }

template <typename In>
bool call(CardModel& card, bool (*handler)(CardModel&, const In&), ControlCall& c) {
    static_assert(sizeof(In) <= kMaxControlInput, "input record larger than the copy");
    return c.inSize == sizeof(In) && handler(card, as<In>(c.in));
}

template <typename Out>
bool call(CardModel& card, bool (*handler)(CardModel&, Out&), ControlCall& c) {
    // The handler gets the caller's buffer as its record, hence the size test before the call. A
    // larger buffer is fine: the size returned is that of the record, not of the buffer.
    if (c.outSize < sizeof(Out) || !handler(card, as<Out>(c.out))) return false;
    *c.returned = sizeof(Out);
    return true;
}

template <typename In, typename Out>
bool call(CardModel& card, bool (*handler)(CardModel&, const In&, Out&), ControlCall& c) {
    static_assert(sizeof(In) <= kMaxControlInput, "input record larger than the copy");
    if (c.inSize != sizeof(In) || c.outSize < sizeof(Out) ||
        !handler(card, as<In>(c.in), as<Out>(c.out)))
        return false;
    *c.returned = sizeof(Out);
    return true;
}

// The handler a row of the control list needs: its records say what it reads and what it answers,
// so a handler that takes others does not compile.
template <typename In, typename Out>
struct HandlerOf { using type = bool (*)(CardModel&, const In&, Out&); };
// NoRecord in a row stands for a missing side, and the parameter for that side is dropped from the
// handler's signature.
template <typename In>
struct HandlerOf<In, NoRecord> { using type = bool (*)(CardModel&, const In&); };
template <typename Out>
struct HandlerOf<NoRecord, Out> { using type = bool (*)(CardModel&, Out&); };
// Needed in full: a row with NoRecord on both sides would match the two partial specialisations
// equally well and be ambiguous.
template <>
struct HandlerOf<NoRecord, NoRecord> { using type = bool (*)(CardModel&); };

// Fills the header and copies the entries from `since` on (or the oldest kept) into `entries`.
template <typename Log, typename Entry>
void readLog(const Log& log, std::uint64_t since, CtlLogHeaderRecord& header, Entry* entries) {
    // Clamps the start into the range the log can serve. With oldestSeq 100 and nextSeq 500, since
    // 40 starts at 100, since 200 at 200 and since 900 at 500, which gives no entries.
    const std::uint64_t first = since < log.oldestSeq() ? log.oldestSeq()
                                : since > log.nextSeq() ? log.nextSeq() : since;
    // Cannot wrap, because first was clamped to at most nextSeq.
    const std::uint64_t available = log.nextSeq() - first;
    // A longer backlog is read in batches: the next query asks from firstSeq + count, until that
    // equals nextSeq.
    const std::uint32_t count = available < kLogBatch ? static_cast<std::uint32_t>(available) : kLogBatch;
    zeroBytes(reinterpret_cast<std::uint8_t*>(&header), sizeof header);
    header.firstSeq = first;
    header.nextSeq = log.nextSeq();
    // Entries asked for but no longer kept: since 40 with a first of 100 gives 60. A start beyond
    // the end counts as no loss.
    header.lost = since < first ? first - since : 0;
    header.count = count;
    header.epoch = log.epoch();
    for (std::uint32_t i = 0; i < count; ++i) entries[i] = log.at(first + i);
    // Clears the unused tail, so the answer, which is returned at full record size, carries no old
    // buffer contents. A full batch clears 0 bytes.
    zeroBytes(reinterpret_cast<std::uint8_t*>(entries + count),
              static_cast<std::uint32_t>((kLogBatch - count) * sizeof(Entry)));
}

}  // namespace

struct ControlRequests {
    static bool resetToDefaults(CardModel& card) {
        card.resetToDefaults();
        return true;
    }

    static bool setPresentDevices(CardModel& card, const CtlDeviceMaskRecord& record) {
        const std::uint32_t mask = record.mask;
        if ((mask & ~kAllDevicesMask) != 0) return false;
        // A device that goes away starts afresh when it comes back; its handles stay open.
        for (unsigned device = 0; device < kDeviceCount; ++device) {
            if (((card.presentDevices_ & ~mask) >> device & 1u) == 0) continue;
            card.devices_[device].reset();
            card.resetHandles(device);
        }
        card.presentDevices_ = mask;
        return true;
    }

    static bool setChannelsPerCard(CardModel& card, const CtlValueRecord& record) {
        if (record.value < 1 || record.value > kDeviceCount) return false;
        // The range test has to precede this narrowing, or 257 would be stored as 1.
        card.channelsPerCard_ = static_cast<std::uint8_t>(record.value);
        return true;
    }

    static bool setQueueCapacity(CardModel& card, const CtlValueRecord& record) {
        // Frames already queued stay; the capacity limits what arrives from now on.
        if (record.value < 1 || record.value > kMaxQueueCapacity) return false;
        card.queueCapacity_ = record.value;
        return true;
    }

    static bool setEmptyGetMsgAnswer(CardModel& card, const CtlEmptyGetMsgRecord& record) {
        if (record.mode > EmptyGetMsgAnswer::failure) return false;
        // A length byte of 8 or less would read as a message.
        if (record.mode == EmptyGetMsgAnswer::lengthByte && record.lengthByte <= brenlo::kMaxDataLength)
            return false;
        card.emptyGetMsg_ = record.mode;
        // In another mode the earlier length byte is kept, not overwritten by a field that mode
        // does not use.
        if (record.mode == EmptyGetMsgAnswer::lengthByte) card.emptyGetMsgLength_ = record.lengthByte;
        return true;
    }

    static bool refuseSends(CardModel& card, const CtlDeviceFaultRecord& record) {
        if (record.device >= kDeviceCount) return false;
        // Replaces what was left of an earlier count, so 0 lifts the fault. sendMsg takes one off
        // for each send it refuses.
        card.devices_[record.device].refuseSends = record.count;
        return true;
    }

    static bool failNextRequests(CardModel& card, const CtlFailRequestRecord& record) {
        // kAnyDevice is let through although it is no index; other values must name a device.
        if (record.device >= kDeviceCount && record.device != kAnyDevice) return false;
        // The card holds a single fault of this kind, so a new request replaces the code, device
        // and count of the one before.
        card.failCode_ = record.code;
        card.failDevice_ = record.device;
        card.failCount_ = record.count;
        return true;
    }

    static bool setChannelCountAnswer(CardModel& card, const CtlChannelCountRecord& record) {
        if (record.mode > ChannelCountAnswer::failure) return false;
        card.channelCountMode_ = record.mode;
        // Stored in every mode, but channelCount reads it only in mode value.
        card.channelCountValue_ = record.value;
        return true;
    }

    static bool overrideGetMsgLength(CardModel& card, const CtlDeviceFaultRecord& record) {
        if (record.device >= kDeviceCount) return false;
        DeviceChannel& channel = card.devices_[record.device];
        // The length is not limited to 8 here, so getMsg can be made to answer one no real frame
        // has. The count is of getMsg requests, answered from an empty queue or not.
        channel.getMsgLength = record.value;
        channel.getMsgLengthCount = record.count;
        return true;
    }

    static bool shortErrorCounters(CardModel& card, const CtlDeviceFaultRecord& record) {
        // The value must be below the full record size, otherwise the answer would not be cut. 0
        // is allowed and gives a successful answer of no bytes.
        if (record.device >= kDeviceCount || record.value >= sizeof(brenlo::ErrorCounterRecord)) return false;
        DeviceChannel& channel = card.devices_[record.device];
        channel.shortCountersBytes = record.value;
        channel.shortCountersCount = record.count;
        return true;
    }

    static bool addErrors(CardModel& card, const CtlAddErrorsRecord& record) {
        if (record.device >= kDeviceCount) return false;
        addSaturating(card.devices_[record.device].busErrors, record.busErrors);
        addSaturating(card.devices_[record.device].overruns, record.overruns);
        // Every handle of the device sees them, as if the card had counted them.
        card.open_.forEach([&](std::uint32_t number) {
            OpenHandle& handle = card.handles_[number];
            if (handle.device != record.device) return;
            addSaturating(handle.busErrors, record.busErrors);
            addSaturating(handle.overruns, record.overruns);
        });
        return true;
    }

    static bool sendRemoteFrame(CardModel& card, const CtlRemoteFrameRecord& record) {
        const std::uint32_t clocks = clocksPerBit(record.timing0, record.timing1);
        if (clocks == 0 || record.length > brenlo::kMaxDataLength) return false;
        if (card.remoteFramesWaiting() >= kMaxRemoteFramesWaiting) return false;
        QueuedFrame queued{};
        queued.frame.identifier = record.identifier;
        queued.frame.length = record.length;
        copyBytes(queued.frame.data, record.data, record.length);
        queued.clocksPerBit = clocks;
        queued.readyAt = card.now_;
        card.remoteQueue_.push(queued);
        card.advance(card.now_);
        return true;
    }

    static bool setTransmitDepth(CardModel& card, const CtlTransmitDepthRecord& record) {
        // Frames already queued stay; the depth limits what is taken from now on.
        if (record.device >= kDeviceCount || record.depth < 1 || record.depth > kMaxTransmitDepth) return false;
        card.devices_[record.device].transmitDepth = record.depth;
        return true;
    }

    static bool setAcknowledger(CardModel& card, const CtlValueRecord& record) {
        if (record.value > 1) return false;
        card.acknowledger_ = record.value == 1;
        return true;
    }

    static bool injectBitErrors(CardModel& card, const CtlDeviceFaultRecord& record) {
        if (record.device >= kDeviceCount) return false;
        card.devices_[record.device].bitErrorsToInject = record.count;
        return true;
    }

    static bool startGenerator(CardModel& card, const CtlGeneratorRecord& record) {
        const std::uint32_t clocks = clocksPerBit(record.timing0, record.timing1);
        // Everything is checked before start(), so a bad record leaves a generator already running
        // in that slot as it was. kRandomLength is the one length above the data limit that
        // passes.
        if (record.slot >= kGeneratorCount || clocks == 0 || !validMode(record.identifierMode) ||
            !validMode(record.dataMode) ||
            (record.length > brenlo::kMaxDataLength && record.length != kRandomLength))
            return false;
        card.generators_[record.slot].start(record, clocks, card.now_);
        // The first frame is due now: put it on the bus at once.
        card.advance(card.now_);
        return true;
    }

    static bool stopGenerator(CardModel& card, const CtlValueRecord& record) {
        const std::uint32_t slot = record.value;
        // kAllGenerators is tested apart because it is no slot number. The loop then stops either
        // the one matching slot or all of them; slot 2 stops only generator 2.
        if (slot >= kGeneratorCount && slot != kAllGenerators) return false;
        for (unsigned n = 0; n < kGeneratorCount; ++n)
            if (slot == kAllGenerators || slot == n) card.generators_[n].stop();
        return true;
    }

    static bool feedPlayback(CardModel& card, const CtlPlaybackChunkRecord& chunk, CtlPlaybackStateRecord& answer) {
        std::uint8_t accepted = 0;
        // A refused chunk returns before the clock work and without an answer. accepted is filled
        // by feed() and kept aside until the answer is described.
        if (!card.playback_.feed(chunk, card.now_, accepted)) return false;
        // A frame due now goes on the bus at once, and the answer shows it sent.
        card.advance(card.now_);
        card.playback_.describe(answer, chunk, card.now_);
        // Set after describe(), which is handed the whole answer record and so cannot overwrite
        // this field.
        answer.accepted = accepted;
        return true;
    }

    static bool stopPlayback(CardModel& card) {
        card.playback_.stop();
        return true;
    }

    static bool moveClock(CardModel& card, const CtlClockMoveRecord& move, CtlClockRecord& clock) {
        const std::uint64_t micros = move.micros;
        // Written as a subtraction so that a huge micros cannot wrap the sum. It relies on
        // clockMoving_ staying within the limit, which this test keeps: with a limit of 1000 and
        // 700 pending, 300 is taken and 301 refused.
        if (micros > kMaxClockMoveMicros - card.clockMoving_) return false;
        card.clockMoving_ += micros;
        // While the card is carrying, the move stays pending and adds up with later ones;
        // otherwise it is settled here.
        if (!card.carrying()) card.settleClockMove();
        // Read after the settling, so the answer shows the clock as this request leaves it and
        // whatever is still pending.
        clock.nowMicros = card.now_;
        clock.movingMicros = card.clockMoving_;
        return true;
    }

    static bool readBusLog(CardModel& card, const CtlLogQueryRecord& query, CtlBusLogRecord& answer) {
        readLog(card.busLog_, query.sinceSeq, answer.header, answer.entries);
        return true;
    }

    static bool readRequestLog(CardModel& card, const CtlLogQueryRecord& query, CtlRequestLogRecord& answer) {
        readLog(card.requestLog_, query.sinceSeq, answer.header, answer.entries);
        return true;
    }

    static bool deviceState(CardModel& card, const CtlValueRecord& query, CtlDeviceStateRecord& record) {
        if (query.value >= kDeviceCount) return false;
        const unsigned device = query.value;
        const DeviceChannel& channel = card.devices_[device];
        // The device's queue is its deepest handle's: the frames its slowest listener has waiting.
        std::uint32_t openHandles = 0, deepest = 0;
        card.open_.forEach([&](std::uint32_t number) {
            const OpenHandle& handle = card.handles_[number];
            if (handle.device != device) return;
            ++openHandles;
            if (handle.queue.size() > deepest) deepest = handle.queue.size();
        });
        const bool onBus = (card.devicesOnBus() >> device & 1u) != 0;
        record.present = card.devicePresent(device) ? 1 : 0;
        record.onBus = onBus ? 1 : 0;
        record.cardChannel = card.cardChannelOf(device);
        record.status = card.statusOf(device, deepest != 0, onBus);
        record.timing0 = channel.timing0;
        record.timing1 = channel.timing1;
        record.commsLedLast = channel.commsLedLast;
        record.errorLedLast = channel.errorLedLast;
        record.openHandles = openHandles;
        record.bitRate = bitRateOf(channel.clocksPerBit);
        record.code1 = channel.filter.code1;
        record.mask1 = channel.filter.mask1;
        record.code2 = channel.filter.code2;
        record.mask2 = channel.filter.mask2;
        record.queueDepth = deepest;
        record.busErrors = channel.busErrors;
        record.overruns = channel.overruns;
        record.commsLedCount = channel.commsLedCount;
        record.errorLedCount = channel.errorLedCount;
        record.framesSent = channel.framesSent;
        record.framesReceived = channel.framesReceived;
        record.refuseSendsLeft = channel.refuseSends;
        record.transmitDepth = channel.transmitDepth;
        record.transmitQueued = card.transmitQueued(device);
        record.transmitErrorCount = static_cast<std::uint16_t>(channel.errors.transmitCount());
        record.receiveErrorCount = static_cast<std::uint16_t>(channel.errors.receiveCount());
        record.errorState = static_cast<std::uint8_t>(channel.errors.state());
        record.reserved[0] = record.reserved[1] = record.reserved[2] = 0;
        record.bitErrorsLeft = channel.bitErrorsToInject;
        return true;
    }

    static bool handleStates(CardModel& card, const CtlValueRecord& query, CtlHandleListRecord& list) {
        zeroBytes(reinterpret_cast<std::uint8_t*>(&list), sizeof list);
        std::uint32_t number = query.value, count = 0;
        for (; number < kMaxOpenHandles && count < kHandleBatch; ++number) {
            if (!card.open_.has(number)) continue;
            const OpenHandle& handle = card.handles_[number];
            const bool onBus = card.onBus_.has(number);
            CtlHandleStateRecord& entry = list.entries[count++];
            entry.handle = number;
            entry.device = handle.device;
            entry.onBus = onBus ? 1 : 0;
            entry.status = card.statusOf(handle.device, !handle.queue.empty(), onBus);
            entry.code1 = handle.filter.code1;
            entry.mask1 = handle.filter.mask1;
            entry.code2 = handle.filter.code2;
            entry.mask2 = handle.filter.mask2;
            entry.queueDepth = handle.queue.size();
            entry.busErrors = handle.busErrors;
            entry.overruns = handle.overruns;
            entry.framesReceived = handle.framesReceived;
        }
        list.count = count;
        list.nextHandle = number < kMaxOpenHandles ? number : 0;
        return true;
    }

    static bool cardState(CardModel& card, CtlCardStateRecord& record) {
        zeroBytes(reinterpret_cast<std::uint8_t*>(&record), sizeof record);
        record.presentDevices = card.presentDevices_;
        record.queueCapacity = card.queueCapacity_;
        record.channelsPerCard = card.channelsPerCard_;
        record.emptyGetMsgMode = card.emptyGetMsg_;
        record.emptyGetMsgLength = card.emptyGetMsgLength_;
        record.channelCountMode = card.channelCountMode_;
        record.channelCountValue = card.channelCountValue_;
        record.acknowledger = card.acknowledger_ ? 1 : 0;
        record.nowMicros = card.now_;
        record.busFreeAt = card.bus_.freeAt();
        record.busLogNextSeq = card.busLog_.nextSeq();
        record.requestLogNextSeq = card.requestLog_.nextSeq();
        record.recoveries = card.recoveries_;
        record.lastRecoveryMicros = card.lastRecoveryMicros_;
        for (unsigned slot = 0; slot < kGeneratorCount; ++slot)
            card.generators_[slot].describe(record.generators[slot]);
        return true;
    }

    static bool serve(CardModel& card, std::uint32_t code, ControlCall& c) {
        const std::uint32_t first = controlCode(ControlRequest::resetToDefaults);
        // The code is compared with first before subtracting, since the unsigned difference would
        // wrap. Codes lie 4 apart: first + 8 is request 2, first + 6 is refused, and an index at
        // or past the count is refused too.
        if (code < first || (code - first) % 4 != 0 || (code - first) / 4 >= kControlRequestCount) return false;
        switch (static_cast<ControlRequest>((code - first) / 4)) {
// Turns each row into one case. The cast to the handler type built from the row's records makes a
// mismatch a compile error, and the resulting type selects the overload of call().
#define TLV_SERVE_CONTROL_REQUEST(name, input, answer) \
        case ControlRequest::name: return call(card, static_cast<HandlerOf<input, answer>::type>(name), c);
        TLV_CONTROL_REQUESTS(TLV_SERVE_CONTROL_REQUEST)
#undef TLV_SERVE_CONTROL_REQUEST
        case ControlRequest::count: break;
        }
        return false;
    }
};

bool CardModel::controlRequest(std::uint32_t code, const std::uint8_t* in, std::uint32_t inSize,
                               std::uint8_t* out, std::uint32_t outSize, std::uint32_t* returned,
                               std::uint64_t nowMicros) {
    takeInAloneRequests();
    // Input first: in and out may be the same buffer.
    std::uint8_t input[kMaxControlInput] = {};
    if (in == nullptr) inSize = 0;
    copyBytes(input, in, inSize < sizeof input ? inSize : sizeof input);
    if (out == nullptr) outSize = 0;
    *returned = 0;
    advance(cardTime(nowMicros));
    // A handler's answer size is written only when it succeeds, so a failure answers 0 bytes.
    ControlCall call{input, inSize, out, outSize, returned};
    return ControlRequests::serve(*this, code, call);
}

}  // namespace tlv
