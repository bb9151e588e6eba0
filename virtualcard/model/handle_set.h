// A set of the card's handle numbers, as bits: which handles are on the bus. Fixed size, no heap.
#pragma once

#include <cstdint>

#include "card_engine.h"

namespace tlv {

constexpr std::uint32_t kMaxOpenHandles = TLV_CARD_MAX_HANDLES;
static_assert(kMaxOpenHandles % 32 == 0 && kMaxOpenHandles < TLV_CARD_NO_HANDLE, "handle numbers");

// The number of the lowest bit set in a mask that is not 0.
inline unsigned lowestBit(std::uint32_t mask) {
    unsigned bit = 0;
    while ((mask >> bit & 1u) == 0) ++bit;
    return bit;
}

class HandleSet {
public:
    bool has(std::uint32_t handle) const { return (words_[handle / 32] >> (handle % 32) & 1u) != 0; }
    void add(std::uint32_t handle) { words_[handle / 32] |= 1u << (handle % 32); }
    void remove(std::uint32_t handle) { words_[handle / 32] &= ~(1u << (handle % 32)); }
    void clear() {
        for (std::uint32_t& word : words_) word = 0;
    }
    // f(handle) for each handle of the set, in number order.
    template <typename F>
    void forEach(F&& f) const {
        for (std::uint32_t word = 0; word < kWords; ++word)
            for (std::uint32_t bits = words_[word]; bits != 0; bits &= bits - 1) f(word * 32 + lowestBit(bits));
    }

private:
    static constexpr std::uint32_t kWords = kMaxOpenHandles / 32;
    std::uint32_t words_[kWords] = {};
};

}  // namespace tlv
