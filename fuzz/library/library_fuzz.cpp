// The library against an OS whose every answer comes from the fuzzer: a fuzzer-chosen sequence of
// exported calls with fuzzer-chosen arguments. After each call: results are 0 or 1 (the LED calls:
// nonzero exactly when the driver accepted), nothing outside the call's outputs was written, and
// requests, sleeps and outputs are what the call promises for the driver's answers. Each input
// starts before the first cpConnectDriver, so the calls refused then are tried by every input.
#include <cstdint>

#include "Brenlo.h"
#include "caller_memory.h"
#include "channel_table.h"
#include "fuzz_check.h"
#include "fuzz_input.h"
#include "fuzzed_os.h"

namespace {

using fuzz::CallerMemory;
using fuzz::FuzzInput;
using fuzzed_os::Record;

// The send and settle figures are the library's promise as sendMsg() and busParams() test it. A
// library change to either needs the same change here, or the checks abort.
constexpr unsigned kSendAttempts = 750;
constexpr std::uint32_t kBusParamSettleMilliseconds = 350;

// The table holds objects from the input's first cpConnectDriver on; before it every entry is empty.
bool tableFilled = false;

// One call's view of the OS: before is a copy of the record taken ahead of the call, and the new
// requests and sleeps are differences from it. last() is the most recent request on record, so it
// tells something about this call only when newRequests() is not 0.
struct CallContext {
    std::uint8_t channel;
    Record before;
    CallerMemory& memory;

    // channel can be any byte value, so the range test comes first and deviceOpen() is asked only
    // about channels below kDeviceCount.
    bool open() const { return channel < brenlo::kDeviceCount && fuzzed_os::deviceOpen(channel); }
    std::uint32_t newRequests() const { return fuzzed_os::record().requests - before.requests; }
    std::uint32_t newSleeps() const { return fuzzed_os::record().sleeps - before.sleeps; }
    const fuzzed_os::SeenRequest& last() const { return fuzzed_os::record().last; }

