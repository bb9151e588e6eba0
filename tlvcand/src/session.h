// One client's session: its mode and bus, its unread input, and its bounded queue of lines to
// send. Answers to commands always go in (a client that does not read is not read from either);
// lines the bus brings are dropped once the queue is full, counted, and reported to the client
// when it has read half of the queue again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "bcm.h"
#include "can_frame.h"
#include "command_stream.h"

namespace tlvcand {

constexpr std::size_t kSessionQueueBytes = 1 << 20;  // about 2.5 s of a saturated 1 Mbit/s bus
// After the answer to rawmode, frames wait this long: a client that reads that answer with one
// receive (python-can 4.1.0 does) must find it alone.
constexpr MonoMicros kRawModeQuietMicros = 300000;

enum class Mode { noBus, bcm, raw, control };

class Session {
public:
    explicit Session(std::string name) : name_(std::move(name)) {}

    const std::string& name() const { return name_; }

    // Lines to the client.
    void answer(std::string_view line) { output_ += line; }
    // A line the bus brings, built by append(std::string&); false when the queue had no room.
    template <typename Append>
    bool busLine(Append&& append);
    std::uint64_t lostFrames() const { return lost_; }

    // What may be written now, and what was written of it.
    std::string_view pending(MonoMicros now) const;
    // Returns the count of frames lost that the client is told of now (0 when none).
    std::uint64_t written(std::size_t bytes);
    std::size_t queued() const { return output_.size() - written_; }
    void holdBusLines(MonoMicros until);
    MonoMicros heldUntil() const { return holding_ ? heldUntil_ : INT64_MAX; }
    void endHoldIfDue(MonoMicros now) { holding_ = holding_ && now < heldUntil_; }

    CommandStream stream;
    std::string input;  // received, not yet taken by the command stream
    int channel = -1;
    Mode mode = Mode::noBus;
    unsigned badInARow = 0;
    bool closing = false;        // closes once its queue is written
    bool hasWaitingSend = false; // the card's send queue was full: waitingSend goes first
    CanFrame waitingSend;
    CyclicJobs jobs;
    Subscriptions subscriptions;
    MonoMicros statisticsInterval = 0;
    MonoMicros statisticsDue = 0;

private:
    std::string name_;
    std::string output_;
    std::size_t written_ = 0;
    std::uint64_t lost_ = 0;
    bool holding_ = false;
    std::size_t heldFrom_ = 0;  // bytes from here wait until heldUntil_
    MonoMicros heldUntil_ = 0;
};

template <typename Append>
bool Session::busLine(Append&& append) {
    const std::size_t before = output_.size();
    output_ += ' ';  // a space before each: see docs/tlvcand.md, "python-can 4.1.0"
    append(output_);
    if (queued() <= kSessionQueueBytes) return true;
    output_.resize(before);
    ++lost_;
    return false;
}

}  // namespace tlvcand
