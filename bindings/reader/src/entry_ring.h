// The reader's ring of entries, with exact loss accounting. No locks: its owner holds one.
//
// The ring never overwrites: a frame that finds it full is counted in the pending loss, and so are
// losses that find no room. The pending loss is written as one entry, in the place of what it
// stands for, as soon as there is room: before the next frame, or right after a take.
#ifndef BRENLO_READER_ENTRY_RING_H
#define BRENLO_READER_ENTRY_RING_H

#include <cstddef>
#include <cstdint>
#include <memory>

#include "brenlo_reader.h"

namespace brenlo::reader {

class EntryRing {
public:
    // Storage for capacity entries; empty() storage when the allocation failed.
    explicit EntryRing(std::uint32_t capacity);

    bool allocated() const { return entries_ != nullptr; }
    std::uint32_t size() const { return size_; }

    void putFrame(const BrenloReaderEntry& frame);
    // Adds the loss counts of `loss` (its hostTime the time of the first still pending).
    void putLoss(const BrenloReaderEntry& loss);
    // Moves up to capacity of the oldest entries to out; the count moved.
    std::uint32_t take(BrenloReaderEntry* out, std::uint32_t capacity);

    const BrenloReaderCounts& counts() const { return counts_; }

private:
    bool hasPendingLoss() const;
    void writePendingLoss();  // when there is room
    void append(const BrenloReaderEntry& entry);

    std::unique_ptr<BrenloReaderEntry[]> entries_;
    std::uint32_t capacity_;
    std::uint32_t first_ = 0;
    std::uint32_t size_ = 0;
    BrenloReaderEntry pending_{};
    BrenloReaderCounts counts_{};
};

}  // namespace brenlo::reader

#endif
