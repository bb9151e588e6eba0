// A log that keeps the newest Capacity entries, each numbered by a running sequence number from 0,
// so a reader asks for "entries since S" and learns how many it missed when older ones are gone.
#pragma once

#include <cstdint>

namespace tlv {

template <typename T, std::uint32_t Capacity>
class SequencedLog {
public:
    // Sequence number the next entry gets.
    std::uint64_t nextSeq() const { return next_; }
    // Sequence number of the oldest entry still kept (== nextSeq() when empty).
    std::uint64_t oldestSeq() const { return next_ > Capacity ? next_ - Capacity : 0; }
    void clear() { next_ = 0; }

    // A slot for the next entry, to be filled in place (entries are large; no copies on the stack).
    T& append() { return entries_[next_++ % Capacity]; }
    // The entry numbered seq; only for oldestSeq() <= seq < nextSeq().
    const T& at(std::uint64_t seq) const { return entries_[seq % Capacity]; }

private:
    T entries_[Capacity];
    std::uint64_t next_ = 0;
};

}  // namespace tlv
