// One channel's reader: the thread that drains the card into the ring, and the waits of the
// callers who take from it.
#ifndef BRENLO_READER_CHANNEL_READER_H
#define BRENLO_READER_CHANNEL_READER_H

#include <cstdint>

#include "brenlo_reader.h"
#include "entry_ring.h"
#include "os/reader_os.h"
#include "poll_schedule.h"

namespace brenlo::reader {

class ChannelReader {
public:
    ChannelReader(std::uint8_t channel, double bitRate, double pollInterval, std::uint32_t ringEntries);
    ChannelReader(const ChannelReader&) = delete;
    ChannelReader& operator=(const ChannelReader&) = delete;

    bool start();  // false when the ring or the thread could not be made
    std::int32_t wait(BrenloReaderEntry* entries, std::uint32_t capacity, double timeoutSeconds);
    void interrupt();
    void wake();
    BrenloReaderCounts counts();
    std::uint32_t resetCounters();
    void stop();

private:
    static void run(void* self);
    void pollUntilStopped();
    enum class PollAnswer { frame, emptyLengthByte, failed };
    unsigned drain();  // polls until the card's queue is empty or kDrainBatch frames came
    void noteLastPoll(PollAnswer answer);
    // leftBus: polls failed under the reader, a restart whatever the counters say.
    void readCounters(bool reportGrowth, bool leftBus = false);
    void putLoss(const BrenloReaderEntry& loss);
    void announce(double now);  // wakes the waiters for the entries there, with the lock held

    const std::uint8_t channel_;
    PollSchedule schedule_;
    os::Lock lock_;  // guards everything below
    EntryRing ring_;
    bool stopping_ = false;
    bool woken_ = false;
    bool flowing_ = false;  // the last poll round found frames
    double announced_ = 0;  // when waiters were last woken for entries (monotonic seconds)
    bool interrupted_ = false;  // the next wait, or the one in progress, ends at once
    unsigned waiters_ = 0;
    std::uint64_t polls_ = 0;
    os::Thread thread_;
    os::Lock counterLock_;  // a reset and a counter read with its last values, one at a time
    std::uint32_t busErrors_ = 0;  // the last values read
    std::uint32_t overruns_ = 0;
    // The card answered an empty queue with a length byte since the last restart: a failed poll
    // says the channel left the bus. The poll thread's own.
    bool failureMeansOffBus_ = false;
};

}  // namespace brenlo::reader

#endif
