// The operations that change a simulated card (its model and the table of who holds its devices),
// each one a record that can be applied again: the card keeps a checkpoint of its state and the
// journal of the operations applied since, so that a holder of the card's lock that dies in the
// middle of one leaves nothing the next holder cannot undo. The model is deterministic (time comes
// in with each operation), so the checkpoint with the journal's operations applied again in turn
// is the card as it was after the last whole one.
#pragma once

#include <cstddef>
#include <cstdint>

#include "card_engine.h"
#include "control_protocol.h"
#include "openers.h"

namespace brenlo::sim {

enum class OperationKind : std::uint32_t {
    deviceRequest = 1,
    controlRequest,
    advance,     // the card's own clock
    opened,      // a handle of process on device; its number as the model gave it
    closed,      // the handle numbered `handle` of process
    dropOpener,  // the entry `device` of the table, of a process that ended or one never written whole
};

struct Operation {
    OperationKind kind;
    std::uint32_t device;  // opened: the device; dropOpener: the entry's index
    // deviceRequest, closed: the model's handle number; opened: TLV_CARD_NO_HANDLE for the lowest
    // free one, which apply() writes into the journal's entry, so that replay opens that number.
    std::uint32_t handle;
    std::uint32_t reserved;
    std::uint32_t code;
    std::uint32_t inSize;
    std::uint32_t outSize;
    std::uint32_t stored;  // input bytes the journal keeps after the record
    std::uint64_t nowMicros;
    std::uint64_t stepMicros;  // advance
    Process process;           // opened, closed
    std::uint64_t order;       // deviceRequest answered alone: where it falls among the other devices'
};

// More than any input record the card reads (the largest is a played log's chunk): the journal
// keeps this much of a request's input, all the card's handlers can see of it.
constexpr std::uint32_t kJournalledInputBytes = 512;
static_assert(sizeof(tlv::CtlPlaybackChunkRecord) <= kJournalledInputBytes, "journalled input");

struct Outcome {
    bool succeeded = false;
    std::uint32_t returned = 0;
    int advanced = TLV_CARD_IDLE;  // advance: its TLV_CARD_* result
    std::uint32_t handle = TLV_CARD_NO_HANDLE;  // opened: the model's number of the new handle
    bool carrying = false;         // after it, tlvCardCarrying
};

// A device request answered alone (tlvCardDeviceRequestAlone), in its lane's journal: 64 bytes.
struct LaneEntry {
    // The card journal's used bytes when it was answered: it came before the card's entry there,
    // and after the ones before that; the lanes' entries between two of the card's commute.
    std::uint64_t epoch;
    std::uint64_t nowMicros;
    std::uint64_t order;
    std::uint32_t handle;
    std::uint32_t code;
    std::uint32_t inSize;
    std::uint32_t outSize;
    std::uint8_t input[tlv::kLoggedInputBytes];  // all the card reads of the input
};
static_assert(sizeof(LaneEntry) == 64, "lane entries");

// One lane's journal: its whole entries.
struct LaneJournal {
    const std::uint8_t* entries;
    std::uint64_t used;
};

// The state operations change.
struct CardState {
    TlvCard* model;
    OpenerTable* openers;
};

// Applies op, its input in (op.inSize bytes, or nullptr), the answer into out (op.outSize bytes).
Outcome execute(const CardState& state, const Operation& op, const void* in, void* out);

// The bytes op takes in the journal, its input with it.
std::uint64_t entryBytes(const Operation& op);
// Writes op and its input at the journal's used bytes; false, with nothing written, when it does
// not fit in capacity.
bool writeEntry(std::uint8_t* journal, std::uint64_t used, std::uint64_t capacity, const Operation& op, const void* in);
// After an opened operation at used was applied: the number it opened goes into its entry.
void noteOpenedHandle(std::uint8_t* journal, std::uint64_t used, std::uint32_t handle);
// The request of entry answered alone, its input in entry (all the card reads of it), its answer
// into out: 1 or 0, or TLV_CARD_NOT_ALONE.
int executeAlone(const CardState& state, const LaneEntry& entry, void* out, std::uint32_t* returned);

// Applies again the journal's entries in its first used bytes, and those of the lanes' journals
// (laneCount of them, in their place among the card's); false at the first entry this library could
// not have written (a journal is damaged), the state then that of the entries before it.
bool replay(const CardState& state, const std::uint8_t* journal, std::uint64_t used, const LaneJournal* lanes = nullptr,
            unsigned laneCount = 0);

}  // namespace brenlo::sim
