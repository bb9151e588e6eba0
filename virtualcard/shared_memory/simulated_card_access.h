// The narrow seam to the simulated card: a card is reached only through run(), which holds the
// card's lock for the call, guarded against a segment truncated under it (damage_guard.h). Whatever
// changes the card (device requests, control requests, handles, a thread that moves it on by
// itself) is an Operation applied through apply() (card_journal.h), so one lock guards it whichever
// process holds it, and a holder that dies halfway costs its own operation only.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "card_engine.h"
#include "card_journal.h"
#include "card_name.h"
#include "card_segment.h"
#include "damage_guard.h"

namespace brenlo::sim {

// The card's clock, in microseconds, and finer: the machine's monotonic clock, the same in every process.
std::uint64_t cardMicros();
std::uint64_t cardNanos();

// Points of an operation's protocol where a test may stop its holder (setJournalHook).
enum class JournalStep {
    entryWritten,   // the operation is in the journal, the live state not yet touched
    applied,        // the live state changed, the operation not yet counted whole
    committed,      // counted whole, the phase not yet settled
    checkpointing,  // halfway through the copy of the live state into the checkpoint
    replaying,      // halfway through making the live state again from checkpoint and journal
};
// Called at each step with the live model's memory; nullptr (the default) for none.
using JournalHook = void (*)(JournalStep step, void* model, std::size_t modelBytes);
void setJournalHook(JournalHook hook);

class Card {
public:
    // The card of the choice: a new private one, or the shared one, built with its defaults by
    // the first process that needs it (and waited for while another one builds it). nullptr, with
    // the reason in error, when it cannot be had now.
    static Card* attach(const CardChoice& choice, std::string& error);

    const CardChoice& choice() const { return choice_; }

    // f(*this) under the card's lock; false when the lock cannot be had or the card's memory was
    // taken away (said once on standard error). The state found is made whole first: the
    // operation a dead holder left half done is undone, and a state that the checks prove
    // inconsistent is made again (said once on standard error of every attached process).
    template <typename F>
    bool run(F&& f) {
        if (lost_.load(std::memory_order_relaxed)) return false;
        DamageGuard guard(header_, mappedBytes_);
        // Set between sigsetjmp and a fault that comes back to it: volatile keeps it in memory.
        volatile bool held = false;
        if (sigsetjmp(guard.target, 0) != 0) {
            // The lock's page may be left: the others are not kept waiting on it.
            if (held) unlockAfterDamage();
            noteLost();
            return false;
        }
        if (!lock()) {
            if (!lost()) sayLockFailure();
            return false;
        }
        held = true;
        f(*this);
        noteRepairs();
        unlock();
        held = false;
        sayRepairs();
        return true;
    }

    // A device request (op.kind deviceRequest) answered alone, in its device's lane, without the
    // card's lock (card_segment.h): 1 or 0 as the request went, or TLV_CARD_NOT_ALONE when it needs
    // the card's lock (run() and apply()). Not inside run.
    int requestAlone(const Operation& op, const void* in, void* out, std::uint32_t* returned);
    // Inside run: applies op (input in, answer into out) to the card, through the journal.
    Outcome apply(Operation op, const void* in = nullptr, void* out = nullptr);
    // Inside run, to read only.
    const TlvCard* model() const;
    // Inside run: closes, for the processes that have ended, the handles they held.
    void closeForEndedProcesses();
    // True once the card's memory was found taken away (truncated): nothing of it is used again.
    bool lost() const { return lost_.load(std::memory_order_relaxed); }

private:
    Card(const CardChoice& choice, SegmentHeader* header, std::size_t mappedBytes);
    TlvCard* liveModel();
    TlvCard* checkpointModel();
    CardState liveState();
    int lockPatiently(pthread_mutex_t& lock);
    bool lock();
    int quiesceLanes();
    void waitWhileTaken() const;
    bool laneHalfDone() const;
    void forgetLanes();
    int answerAlone(DeviceLane& lane, unsigned device, const Operation& op, const void* in, void* out,
                    std::uint32_t* returned);
    void unlock();
    void unlockAfterDamage();
    void unlockAfterDamage(pthread_mutex_t& lock);
    // Under the lock, after a holder died in it: finishes or undoes what it was doing.
    void settle();
    void takeCheckpoint();
    // The live state made again from the checkpoint and the journal; false when they do not give
    // a consistent one.
    bool rollForward();
    // A state found inconsistent made whole: rolled forward, or else rebuilt (tlvCardSalvage).
    void repair();
    void rebuild();
    void noteLost();
    void sayLockFailure();
    void noteRepairs() {
        shownRecoveries_ = header_->recoveries;
        shownRestorations_ = header_->restorations;
    }
    void sayRepairs();

    CardChoice choice_;
    SegmentHeader* header_;
    std::size_t mappedBytes_;
    // Where the parts of the segment are, known once.
    TlvCard* live_;
    TlvCard* checkpoint_;
    OpenerTable* checkpointOpeners_;
    std::uint8_t* journal_;
    bool journalled_ = true;  // a private card dies with its only process: it keeps no journal
    std::atomic<bool> lost_{false};
    std::atomic<bool> saidLockFailure_{false};
    int lockResult_ = 0;
    // The repairs found under the lock, and those this process has said on standard error.
    std::uint32_t shownRecoveries_ = 0, shownRestorations_ = 0;
    std::uint32_t rebuiltSeen_ = 0, restoredSeen_ = 0;
};

// The card this process's environment (BRENLO_CARD) chooses. attachedCard() attaches it when no
// card is attached yet (or the one attached was taken away), and tries again at each later call
// after a failure; processCard() is the card attached, or nullptr. Why there is none:
// processCardError().
Card* attachedCard();
Card* processCard();
std::string processCardError();

// A control request of \\.\TLVCTL on the card, as the driver answers it; *returned is the bytes
// written (0 on failure).
bool controlRequest(Card& card, std::uint32_t code, const void* in, std::uint32_t inSize, void* out,
                    std::uint32_t outSize, std::uint32_t* returned);

}  // namespace brenlo::sim
