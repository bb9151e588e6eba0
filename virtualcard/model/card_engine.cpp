// The C seam of card_engine.h over CardModel.
#include "card_engine.h"

#include <new>

#include "card_model.h"

// Wraps the model in a plain struct, so C callers hold an opaque pointer and never need the C++
// class.
struct TlvCard {
    tlv::CardModel model;
};

namespace {

// After each change of the card: what requests may be answered alone follows from the state.
template <typename Result>
Result refreshed(TlvCard* card, Result result) {
    card->model.refreshQuiet();
    return result;
}

}  // namespace

extern "C" {

size_t tlvCardSize(void) { return sizeof(TlvCard); }

size_t tlvCardAlignment(void) { return alignof(TlvCard); }

// Constructs the card in the caller's memory, which must have the size and alignment reported
// above. Construction also zeroes the recovery record, so tlvCardNoteRecovery has to come after
// this call.
TlvCard* tlvCardInit(void* memory) {
    return memory == nullptr ? nullptr : ::new (memory) TlvCard;
}

void tlvCardNoteRecovery(TlvCard* card, uint32_t recoveries, uint64_t lastMicros) {
    if (card != nullptr) card->model.noteRecovery(recoveries, lastMicros);
}

// A null card counts as inconsistent.
int tlvCardConsistent(const TlvCard* card) { return card != nullptr && card->model.consistent() ? 1 : 0; }

int tlvCardUsable(const TlvCard* card) { return card != nullptr && card->model.consistent(false) ? 1 : 0; }

TlvCard* tlvCardSalvage(void* memory, const TlvCard* damaged) {
    TlvCard* card = tlvCardInit(memory);
    if (card != nullptr && damaged != nullptr) card->model.salvage(damaged->model);
    return card != nullptr ? refreshed(card, card) : nullptr;
}

int tlvCardDevicePresent(const TlvCard* card, unsigned device) {
    return card != nullptr && card->model.devicePresent(device) ? 1 : 0;
}

uint32_t tlvCardHandleOpened(TlvCard* card, unsigned device) {
    return card != nullptr ? refreshed(card, card->model.openHandle(device)) : TLV_CARD_NO_HANDLE;
}

int tlvCardHandleRestored(TlvCard* card, unsigned device, uint32_t handle) {
    return card != nullptr && refreshed(card, card->model.restoreHandle(device, handle)) ? 1 : 0;
}

void tlvCardHandleClosed(TlvCard* card, uint32_t handle) {
    if (card == nullptr) return;
    card->model.closeHandle(handle);
    card->model.refreshQuiet();
}

int tlvCardDeviceRequest(TlvCard* card, uint32_t handle, uint32_t code, const void* in,
                         uint32_t inSize, void* out, uint32_t outSize, uint32_t* returned,
                         uint64_t nowMicros) {
    uint32_t written = 0;
    const bool succeeded =
        card != nullptr &&
        refreshed(card, card->model.deviceRequest(handle, code, static_cast<const uint8_t*>(in), inSize,
                                                  static_cast<uint8_t*>(out), outSize, &written, nowMicros));
    if (returned != nullptr) *returned = written;
    return succeeded ? 1 : 0;
}

int tlvCardDeviceRequestAlone(TlvCard* card, uint32_t handle, uint32_t code, const void* in,
                              uint32_t inSize, void* out, uint32_t outSize, uint32_t* returned,
                              uint64_t nowMicros, uint64_t order) {
    uint32_t written = 0;
    // Changes nothing that makes the card less quiet: no refresh.
    const tlv::AloneResult result =
        card != nullptr ? card->model.requestAlone(handle, code, static_cast<const uint8_t*>(in), inSize,
                                                   static_cast<uint8_t*>(out), outSize, &written, nowMicros, order)
                        : tlv::AloneResult::notAlone;
    if (returned != nullptr) *returned = written;
    return static_cast<int>(result);
}

unsigned tlvCardDeviceOfHandle(const TlvCard* card, uint32_t handle) {
    return card != nullptr ? card->model.deviceOfHandle(handle) : TLV_DEVICE_COUNT;
}

int tlvCardAdvance(TlvCard* card, uint64_t nowMicros, uint64_t stepMicros) {
    return card != nullptr ? static_cast<int>(refreshed(card, card->model.tick(nowMicros, stepMicros))) : TLV_CARD_IDLE;
}

int tlvCardCarrying(const TlvCard* card) {
    return card != nullptr && card->model.carrying() ? 1 : 0;
}

int tlvCardControlRequest(TlvCard* card, uint32_t code, const void* in, uint32_t inSize,
                          void* out, uint32_t outSize, uint32_t* returned, uint64_t nowMicros) {
    uint32_t written = 0;
    const bool succeeded =
        card != nullptr &&
        refreshed(card, card->model.controlRequest(code, static_cast<const uint8_t*>(in), inSize,
                                                   static_cast<uint8_t*>(out), outSize, &written, nowMicros));
    if (returned != nullptr) *returned = written;
    return succeeded ? 1 : 0;
}

}  // extern "C"
