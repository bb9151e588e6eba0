// A fixed-capacity FIFO of trivially copyable items: no heap, usable in the kernel-mode driver.
#pragma once

#include <cstdint>

namespace tlv {

template <typename T, std::uint32_t Capacity>
class RingBuffer {
public:
    std::uint32_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    bool full() const { return count_ == Capacity; }
    void clear() { head_ = count_ = 0; }
    // The indices within the items: for memory that other processes wrote.
    bool indicesValid() const { return head_ < Capacity && count_ <= Capacity; }
    // The indices, and pred true for every item held.
    template <typename Pred>
    bool consistent(Pred pred) const {
        if (!indicesValid()) return false;
        for (std::uint32_t i = 0; i < count_; ++i)
            if (!pred(items_[(head_ + i) % Capacity])) return false;
        return true;
    }

    // False, and nothing stored, when full.
    bool push(const T& item) {
        if (full()) return false;
        items_[(head_ + count_) % Capacity] = item;
        ++count_;
        return true;
    }
    // The oldest item; only when not empty.
    const T& front() const { return items_[head_]; }
    void pop() {
        if (empty()) return;
        head_ = (head_ + 1) % Capacity;
        --count_;
    }

private:
    T items_[Capacity];
    std::uint32_t head_ = 0;
    std::uint32_t count_ = 0;
};

}  // namespace tlv
