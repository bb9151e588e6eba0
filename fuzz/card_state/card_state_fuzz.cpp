// The card model's state bytes overwritten from the input, as damage to a card in shared memory
// leaves them, then a stream of requests: whatever a state that passes tlvCardUsable holds, no
// request reads or writes outside the card's memory or its buffers, divides by zero or runs past
// its end (AddressSanitizer and UndefinedBehaviorSanitizer check that), and a state that fails it
// is one the card's host would make whole before any request. A request answered alone
// (tlvCardDeviceRequestAlone), which the host makes without that check, keeps the same promise on
// any state. The bytes may hold any value in a
// bool or an enumeration (this program compiles the model without those two checks): what the
// card promises for them is no crash, not a meaning.
#include <cstdint>
#include <cstring>

#include "card_engine.h"
#include "control_protocol.h"
#include "fuzz_check.h"
#include "fuzz_input.h"
#include "protocol.h"

namespace {

using fuzz::FuzzInput;

constexpr unsigned kCodeCount = brenlo::kCardRequestCount + tlv::kControlRequestCount;
constexpr std::uint32_t kBufferSize = sizeof(tlv::CtlRequestLogRecord) + 64;
constexpr std::uint32_t kGuard = 16;
constexpr std::uint8_t kGuardByte = 0x5A;

alignas(64) std::uint8_t cardMemory[16 << 20];
std::uint8_t inBlock[kBufferSize];
std::uint8_t outBlock[kBufferSize + kGuard];

std::uint32_t codeNumbered(unsigned n) {
    return n < brenlo::kCardRequestCount ? brenlo::kCardRequests[n].code
                                         : tlv::controlCode(static_cast<tlv::ControlRequest>(n - brenlo::kCardRequestCount));
}

// One request chosen by the input, at a time that moves on by what the input says.
void request(TlvCard* card, FuzzInput& input, std::uint64_t& now) {
    now += input.u32() % 2000000;
    const std::uint8_t kind = input.byte() % 6;
    const unsigned device = input.byte() % (tlv::kDeviceCount + 1);
    // A handle number: mostly one of the first few, which the card opens first, sometimes any.
    const std::uint8_t which = input.byte();
    const std::uint32_t handle = which < 0xF0 ? which % 8 : input.u32() % (TLV_CARD_MAX_HANDLES + 2);
    if (kind == 4) {
        tlvCardHandleOpened(card, device);
        return;
    }
    if (kind == 5) return tlvCardHandleClosed(card, handle);
    if (kind == 3) {
        tlvCardAdvance(card, now, input.u32() % 20000);
        return;
    }
    const std::uint32_t code = codeNumbered(input.byte() % kCodeCount);
    const std::uint32_t inSize = input.byte() % 64 == 0 ? sizeof(tlv::CtlPlaybackChunkRecord) : input.byte() % 40;
    const std::uint32_t outSize = input.byte() % 2 == 0 ? kBufferSize : input.byte() % 32;
    input.bytes(inBlock, inSize);
    std::memset(outBlock, kGuardByte, sizeof outBlock);
    std::uint32_t returned = 0;
    if (kind == 0)
        tlvCardControlRequest(card, code, inBlock, inSize, outBlock, outSize, &returned, now);
    else if (kind == 1 || tlvCardDeviceRequestAlone(card, handle, code, inBlock, inSize, outBlock, outSize, &returned, now,
                                                    now) == TLV_CARD_NOT_ALONE)
        tlvCardDeviceRequest(card, handle, code, inBlock, inSize, outBlock, outSize, &returned, now);
    FUZZ_REQUIRE(returned <= outSize, "the answer fits its buffer");
    for (std::uint32_t i = kBufferSize; i < sizeof outBlock; ++i) FUZZ_REQUIRE(outBlock[i] == kGuardByte, "nothing written past the buffer");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FUZZ_REQUIRE(tlvCardSize() <= sizeof cardMemory && tlvCardAlignment() <= 64, "room for the card");
    FuzzInput input(data, size);
    TlvCard* card = tlvCardInit(cardMemory);
    std::uint64_t now = 1000;
    // A card that carried some traffic, then damaged.
    for (unsigned n = input.byte() % 8; n > 0; --n) request(card, input, now);
    // A few bytes of the input's, or a stretch of up to 16 KiB filled with one value (which reaches
    // a device's queue indices from anywhere in the device before them).
    for (unsigned n = input.byte() % 16; n > 0; --n) {
        const std::uint32_t at = input.u32() % static_cast<std::uint32_t>(tlvCardSize());
        const std::uint8_t how = input.byte();
        const std::uint32_t length = how % 2 == 0 ? how / 2 % 9 : (input.u32() % 16384);
        const std::uint8_t fill = input.byte();
        for (std::uint32_t i = 0; i < length; ++i) cardMemory[(at + i) % tlvCardSize()] = how % 2 == 0 ? input.byte() : fill;
    }
    // Answered alone on the damaged state as it is, then the rest only where the host would go on.
    const std::uint32_t handle = input.byte() % 8, code = codeNumbered(input.byte() % brenlo::kCardRequestCount);
    std::uint32_t returned = 0;
    input.bytes(inBlock, 1);
    tlvCardDeviceRequestAlone(card, handle, code, inBlock, 1, outBlock, kBufferSize, &returned, now, now);
    FUZZ_REQUIRE(returned <= kBufferSize, "the answer fits its buffer");
    if (tlvCardUsable(card) == 0) return 0;
    while (!input.empty()) request(card, input, now);
    return 0;
}
