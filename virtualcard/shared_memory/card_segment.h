// The memory of one simulated card: a header that says what it is and whose, the lock that
// serialises the card as the driver's card lock does, a lane for each device, the table of who
// holds its devices, and the card's model after them; then the checkpoint (table and model as they
// were at its last copy), the journal of the operations since and each lane's journal of its
// device's requests answered alone, from which a card left half changed by a holder that died is
// made again (card_journal.h).
//
// A request the model can answer alone (tlvCardDeviceRequestAlone: a quiet card, a request that
// changes only its handle and device) takes its device's lane instead of the card's lock, so that
// programs on different devices do not wait for each other, nor share a written cache line. Every
// other operation takes the card's lock, marks the card taken (`exclusive`) and waits for the lanes
// in use to be let go of: a lane's holder marks it busy before it looks at that mark, so that one of
// the two sees the other. In shared memory every process of the user maps the same
// bytes, so nothing in it is a pointer; a private card has the same layout in the process's own
// memory.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <string>

#include "card_name.h"
#include "device_names.h"
#include "openers.h"

namespace brenlo::sim {

constexpr char kSegmentMark[16] = "BRENLO SIM CARD";
// Changes whenever the layout of the segment or of the model in it changes.
constexpr std::uint32_t kSegmentVersion = 5;
// Room for the operations between two checkpoints: some 14,000 requests of the card, and 16,384 of
// each device answered alone (a checkpoint copies some 10 MiB: rarely enough to cost little).
constexpr std::uint64_t kJournalBytes = std::uint64_t{1} << 20;
constexpr std::uint64_t kLaneJournalBytes = std::uint64_t{1} << 20;

// Where the state that operations change stands in the journal's protocol.
enum class JournalPhase : std::uint32_t {
    settled = 0,       // the live state is that of the checkpoint and the journal's entries
    applying = 1,      // an operation changes the live state: a holder that died left it half done
    checkpointing = 2  // the live state is whole and being copied: the checkpoint may be half done
};

// One device's way to the card for requests answered alone: on cache lines of its own.
struct alignas(64) DeviceLane {
    pthread_mutex_t lock;                   // process-shared (when shared) and robust
    std::atomic<std::uint32_t> busy;        // its holder answers a request now, or looks whether it may
    std::atomic<JournalPhase> phase;        // settled, or applying while its holder changes the card
    std::atomic<std::uint64_t> used;        // bytes of the lane journal's whole entries
};

struct SegmentHeader {
    char mark[16];
    std::uint32_t version;
    std::uint32_t headerBytes;
    std::uint64_t segmentBytes;
    std::uint64_t modelOffset;
    std::uint64_t modelBytes;
    std::uint32_t ownerUid;
    std::atomic<std::uint32_t> ready;  // 1 once its creator has built all of it
    pthread_mutex_t lock;              // process-shared (when shared) and robust
    std::uint32_t recoveries;          // times the card was found inconsistent and rebuilt
    std::uint64_t lastRecoveryMicros;  // on the card's clock
    std::atomic<JournalPhase> phase;
    std::atomic<std::uint64_t> journalUsed;  // bytes of the journal's whole entries
    std::uint32_t interrupted;               // operations whose holder died in them, finished or undone
    std::uint32_t restorations;              // inconsistent states made again from the journal
    // A lane whose journal is full asks the next operation of the card for a checkpoint.
    std::atomic<std::uint32_t> checkpointWanted;
    // 1 while a holder of the card's lock runs an operation: no lane answers alone meanwhile.
    alignas(64) std::atomic<std::uint32_t> exclusive;
    DeviceLane lanes[TLV_DEVICE_COUNT];
    OpenerTable openers;
};

// Where the model, the checkpoint's table and model, and the journal start, and how long the whole
// segment is, for this build.
std::uint64_t modelOffset();
std::uint64_t checkpointOpenersOffset();
std::uint64_t checkpointModelOffset();
std::uint64_t journalOffset();
std::uint64_t laneJournalOffset(unsigned device);
std::uint64_t segmentBytes();

// Builds header, lock and table in memory of segmentBytes() bytes, zero-filled; the caller builds
// the model and then sets ready.
void initSegment(SegmentHeader& header, bool shared, unsigned ownerUid);

// What the system says of an existing segment.
struct SegmentFacts {
    std::uint64_t size;
    unsigned ownerUid;
    unsigned mode;  // permission bits
};

enum class SegmentCheck {
    usable,
    unfinished,  // its creator may still be building it: look again shortly
    refused,
};

// Whether this library may use the segment: made by this user alone for this user, of this
// layout, and finished. header is the segment's first min(size, sizeof header) bytes (nullptr
// when size is 0). On refusal, error names the card and says how to remove it.
SegmentCheck checkSegment(const CardChoice& card, const SegmentFacts& facts, const void* header, unsigned uid,
                          std::string& error);

// The text of a refusal of the card: "simulated card ... <reason>; remove it with: rm PATH".
std::string refusal(const CardChoice& card, const std::string& reason);

}  // namespace brenlo::sim