    void requireNothingHappened() const {
        FUZZ_REQUIRE(newRequests() == 0 && newSleeps() == 0, "a request or sleep where none may be");
    }
    // Exactly one request, of code, carrying the channel's cardChannel first.
    void requireOneRequest(std::uint32_t code) const {
        FUZZ_REQUIRE(newRequests() == 1 && last().code == code, "not exactly the one request of the call");
        requireOwnCardChannel();
    }
    void requireOwnCardChannel() const {
        FUZZ_REQUIRE(last().in[0] == fuzzed_os::cardChannelOf(channel), "a request without the channel's cardChannel");
    }
};

void requireTruth(std::uint32_t result) { FUZZ_REQUIRE(result <= 1, "a result other than 0 or 1"); }

std::uint32_t le32(const std::uint8_t* at) { return brenlo::loadLe32(at); }

void connect(CallContext& call) {
    const std::uint32_t opened = cpConnectDriver();
    // From here on errorCounters() expects a channel object for each index below kDeviceCount,
    // even if no device could be opened.
    tableFilled = true;
    // The count is compared with the handles open after the call, also when an earlier connect had
    // opened some. If three are open, exactly three new requests must have been made, and three
    // channel count queries.
    FUZZ_REQUIRE(opened == fuzzed_os::openDevices(), "the count differs from the devices left open");
    const Record& now = fuzzed_os::record();
    FUZZ_REQUIRE(now.requests - call.before.requests == opened &&
                     now.channelCountQueries - call.before.channelCountQueries == opened,
                 "connect asks anything but one channel count per opened device");
    call.memory.requireOnlyWritten({});
}

void sendMsg(CallContext& call, FuzzInput& input) {
    const std::uint8_t length = input.byte();
    const std::uint32_t identifier = input.u32();
    const std::uint32_t result = cpSendCANMsg(call.channel, call.memory.data(), length, identifier);
    requireTruth(result);
    call.memory.requireOnlyWritten({});
    // A null data pointer counts as missing only when there are bytes to send: length 0 with null
    // data is still a valid send.
    const bool dataMissing = length != 0 && call.memory.anyNull({fuzz::kData});
    if (!call.open() || length > brenlo::kMaxDataLength || dataMissing) {
        FUZZ_REQUIRE(result == 0, "a send that cannot be made succeeded");
        call.requireNothingHappened();
        return;
    }
    // If the driver refuses twice and then accepts, attempts is 3, refused 2 and result 1, with
    // two sleeps totalling 2 ms. If it never accepts, attempts, refused and sleeps are each 750
    // and result is 0, so the last refusal is followed by a sleep too.
    const std::uint32_t attempts = call.newRequests();
    const Record& now = fuzzed_os::record();
    const std::uint32_t refused = now.failedRequests - call.before.failedRequests;
    FUZZ_REQUIRE(attempts >= 1 && attempts <= kSendAttempts, "send attempts outside 1 to 750");
    FUZZ_REQUIRE(result == (call.last().succeeded ? 1u : 0u), "the send's result is not its last answer");
    FUZZ_REQUIRE(refused == attempts - result, "a send tried again after it was taken");
    FUZZ_REQUIRE(result == 1 || attempts == kSendAttempts, "a send given up before 750 refusals");
    FUZZ_REQUIRE(call.newSleeps() == refused && now.sleptMilliseconds - call.before.sleptMilliseconds == refused,
                 "not one 1 ms sleep after each refusal");
    call.requireOwnCardChannel();
    // The record of the last attempt: data from byte 1, the length in byte 11 and the identifier,
    // low byte first, in bytes 12 to 15.
    const std::uint8_t* record = call.last().in;
    FUZZ_REQUIRE(call.last().code == brenlo::IOCTL_CAN_SEND_MSG && record[11] == length &&
                     le32(record + 12) == identifier,
                 "the send record does not carry the length and identifier");
    for (unsigned i = 0; i < length; ++i)
        FUZZ_REQUIRE(record[1 + i] == call.memory.now(fuzz::kData)[i], "the send record lost a data byte");
}

void getMsg(CallContext& call) {
    CallerMemory& memory = call.memory;
    const std::uint32_t result =
        cpGetCANMsg(call.channel, memory.data(), memory.length(), memory.identifier());
    requireTruth(result);
    const bool usable = call.open() && !memory.anyNull({fuzz::kData, fuzz::kLength, fuzz::kIdentifier});
    if (!usable) {
        FUZZ_REQUIRE(result == 0, "a message from a channel that cannot deliver one");
        call.requireNothingHappened();
        memory.requireOnlyWritten({});
        return;
    }
    call.requireOneRequest(brenlo::IOCTL_CAN_GET_MSG);
    if (!call.last().succeeded) {
        FUZZ_REQUIRE(result == 0, "a message from a failed request");
        memory.requireOnlyWritten({});
        return;
    }
    // A successful request fills the outputs even when its length is above kMaxDataLength; the
    // result is then 0, so a caller must go by the result and not by the outputs. The eight data
    // bytes are compared whatever the length says.
    memory.requireOnlyWritten({fuzz::kData, fuzz::kLength, fuzz::kIdentifier});
    const std::uint8_t* answer = call.last().out;
    for (unsigned i = 0; i < 8; ++i)
        FUZZ_REQUIRE(memory.now(fuzz::kData)[i] == answer[1 + i], "data bytes other than the answer's");
    FUZZ_REQUIRE(memory.now(fuzz::kLength)[0] == answer[11], "a length other than the answer's");
    FUZZ_REQUIRE(memory.wordNow(fuzz::kIdentifier) == le32(answer + 12), "an identifier other than the answer's");
    FUZZ_REQUIRE(result == (answer[11] <= brenlo::kMaxDataLength ? 1u : 0u), "delivery not decided by the length");
}

// The calls whose one request carries only the channel, and the two LED calls.
void simpleRequest(CallContext& call, std::uint32_t code, std::uint32_t result) {
    // The exported call was already made while the result argument was evaluated; the differences
    // still cover it because oneCall() copied the record before that.
    call.memory.requireOnlyWritten({});
    if (!call.open()) {
        FUZZ_REQUIRE(result == 0, "success from a channel that is not open");
        call.requireNothingHappened();
        return;
    }
    call.requireOneRequest(code);
    // An LED call may report success with any nonzero value, so success is compared and not the
    // number.
    FUZZ_REQUIRE((result != 0) == call.last().succeeded, "a result other than the driver's answer");
    FUZZ_REQUIRE(call.newSleeps() == 0, "a sleep after a request that has none");
}

void blink(CallContext& call, FuzzInput& input, bool comms) {
    const std::uint8_t value = input.byte();
    const std::uint8_t result = comms ? cpBlinkCommsLED(call.channel, value) : cpBlinkErrorLED(call.channel, value);
    simpleRequest(call, comms ? brenlo::IOCTL_CAN_BLINK_COMMS_LED : brenlo::IOCTL_CAN_BLINK_ERROR_LED, result);
    // Without a new request last() would still show an earlier call's record.
    if (call.newRequests() == 1)
        FUZZ_REQUIRE(call.last().in[1] == value && call.last().in[2] == 0, "the LED record is wrong");
}

void busParams(CallContext& call, FuzzInput& input, bool packed) {
    // Both forms of the filter values are read whichever call follows, so the two variants use up
    // the same 26 bytes of input.
    const std::uint8_t timing0 = input.byte(), timing1 = input.byte();
    std::uint8_t bytes[8];
    input.bytes(bytes, sizeof bytes);
    std::uint32_t words[4];
    for (std::uint32_t& word : words) word = input.u32();
    const std::uint32_t result =
        packed ? cpSetBusParam(call.channel, timing0, timing1, words[0], words[1], words[2], words[3])
               : cpSetBusParamEx(call.channel, timing0, timing1, bytes[0], bytes[1], bytes[2], bytes[3],
                                 bytes[4], bytes[5], bytes[6], bytes[7]);
    requireTruth(result);
    call.memory.requireOnlyWritten({});
    if (!call.open()) {
        FUZZ_REQUIRE(result == 0, "bus parameters applied on a channel that is not open");
        call.requireNothingHappened();
        return;
    }
    FUZZ_REQUIRE(call.newRequests() == 1 && call.last().code == brenlo::IOCTL_CAN_SET_BUS_PARAM,
                 "not exactly one bus parameter request");
    FUZZ_REQUIRE(result == (call.last().succeeded ? 1u : 0u), "a result other than the driver's answer");
    // result doubles as the number of expected waits: accepted settings give 1 sleep and 350 ms,
    // refused ones 0 and 0.
    const std::uint32_t settled = fuzzed_os::record().sleptMilliseconds - call.before.sleptMilliseconds;
    FUZZ_REQUIRE(call.newSleeps() == result && settled == result * kBusParamSettleMilliseconds,
                 "not one 350 ms wait exactly after accepted settings");
    call.requireOwnCardChannel();
    const std::uint8_t* record = call.last().in;
    FUZZ_REQUIRE(record[20] == timing0 && record[21] == timing1, "the timings are not in the record");
    // The checks treat the record as 24 bytes. Byte 0 is the cardChannel, each filter word uses
    // the first two bytes of a four-byte slot from byte 4 on, the timings are bytes 20 and 21, and
    // the rest, listed here, must be 0.
    for (unsigned zero : {1u, 2u, 3u, 6u, 7u, 10u, 11u, 14u, 15u, 18u, 19u, 22u, 23u})
        FUZZ_REQUIRE(record[zero] == 0, "a reserved byte of the bus parameter record is set");
    if (packed) return;
    // code1, code2, mask1, mask2 words, each from its two bytes unchanged.
    const unsigned at[8] = {4, 5, 8, 9, 12, 13, 16, 17};
    const std::uint8_t given[8] = {bytes[0], bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7]};
    for (unsigned i = 0; i < 8; ++i)
        FUZZ_REQUIRE(record[at[i]] == given[i], "a filter byte was not placed unchanged");
}

