// A played log: another node on the bus that sends the frames of a schedule fed by the control
// client, each at its own time on the card's clock. The card produces them lazily as time passes,
// as it does a generator's, so a request after any idle time finds every one of them carried
// exactly. The node has one transmit buffer: a frame whose time comes while the one before is
// still on the bus follows it back to back.
#pragma once

#include <cstdint>

#include "can_frame.h"
#include "control_protocol.h"
#include "ring_buffer.h"

namespace tlv {

// Plays the card still answers for once they were replaced or ended by a reset.
constexpr unsigned kRememberedPlays = 8;

class Playback {
public:
    void clear();  // no play in progress; the numbering and what each play sent stay
    void stop() {
        schedule_.clear();
        open_ = false;
    }

    // A chunk of the current play, or the first of a new one: takes what fits and says how many
    // frames in `accepted`. False, with nothing changed, for a chunk the card does not take (bad
    // count, flags, bit rate, length, origin, or times out of order).
    bool feed(const CtlPlaybackChunkRecord& chunk, std::uint64_t now, std::uint8_t& accepted);

    bool hasFrame() const { return !schedule_.empty(); }
    // The card's clock was moved ahead at `now`: a play still running then notes it, since its
    // frames then fall behind their times however promptly they were fed.
    void clockMoved(std::uint64_t now) {
        if (running(now)) current_.clockMoved = true;
    }
    // When the node puts its next frame on the bus; only with hasFrame().
    std::uint64_t nextEventTime() const;
    std::uint32_t clocksPerBit() const { return clocksPerBit_; }
    // The identifier of the next frame, for arbitration; only with hasFrame().
    std::uint32_t nextIdentifier() const { return schedule_.front().frame.identifier; }
    // The next frame and its origin, taken from the schedule at nextEventTime(); the caller puts
    // it on the bus and reports when it will have left with frameScheduled.
    CanFrame produce(std::uint8_t& origin);
    void frameScheduled(std::uint64_t end) { frameEnd_ = end; }

    // The current play, and what of the chunk's play left the bus.
    void describe(CtlPlaybackStateRecord& record, const CtlPlaybackChunkRecord& chunk, std::uint64_t now) const;
    // Every value one that feed() could have left (CardModel::consistent); withItems: each frame
    // of the schedule too, beside the indices.
    bool consistent(bool withItems) const;

private:
    struct Outcome {
        std::uint32_t play;
        std::uint32_t sent;
        std::uint32_t late;
        std::uint64_t worstLate;
        bool clockMoved;
    };
    struct Entry {
        std::uint64_t end;         // card time the frame should have left the bus by
        std::uint64_t acceptedAt;  // it cannot go on the bus before the card had it
        CanFrame frame;
        std::uint8_t origin;
    };
    bool chunkValid(const CtlPlaybackChunkRecord& chunk) const;
    // Not stopped, and not every frame has left the bus.
    bool running(std::uint64_t now) const { return open_ && !(lastFed_ && schedule_.empty() && now >= frameEnd_); }
    void remember();  // the current play's outcome, before another one takes its place
    // When the entry would go on the bus had the card had it in time.
    std::uint64_t dueStart(const Entry& entry) const;

    RingBuffer<Entry, kPlaybackCapacity> schedule_;
    bool open_ = false;
    bool lastFed_ = false;
    std::uint32_t clocksPerBit_ = 0;
    std::uint64_t start_ = 0;        // card time of endMicros 0
    std::uint64_t lastEndFed_ = 0;   // endMicros of the last frame taken
    std::uint64_t frameEnd_ = 0;     // the last frame put on the bus leaves it then
    // Where the last frame would have left the bus had every frame reached the card in time, and
    // where it would have with the card's own arrival times; both on a bus of this play alone, so
    // that only lateness from the feeding counts, not frames of other nodes ahead on the bus.
    std::uint64_t onTimeEnd_ = 0;
    std::uint64_t fedEnd_ = 0;
    Outcome current_ = {};
    Outcome remembered_[kRememberedPlays] = {};
};

}  // namespace tlv
