// A log that keeps the newest Capacity entries, each numbered by a running sequence number from 0,
// so a reader asks for "entries since S" and learns how many it missed when older ones are gone.
// Emptying it keeps the numbering: a reader that follows it across a reset of the card counts what
// it missed instead of finding old numbers on new entries.
#pragma once

#include <cstdint>

namespace tlv {

template <typename T, std::uint32_t Capacity>
class SequencedLog {
public:
    // Sequence number the next entry gets.
    std::uint64_t nextSeq() const { return next_; }
    // Sequence number of the oldest entry still kept (== nextSeq() when empty).
    std::uint64_t oldestSeq() const {
        const std::uint64_t kept = next_ > Capacity ? next_ - Capacity : 0;
        return kept > firstKept_ ? kept : firstKept_;
    }
    void clear() {
        firstKept_ = next_;
        ++epoch_;
    }
    // Empty, numbered on from where other left off, as emptied after it: for a card rebuilt from
    // a damaged one, whose readers then count what they missed.
    void continueAfter(const SequencedLog& other) {
        next_ = firstKept_ = other.next_;
        epoch_ = other.epoch_ + 1;
    }
    // Changes each time the log is emptied.
    std::uint32_t epoch() const { return epoch_; }
    // Numbers the next count entries without keeping them: readers learn they were lost, and the
    // slots they would have taken hold no entry under a wrong number. Older entries go with them,
    // unless nothing is skipped.
    void skip(std::uint64_t count) {
        if (count != 0) next_ = firstKept_ = next_ + count;
    }

    // A slot for the next entry, to be filled in place (entries are large; no copies on the stack).
    T& append() { return entries_[next_++ % Capacity]; }
    // The entry numbered seq; only for oldestSeq() <= seq < nextSeq().
    const T& at(std::uint64_t seq) const { return entries_[seq % Capacity]; }

private:
    T entries_[Capacity];
    std::uint64_t next_ = 0;
    std::uint64_t firstKept_ = 0;
    std::uint32_t epoch_ = 0;
};

}  // namespace tlv