void errorCounters(CallContext& call) {
    CallerMemory& memory = call.memory;
    const std::uint32_t result =
        cpGetErrorCounters(call.channel, memory.busErrors(), memory.reserved(), memory.overruns());
    requireTruth(result);
    const bool allGiven = !memory.anyNull({fuzz::kBusErrors, fuzz::kReserved, fuzz::kOverruns});
    // An object can exist without an open device, and the two cases differ: with no object the
    // outputs stay untouched, while with an object but no device they are set to 0. The result is
    // 0 in both.
    const bool hasObject = call.channel < brenlo::kDeviceCount && tableFilled;
    if (!allGiven || !hasObject) {
        FUZZ_REQUIRE(result == 0, "counters read without a channel or outputs");
        call.requireNothingHappened();
        memory.requireOnlyWritten({});
        return;
    }
    memory.requireOnlyWritten({fuzz::kBusErrors, fuzz::kReserved, fuzz::kOverruns});
    FUZZ_REQUIRE(memory.wordNow(fuzz::kReserved) == 0, "reserved is not 0");
    if (!call.open()) {
        FUZZ_REQUIRE(result == 0, "counters read from a channel with no open device");
        call.requireNothingHappened();
    } else {
        call.requireOneRequest(brenlo::IOCTL_CAN_GET_ERROR_COUNTERS);
        const bool answered = call.last().succeeded && call.last().returned >= brenlo::kErrorCounterMinAnswer;
        FUZZ_REQUIRE(result == (answered ? 1u : 0u), "counters taken from a failed or short answer");
    }
    const std::uint8_t* answer = call.last().out;
    // The answer is read only after a result of 1, since otherwise it may not belong to this call.
    // Bus errors are in bytes 0 to 3 and overruns in bytes 4 to 7; after a failure both outputs
    // must be 0.
    const std::uint32_t busErrors = result ? le32(answer) : 0, overruns = result ? le32(answer + 4) : 0;
    FUZZ_REQUIRE(memory.wordNow(fuzz::kBusErrors) == busErrors && memory.wordNow(fuzz::kOverruns) == overruns,
                 "counters other than the answer's, or not cleared");
}

