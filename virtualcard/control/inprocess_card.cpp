#include "inprocess_card.h"

#include <cstring>
#include <new>

namespace tlv {

// Must name the same alignment as the allocation in dirtyMemory(); plain operator delete may not
// free this block.
void InProcessCard::FreeAligned::operator()(void* memory) const {
    ::operator delete(memory, std::align_val_t(tlvCardAlignment()));
}

namespace {

// Memory as a driver gets it: not zeroed, so the card must initialise every field it reads.
void* dirtyMemory() {
    void* memory = ::operator new(tlvCardSize(), std::align_val_t(tlvCardAlignment()));
    std::memset(memory, 0xA5, tlvCardSize());
    return memory;
}

}  // namespace

InProcessCard::InProcessCard()
    : memory_(dirtyMemory()), card_(tlvCardInit(memory_.get())), control_(*this) {
    for (std::uint32_t& handle : deviceHandles_) handle = TLV_CARD_NO_HANDLE;
}

bool InProcessCard::deviceRequest(unsigned device, std::uint32_t code, const void* in,
                                  std::uint32_t inSize, void* out, std::uint32_t outSize,
                                  std::uint32_t* returned) {
    // A device number past the card's has no handle: the request goes through none.
    std::uint32_t handle = TLV_CARD_NO_HANDLE;
    if (device < TLV_DEVICE_COUNT) {
        if (deviceHandles_[device] == TLV_CARD_NO_HANDLE) deviceHandles_[device] = openHandle(device);
        handle = deviceHandles_[device];
    }
    return handleRequest(handle, code, in, inSize, out, outSize, returned);
}

bool InProcessCard::handleRequest(std::uint32_t handle, std::uint32_t code, const void* in,
                                  std::uint32_t inSize, void* out, std::uint32_t outSize,
                                  std::uint32_t* returned) {
    return tlvCardDeviceRequest(card_, handle, code, in, inSize, out, outSize, returned, nowMicros_) != 0;
}

bool InProcessCard::request(std::uint32_t code, const void* in, std::uint32_t inSize, void* out,
                            std::uint32_t outSize, std::uint32_t* returned) {
    return tlvCardControlRequest(card_, code, in, inSize, out, outSize, returned, nowMicros_) != 0;
}

}  // namespace tlv
