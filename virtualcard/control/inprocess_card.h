// A virtual card in this process's memory with a clock the caller moves, for native tests:
// control requests go straight to tlvCardControlRequest, card requests to tlvCardDeviceRequest,
// by device through one handle of each device that the first request on it opens (one program
// per device, as the card's specified use), or through handles the test opens itself.
#pragma once

#include <cstdint>
#include <memory>

#include "card_control.h"
#include "card_engine.h"
#include "control_transport.h"

namespace tlv {

class InProcessCard : public ControlTransport {
public:
    InProcessCard();
    InProcessCard(const InProcessCard&) = delete;
    InProcessCard& operator=(const InProcessCard&) = delete;

    TlvCard* card() { return card_; }
    CardControl& control() { return control_; }

    std::uint64_t now() const { return nowMicros_; }
    void advance(std::uint64_t micros) { nowMicros_ += micros; }
    // One tick of the card's own clock at the current time: a TLV_CARD_* result.
    int tick(std::uint64_t stepMicros = ~std::uint64_t{0}) { return tlvCardAdvance(card_, nowMicros_, stepMicros); }

    // A request on TLVDEV_<device> at the current time, through the device's own handle.
    bool deviceRequest(unsigned device, std::uint32_t code, const void* in, std::uint32_t inSize,
                       void* out, std::uint32_t outSize, std::uint32_t* returned);
    // A handle of the test's own (TLV_CARD_NO_HANDLE when none opens), and a request through it.
    std::uint32_t openHandle(unsigned device) { return tlvCardHandleOpened(card_, device); }
    bool handleRequest(std::uint32_t handle, std::uint32_t code, const void* in, std::uint32_t inSize,
                       void* out, std::uint32_t outSize, std::uint32_t* returned);

    bool request(std::uint32_t code, const void* in, std::uint32_t inSize, void* out,
                 std::uint32_t outSize, std::uint32_t* returned) override;

private:
    struct FreeAligned {
        void operator()(void* memory) const;
    };
    std::unique_ptr<void, FreeAligned> memory_;
    TlvCard* card_;
    CardControl control_;
    std::uint64_t nowMicros_ = 1000000;  // not 0, so time 0 stays distinguishable in the logs
    std::uint32_t deviceHandles_[TLV_DEVICE_COUNT];  // TLV_CARD_NO_HANDLE until the first request
};

}  // namespace tlv
