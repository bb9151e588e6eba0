// A small deterministic generator (xorshift32) for remote traffic: the same seed, the same frames.
#pragma once

#include <cstdint>

namespace tlv {

class Prng {
public:
    void seed(std::uint32_t value) { state_ = value == 0 ? 0x2545F491u : value; }
    std::uint32_t next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return state_;
    }

private:
    std::uint32_t state_ = 0x2545F491u;
};

}  // namespace tlv
