// The card model through the seam the driver calls (card_engine.h): a fuzzer-chosen sequence of
// device requests, control requests, handle opens and closes and clock moves, with any code, size
// and content, shared or separate buffers and null buffers. After each step: the answer stays
// within its buffer and size, and the card's own state read back is consistent (queues within
// capacity, counters that only grow between resets, logs bounded, the request logged as made), a
// request that fails changed nothing a client sees, and a twin card that saw every clock move in
// small steps shows the same as this one, which saw each in one jump.
#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "card_engine.h"
#include "card_model.h"
#include "card_status.h"
#include "control_protocol.h"
#include "fuzz_check.h"
#include "fuzz_input.h"
#include "protocol.h"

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

constexpr std::size_t kCardAlignment = 16;
alignas(kCardAlignment) std::uint8_t cardMemory[1 << 20];
TlvCard* card = nullptr;
alignas(kCardAlignment) std::uint8_t twinMemory[1 << 20];
TlvCard* twin = nullptr;  // the same requests, its clock moved in steps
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
        FUZZ_REQUIRE((state.status & 0xF8) == 0, "status bits 3 to 7 set");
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
                     entry.succeeded == (succeeded ? 1 : 0) && entry.device == (device < 0xFF ? device : 0xFF),
                 "the request log entry differs from the request");
}

void request(FuzzInput& input, bool toDevice) {
    const unsigned device = input.byte() % 24;  // 20 to 23: no such device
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

    // Both at the request's time first: what the request itself changes then shows.
    readVisible(card, before);
    // The twin gets the same request in buffers of its own, laid out alike.
    static std::uint8_t twinIn[sizeof inBlock], twinOut[sizeof outBlock];
    std::memcpy(twinIn, inBlock, sizeof twinIn);
    std::memcpy(twinOut, outBlock, sizeof twinOut);
    std::uint8_t* twinInArg = inArg == nullptr ? nullptr : twinIn + kGuard;
    std::uint8_t* twinOutArg = outArg == nullptr ? nullptr : shared ? twinIn + kGuard : twinOut + kGuard;
    std::uint32_t twinReturned = 0xFFFFFFFF;
    const bool twinSucceeded =
        toDevice ? tlvCardDeviceRequest(twin, device, code, twinInArg, inSize, twinOutArg, outSize, &twinReturned, now) != 0
                 : tlvCardControlRequest(twin, code, twinInArg, inSize, twinOutArg, outSize, &twinReturned, now) != 0;

    std::uint32_t returned = 0xFFFFFFFF;
    const bool succeeded =
        toDevice ? tlvCardDeviceRequest(card, device, code, inArg, inSize, outArg, outSize, &returned, now) != 0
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
        FUZZ_REQUIRE(returned == 1 && (out[0] & 0xF8) == 0, "a status byte with bits 3 to 7 set");
    if (toDevice && succeeded && code == brenlo::IOCTL_CAN_GET_MSG)
        FUZZ_REQUIRE(returned == sizeof(brenlo::CanMsgRecord), "a message answer of another size");

    const bool cardReset = !toDevice && succeeded && code == tlv::controlCode(tlv::ControlRequest::resetToDefaults);
    const bool restarted = cardReset || (!toDevice && succeeded && code == tlv::controlCode(tlv::ControlRequest::setPresentDevices));
    const bool generatorRestarted = !toDevice && succeeded && code == tlv::controlCode(tlv::ControlRequest::startGenerator);
    checkState(toDevice, cardReset, restarted, generatorRestarted);
    if (toDevice) checkLogged(device, code, inArg ? inSize : 0, outArg ? outSize : 0, succeeded, returned);
    readVisible(card, after);
    FUZZ_REQUIRE(succeeded || after == before, "a request that failed changed what a client sees");
    readVisible(twin, twinSeen);
    FUZZ_REQUIRE(after == twinSeen, "a card whose clock moved in steps shows otherwise than one whose clock jumped");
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
    switch (input.byte() % 8) {
    case 0: case 1: case 2: request(input, true); break;
    case 3: case 4: request(input, false); break;
    case 5: {  // the clock: forward by up to about 4.5 minutes, now and then backwards
        const std::uint32_t micros = input.u32();
        const std::uint64_t from = now;
        now = (micros & 0x80000000u) && now > (micros & 0xFFFFu) ? now - (micros & 0xFFFFu) : now + (micros & 0x0FFFFFFFu);
        if (now > from) moveClock(from, now, input.byte());
        break;
    }
    case 6: {
        const std::uint8_t which = input.byte();
        for (TlvCard* each : {card, twin})
            if (which & 0x80) tlvCardHandleClosed(each, which % 24); else tlvCardHandleOpened(each, which % 24);
        break;
    }
    default:
        checkLog(input.byte() & 1 ? tlv::controlCode(tlv::ControlRequest::readBusLog) : tlv::controlCode(tlv::ControlRequest::readRequestLog), input.u32());
        break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FUZZ_REQUIRE(tlvCardSize() <= sizeof cardMemory && tlvCardAlignment() <= kCardAlignment,
                 "the card does not fit its memory");
    card = tlvCardInit(cardMemory);
    twin = tlvCardInit(twinMemory);
    now = 1000000;
    seen = Seen{};
    FuzzInput input(data, size);
    while (!input.empty()) step(input);
    return 0;
}
