// The card model through the seam the driver calls (card_engine.h): a fuzzer-chosen sequence of
// device requests, control requests, handle opens and closes and clock moves, with any code, size
// and content, shared or separate buffers and null buffers. After each step: the answer stays
// within its buffer and size, and the card's own state read back is consistent (queues within
// capacity, counters that only grow between resets, logs bounded, the request logged as made), a
// request that fails changed nothing a client sees, and a twin card that saw every clock move in
// small steps, and answered alone the device requests it could (tlvCardDeviceRequestAlone), shows
// the same as this one, which saw each in one jump. And against plain references
// written apart from the card: every frame that left the bus went to the devices reference_bus.h
// gives for the configuration of the time, queues and counters moved as it says, each lasted its
// stuffed length, one after the other, and a frame that lost arbitration went later behind no
// lower identifier; the played frames are those the plays were given, in their order, none
// before its time, and no chunk was taken whose times ran back; frames counted past what the log
// kept still counted their bus errors.
#include <cstdint>
#include <cstring>
#include <deque>
#include <initializer_list>
#include <vector>

#include "card_engine.h"
#include "card_model.h"
#include "card_status.h"
#include "control_protocol.h"
#include "fuzz_check.h"
#include "fuzz_input.h"
#include "protocol.h"
#include "reference_bus.h"

namespace {

using fuzz::FuzzInput;

// Every card code, every control request (and the first function past them), in one numbering.
constexpr unsigned kCodeCount = brenlo::kCardRequestCount + tlv::kControlRequestCount + 1;

std::uint32_t codeNumbered(unsigned n) {
    return n < brenlo::kCardRequestCount ? brenlo::kCardRequests[n].code
                              : tlv::controlCode(static_cast<tlv::ControlRequest>(n - brenlo::kCardRequestCount));
}

constexpr std::uint32_t kBufferSize = sizeof(tlv::CtlRequestLogRecord) + 64;  // the largest answer, and more
constexpr std::uint32_t kGuard = 16;
constexpr std::uint8_t kGuardByte = 0x5A;

constexpr std::size_t kCardAlignment = 64;
alignas(kCardAlignment) std::uint8_t cardMemory[1 << 23];
TlvCard* card = nullptr;
alignas(kCardAlignment) std::uint8_t twinMemory[1 << 23];
TlvCard* twin = nullptr;  // the same requests, its clock moved in steps
// Device requests go through one handle of each device, opened first on both cards alike (one
// program per device, the card's specified use, which the reference models); more handles come and
// go beside them without requests of their own.
constexpr unsigned kFuzzedDevices = 24;  // 20 to 23: no such device, so no handle
std::uint32_t deviceHandles[kFuzzedDevices];
std::vector<std::uint32_t> moreHandles;
std::uint64_t now = 0;

// The request buffers: one shared (as the driver passes them) or two, each between guard bytes.
std::uint8_t inBlock[kBufferSize + 2 * kGuard];
std::uint8_t outBlock[kBufferSize + 2 * kGuard];
std::uint8_t outBefore[kBufferSize + 2 * kGuard];

// What the card showed after the previous step.
struct Seen {
    bool valid = false;
    std::uint64_t nowMicros, busLogNextSeq, requestLogNextSeq;
    std::uint32_t queueCapacity;
    std::uint32_t queueDepth[tlv::kDeviceCount], framesReceived[tlv::kDeviceCount];
    std::uint32_t produced[tlv::kGeneratorCount];
};
Seen seen;

bool control(std::uint32_t code, const void* in, std::uint32_t inSize, void* out, std::uint32_t outSize) {
    std::uint32_t returned = 0;
    return tlvCardControlRequest(card, code, in, inSize, out, outSize, &returned, now) != 0 && returned == outSize;
}

tlv::CtlDeviceStateRecord deviceState(unsigned device) {
    tlv::CtlValueRecord query;
    query.value = device;
    tlv::CtlDeviceStateRecord state{};
    FUZZ_REQUIRE(control(tlv::controlCode(tlv::ControlRequest::deviceState), &query, sizeof query, &state, sizeof state),
                 "a device's state cannot be read");
    return state;
}

void lookAt(TlvCard* which, std::uint64_t at) {
    tlv::CtlCardStateRecord ignored;
    std::uint32_t returned = 0;
    tlvCardControlRequest(which, tlv::controlCode(tlv::ControlRequest::cardState), nullptr, 0, &ignored, sizeof ignored, &returned, at);
}

// All a client can read of a card but its request log: the card, every device and the newest
// bus log entries. Counts of faults that a request uses up, failing or not, are left out.
struct Visible {
    tlv::CtlCardStateRecord card;
    tlv::CtlDeviceStateRecord devices[tlv::kDeviceCount];
    tlv::CtlBusLogRecord log;

