#include "channel_reader.h"

#include "Brenlo.h"

namespace brenlo::reader {

namespace {

constexpr unsigned kDrainBatch = 256;  // polls before the counters and the stop flag are looked at again
// Waiters are woken a batch at a time: each wake-up costs more than many frames. Within a stream
// they are woken every kStreamWakeSeconds, or once kWakeBatch entries wait.
constexpr unsigned kWakeBatch = 256;
constexpr double kStreamWakeSeconds = 0.008;
constexpr std::uint32_t kMaxExtendedIdentifier = 0x1FFFFFFF;
constexpr std::uint8_t kMaxDataLength = 8;

}  // namespace

ChannelReader::ChannelReader(std::uint8_t channel, double bitRate, double pollInterval, std::uint32_t ringEntries)
    : channel_(channel), schedule_(pollInterval, bitRate), ring_(ringEntries) {}

bool ChannelReader::start() {
    if (!ring_.allocated()) return false;
    readCounters(false);
    return thread_.start(run, this);
}

void ChannelReader::run(void* self) { static_cast<ChannelReader*>(self)->pollUntilStopped(); }

void ChannelReader::pollUntilStopped() {
    double countersDue = os::monotonicSeconds() + kCounterPeriodSeconds;
    for (;;) {
        const unsigned drained = drain();
        const double now = os::monotonicSeconds();
        if (drained >= kBurstFrames || now >= countersDue - schedule_.longest()) {
            readCounters(true);
            countersDue = now + kCounterPeriodSeconds;
        }
        os::Held held(lock_);
        if (stopping_) return;
        if (drained == kDrainBatch) continue;
        const double interval = schedule_.afterPoll(drained);
        if (!woken_) lock_.wait(interval);  // a wake, a stop, or the interval ends it
        if (woken_) {
            schedule_.wake();
            woken_ = false;
        }
    }
}

unsigned ChannelReader::drain() {
    unsigned drained = 0;
    std::uint32_t badIdentifiers = 0;
    PollAnswer last = PollAnswer::frame;
    while (drained < kDrainBatch) {
        BrenloReaderEntry frame{};  // length 0: a length above 8 after the poll is the card's answer
        std::uint32_t identifier = 0;
        const bool received = cpGetCANMsg(channel_, frame.data, &frame.length, &identifier) == 1;
        if (received) frame.hostTime = os::wallClockSeconds();  // as it left the card, before the lock
        os::Held held(lock_);
        ++polls_;
        if (!received) {
            last = frame.length > kMaxDataLength ? PollAnswer::emptyLengthByte : PollAnswer::failed;
            break;
        }
        ++drained;
        if (identifier > kMaxExtendedIdentifier) {
            ++badIdentifiers;
            continue;
        }
        if (badIdentifiers) {  // a run of them, reported in its place among the frames
            BrenloReaderEntry loss{};
            loss.hostTime = frame.hostTime;
            loss.badIdentifiers = badIdentifiers;
            ring_.putLoss(loss);
            badIdentifiers = 0;
        }
        frame.identifier = identifier;
        ring_.putFrame(frame);
    }
    {
        // The first frames after a quiet poll (an answer, a stream's start) and the last before one
        // wake waiters at once.
        const double now = os::monotonicSeconds();
        os::Held held(lock_);
        const bool due =
            !flowing_ || drained == 0 || ring_.size() >= kWakeBatch || now - announced_ >= kStreamWakeSeconds;
        if (ring_.size() && due) announce(now);
        flowing_ = drained != 0;
    }
    if (badIdentifiers) {
        BrenloReaderEntry loss{};
        loss.hostTime = os::wallClockSeconds();
        loss.badIdentifiers = badIdentifiers;
        putLoss(loss);
    }
    noteLastPoll(last);
    return drained;
}

// The card answers an empty queue either with a length byte above 8 or with a failed request, and
// a handle off the bus only with failures. So a failed poll after a length-byte answer says the
// handle left the bus under the reader (a reset of the card): a restart, after which failures say
// nothing more until the card answers with the length byte again.
void ChannelReader::noteLastPoll(PollAnswer answer) {
    if (answer == PollAnswer::emptyLengthByte) failureMeansOffBus_ = true;
    if (answer == PollAnswer::failed && failureMeansOffBus_) readCounters(true, true);
}

void ChannelReader::announce(double now) {
    if (waiters_) lock_.wakeAll();
    announced_ = now;
}

void ChannelReader::readCounters(bool reportGrowth, bool leftBus) {
    std::uint32_t busErrors = 0, reserved = 0, overruns = 0;
    BrenloReaderEntry loss{};
    loss.restarted = leftBus;
    {
        os::Held held(counterLock_);
        if (cpGetErrorCounters(channel_, &busErrors, &reserved, &overruns) == 1) {
            // Counters that went back were reset together, from outside this reader (a reset of the
            // card, or of its counters): both counted from zero since, each of them new.
            const bool wentBack = busErrors < busErrors_ || overruns < overruns_;
            loss.busErrors = wentBack ? busErrors : busErrors - busErrors_;
            loss.overruns = wentBack ? overruns : overruns - overruns_;
            loss.restarted |= wentBack;
            busErrors_ = busErrors;
            overruns_ = overruns;
        } else if (!leftBus) {
            return;
        }
    }
    loss.hostTime = os::wallClockSeconds();
    // One reset, one restart: the counters read as the bus was left are those after the reset, and
    // polls that fail after counters that went back are the same reset's.
    if (loss.restarted) failureMeansOffBus_ = false;
    if (reportGrowth && (loss.busErrors || loss.overruns || loss.restarted)) putLoss(loss);
}

std::uint32_t ChannelReader::resetCounters() {
    os::Held held(counterLock_);
    const std::uint32_t done = cpResetErrorCounters(channel_);
    if (done == 1) busErrors_ = overruns_ = 0;
    return done;
}

void ChannelReader::putLoss(const BrenloReaderEntry& loss) {
    os::Held held(lock_);
    ring_.putLoss(loss);
    if (waiters_) lock_.wakeAll();
}

std::int32_t ChannelReader::wait(BrenloReaderEntry* entries, std::uint32_t capacity, double timeoutSeconds) {
    os::Held held(lock_);
    const double deadline = os::monotonicSeconds() + timeoutSeconds;
    while (!stopping_ && ring_.size() == 0 && !interrupted_) {
        double left = -1;
        if (timeoutSeconds >= 0) {
            left = deadline - os::monotonicSeconds();
            if (left <= 0) return 0;
        }
        ++waiters_;
        lock_.wait(left);
        --waiters_;
    }
    if (stopping_) return -1;
    interrupted_ = false;  // the caller looks at everything once it returns
    return static_cast<std::int32_t>(ring_.take(entries, capacity));
}

void ChannelReader::interrupt() {
    os::Held held(lock_);
    interrupted_ = true;
    if (waiters_) lock_.wakeAll();
}

void ChannelReader::wake() {
    os::Held held(lock_);
    woken_ = true;
    lock_.wakeAll();
}

BrenloReaderCounts ChannelReader::counts() {
    os::Held held(lock_);
    BrenloReaderCounts counts = ring_.counts();
    counts.polls = polls_;
    return counts;
}

void ChannelReader::stop() {
    {
        os::Held held(lock_);
        if (stopping_) return;
        stopping_ = true;
        lock_.wakeAll();
    }
    thread_.join();
}

}  // namespace brenlo::reader
