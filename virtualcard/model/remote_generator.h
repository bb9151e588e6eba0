// One slot of periodic remote traffic: a node elsewhere on the bus that puts a frame on it every
// gap. Frames are produced lazily by the card as time passes; the node has at most one frame
// waiting for the bus, and a period that passes while it waits is skipped, as a real node would.
#pragma once

#include <cstdint>

#include "acceptance_filter.h"
#include "can_frame.h"
#include "control_protocol.h"
#include "prng.h"

namespace tlv {

class RemoteGenerator {
public:
    void start(const CtlGeneratorRecord& settings, std::uint32_t clocksPerBit, std::uint64_t now);
    void stop() { active_ = false; }
    bool active() const { return active_; }
    std::uint32_t clocksPerBit() const { return clocksPerBit_; }

    // When the node next puts a frame on the bus: its due time, or later while its last frame
    // has not left the bus.
    std::uint64_t nextEventTime() const { return nextDue_ > frameEnd_ ? nextDue_ : frameEnd_; }

    // The frame for the event at time `at` (== nextEventTime()); the caller puts it on the bus and
    // reports when it will have left with frameScheduled.
    CanFrame produce(std::uint64_t at);
    void frameScheduled(std::uint64_t end) { frameEnd_ = end; }

    // The identifier of the frame the next event puts on the bus, for arbitration.
    std::uint32_t nextIdentifier() const;
    bool lengthFixed() const { return settings_.length != kRandomLength; }
    // Every frame is the same, so each lasts as long: fixed identifier, length and data.
    bool framesAlike() const {
        return lengthFixed() && settings_.identifierMode == GeneratorMode::fixed &&
               (settings_.dataMode == GeneratorMode::fixed || settings_.length == 0);
    }
    // 1: the filter takes every identifier the node sends, 0: none of them, -1: some.
    int acceptedBy(const AcceptanceFilter& filter) const;
    // For frames alike, with the node alone on an idle bus: counts as produced, without
    // producing them, the frames it would put on the bus at or before now but its last `left`
    // ones, which then come next. Returns how many; they have left the bus by then. The random
    // sequence moves on as if they had been built.
    std::uint32_t passOver(std::uint64_t now, std::uint32_t left);

    // Past what one request carries one by one (frames_past_limit.cpp). The bus time a frame
    // takes, the shortest for random lengths, and the time from one frame to the next when the
    // node has the bus to itself. Frames not alike are reckoned without stuff bits.
    std::uint64_t shortestFrameMicros() const;
    std::uint64_t periodMicros() const;
    // The identifier of the next frame when it is the one of increment mode, and the draws of one
    // frame from the random sequence, giving its identifier, for random mode.
    std::uint32_t nextIncrementIdentifier() const { return (settings_.identifier + produced_) & 0x7FFu; }
    std::uint32_t drawFrameIdentifier();
    // Counts `frames` as produced without building them, the random sequence stepped over all but
    // the `drawn` ones already drawn, and puts the next event at `next` (after the request's time),
    // the periods before it that no frame took counted as skipped. At most the frames left.
    std::uint64_t countUnbuilt(std::uint64_t frames, std::uint64_t drawn, std::uint64_t next);
    // The lowest identifier the node sends: how it arbitrates at best.
    std::uint32_t lowestIdentifier() const { return settings_.identifierMode == GeneratorMode::fixed ? settings_.identifier : 0; }
    bool randomIdentifier() const { return settings_.identifierMode == GeneratorMode::random; }
    std::uint64_t framesLeft() const { return settings_.count == 0 ? ~0ull : settings_.count - produced_; }

    void describe(GeneratorStateRecord& record) const;
    // Every value one that start() could have left (CardModel::consistent).
    bool consistent() const;
    // The values its frames rely on to stay within a frame and its times to divide by: its
    // length, modes and bit time.
    bool withinRange() const;

private:
    void advanceDue(std::uint64_t at);
    // The one frame of a generator whose frames are alike.
    CanFrame fixedFrame() const;
    // Random numbers one frame takes.
    std::uint64_t drawsPerFrame() const;

    CtlGeneratorRecord settings_{};
    Prng prng_;
    std::uint32_t clocksPerBit_ = 0;
    std::uint64_t nextDue_ = 0;
    std::uint64_t frameEnd_ = 0;
    std::uint32_t produced_ = 0;
    std::uint32_t skipped_ = 0;
    bool active_ = false;
};

}  // namespace tlv
