#include "card_journal.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace brenlo::sim {

namespace {

constexpr std::uint64_t alignUp8(std::uint64_t value) { return (value + 7) / 8 * 8; }

// Replayed answers go nowhere; no answer of the card is longer than this, and none of its
// changes depends on more room than that.
constexpr std::uint32_t kReplayAnswerBytes = 1u << 20;

bool kindValid(OperationKind kind) { return kind >= OperationKind::deviceRequest && kind <= OperationKind::dropOpener; }

void dropOpener(const CardState& state, std::uint32_t index) {
    if (index >= kMaxOpeners) return;
    Opener& opener = state.openers->entries[index];
    if (opener.pid == 0) return;
    const Opener ended = opener;
    opener = Opener{};
    // An entry never written whole counted nothing on the model.
    if (openerValid(ended, TLV_DEVICE_COUNT)) tlvCardHandleClosed(state.model, ended.handle);
}

// The handle numbered op.handle, or the lowest free one for TLV_CARD_NO_HANDLE, on the model and
// in the table; TLV_CARD_NO_HANDLE when the model or the table has no room.
std::uint32_t openHandle(const CardState& state, const Operation& op) {
    if (tlvCardDevicePresent(state.model, op.device) == 0) return TLV_CARD_NO_HANDLE;
    const std::uint32_t handle = op.handle == TLV_CARD_NO_HANDLE ? tlvCardHandleOpened(state.model, op.device)
                                 : tlvCardHandleRestored(state.model, op.device, op.handle) != 0 ? op.handle
                                                                                                  : TLV_CARD_NO_HANDLE;
    if (handle == TLV_CARD_NO_HANDLE || noteOpened(*state.openers, op.process, op.device, handle)) return handle;
    tlvCardHandleClosed(state.model, handle);
    return TLV_CARD_NO_HANDLE;
}

}  // namespace

Outcome execute(const CardState& state, const Operation& op, const void* in, void* out) {
    Outcome outcome;
    switch (op.kind) {
    case OperationKind::deviceRequest:
        outcome.succeeded = tlvCardDeviceRequest(state.model, op.handle, op.code, in, op.inSize, out, op.outSize,
                                                 &outcome.returned, op.nowMicros) != 0;
        break;
    case OperationKind::controlRequest:
        outcome.succeeded = tlvCardControlRequest(state.model, op.code, in, op.inSize, out, op.outSize,
                                                  &outcome.returned, op.nowMicros) != 0;
        break;
    case OperationKind::advance:
        outcome.advanced = tlvCardAdvance(state.model, op.nowMicros, op.stepMicros);
        outcome.succeeded = true;
        break;
    case OperationKind::opened:
        outcome.handle = openHandle(state, op);
        outcome.succeeded = outcome.handle != TLV_CARD_NO_HANDLE;
        break;
    case OperationKind::closed:
        // A handle the table no longer has was closed for its process already: it counts nothing.
        // (the model's number may be another opener's by now).
        outcome.succeeded = noteClosed(*state.openers, op.process, op.handle);
        if (outcome.succeeded) tlvCardHandleClosed(state.model, op.handle);
        break;
    case OperationKind::dropOpener:
        dropOpener(state, op.device);
        outcome.succeeded = true;
        break;
    }
    outcome.carrying = tlvCardCarrying(state.model) != 0;
    return outcome;
}

int executeAlone(const CardState& state, const LaneEntry& entry, void* out, std::uint32_t* returned) {
    return tlvCardDeviceRequestAlone(state.model, entry.handle, entry.code, entry.input, entry.inSize, out,
                                     entry.outSize, returned, entry.nowMicros, entry.order);
}

std::uint64_t entryBytes(const Operation& op) { return alignUp8(sizeof(Operation) + op.stored); }

bool writeEntry(std::uint8_t* journal, std::uint64_t used, std::uint64_t capacity, const Operation& op, const void* in) {
    if (used > capacity || capacity - used < entryBytes(op)) return false;
    std::memcpy(journal + used, &op, sizeof op);
    if (op.stored != 0) std::memcpy(journal + used + sizeof op, in, op.stored);
    return true;
}

void noteOpenedHandle(std::uint8_t* journal, std::uint64_t used, std::uint32_t handle) {
    std::memcpy(journal + used + offsetof(Operation, handle), &handle, sizeof handle);
}

namespace {

// The lanes' entries answered before the card's entry at `before` (all that are left for
// kAllEntries), from where each lane stands in taken; false at one that is damaged.
constexpr std::uint64_t kAllEntries = ~std::uint64_t{0};

bool replayLanes(const CardState& state, const LaneJournal* lanes, unsigned laneCount, std::uint64_t* taken,
                 std::uint64_t before, void* answer) {
    for (unsigned lane = 0; lane < laneCount; ++lane) {
        for (; taken[lane] + sizeof(LaneEntry) <= lanes[lane].used; taken[lane] += sizeof(LaneEntry)) {
            LaneEntry entry;
            std::memcpy(&entry, lanes[lane].entries + taken[lane], sizeof entry);
            if (before != kAllEntries && entry.epoch > before) break;
            if (entry.outSize > kReplayAnswerBytes) entry.outSize = kReplayAnswerBytes;
            // Answered alone when it was written, so again now: anything else is no entry of ours.
            std::uint32_t returned = 0;
            if (executeAlone(state, entry, answer, &returned) == TLV_CARD_NOT_ALONE) return false;
        }
        if (before == kAllEntries && taken[lane] != lanes[lane].used) return false;
    }
    return true;
}

}  // namespace

bool replay(const CardState& state, const std::uint8_t* journal, std::uint64_t used, const LaneJournal* lanes,
            unsigned laneCount) {
    void* answer = std::malloc(kReplayAnswerBytes);
    std::uint8_t input[kJournalledInputBytes];
    std::uint64_t taken[TLV_DEVICE_COUNT] = {};
    if (laneCount > TLV_DEVICE_COUNT) laneCount = TLV_DEVICE_COUNT;
    bool whole = answer != nullptr;
    for (std::uint64_t at = 0; whole && at < used;) {
        Operation op;
        whole = used - at >= sizeof op && replayLanes(state, lanes, laneCount, taken, at, answer);
        if (!whole) break;
        std::memcpy(&op, journal + at, sizeof op);
        const std::uint32_t kept = op.inSize < kJournalledInputBytes ? op.inSize : kJournalledInputBytes;
        whole = kindValid(op.kind) && op.stored == kept && used - at >= entryBytes(op);
        if (!whole) break;
        // The input as the request had it, as far as the card reads it.
        std::memset(input, 0, sizeof input);
        std::memcpy(input, journal + at + sizeof op, op.stored);
        if (op.outSize > kReplayAnswerBytes) op.outSize = kReplayAnswerBytes;
        execute(state, op, op.kind == OperationKind::deviceRequest || op.kind == OperationKind::controlRequest ? input : nullptr,
                answer);
        at += entryBytes(op);
    }
    whole = whole && replayLanes(state, lanes, laneCount, taken, kAllEntries, answer);
    std::free(answer);
    return whole;
}

}  // namespace brenlo::sim
