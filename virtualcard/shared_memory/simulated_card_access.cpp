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
#include <thread>

#include "process_liveness.h"

namespace brenlo::sim {

namespace {

// How long a process waits for another one that is building the card, and for the card's lock.
constexpr auto kBuildWait = std::chrono::seconds(2);
constexpr int kLockPatienceSeconds = 10;

std::string systemError(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

void buildCard(SegmentHeader& header, bool shared) {
    initSegment(header, shared, geteuid());
    tlvCardInit(reinterpret_cast<unsigned char*>(&header) + modelOffset());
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

std::uint64_t cardMicros() {
    using namespace std::chrono;
    return static_cast<std::uint64_t>(duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count());
}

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
    Card* card = new (std::nothrow) Card(choice, header);
    if (card == nullptr) {
        error = "no memory for the simulated card";
        return nullptr;
    }
    // Other processes wrote the card: nothing of it is used before its values are known to be
    // within their ranges.
    bool consistent = false;
    card->run([&consistent](TlvCard* model, std::uint64_t) { consistent = tlvCardConsistent(model) != 0; });
    if (!consistent) {
        error = refusal(choice, "holds a card state that no build of this library leaves");
        if (!choice.isPrivate) munmap(header, segmentBytes());
        delete card;
        return nullptr;
    }
    return card;
}

TlvCard* Card::model() {
    return reinterpret_cast<TlvCard*>(reinterpret_cast<unsigned char*>(header_) + modelOffset());
}

bool Card::lock() {
    int result = pthread_mutex_trylock(&header_->lock);
    if (result == EBUSY) {
        // Held for microseconds as a rule; a holder that keeps it far longer is stopped or hung
        // (or the lock was never one), and the caller gets a failed request instead of a hang.
        timespec deadline{};
        clock_gettime(CLOCK_MONOTONIC, &deadline);
        deadline.tv_sec += kLockPatienceSeconds;
        result = pthread_mutex_clocklock(&header_->lock, CLOCK_MONOTONIC, &deadline);
    }
    if (result == EOWNERDEAD) {
        rebuild();
        pthread_mutex_consistent(&header_->lock);
        return true;
    }
    if (result != 0) {
        static std::atomic<bool> said{false};
        if (!said.exchange(true))
            std::fprintf(stderr, "libBrenlo: %s\n",
                         refusal(choice_, result == ETIMEDOUT
                                              ? "was held for " + std::to_string(kLockPatienceSeconds) +
                                                    " s by a process that does not let go of it (stopped or hung?)"
                                              : "cannot be locked any more")
                             .c_str());
        return false;
    }
    return true;
}

void Card::unlock() { pthread_mutex_unlock(&header_->lock); }

// A process died holding the lock, so the model may be half written: it is built anew with its
// defaults, and the handles the live processes hold are opened on it again with their numbers.
void Card::rebuild() {
    const std::uint64_t now = cardMicros();
    TlvCard* card = tlvCardInit(model());
    header_->recoveries = header_->recoveries + 1;
    header_->lastRecoveryMicros = now;
    tlvCardNoteRecovery(card, header_->recoveries, now);
    dropEnded(
        header_->openers, TLV_DEVICE_COUNT, [](const Process& process) { return processAlive(process); },
        [](std::uint32_t) {});
    forEachHeld(header_->openers, TLV_DEVICE_COUNT,
                [card](unsigned device, std::uint32_t handle) { tlvCardHandleRestored(card, device, handle); });
}

void Card::closeForEndedProcesses() {
    TlvCard* card = model();
    dropEnded(
        header_->openers, TLV_DEVICE_COUNT, [](const Process& process) { return processAlive(process); },
        [card](std::uint32_t handle) { tlvCardHandleClosed(card, handle); });
}

namespace {

struct AttachedCard {
    Card* card = nullptr;
    std::string error;
};

const AttachedCard& attachedCard() {
    static const AttachedCard attached = [] {
        AttachedCard result;
        CardChoice choice;
        if (chooseCard(std::getenv(kCardVariable), geteuid(), choice, result.error))
            result.card = Card::attach(choice, result.error);
        return result;
    }();
    return attached;
}

}  // namespace

Card* processCard() { return attachedCard().card; }

const std::string& processCardError() { return attachedCard().error; }

bool controlRequest(Card& card, std::uint32_t code, const void* in, std::uint32_t inSize, void* out,
                    std::uint32_t outSize, std::uint32_t* returned) {
    std::uint32_t written = 0;
    bool completed = false;
    card.run([&](TlvCard* model, std::uint64_t now) {
        card.closeForEndedProcesses();
        completed = tlvCardControlRequest(model, code, in, inSize, out, outSize, &written, now) != 0 &&
                    written <= outSize;
    });
    if (returned != nullptr) *returned = completed ? written : 0;
    return completed;
}

}  // namespace brenlo::sim