    bool operator==(const Visible& other) const { return std::memcmp(this, &other, sizeof *this) == 0; }
};

void readVisible(TlvCard* which, Visible& visible) {
    std::memset(&visible, 0, sizeof visible);
    std::uint32_t returned = 0;
    FUZZ_REQUIRE(tlvCardControlRequest(which, tlv::controlCode(tlv::ControlRequest::cardState), nullptr, 0, &visible.card,
                                       sizeof visible.card, &returned, now) != 0,
                 "the card state cannot be read");
    visible.card.requestLogNextSeq = 0;
    for (unsigned device = 0; device < tlv::kDeviceCount; ++device) {
        tlv::CtlValueRecord query;
        query.value = device;
        FUZZ_REQUIRE(tlvCardControlRequest(which, tlv::controlCode(tlv::ControlRequest::deviceState), &query, sizeof query,
                                           &visible.devices[device], sizeof visible.devices[device], &returned, now) != 0,
                     "a device's state cannot be read");
        visible.devices[device].refuseSendsLeft = 0;
    }
    tlv::CtlLogQueryRecord query;
    const std::uint64_t next = std::uint64_t{visible.card.busLogNextSeq};
    query.sinceSeq = next > tlv::kLogBatch ? next - tlv::kLogBatch : 0;
    FUZZ_REQUIRE(tlvCardControlRequest(which, tlv::controlCode(tlv::ControlRequest::readBusLog), &query, sizeof query, &visible.log,
                                       sizeof visible.log, &returned, now) != 0,
                 "the bus log cannot be read");
}

Visible before, after, twinSeen;

static_assert(fuzz::kReferenceDevices == tlv::kDeviceCount, "the reference's devices");

// The devices as the last step left them: the configuration the bus runs with until the next one.
struct ReferenceState {
    bool valid = false;
    std::uint64_t nextSeq = 0;
    std::uint32_t capacity = 0;
    fuzz::ReferenceDevice devices[fuzz::kReferenceDevices];
    bool errorActive[fuzz::kReferenceDevices];  // only error-active devices hear every frame for sure
    std::uint32_t produced[tlv::kGeneratorCount], generatorRate[tlv::kGeneratorCount];
};
ReferenceState reference;

// A frame a play was given, as the bus log must show it.
struct ExpectedPlayed {
    std::uint32_t play, index;  // the play, and the frame's place in all it was given
    std::uint32_t identifier;
    std::uint8_t length;
    std::uint8_t data[8];
    std::uint64_t dueEnd;  // it leaves the bus then at the earliest
    std::uint64_t fedAt;   // and goes on it no earlier than the card had it
};
std::deque<ExpectedPlayed> expectedPlayed;
bool playsTracked = false;        // false once a played frame may have gone unseen
std::uint64_t trackedSince = 0;   // played frames that started earlier belong to no tracked play
std::uint32_t trackedPlay = 0;
std::uint32_t playFed = 0;        // frames the tracked play took
std::uint64_t playLastEnd = 0;    // the endMicros of the frame it took last

tlv::CtlPlaybackStateRecord lookAtPlay() {
    tlv::CtlPlaybackChunkRecord chunk{};
    tlv::CtlPlaybackStateRecord state{};
    FUZZ_REQUIRE(control(tlv::controlCode(tlv::ControlRequest::feedPlayback), &chunk, sizeof chunk, &state, sizeof state),
                 "the play's state cannot be read");
    return state;
}

fuzz::ReferenceDevice referenceDevice(const tlv::CtlDeviceStateRecord& state) {
    fuzz::ReferenceDevice device;
    device.present = state.present != 0;
    device.onBus = state.onBus != 0;
    device.bitRate = state.bitRate;
    device.code1 = state.code1, device.mask1 = state.mask1, device.code2 = state.code2, device.mask2 = state.mask2;
    device.queueDepth = state.queueDepth;
    device.framesReceived = state.framesReceived, device.overruns = state.overruns, device.busErrors = state.busErrors;
    return device;
}

std::uint32_t generatorRate(const tlv::GeneratorStateRecord& generator) {
    return tlv::bitRateOf(tlv::clocksPerBit(generator.timing0, generator.timing1));
}

void referenceFrom(const Visible& visible) {
    reference.nextSeq = visible.card.busLogNextSeq;
    reference.capacity = visible.card.queueCapacity;
    for (unsigned device = 0; device < tlv::kDeviceCount; ++device) {
        reference.devices[device] = referenceDevice(visible.devices[device]);
        reference.errorActive[device] = visible.devices[device].errorState == 0;
    }
    for (unsigned slot = 0; slot < tlv::kGeneratorCount; ++slot) {
        reference.produced[slot] = visible.card.generators[slot].produced;
        reference.generatorRate[slot] = generatorRate(visible.card.generators[slot]);
    }
    reference.valid = true;
}

// Read again only when the reference lost track; a request leaves it from what it read after.
void takeReference() {
    if (reference.valid) return;
    static Visible visible;
    readVisible(card, visible);
    referenceFrom(visible);
}

// Every bus log entry from `since` on; false when some were lost before they could be read.
bool busLogSince(std::uint64_t since, std::vector<tlv::BusLogEntryRecord>& entries) {
    static tlv::CtlBusLogRecord answer;
    entries.clear();
    for (;;) {
        tlv::CtlLogQueryRecord query;
        query.sinceSeq = since;
        FUZZ_REQUIRE(control(tlv::controlCode(tlv::ControlRequest::readBusLog), &query, sizeof query, &answer, sizeof answer),
                     "the bus log cannot be read");
        if (std::uint64_t{answer.header.lost} != 0) return false;
        const std::uint32_t count = answer.header.count;
        entries.insert(entries.end(), answer.entries, answer.entries + count);
        since += count;
        if (count < tlv::kLogBatch) return true;
    }
}

void checkPlayed(const tlv::BusLogEntryRecord& entry) {
    if (!playsTracked || std::uint64_t{entry.startMicros} < trackedSince) return;
    FUZZ_REQUIRE(!expectedPlayed.empty(), "a played frame that no play was given, or after its play ended");
    const ExpectedPlayed& expected = expectedPlayed.front();
    FUZZ_REQUIRE(std::uint32_t{entry.identifier} == expected.identifier && entry.length == expected.length &&
                     std::memcmp(entry.data, expected.data, expected.length) == 0,
                 "a played frame out of its play's order");
    FUZZ_REQUIRE(std::uint64_t{entry.endMicros} >= expected.dueEnd, "a played frame left the bus before its time");
    FUZZ_REQUIRE(std::uint64_t{entry.startMicros} >= expected.fedAt, "a played frame went on the bus before the card had it");
    expectedPlayed.pop_front();
}

// Frames counted without being kept: each is at most one count at each device that hears the bus,
// none at the others, and only frames delivered fill a queue.
void checkCountedFrames() {
    tlv::CtlCardStateRecord state{};
    FUZZ_REQUIRE(control(tlv::controlCode(tlv::ControlRequest::cardState), nullptr, 0, &state, sizeof state), "the card state cannot be read");
    const std::uint64_t frames = std::uint64_t{state.busLogNextSeq} - reference.nextSeq;
    for (unsigned n = 0; n < tlv::kDeviceCount; ++n) {
        const fuzz::ReferenceDevice& was = reference.devices[n];
        const fuzz::ReferenceDevice is = referenceDevice(deviceState(n));
        const std::uint64_t received = is.framesReceived - was.framesReceived, overruns = is.overruns - was.overruns,
                            busErrors = is.busErrors - was.busErrors;
        FUZZ_REQUIRE(is.queueDepth - was.queueDepth == received, "a queue grew otherwise than by the frames it received");
        if (!was.present || !was.onBus)
            FUZZ_REQUIRE(received + overruns + busErrors == 0, "frames counted at a device that does not hear the bus");
        FUZZ_REQUIRE(received + overruns + busErrors <= frames, "frames counted more than once at a device");
        // A generator's frames at another bit rate are each a bus error at a device that hears the
        // bus, counted one by one or not; but the one on the bus at either end.
        if (!was.present || !was.onBus || !is.present || !is.onBus || was.bitRate != is.bitRate ||
            !reference.errorActive[n] || deviceState(n).errorState != 0)
            continue;
        std::uint64_t atOtherRates = 0;
        for (unsigned slot = 0; slot < tlv::kGeneratorCount; ++slot) {
            const std::uint32_t produced = state.generators[slot].produced;
            if (reference.generatorRate[slot] != was.bitRate && generatorRate(state.generators[slot]) == reference.generatorRate[slot] &&
                produced > reference.produced[slot] + 1)
                atOtherRates += produced - reference.produced[slot] - 1;
        }
        FUZZ_REQUIRE(busErrors >= atOtherRates, "frames at another bit rate, counted past what the log kept, without their bus errors");
    }
}

// A node's number in the lostBy bits, from a bus log origin; kNodeCount for a device's own (a play
// may send under a device's number too).
unsigned nodeOfOrigin(std::uint8_t origin) {
    if (origin >= tlv::kOriginGenerator0 && origin < tlv::kOriginGenerator0 + tlv::kGeneratorCount)
        return tlv::kLostByGenerator0Bit + (origin - tlv::kOriginGenerator0);
    return origin == tlv::kOriginRemote ? tlv::kLostByRemoteBit : 32;
}

// The arbitration field as a number, lower first: base identifier, SRR or RTR, IDE, extension.
std::uint64_t priorityOf(std::uint32_t identifier) {
    return identifier > 0x7FF ? (std::uint64_t{identifier >> 18 & 0x7FF} << 21 | 3u << 19 | (identifier & 0x3FFFF) << 1)
                              : std::uint64_t{identifier} << 21;
}

// Entry n lasted its stuffed length after the one before had left the bus, and every generator or
// remote frame that lost arbitration to it, when it went later, had no lower identifier.
void checkLengthAndOrder(const std::vector<tlv::BusLogEntryRecord>& entries, std::size_t n) {
    const tlv::BusLogEntryRecord& entry = entries[n];
    const std::uint32_t bits = fuzz::referenceFrameBits(entry.identifier, entry.length, entry.data);
    const std::uint32_t attempt = bits - 8 + 6 + 8;  // to the ACK slot, error flag and delimiter
    FUZZ_REQUIRE(std::uint32_t{entry.bits} == (entry.error == tlv::kBusErrorNone ? bits : attempt), "a frame of another length than its bits");
    const std::uint32_t rate = entry.bitRate;
    if (rate != 0 && 8000000 % rate == 0) {
        const std::uint64_t micros = std::uint64_t{entry.endMicros} - std::uint64_t{entry.startMicros};
        const auto lasting = [rate](std::uint32_t of) { return (std::uint64_t{of} * 1000000 + rate - 1) / rate; };
        FUZZ_REQUIRE(micros == lasting(entry.bits + 3) || (entry.error != tlv::kBusErrorNone && micros == lasting(entry.bits + 3 + 8)),
                     "a frame held the bus otherwise than its stuffed length");
    }
    if (n > 0) FUZZ_REQUIRE(std::uint64_t{entry.startMicros} >= std::uint64_t{entries[n - 1].endMicros}, "two frames on the bus at once");
    for (std::uint32_t lost = entry.lostBy; lost != 0; lost &= lost - 1) {
        unsigned node = 0;
        while ((lost >> node & 1u) == 0) ++node;
        if (node < tlv::kLostByGenerator0Bit || node > tlv::kLostByRemoteBit) continue;
        for (std::size_t later = n + 1; later < entries.size(); ++later) {
            if (nodeOfOrigin(entries[later].origin) != node) continue;
            FUZZ_REQUIRE(priorityOf(entries[later].identifier) >= priorityOf(entry.identifier),
                         "a frame won arbitration over a lower identifier");
            break;
        }
    }
}

// What the bus did since the last step, frame by frame, against the reference.
void checkAgainstReference() {
    if (!reference.valid) return;
    static std::vector<tlv::BusLogEntryRecord> entries;
    if (!busLogSince(reference.nextSeq, entries)) {
        playsTracked = false;  // too many frames, or counted past what a request carries one by one
        reference.valid = false;
        checkCountedFrames();
        return;
    }
    if (entries.empty()) return;
    fuzz::ReferenceDevice devices[fuzz::kReferenceDevices];
    std::memcpy(devices, reference.devices, sizeof devices);
    std::uint64_t seq = reference.nextSeq;
    for (std::size_t n = 0; n < entries.size(); ++n) {
        const tlv::BusLogEntryRecord& entry = entries[n];
        FUZZ_REQUIRE(std::uint64_t{entry.seq} == seq++, "a bus log entry under another number");
        checkLengthAndOrder(entries, n);
        if (entry.error != tlv::kBusErrorNone) {  // who counted it depends on error states: certain no more
            playsTracked = false;
            reference.valid = false;
            return;
        }
        for (unsigned device = 0; device < tlv::kDeviceCount; ++device)
            if (!reference.errorActive[device]) {
                playsTracked = false;
                reference.valid = false;
                return;
            }
        bool ambiguous = false;
        const fuzz::ReferenceFate fate =
            fuzz::referenceDeliver(devices, entry.identifier, entry.bitRate, entry.origin, reference.capacity, ambiguous);
        if (ambiguous) {  // below 10 kbit/s: nothing after this frame is certain
            playsTracked = false;
            reference.valid = false;
            return;
        }
        FUZZ_REQUIRE(std::uint32_t{entry.deliveredTo} == fate.deliveredTo, "a frame queued by other devices than the reference's");
        FUZZ_REQUIRE(std::uint32_t{entry.overrunAt} == fate.overrunAt, "a frame overran at other devices than the reference's");
        FUZZ_REQUIRE(std::uint32_t{entry.busErrorAt} == fate.busErrorAt, "a frame's bus errors at other devices than the reference's");
        if (entry.origin == tlv::kOriginPlayback) checkPlayed(entry);
    }
    for (unsigned n = 0; n < tlv::kDeviceCount; ++n) {
        const fuzz::ReferenceDevice shown = referenceDevice(deviceState(n));
        FUZZ_REQUIRE(shown.queueDepth == devices[n].queueDepth, "a queue holds otherwise than the frames the reference queued");
        FUZZ_REQUIRE(shown.framesReceived == devices[n].framesReceived && shown.overruns == devices[n].overruns &&
                         shown.busErrors == devices[n].busErrors,
                     "a device's counters differ from the reference's");
    }
    std::memcpy(reference.devices, devices, sizeof devices);
    reference.nextSeq = seq;
    tlv::CtlCardStateRecord state{};
    FUZZ_REQUIRE(control(tlv::controlCode(tlv::ControlRequest::cardState), nullptr, 0, &state, sizeof state), "the card state cannot be read");
    for (unsigned slot = 0; slot < tlv::kGeneratorCount; ++slot) reference.produced[slot] = state.generators[slot].produced;
}

// A control request that may change the play: what it gave the play, or ended of it. `was`: the
// play as it stood just before.
void followPlay(std::uint32_t code, bool succeeded, const tlv::CtlPlaybackChunkRecord& chunk,
                const tlv::CtlPlaybackStateRecord& was) {
    if (!succeeded) return;
    if (code == tlv::controlCode(tlv::ControlRequest::resetToDefaults)) {
        expectedPlayed.clear();  // the bus is emptied with the rest
        playsTracked = true;
        trackedSince = now;
        trackedPlay = 0;
        return;
    }
    // What the play before had not put on the bus yet never goes there.
    const auto dropUnsent = [&] {
        for (auto frame = expectedPlayed.begin(); frame != expectedPlayed.end();)
            frame = frame->play == was.play && frame->index >= std::uint32_t{was.sent} ? expectedPlayed.erase(frame) : frame + 1;
    };
    if (code == tlv::controlCode(tlv::ControlRequest::stopPlayback)) return dropUnsent();
    const tlv::CtlPlaybackStateRecord is = lookAtPlay();
    std::uint32_t accepted = 0;
    if (is.play != was.play) {  // a new play, replacing the one before
        dropUnsent();
        if (!playsTracked) {
            expectedPlayed.clear();
            playsTracked = true;
            trackedSince = now;
        }
        trackedPlay = is.play;
        playFed = 0;
        playLastEnd = 0;
        accepted = std::uint32_t{is.waiting} + std::uint32_t{is.sent};
    } else if (playsTracked && is.play == trackedPlay && is.play != 0) {
        accepted = std::uint32_t{is.waiting} + std::uint32_t{is.sent} - std::uint32_t{was.waiting} - std::uint32_t{was.sent};
        FUZZ_REQUIRE(accepted == 0 || std::uint32_t{chunk.play} == is.play, "a chunk of another play taken into the current one");
    } else {
        return;
    }
    FUZZ_REQUIRE(accepted <= chunk.count, "a play took more frames than its chunk held");
    for (std::uint32_t n = 0; n < accepted; ++n, ++playFed) {
        const tlv::PlaybackFrameRecord& frame = chunk.frames[n];
        FUZZ_REQUIRE(std::uint64_t{frame.endMicros} >= playLastEnd, "a chunk taken whose times run back before the frame fed last");
        playLastEnd = frame.endMicros;
        if (frame.origin != tlv::kOriginPlayback) continue;  // logged as that device's own
        ExpectedPlayed expected{};
        expected.play = is.play;
        expected.index = playFed;
        expected.identifier = frame.identifier;
        expected.length = frame.length;
        std::memcpy(expected.data, frame.data, frame.length);
        expected.dueEnd = std::uint64_t{is.startMicros} + std::uint64_t{frame.endMicros};
        expected.fedAt = now;
        expectedPlayed.push_back(expected);
    }
}

// The card as it shows itself now, against what it showed before. `restarted`: the step may have
// reset devices or the card; `generatorRestarted`: it may have started a generator afresh.
void checkState(bool deviceRequestMade, bool cardReset, bool restarted, bool generatorRestarted) {
    tlv::CtlCardStateRecord card{};
    FUZZ_REQUIRE(control(tlv::controlCode(tlv::ControlRequest::cardState), nullptr, 0, &card, sizeof card), "the card state cannot be read");
    const std::uint64_t nowMicros = std::uint64_t{card.nowMicros};
    const std::uint64_t busSeq = std::uint64_t{card.busLogNextSeq}, requestSeq = std::uint64_t{card.requestLogNextSeq};
    const std::uint32_t capacity = std::uint32_t{card.queueCapacity};
    FUZZ_REQUIRE(capacity >= 1 && capacity <= tlv::kMaxQueueCapacity, "a queue capacity out of range");
    FUZZ_REQUIRE(card.channelsPerCard >= 1 && card.channelsPerCard <= tlv::kDeviceCount, "channels per card out of range");
    if (seen.valid) {
        FUZZ_REQUIRE(nowMicros >= seen.nowMicros, "the card's clock ran backwards");
        if (!cardReset) {
            FUZZ_REQUIRE(busSeq >= seen.busLogNextSeq, "the bus log lost its count");
            FUZZ_REQUIRE(requestSeq == seen.requestLogNextSeq + (deviceRequestMade ? 1 : 0),
                         "not one request log entry per device request");
        }
    }
    for (unsigned slot = 0; slot < tlv::kGeneratorCount; ++slot) {
        const tlv::GeneratorStateRecord& generator = card.generators[slot];
        const std::uint32_t produced = std::uint32_t{generator.produced};
        FUZZ_REQUIRE(generator.active || std::uint32_t{generator.remaining} == 0, "a stopped generator with frames left");
        if (seen.valid && !cardReset && !generatorRestarted)
            FUZZ_REQUIRE(produced >= seen.produced[slot], "a generator's frame count went down");
        seen.produced[slot] = produced;
    }
    const std::uint32_t present = std::uint32_t{card.presentDevices};
    for (unsigned device = 0; device < tlv::kDeviceCount; ++device) {
        const tlv::CtlDeviceStateRecord state = deviceState(device);
        const std::uint32_t depth = std::uint32_t{state.queueDepth}, received = std::uint32_t{state.framesReceived};
        FUZZ_REQUIRE(depth <= tlv::kMaxQueueCapacity, "a queue beyond the largest capacity");
        FUZZ_REQUIRE(state.present == (present >> device & 1u), "presence differs between card and device");
        FUZZ_REQUIRE((state.status & 0xE0) == 0, "status bits 5 to 7 set");
        FUZZ_REQUIRE(((state.status & tlv::kStatusErrorPassive) != 0) == (state.errorState != 0) &&
                         ((state.status & tlv::kStatusBusOff) != 0) == (state.errorState == 2),
                     "the status byte's error bits disagree with the error state");
        FUZZ_REQUIRE(state.errorState <= 2 && (state.errorState != 0 || (state.transmitErrorCount < 128 && state.receiveErrorCount < 128)),
                     "an error state that its counts do not give");
        FUZZ_REQUIRE(((state.status & tlv::kStatusReceiveDataWaiting) != 0) == (depth > 0),
                     "the status byte's data-waiting bit disagrees with the queue");
        FUZZ_REQUIRE(state.onBus == ((state.status & tlv::kStatusOnBus) != 0), "the on-bus bit disagrees");
        if (seen.valid && !restarted) {
            const std::uint32_t arrived = received - seen.framesReceived[device];
            FUZZ_REQUIRE(received >= seen.framesReceived[device], "frames received went down");
            FUZZ_REQUIRE(depth <= seen.queueDepth[device] + arrived, "a queue grew by more than the frames received");
            // Frames that arrive while a request runs meet the capacity from before it.
            const std::uint32_t limit = capacity > seen.queueCapacity ? capacity : seen.queueCapacity;
            FUZZ_REQUIRE(depth <= limit || depth <= seen.queueDepth[device], "a queue grew beyond its capacity");
        }
        seen.queueDepth[device] = depth;
        seen.framesReceived[device] = received;
    }
    seen.nowMicros = nowMicros;
    seen.queueCapacity = capacity;
    seen.busLogNextSeq = busSeq;
    seen.requestLogNextSeq = requestSeq;
    seen.valid = true;
}

// Both logs keep at most their capacity and answer at most one batch from any starting point.
void checkLog(std::uint32_t code, std::uint64_t since) {
    static tlv::CtlRequestLogRecord answer;  // the larger of the two
    tlv::CtlLogQueryRecord query;
    query.sinceSeq = since;
    FUZZ_REQUIRE(control(code, &query, sizeof query, &answer, code == tlv::controlCode(tlv::ControlRequest::readBusLog)
                                                                    ? sizeof(tlv::CtlBusLogRecord)
                                                                    : sizeof answer),
                 "a log cannot be read");
    const std::uint64_t first = std::uint64_t{answer.header.firstSeq}, next = std::uint64_t{answer.header.nextSeq};
    const std::uint32_t count = std::uint32_t{answer.header.count};
    FUZZ_REQUIRE(count <= tlv::kLogBatch && first + count <= next, "a log answer beyond its entries");
    FUZZ_REQUIRE(next - first <= tlv::kLogCapacity, "a log keeps more than its capacity");
    FUZZ_REQUIRE(std::uint64_t{answer.header.lost} == (since < first ? first - since : 0), "a wrong count of lost entries");
}

// The newest request log entry is the device request just made.
void checkLogged(unsigned device, std::uint32_t code, std::uint32_t inSize, std::uint32_t outSize,
                 bool succeeded, std::uint32_t returned) {
    static tlv::CtlRequestLogRecord answer;
    tlv::CtlLogQueryRecord query;
    query.sinceSeq = seen.requestLogNextSeq - 1;
    FUZZ_REQUIRE(control(tlv::controlCode(tlv::ControlRequest::readRequestLog), &query, sizeof query, &answer, sizeof answer),
                 "the request log cannot be read");
    FUZZ_REQUIRE(std::uint32_t{answer.header.count} == 1, "the request is not the newest entry");
    const tlv::RequestLogEntryRecord& entry = answer.entries[0];
    FUZZ_REQUIRE(std::uint32_t{entry.code} == code && std::uint32_t{entry.inSize} == inSize &&
                     std::uint32_t{entry.outSize} == outSize && std::uint32_t{entry.returned} == returned &&
                     entry.succeeded == (succeeded ? 1 : 0) && entry.device == (device < tlv::kDeviceCount ? device : 0xFF),
                 "the request log entry differs from the request");
}

// The newest request log entry of a card, its number left out (the twin's clock steps are
// requests of their own).
tlv::RequestLogEntryRecord newestRequest(TlvCard* which) {
    tlv::CtlCardStateRecord state;
    std::uint32_t returned = 0;
    FUZZ_REQUIRE(tlvCardControlRequest(which, tlv::controlCode(tlv::ControlRequest::cardState), nullptr, 0, &state,
                                       sizeof state, &returned, now) != 0,
                 "the card state cannot be read");
    static tlv::CtlRequestLogRecord answer;
    tlv::CtlLogQueryRecord query;
    query.sinceSeq = std::uint64_t{state.requestLogNextSeq} - 1;
    FUZZ_REQUIRE(tlvCardControlRequest(which, tlv::controlCode(tlv::ControlRequest::readRequestLog), &query, sizeof query,
                                       &answer, sizeof answer, &returned, now) != 0 &&
                     std::uint32_t{answer.header.count} == 1,
                 "the newest request cannot be read");
    tlv::RequestLogEntryRecord entry = answer.entries[0];
    entry.seq = 0;
    return entry;
}

void request(FuzzInput& input, bool toDevice) {
    const unsigned device = input.byte() % kFuzzedDevices;
    const std::uint8_t pick = input.byte();
    const std::uint32_t code = pick < 2 * kCodeCount ? codeNumbered(pick % kCodeCount) : input.u32();
    const std::uint8_t shape = input.byte();  // bit 0 shared, 1 null input, 2 null output, 3 large sizes
    std::uint32_t inSize = input.byte(), outSize = input.byte();
    if (shape & 8) {
        inSize = inSize << 8 | input.byte();
        outSize = (outSize << 8 | input.byte()) % (kBufferSize + 1);
    }
    const bool shared = shape & 1;
    std::memset(inBlock, kGuardByte, sizeof inBlock);
    std::memset(outBlock, kGuardByte, sizeof outBlock);
    std::uint8_t* in = inBlock + kGuard;
    std::uint8_t* out = shared ? in : outBlock + kGuard;
    input.bytes(in, inSize < 64 ? inSize : 64);  // the model reads at most a record's worth
    std::uint8_t inCopy[64];
    std::memcpy(inCopy, in, sizeof inCopy);
    std::memcpy(outBefore, shared ? inBlock : outBlock, sizeof outBefore);
    const std::uint8_t* inArg = (shape & 2) ? nullptr : in;
    std::uint8_t* outArg = (shape & 4) ? nullptr : out;
    if (inSize > kBufferSize && inArg != nullptr) inSize = kBufferSize;  // never beyond the buffer

    // A request that may change the play: the chunk it carries and the play before it.
    const bool playRequest = !toDevice && (code == tlv::controlCode(tlv::ControlRequest::feedPlayback) ||
                                           code == tlv::controlCode(tlv::ControlRequest::stopPlayback) ||
                                           code == tlv::controlCode(tlv::ControlRequest::resetToDefaults));
    static tlv::CtlPlaybackChunkRecord chunk;
    std::memset(&chunk, 0, sizeof chunk);
    if (playRequest && inArg != nullptr && inSize >= sizeof chunk) std::memcpy(&chunk, in, sizeof chunk);
    const tlv::CtlPlaybackStateRecord playBefore = playRequest ? lookAtPlay() : tlv::CtlPlaybackStateRecord{};

    // Both at the request's time first: what the request itself changes then shows.
    readVisible(card, before);
    // The twin gets the same request in buffers of its own, laid out alike.
    static std::uint8_t twinIn[sizeof inBlock], twinOut[sizeof outBlock];
    std::memcpy(twinIn, inBlock, sizeof twinIn);
    std::memcpy(twinOut, outBlock, sizeof twinOut);
    std::uint8_t* twinInArg = inArg == nullptr ? nullptr : twinIn + kGuard;
    std::uint8_t* twinOutArg = outArg == nullptr ? nullptr : shared ? twinIn + kGuard : twinOut + kGuard;
    std::uint32_t twinReturned = 0xFFFFFFFF;
    // The twin answers alone what it may, as a shell with a lock per device does: it must answer
    // as the card, and show the same after.
    static std::uint64_t order = 0;
    const int alone = toDevice ? tlvCardDeviceRequestAlone(twin, deviceHandles[device], code, twinInArg, inSize, twinOutArg,
                                                           outSize, &twinReturned, now, ++order)
                               : TLV_CARD_NOT_ALONE;
    const bool twinSucceeded =
        alone != TLV_CARD_NOT_ALONE ? alone != 0
        : toDevice ? tlvCardDeviceRequest(twin, deviceHandles[device], code, twinInArg, inSize, twinOutArg, outSize, &twinReturned, now) != 0
                   : tlvCardControlRequest(twin, code, twinInArg, inSize, twinOutArg, outSize, &twinReturned, now) != 0;

    std::uint32_t returned = 0xFFFFFFFF;
    const bool succeeded =
        toDevice ? tlvCardDeviceRequest(card, deviceHandles[device], code, inArg, inSize, outArg, outSize, &returned, now) != 0
                 : tlvCardControlRequest(card, code, inArg, inSize, outArg, outSize, &returned, now) != 0;
    FUZZ_REQUIRE(succeeded == twinSucceeded && returned == twinReturned &&
                     (outArg == nullptr || std::memcmp(outArg, twinOutArg, returned) == 0),
                 "a card whose clock moved in steps answers otherwise than one whose clock jumped");
    FUZZ_REQUIRE(returned <= outSize && (succeeded || returned == 0), "more answered than the buffer holds");
    FUZZ_REQUIRE(outArg != nullptr || returned == 0, "an answer into no buffer");
    const std::uint8_t* block = shared ? inBlock : outBlock;
    for (std::uint32_t i = 0; i < sizeof outBefore; ++i) {
        const bool answerByte = i >= kGuard && i < kGuard + returned;
        FUZZ_REQUIRE(answerByte || block[i] == outBefore[i], "a write beyond the answer");
    }
    if (!shared) FUZZ_REQUIRE(std::memcmp(in, inCopy, sizeof inCopy) == 0, "the input buffer was written");
    if (toDevice && succeeded && code == brenlo::IOCTL_CAN_READ_STATUS)
        FUZZ_REQUIRE(returned == 1 && (out[0] & 0xE0) == 0, "a status byte with bits 5 to 7 set");
    if (toDevice && succeeded && code == brenlo::IOCTL_CAN_GET_MSG)
        FUZZ_REQUIRE(returned == sizeof(brenlo::CanMsgRecord), "a message answer of another size");

    const bool cardReset = !toDevice && succeeded && code == tlv::controlCode(tlv::ControlRequest::resetToDefaults);
    const bool restarted = cardReset || (!toDevice && succeeded && code == tlv::controlCode(tlv::ControlRequest::setPresentDevices));
    const bool generatorRestarted = !toDevice && succeeded && code == tlv::controlCode(tlv::ControlRequest::startGenerator);
    checkState(toDevice, cardReset, restarted, generatorRestarted);
    if (toDevice) {
        checkLogged(device, code, inArg ? inSize : 0, outArg ? outSize : 0, succeeded, returned);
        const tlv::RequestLogEntryRecord mine = newestRequest(card), twins = newestRequest(twin);
        FUZZ_REQUIRE(std::memcmp(&mine, &twins, sizeof mine) == 0, "the twin logged the request otherwise");
    }
    readVisible(card, after);
    FUZZ_REQUIRE(succeeded || after == before, "a request that failed changed what a client sees");
    readVisible(twin, twinSeen);
    FUZZ_REQUIRE(after == twinSeen, "a card whose clock moved in steps shows otherwise than one whose clock jumped");
    referenceFrom(after);
    if (playRequest) followPlay(code, succeeded, chunk, playBefore);
}

// A clock move forward: the twin sees it as a few requests along the way, at points the input
// picks; the card sees it in one jump when the next step looks at both at its end.
void moveClock(std::uint64_t from, std::uint64_t to, std::uint8_t pieces) {
    std::uint64_t at = from;
    for (unsigned n = pieces % 8; n > 0 && at < to; --n) {
        at += (to - at) / (n + 1) + 1;
        lookAt(twin, at < to ? at : to);
    }
}

void step(FuzzInput& input) {
    // The checks ask the card at the current time; both are asked then, so both have seen the
    // same times when the clock moves back.
    lookAt(card, now);
    lookAt(twin, now);
    checkAgainstReference();
    switch (input.byte() % 8) {
    case 0: case 1: case 2: request(input, true); break;
    case 3: case 4: request(input, false); break;
    case 5: {  // the clock: forward by up to about 4.5 minutes, now and then backwards or hours on
        takeReference();  // at the step's time: the card moves on only at the next step
        const std::uint32_t micros = input.u32();
        const std::uint64_t from = now;
        if ((micros & 0xC0000000u) == 0x40000000u) {
            // Hours: past what one request carries frame by frame, where the card counts in
            // closed form and the twin, stepping, could not match it; it takes the card's state.
            now += std::uint64_t{micros & 0x0FFFFFFFu} * 64;
            lookAt(card, now);
            lookAt(twin, now);
            checkAgainstReference();
            std::memcpy(twinMemory, cardMemory, tlvCardSize());
            return;
        }
        now = (micros & 0x80000000u) && now > (micros & 0xFFFFu) ? now - (micros & 0xFFFFu) : now + (micros & 0x0FFFFFFFu);
        if (now > from) moveClock(from, now, input.byte());
        return;
    }
    case 6: {
        const std::uint8_t which = input.byte();
        if (which & 0x80) {
            if (moreHandles.empty()) break;
            const std::size_t n = which % moreHandles.size();
            for (TlvCard* each : {card, twin}) tlvCardHandleClosed(each, moreHandles[n]);
            moreHandles.erase(moreHandles.begin() + static_cast<std::ptrdiff_t>(n));
        } else {
            const std::uint32_t opened = tlvCardHandleOpened(card, which % kFuzzedDevices);
            FUZZ_REQUIRE(tlvCardHandleOpened(twin, which % kFuzzedDevices) == opened, "the twin numbers a handle otherwise");
            if (opened != TLV_CARD_NO_HANDLE) moreHandles.push_back(opened);
        }
        break;
    }
    default:
        checkLog(input.byte() & 1 ? tlv::controlCode(tlv::ControlRequest::readBusLog) : tlv::controlCode(tlv::ControlRequest::readRequestLog), input.u32());
        break;
    }
    takeReference();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FUZZ_REQUIRE(tlvCardSize() <= sizeof cardMemory && tlvCardAlignment() <= kCardAlignment,
                 "the card does not fit its memory");
    card = tlvCardInit(cardMemory);
    twin = tlvCardInit(twinMemory);
    for (unsigned device = 0; device < kFuzzedDevices; ++device) {
        deviceHandles[device] = tlvCardHandleOpened(card, device);
        FUZZ_REQUIRE(tlvCardHandleOpened(twin, device) == deviceHandles[device], "the twin numbers a handle otherwise");
    }
    moreHandles.clear();
    now = 1000000;
    seen = Seen{};
    reference = ReferenceState{};
    expectedPlayed.clear();
    playsTracked = true;  // a new card plays nothing
    trackedSince = now;
    trackedPlay = playFed = 0;
    FuzzInput input(data, size);
    while (!input.empty()) step(input);
    lookAt(card, now);  // what the last clock move carried, against the reference too
    checkAgainstReference();
    return 0;
}
