#include "frame_length.h"

#include "bit_timing.h"

namespace tlv {

namespace {

constexpr std::uint32_t kCrcPolynomial = 0x4599;
// CRC delimiter, ACK slot, ACK delimiter, end of frame: after the stuffed part, never stuffed.
constexpr std::uint32_t kTrailerBits = 1 + 1 + 1 + 7;

// Feeds the frame's stuffed part bit by bit: counts its bits and stuff bits and keeps the CRC.
class StuffedPart {
public:
    void put(std::uint32_t value, unsigned width) {
        while (width-- > 0) {
            const bool bit = (value >> width & 1u) != 0;
            const bool feedback = bit != ((crc_ >> 14 & 1u) != 0);
            crc_ = (crc_ << 1) & 0x7FFFu;
            if (feedback) crc_ ^= kCrcPolynomial;
            putBit(bit);
        }
    }
    // The CRC's own bits are stuffed but not fed to it.
    void putCrc() {
        for (unsigned width = 15; width-- > 0;) putBit((crc_ >> width & 1u) != 0);
    }
    std::uint32_t bits() const { return bits_; }

private:
    void putBit(bool bit) {
        count(bit);
        if (run_ == 5) count(!bit);  // the stuff bit starts a run of its own
    }
    void count(bool bit) {
        run_ = bits_ != 0 && bit == last_ ? run_ + 1 : 1;
        last_ = bit;
        ++bits_;
    }

    std::uint32_t crc_ = 0;
    std::uint32_t bits_ = 0;
    std::uint32_t run_ = 0;
    bool last_ = false;
};

}  // namespace

std::uint32_t stuffedFrameBits(const CanFrame& frame) {
    const std::uint32_t length = frame.length > 8 ? 8 : frame.length;
    StuffedPart part;
    part.put(0, 1);  // start of frame
    if (extendedFrame(frame)) {
        const std::uint32_t identifier = frame.identifier & 0x1FFFFFFFu;
        part.put(identifier >> 18, 11);
        part.put(0x3, 2);  // SRR and IDE, recessive
        part.put(identifier & 0x3FFFFu, 18);
        part.put(0, 3);  // RTR, r1, r0
    } else {
        part.put(frame.identifier, 11);
        part.put(0, 3);  // RTR, IDE, r0
    }
    part.put(length, 4);
    for (std::uint32_t i = 0; i < length; ++i) part.put(frame.data[i], 8);
    part.putCrc();
    return part.bits() + kTrailerBits;
}

std::uint32_t failedAttemptBits(const CanFrame& frame) {
    constexpr std::uint32_t kAfterAckSlot = 1 + 7;  // ACK delimiter, end of frame
    return stuffedFrameBits(frame) - kAfterAckSlot + kErrorFlagBits + kErrorDelimiterBits;
}

std::uint64_t bitsMicros(std::uint32_t bits, std::uint32_t clocksPerBit) {
    constexpr std::uint64_t clocksPerMicro = kControllerClockHz / 1000000;
    return (static_cast<std::uint64_t>(bits) * clocksPerBit + clocksPerMicro - 1) / clocksPerMicro;
}

}  // namespace tlv
