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
    // As `count` calls of next(), at the cost of about 64 of them: one step is a linear map of the
    // state's 32 bits (over GF(2)), so count steps are its count-th power, by squaring.
    void discard(std::uint64_t count) {
        Map step{}, result{};
        for (unsigned bit = 0; bit < 32; ++bit) {
            Prng one;
            one.state_ = 1u << bit;
            step.image[bit] = one.next();
            result.image[bit] = 1u << bit;
        }
        for (; count != 0; count >>= 1) {
            if (count & 1) result = step.after(result);
            step = step.after(step);
        }
        state_ = result.apply(state_);
    }

private:
    struct Map {
        std::uint32_t image[32];  // of each bit of the state
        std::uint32_t apply(std::uint32_t x) const {
            std::uint32_t y = 0;
            for (unsigned bit = 0; bit < 32; ++bit)
                if (x >> bit & 1u) y ^= image[bit];
            return y;
        }
        Map after(const Map& first) const {
            Map both{};
            for (unsigned bit = 0; bit < 32; ++bit) both.image[bit] = apply(first.image[bit]);
            return both;
        }
    };

    std::uint32_t state_ = 0x2545F491u;
};

}  // namespace tlv
