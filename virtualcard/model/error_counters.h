// A controller's error confinement as ISO 11898-1 counts it: a transmit error adds 8 to the
// transmit count, a receive error 1 to the receive count, and each frame sent or received without
// error takes 1 off (a receive count above 127 drops to 127). At 128 in either count the node is
// error passive; when the transmit count passes 255 it is bus off; back to error active when both
// are 127 or less. An error-passive transmitter that meets an acknowledgement error keeps its
// count, so a node alone on a bus becomes error passive and never bus off. Bus off ends after 128
// occurrences of 11 recessive bits, with both counts 0.
#pragma once

#include <cstdint>

namespace tlv {

enum class ErrorState : std::uint8_t { active = 0, passive = 1, busOff = 2 };

constexpr std::uint32_t kErrorPassiveCount = 128;
constexpr std::uint32_t kBusOffCount = 256;
constexpr std::uint32_t kBusOffRecoveryBits = 128 * 11;

class ErrorCounters {
public:
    std::uint32_t transmitCount() const { return transmit_; }
    std::uint32_t receiveCount() const { return receive_; }
    ErrorState state() const {
        if (busOff_) return ErrorState::busOff;
        return transmit_ >= kErrorPassiveCount || receive_ >= kErrorPassiveCount ? ErrorState::passive : ErrorState::active;
    }

    // A transmission that failed; true when it put the node bus off.
    bool transmitError(bool acknowledgement) {
        if (busOff_ || (acknowledgement && state() == ErrorState::passive)) return false;
        transmit_ += 8;
        if (transmit_ >= kBusOffCount) busOff_ = true;
        return busOff_;
    }
    void receiveError() {
        if (!busOff_ && receive_ < 255) ++receive_;
    }
    void transmitted() {
        if (transmit_ > 0) --transmit_;
    }
    void received() {
        if (receive_ > 127) receive_ = 127;
        else if (receive_ > 0) --receive_;
    }
    // Bus-off recovery: error active with both counts 0.
    void recover() { *this = ErrorCounters{}; }
    bool consistent() const { return receive_ <= 255 && (busOff_ ? transmit_ >= kBusOffCount : transmit_ < kBusOffCount); }

private:
    std::uint32_t transmit_ = 0;
    std::uint32_t receive_ = 0;
    bool busOff_ = false;
};

}  // namespace tlv
