// A fixed-capacity FIFO of trivially copyable items: no heap, usable in the kernel-mode driver.
#pragma once

#include <cstdint>
#include <type_traits>

namespace tlv {

template <typename T, std::uint32_t Capacity>
class RingBuffer {
    static_assert(std::is_trivially_copyable<T>::value, "items are copied as bytes");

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
            if (!pred(slots_[(head_ + i) % Capacity].item)) return false;
        return true;
    }

    // False, and nothing stored, when full.
    bool push(const T& item) {
        if (full()) return false;
        slots_[(head_ + count_) % Capacity].item = item;
        ++count_;
        return true;
    }
    // The oldest item; only when not empty.
    const T& front() const { return slots_[head_].item; }
    void pop() {
        if (empty()) return;
        head_ = (head_ + 1) % Capacity;
        --count_;
    }

private:
    // Room for the items, left unwritten until pushed: only pushed items are read, and a card
    // holds hundreds of queues that building it need not fill.
    union Slot {
        Slot() {}
        T item;
    };
    Slot slots_[Capacity];
    std::uint32_t head_ = 0;
    std::uint32_t count_ = 0;
};

}  // namespace tlv
