#include "entry_ring.h"

#include <new>

namespace brenlo::reader {

EntryRing::EntryRing(std::uint32_t capacity)
    : entries_(new (std::nothrow) BrenloReaderEntry[capacity]), capacity_(capacity) {
    pending_.kind = BRENLO_READER_LOSS;
}

bool EntryRing::hasPendingLoss() const {
    return pending_.overruns || pending_.busErrors || pending_.badIdentifiers || pending_.ringOverruns ||
           pending_.restarted;
}

void EntryRing::append(const BrenloReaderEntry& entry) {
    // The index wraps by one subtraction: with capacity 100, first_ 98 and size_ 5 the slot is 103
    // - 100 = 3.
    std::uint32_t slot = first_ + size_;
    if (slot >= capacity_) slot -= capacity_;
    entries_[slot] = entry;
    ++size_;
}

void EntryRing::writePendingLoss() {
    if (!hasPendingLoss() || size_ == capacity_) return;
    append(pending_);
    pending_ = BrenloReaderEntry{};
    pending_.kind = BRENLO_READER_LOSS;
}

void EntryRing::putFrame(const BrenloReaderEntry& frame) {
    writePendingLoss();
    // Writing the loss may have used the last free slot; the frame then opens a new pending loss,
    // which takes its hostTime.
    if (hasPendingLoss() || size_ == capacity_) {
        if (!hasPendingLoss()) pending_.hostTime = frame.hostTime;
        ++pending_.ringOverruns;
        ++counts_.ringOverruns;
        return;
    }
    append(frame);
    ++counts_.frames;
}

void EntryRing::putLoss(const BrenloReaderEntry& loss) {
    if (!hasPendingLoss()) pending_.hostTime = loss.hostTime;
    pending_.overruns += loss.overruns;
    pending_.busErrors += loss.busErrors;
    pending_.badIdentifiers += loss.badIdentifiers;
    pending_.ringOverruns += loss.ringOverruns;
    pending_.restarted |= loss.restarted;
    counts_.overruns += loss.overruns;
    counts_.busErrors += loss.busErrors;
    counts_.badIdentifiers += loss.badIdentifiers;
    counts_.ringOverruns += loss.ringOverruns;
    counts_.restarts += loss.restarted;
    writePendingLoss();
}

std::uint32_t EntryRing::take(BrenloReaderEntry* out, std::uint32_t capacity) {
    std::uint32_t moved = 0;
    while (moved < capacity && size_ > 0) {
        out[moved++] = entries_[first_];
        if (++first_ == capacity_) first_ = 0;
        --size_;
    }
    // Runs after the loop, so this loss comes out with the next take.
    writePendingLoss();
    return moved;
}

}  // namespace brenlo::reader
