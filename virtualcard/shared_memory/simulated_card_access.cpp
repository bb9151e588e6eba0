#include "simulated_card_access.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <mutex>
#include <thread>

#include "lock_wait.h"
#include "process_liveness.h"

namespace brenlo::sim {

namespace {

// How long a process waits for another one that is building the card (milliseconds as a rule,
// longer under load), and for the card's lock.
constexpr auto kBuildWait = std::chrono::seconds(3);
constexpr int kLockPatienceSeconds = 10;
// A request that may be answered alone waits for an operation of the card this many times, each
// for up to kTakenSpins pauses (from some microseconds to a tenth of a millisecond, by the
// processor), before it takes the card's lock.
constexpr int kAloneAttempts = 3;
constexpr int kTakenSpins = 2000;

std::string systemError(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

unsigned char* at(SegmentHeader* header, std::uint64_t offset) { return reinterpret_cast<unsigned char*>(header) + offset; }

// The checkpoint: the opener table and the model as the operations since found them.
void copyToCheckpoint(SegmentHeader& header) {
    std::memcpy(at(&header, checkpointOpenersOffset()), &header.openers, sizeof header.openers);
    std::memcpy(at(&header, checkpointModelOffset()), at(&header, modelOffset()), tlvCardSize());
}

void buildCard(SegmentHeader& header, bool shared) {
    initSegment(header, shared, geteuid());
    tlvCardInit(at(&header, modelOffset()));
    copyToCheckpoint(header);
    header.ready.store(1, std::memory_order_release);
}

SegmentHeader* privateSegment() {
    void* memory = ::operator new(segmentBytes(), std::align_val_t(64), std::nothrow);
    if (memory == nullptr) return nullptr;
    std::memset(memory, 0, segmentBytes());
    auto* header = static_cast<SegmentHeader*>(memory);
    buildCard(*header, false);
    return header;
}

// The segment created here, 0600, sized and built; nullptr with errno EEXIST when it exists.
SegmentHeader* createSegment(const CardChoice& choice, std::string& error) {
    const int fd = shm_open(choice.objectName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (errno != EEXIST) error = refusal(choice, systemError("cannot be created"));
        return nullptr;
    }
    void* memory = MAP_FAILED;
    // The umask may only take bits away; 0600 stays 0600 whatever it is.
    if (fchmod(fd, 0600) == 0 && ftruncate(fd, static_cast<off_t>(segmentBytes())) == 0)
        memory = mmap(nullptr, segmentBytes(), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (memory == MAP_FAILED) {
        error = refusal(choice, systemError("cannot be built"));
        close(fd);
        shm_unlink(choice.objectName.c_str());
        errno = 0;
        return nullptr;
    }
    close(fd);
    auto* header = static_cast<SegmentHeader*>(memory);
    buildCard(*header, true);
    return header;
}

// The existing segment once checked; nullptr with error when refused, or with nothing in error
// (and errno ENOENT) when it vanished meanwhile.
SegmentHeader* openSegment(const CardChoice& choice, std::string& error) {
    const auto deadline = std::chrono::steady_clock::now() + kBuildWait;
    for (;;) {
        const int fd = shm_open(choice.objectName.c_str(), O_RDWR | O_CLOEXEC, 0);
        if (fd < 0) {
            if (errno != ENOENT) error = refusal(choice, systemError("cannot be opened"));
            return nullptr;
        }
        struct stat facts {};
        if (fstat(fd, &facts) != 0) {
            error = refusal(choice, systemError("cannot be examined"));
            close(fd);
            return nullptr;
        }
        const SegmentFacts segment{static_cast<std::uint64_t>(facts.st_size), facts.st_uid, facts.st_mode & 07777u};
        // Only as much as the segment has is mapped for the check: nothing beyond its end is read.
        const std::size_t seen = segment.size < sizeof(SegmentHeader) ? segment.size : sizeof(SegmentHeader);
        void* memory = MAP_FAILED;
        if (seen != 0 && segment.ownerUid == geteuid())
            memory = mmap(nullptr, segment.size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        close(fd);
        if (seen != 0 && segment.ownerUid == geteuid() && memory == MAP_FAILED) {
            error = refusal(choice, systemError("cannot be mapped"));
            return nullptr;
        }
        const SegmentCheck check =
            checkSegment(choice, segment, memory == MAP_FAILED ? nullptr : memory, geteuid(), error);
        if (check == SegmentCheck::usable) {
            std::atomic_thread_fence(std::memory_order_acquire);
            return static_cast<SegmentHeader*>(memory);
        }
        if (memory != MAP_FAILED) munmap(memory, segment.size);
        if (check == SegmentCheck::refused) return nullptr;
        if (std::chrono::steady_clock::now() > deadline) {
            error = refusal(choice, "was never finished by the process that began to build it");
            return nullptr;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

}  // namespace

std::uint64_t cardNanos() {
    using namespace std::chrono;
    return static_cast<std::uint64_t>(duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count());
}

std::uint64_t cardMicros() { return cardNanos() / 1000; }

namespace {

std::atomic<JournalHook> journalHook{nullptr};

void reached(JournalStep step, TlvCard* model) {
    if (const JournalHook hook = journalHook.load(std::memory_order_relaxed)) hook(step, model, tlvCardSize());
}

// The protocol's stores stay in program order, so that a holder killed between any two
// instructions leaves them as written up to there (nothing else observes them before the lock
// changes hands, which orders memory itself).
void inOrder() { std::atomic_signal_fence(std::memory_order_seq_cst); }

std::string lockFailure(const CardChoice& choice, int result) {
    return "simulated card \"" + choice.name + "\" (" + choice.path() + ") " +
           (result == ETIMEDOUT ? "was held for " + std::to_string(kLockPatienceSeconds) +
                                      " s by a process that does not let go of it (stopped or hung?)"
                                : std::string("cannot be locked: ") + std::strerror(result));
}

}  // namespace

void setJournalHook(JournalHook hook) { journalHook.store(hook, std::memory_order_relaxed); }

Card* Card::attach(const CardChoice& choice, std::string& error) {
    error.clear();
    SegmentHeader* header = nullptr;
    if (choice.isPrivate) {
        header = privateSegment();
        if (header == nullptr) error = "no memory for a private simulated card";
    } else {
        // Created, or found; a card removed between the two is looked for again.
        for (int attempt = 0; attempt < 3 && header == nullptr && error.empty(); ++attempt) {
            header = createSegment(choice, error);
            if (header == nullptr && error.empty()) header = openSegment(choice, error);
        }
        if (header == nullptr && error.empty()) error = refusal(choice, "vanished while it was being opened");
    }
    if (header == nullptr) return nullptr;
    Card* card = new (std::nothrow) Card(choice, header, segmentBytes());
    if (card == nullptr) {
        error = "no memory for the simulated card";
        return nullptr;
    }
    card->journalled_ = !choice.isPrivate;
    // Other processes wrote the card: it is checked whole once, and made whole when it is not.
    int result = 0;
    {
        DamageGuard guard(header, card->mappedBytes_);
        volatile bool held = false;
        if (sigsetjmp(guard.target, 0) != 0) {
            if (held) card->unlockAfterDamage();
            result = EFAULT;
        } else {
            result = card->lock() ? 0 : card->lockResult_;
            held = result == 0;
            if (result == 0) {
                // What was said before it attached is not news to it.
                card->rebuiltSeen_ = header->recoveries;
                card->restoredSeen_ = header->restorations;
                if (tlvCardConsistent(card->liveModel()) == 0) card->repair();
                card->noteRepairs();
                card->unlock();
            }
        }
    }
    if (result != 0) {
        error = result == EFAULT ? refusal(choice, "was truncated while it was being opened") : lockFailure(choice, result);
        if (!choice.isPrivate) munmap(header, segmentBytes());
        delete card;
        return nullptr;
    }
    card->sayRepairs();
    return card;
}

Card::Card(const CardChoice& choice, SegmentHeader* header, std::size_t mappedBytes)
    : choice_(choice),
      header_(header),
      mappedBytes_(mappedBytes),
      live_(reinterpret_cast<TlvCard*>(at(header, modelOffset()))),
      checkpoint_(reinterpret_cast<TlvCard*>(at(header, checkpointModelOffset()))),
      checkpointOpeners_(reinterpret_cast<OpenerTable*>(at(header, checkpointOpenersOffset()))),
      journal_(at(header, journalOffset())) {}

TlvCard* Card::liveModel() { return live_; }

const TlvCard* Card::model() const { return live_; }

TlvCard* Card::checkpointModel() { return checkpoint_; }

CardState Card::liveState() { return CardState{liveModel(), &header_->openers}; }

int Card::lockPatiently(pthread_mutex_t& lock) {
    int result = pthread_mutex_trylock(&lock);
    if (result != EBUSY) return result;
    // Held for microseconds as a rule; a holder that keeps it far longer is stopped or hung
    // (or the lock was never one), and the caller gets a failed request instead of a hang.
    if (journalled_) return waitForSharedLock(lock, kLockPatienceSeconds);
    timespec deadline{};
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += kLockPatienceSeconds;
    return pthread_mutex_clocklock(&lock, CLOCK_MONOTONIC, &deadline);
}

bool Card::lock() {
    int result = lockPatiently(header_->lock);
    const bool ownerDied = result == EOWNERDEAD;
    if (ownerDied) {
        pthread_mutex_consistent(&header_->lock);
        result = 0;
    }
    if (result == 0) result = quiesceLanes();
    if (result == EFAULT) noteLost();
    if (result != 0) {
        header_->exclusive.store(0, std::memory_order_release);
        if (result != EFAULT) pthread_mutex_unlock(&header_->lock);
        lockResult_ = result;
        return false;
    }
    // A holder that died, or left by a fault, in the middle of an operation (of the card's, or of
    // a lane's) left it half done.
    if (ownerDied || header_->phase.load(std::memory_order_relaxed) != JournalPhase::settled || laneHalfDone()) settle();
    return true;
}

// Under the card's lock: the card marked taken, and every lane that was in use let go of.
int Card::quiesceLanes() {
    header_->exclusive.store(1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_seq_cst);
    for (DeviceLane& lane : header_->lanes) {
        if (lane.busy.load(std::memory_order_relaxed) == 0) continue;
        int result = lockPatiently(lane.lock);
        if (result == EOWNERDEAD) {
            // Its holder died: what it left half done is the settle's (phase applying).
            pthread_mutex_consistent(&lane.lock);
            result = 0;
        }
        if (result != 0) return result;
        // Nobody is in the lane while it is held: a mark a dead holder left goes.
        lane.busy.store(0, std::memory_order_relaxed);
        pthread_mutex_unlock(&lane.lock);
    }
    std::atomic_thread_fence(std::memory_order_acquire);
    return 0;
}

bool Card::laneHalfDone() const {
    for (const DeviceLane& lane : header_->lanes)
        if (lane.phase.load(std::memory_order_relaxed) != JournalPhase::settled) return true;
    return false;
}

void Card::unlock() {
    header_->exclusive.store(0, std::memory_order_release);
    pthread_mutex_unlock(&header_->lock);
}

void Card::unlockAfterDamage() {
    DamageGuard guard(header_, mappedBytes_);
    if (sigsetjmp(guard.target, 0) == 0) unlock();
}

void Card::unlockAfterDamage(pthread_mutex_t& lock) {
    DamageGuard guard(header_, mappedBytes_);
    if (sigsetjmp(guard.target, 0) == 0) pthread_mutex_unlock(&lock);
}

// The holder before died with the lock, or left it by a fault: whatever it was doing is finished
// or undone.
void Card::settle() {
    switch (header_->phase.load(std::memory_order_relaxed)) {
    case JournalPhase::settled:
        // A lane's holder died in its request: made again without it.
        if (laneHalfDone()) {
            header_->interrupted = header_->interrupted + 1;
            if (!rollForward()) rebuild();
        }
        break;
    case JournalPhase::applying:
        // Half done: made again from the checkpoint, without the operation it died in.
        header_->interrupted = header_->interrupted + 1;
        if (!rollForward()) rebuild();
        break;
    case JournalPhase::checkpointing:
        // The live state is whole, its copy was not.
        break;
    default:
        rebuild();
        break;
    }
    if (tlvCardUsable(liveModel()) == 0) repair();
    takeCheckpoint();
}

void Card::takeCheckpoint() {
    header_->phase.store(JournalPhase::checkpointing, std::memory_order_relaxed);
    inOrder();
    std::memcpy(checkpointOpeners_, &header_->openers, sizeof header_->openers);
    reached(JournalStep::checkpointing, liveModel());
    std::memcpy(checkpointModel(), liveModel(), tlvCardSize());
    inOrder();
    header_->journalUsed.store(0, std::memory_order_relaxed);
    forgetLanes();
    inOrder();
    header_->phase.store(JournalPhase::settled, std::memory_order_relaxed);
}

// The lanes' journals emptied, their entries in the checkpoint (or lost with a rebuilt card).
void Card::forgetLanes() {
    for (DeviceLane& lane : header_->lanes) {
        lane.used.store(0, std::memory_order_relaxed);
        lane.busy.store(0, std::memory_order_relaxed);
        lane.phase.store(JournalPhase::settled, std::memory_order_relaxed);
    }
    header_->checkpointWanted.store(0, std::memory_order_relaxed);
}

bool Card::rollForward() {
    header_->phase.store(JournalPhase::applying, std::memory_order_relaxed);
    inOrder();
    std::memcpy(&header_->openers, checkpointOpeners_, sizeof header_->openers);
    std::memcpy(liveModel(), checkpointModel(), tlvCardSize());
    reached(JournalStep::replaying, liveModel());
    const std::uint64_t used = header_->journalUsed.load(std::memory_order_relaxed);
    LaneJournal lanes[TLV_DEVICE_COUNT];
    bool lanesWhole = true;
    for (unsigned device = 0; device < TLV_DEVICE_COUNT; ++device) {
        lanes[device] = LaneJournal{at(header_, laneJournalOffset(device)), header_->lanes[device].used.load(std::memory_order_relaxed)};
        lanesWhole = lanesWhole && lanes[device].used <= kLaneJournalBytes;
    }
    const bool whole = tlvCardConsistent(liveModel()) != 0 && used <= kJournalBytes && lanesWhole &&
                       replay(liveState(), journal_, used, lanes, TLV_DEVICE_COUNT) && tlvCardConsistent(liveModel()) != 0;
    inOrder();
    // Still in phase applying: a holder that dies here leaves it to the next one to do again.
    return whole;
}

// A state the checks prove inconsistent: made again from the checkpoint and the journal when they
// are whole, else built anew with what of it is within range (tlvCardSalvage).
void Card::repair() {
    // The checkpoint is checked before it replaces the live state: a rebuild takes what it can
    // from the newer of the two.
    if (tlvCardConsistent(checkpointModel()) != 0 && rollForward()) {
        header_->restorations = header_->restorations + 1;
    } else {
        rebuild();
    }
    takeCheckpoint();
}

void Card::rebuild() {
    const std::uint64_t now = cardMicros();
    // Built in the checkpoint's place, then made the live state.
    TlvCard* card = tlvCardSalvage(checkpointModel(), liveModel());
    std::memcpy(liveModel(), card, tlvCardSize());
    card = liveModel();
    header_->recoveries = header_->recoveries + 1;
    header_->lastRecoveryMicros = now;
    tlvCardNoteRecovery(card, header_->recoveries, now);
    dropEnded(
        header_->openers, TLV_DEVICE_COUNT, [](const Process& process) { return processAlive(process); },
        [](std::uint32_t) {});
    // The salvage kept the handles the damaged card had open; the live processes' ones stay open
    // under their numbers, the others are closed.
    bool held[TLV_CARD_MAX_HANDLES] = {};
    forEachHeld(header_->openers, TLV_DEVICE_COUNT, [card, &held](unsigned device, std::uint32_t handle) {
        held[handle] = true;
        tlvCardHandleRestored(card, device, handle);
    });
    for (std::uint32_t handle = 0; handle < TLV_CARD_MAX_HANDLES; ++handle)
        if (!held[handle]) tlvCardHandleClosed(card, handle);
    header_->journalUsed.store(0, std::memory_order_relaxed);
    forgetLanes();
}

Outcome Card::apply(Operation op, const void* in, void* out) {
    // As the model takes them: no buffer, no bytes.
    if (in == nullptr) op.inSize = 0;
    if (out == nullptr) op.outSize = 0;
    op.stored = op.inSize < kJournalledInputBytes ? op.inSize : kJournalledInputBytes;
    if (!journalled_) return execute(liveState(), op, in, out);
    // What the operation relies on is checked first: random bytes give a repair, not a crash.
    if (tlvCardUsable(liveModel()) == 0) repair();
    std::uint8_t* const journal = journal_;
    std::uint64_t used = header_->journalUsed.load(std::memory_order_relaxed);
    if (header_->checkpointWanted.load(std::memory_order_relaxed) != 0 || !writeEntry(journal, used, kJournalBytes, op, in)) {
        if (tlvCardConsistent(liveModel()) == 0) repair();
        takeCheckpoint();
        used = 0;
        writeEntry(journal, used, kJournalBytes, op, in);
    }
    reached(JournalStep::entryWritten, liveModel());
    inOrder();
    header_->phase.store(JournalPhase::applying, std::memory_order_relaxed);
    inOrder();
    const Outcome outcome = execute(liveState(), op, in, out);
    if (op.kind == OperationKind::opened) noteOpenedHandle(journal, used, outcome.handle);
    reached(JournalStep::applied, liveModel());
    inOrder();
    header_->journalUsed.store(used + entryBytes(op), std::memory_order_relaxed);
    inOrder();
    reached(JournalStep::committed, liveModel());
    header_->phase.store(JournalPhase::settled, std::memory_order_relaxed);
    return outcome;
}

int Card::requestAlone(const Operation& op, const void* in, void* out, std::uint32_t* returned) {
    if (lost_.load(std::memory_order_relaxed)) return TLV_CARD_NOT_ALONE;
    DamageGuard guard(header_, mappedBytes_);
    DeviceLane* volatile held = nullptr;
    if (sigsetjmp(guard.target, 0) != 0) {
        if (held != nullptr) unlockAfterDamage(held->lock);
        noteLost();
        return 0;
    }
    const unsigned device = tlvCardDeviceOfHandle(liveModel(), op.handle);
    if (device >= TLV_DEVICE_COUNT) return TLV_CARD_NOT_ALONE;
    DeviceLane& lane = header_->lanes[device];
    int result = TLV_CARD_NOT_ALONE;
    // An operation of the card lasts microseconds as a rule: it is waited for, the lane let go of
    // meanwhile, rather than joined in the queue for the card's lock.
    for (int attempt = 0; attempt < kAloneAttempts && result == TLV_CARD_NOT_ALONE; ++attempt) {
        if (attempt != 0) waitWhileTaken();
        const int locked = lockPatiently(lane.lock);
        if (locked == EOWNERDEAD) {
            // What its holder left half done (phase applying) is for the card's next operation to settle.
            pthread_mutex_consistent(&lane.lock);
            pthread_mutex_unlock(&lane.lock);
            return TLV_CARD_NOT_ALONE;
        }
        if (locked != 0) return TLV_CARD_NOT_ALONE;  // the card's lock tells the caller what is wrong
        held = &lane;
        lane.busy.store(1, std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_seq_cst);
        const bool taken = header_->exclusive.load(std::memory_order_relaxed) != 0;
        // The handle's device is read again now that no operation of the card can change it.
        if (!taken && lane.phase.load(std::memory_order_relaxed) == JournalPhase::settled &&
            tlvCardDeviceOfHandle(liveModel(), op.handle) == device)
            result = answerAlone(lane, device, op, in, out, returned);
        lane.busy.store(0, std::memory_order_release);
        pthread_mutex_unlock(&lane.lock);
        held = nullptr;
        if (!taken) break;
    }
    return result;
}

void Card::waitWhileTaken() const {
    for (int spin = 0; spin < kTakenSpins && header_->exclusive.load(std::memory_order_relaxed) != 0; ++spin) {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    }
}

// In the lane, as apply() in the card: the entry, the change, then the entry counted whole.
int Card::answerAlone(DeviceLane& lane, unsigned device, const Operation& op, const void* in, void* out,
                      std::uint32_t* returned) {
    LaneEntry entry{};
    entry.epoch = header_->journalUsed.load(std::memory_order_relaxed);
    entry.nowMicros = op.nowMicros;
    entry.order = op.order;
    entry.handle = op.handle;
    entry.code = op.code;
    entry.inSize = in == nullptr ? 0 : op.inSize;
    entry.outSize = out == nullptr ? 0 : op.outSize;
    if (entry.inSize != 0) std::memcpy(entry.input, in, entry.inSize < sizeof entry.input ? entry.inSize : sizeof entry.input);
    if (!journalled_) return executeAlone(liveState(), entry, out, returned);
    const std::uint64_t used = lane.used.load(std::memory_order_relaxed);
    if (used > kLaneJournalBytes - sizeof(LaneEntry)) {
        header_->checkpointWanted.store(1, std::memory_order_relaxed);
        return TLV_CARD_NOT_ALONE;
    }
    std::memcpy(at(header_, laneJournalOffset(device)) + used, &entry, sizeof entry);
    reached(JournalStep::entryWritten, liveModel());
    inOrder();
    lane.phase.store(JournalPhase::applying, std::memory_order_relaxed);
    inOrder();
    const int result = executeAlone(liveState(), entry, out, returned);
    if (result != TLV_CARD_NOT_ALONE) {
        reached(JournalStep::applied, liveModel());
        inOrder();
        lane.used.store(used + sizeof entry, std::memory_order_relaxed);
        inOrder();
        reached(JournalStep::committed, liveModel());
    }
    lane.phase.store(JournalPhase::settled, std::memory_order_relaxed);
    return result;
}

void Card::closeForEndedProcesses() {
    for (std::uint32_t index = 0; index < kMaxOpeners; ++index) {
        const Opener& opener = header_->openers.entries[index];
        if (opener.pid == 0) continue;
        if (openerValid(opener, TLV_DEVICE_COUNT) && processAlive(Process{opener.pid, opener.startTime})) continue;
        Operation drop{};
        drop.kind = OperationKind::dropOpener;
        drop.device = index;
        apply(drop);
    }
}

void Card::noteLost() {
    if (lost_.exchange(true)) return;
    std::fprintf(stderr,
                 "libBrenlo: simulated card \"%s\" (%s) was truncated or overwritten under this program: its "
                 "requests fail from now on, and the next cpConnectDriver attaches a card again\n",
                 choice_.name.c_str(), choice_.path().c_str());
}

void Card::sayLockFailure() {
    if (saidLockFailure_.exchange(true)) return;
    std::fprintf(stderr, "libBrenlo: %s\n", lockFailure(choice_, lockResult_).c_str());
}

// Outside the lock: what this process has not yet been told of the card's repairs.
void Card::sayRepairs() {
    const std::uint32_t rebuilt = shownRecoveries_, restored = shownRestorations_;
    if (rebuilt != rebuiltSeen_) {
        std::fprintf(stderr,
                     "libBrenlo: simulated card \"%s\" (%s) was found inconsistent and rebuilt (%u %s so far): "
                     "each device kept its settings and counters, and the frames its queue held are lost, counted "
                     "as overruns\n",
                     choice_.name.c_str(), choice_.path().c_str(), rebuilt, rebuilt == 1 ? "time" : "times");
        rebuiltSeen_ = rebuilt;
    }
    if (restored != restoredSeen_) {
        std::fprintf(stderr,
                     "libBrenlo: simulated card \"%s\" (%s) was found inconsistent and made again from its checkpoint "
                     "and journal (%u %s so far): nothing of it was lost\n",
                     choice_.name.c_str(), choice_.path().c_str(), restored, restored == 1 ? "time" : "times");
        restoredSeen_ = restored;
    }
}

namespace {

std::mutex attaching;
std::atomic<Card*> attached{nullptr};
std::string attachError;  // under attaching

}  // namespace

Card* attachedCard() {
    Card* card = attached.load(std::memory_order_acquire);
    if (card != nullptr && !card->lost()) return card;
    std::lock_guard<std::mutex> hold(attaching);
    card = attached.load(std::memory_order_acquire);
    if (card != nullptr && !card->lost()) return card;
    CardChoice choice;
    std::string error;
    Card* found = nullptr;
    if (chooseCard(std::getenv(kCardVariable), geteuid(), choice, error)) found = Card::attach(choice, error);
    attachError = error;
    // A card taken away stays allocated: another thread may still be inside one of its requests.
    if (found != nullptr) attached.store(found, std::memory_order_release);
    return found;
}

Card* processCard() { return attached.load(std::memory_order_acquire); }

std::string processCardError() {
    std::lock_guard<std::mutex> hold(attaching);
    return attachError;
}

bool controlRequest(Card& card, std::uint32_t code, const void* in, std::uint32_t inSize, void* out,
                    std::uint32_t outSize, std::uint32_t* returned) {
    Operation op{};
    op.kind = OperationKind::controlRequest;
    op.code = code;
    op.inSize = inSize;
    op.outSize = outSize;
    op.nowMicros = cardMicros();
    Outcome outcome;
    const bool held = card.run([&](Card& self) {
        self.closeForEndedProcesses();
        outcome = self.apply(op, in, out);
    });
    const bool completed = held && outcome.succeeded && outcome.returned <= outSize;
    if (returned != nullptr) *returned = completed ? outcome.returned : 0;
    return completed;
}

}  // namespace brenlo::sim
