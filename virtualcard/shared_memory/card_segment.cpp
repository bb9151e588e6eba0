#include "card_segment.h"

#include <cstring>
#include <new>

#include "card_engine.h"

namespace brenlo::sim {

namespace {

constexpr std::uint64_t alignUp(std::uint64_t value, std::uint64_t alignment) {
    return (value + alignment - 1) / alignment * alignment;
}

}  // namespace

namespace {

std::uint64_t modelAlignment() { return tlvCardAlignment() > 64 ? tlvCardAlignment() : 64; }

}  // namespace

std::uint64_t modelOffset() { return alignUp(sizeof(SegmentHeader), modelAlignment()); }

std::uint64_t checkpointOpenersOffset() { return alignUp(modelOffset() + tlvCardSize(), 64); }

std::uint64_t checkpointModelOffset() {
    return alignUp(checkpointOpenersOffset() + sizeof(OpenerTable), modelAlignment());
}

std::uint64_t journalOffset() { return alignUp(checkpointModelOffset() + tlvCardSize(), 64); }

std::uint64_t laneJournalOffset(unsigned device) { return journalOffset() + kJournalBytes + device * kLaneJournalBytes; }

std::uint64_t segmentBytes() { return laneJournalOffset(TLV_DEVICE_COUNT); }

void initSegment(SegmentHeader& header, bool shared, unsigned ownerUid) {
    std::memcpy(header.mark, kSegmentMark, sizeof header.mark);
    header.version = kSegmentVersion;
    header.headerBytes = sizeof(SegmentHeader);
    header.segmentBytes = segmentBytes();
    header.modelOffset = modelOffset();
    header.modelBytes = tlvCardSize();
    header.ownerUid = ownerUid;
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_setpshared(&attributes, shared ? PTHREAD_PROCESS_SHARED : PTHREAD_PROCESS_PRIVATE);
    pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST);
    pthread_mutex_init(&header.lock, &attributes);
    for (DeviceLane& lane : header.lanes) pthread_mutex_init(&lane.lock, &attributes);
    pthread_mutexattr_destroy(&attributes);
}

std::string refusal(const CardChoice& card, const std::string& reason) {
    return "simulated card \"" + card.name + "\" (" + card.path() + ") " + reason +
           "; remove it with: rm " + card.path();
}

SegmentCheck checkSegment(const CardChoice& card, const SegmentFacts& facts, const void* header, unsigned uid,
                          std::string& error) {
    if (facts.ownerUid != uid) {
        error = refusal(card, "belongs to uid " + std::to_string(facts.ownerUid) + ", not to this user (uid " +
                                  std::to_string(uid) + "); only its owner or root can remove it");
        return SegmentCheck::refused;
    }
    if ((facts.mode & 0077) != 0) {
        error = refusal(card, "may be read or written by other users than its owner");
        return SegmentCheck::refused;
    }
    // Between its creation and its sizing, a new segment is empty.
    if (facts.size == 0) return SegmentCheck::unfinished;
    if (facts.size < sizeof(SegmentHeader)) {
        error = refusal(card, "is truncated (" + std::to_string(facts.size) + " bytes) or no card at all");
        return SegmentCheck::refused;
    }
    // Read field by field from bytes: nothing in them is trusted yet.
    const auto* bytes = static_cast<const unsigned char*>(header);
    const auto field = [bytes](std::size_t offset, auto value) {
        std::memcpy(&value, bytes + offset, sizeof value);
        return value;
    };
    // Sized but not yet written, or written but not yet whole: its creator marks it ready last.
    if (field(offsetof(SegmentHeader, ready), std::uint32_t{}) != 1) return SegmentCheck::unfinished;
    if (std::memcmp(bytes + offsetof(SegmentHeader, mark), kSegmentMark, sizeof kSegmentMark) != 0) {
        error = refusal(card, "is not a simulated card (its mark is missing)");
        return SegmentCheck::refused;
    }
    const std::uint32_t version = field(offsetof(SegmentHeader, version), std::uint32_t{});
    if (version != kSegmentVersion || field(offsetof(SegmentHeader, headerBytes), std::uint32_t{}) != sizeof(SegmentHeader) ||
        field(offsetof(SegmentHeader, modelOffset), std::uint64_t{}) != modelOffset() ||
        field(offsetof(SegmentHeader, modelBytes), std::uint64_t{}) != tlvCardSize() ||
        field(offsetof(SegmentHeader, segmentBytes), std::uint64_t{}) != segmentBytes()) {
        error = refusal(card, "has layout version " + std::to_string(version) + " of another build of the library (this one uses " +
                                  std::to_string(kSegmentVersion) + ", " + std::to_string(segmentBytes()) + " bytes)");
        return SegmentCheck::refused;
    }
    if (facts.size != segmentBytes()) {
        error = refusal(card, "is " + std::to_string(facts.size) + " bytes long instead of " + std::to_string(segmentBytes()));
        return SegmentCheck::refused;
    }
    if (field(offsetof(SegmentHeader, ownerUid), std::uint32_t{}) != uid) {
        error = refusal(card, "was built for another user");
        return SegmentCheck::refused;
    }
    return SegmentCheck::usable;
}

}  // namespace brenlo::sim