void oneCall(FuzzInput& input) {
    // The order of reads is the input format: selector, 26 bytes for CallerMemory, channel, then
    // the call's own arguments. Changing it gives saved inputs another meaning. Reads past the end
    // give zeros, so a single byte of 1 becomes a send on channel 0 with length 0.
    const std::uint8_t which = input.byte();
    CallerMemory memory(input);
    CallContext call{input.byte(), fuzzed_os::record(), memory};
    // Selector values repeat in steps of 11: 10 reaches the default branch, and so does 21.
    switch (which % 11) {
    case 0: connect(call); break;
    case 1: sendMsg(call, input); break;
    case 2: getMsg(call); break;
    case 3: simpleRequest(call, brenlo::IOCTL_CAN_RESET_ERROR_COUNTERS, cpResetErrorCounters(call.channel)); break;
    case 4: simpleRequest(call, brenlo::IOCTL_CAN_RESET_QUEUE, cpResetMsgQue(call.channel)); break;
    case 5: busParams(call, input, true); break;
    case 6: busParams(call, input, false); break;
    case 7: blink(call, input, true); break;
    case 8: blink(call, input, false); break;
    case 9: errorCounters(call); break;
    default: simpleRequest(call, brenlo::IOCTL_CAN_DISABLE, cpDisableCAN(call.channel)); break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput input(data, size);
    fuzzed_os::begin(input);
    tableFilled = false;
    while (!input.empty()) oneCall(input);
    // Every handle closed and the table empty again: the next input starts where this one did.
    brenlo::emptyChannelTable();
    // emptyChannelTable() must run before this check: devices opened by the input can stay open
    // until then and would be counted here.
    FUZZ_REQUIRE(fuzzed_os::openDevices() == 0, "a handle left open");
    return 0;
}
