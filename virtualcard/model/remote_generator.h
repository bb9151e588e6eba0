// One slot of periodic remote traffic: a node elsewhere on the bus that puts a frame on it every
// gap. Frames are produced lazily by the card as time passes; the node has at most one frame
// waiting for the bus, and a period that passes while it waits is skipped, as a real node would.
#pragma once

#include <cstdint>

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

    // Gives up the periods up to now (a long idle time, too many to catch up with).
    void skipUntilAfter(std::uint64_t now);

    // Every frame lasts as long: the length is fixed.
    bool lengthFixed() const { return settings_.length != kRandomLength; }
    // The one identifier every frame carries, or false when it changes from frame to frame.
    bool fixedIdentifier(std::uint32_t* identifier) const {
        *identifier = settings_.identifier;
        return settings_.identifierMode == GeneratorMode::fixed;
    }
    // For a fixed length, with the node alone on an idle bus: counts as produced, without
    // producing them, the frames it would put on the bus at or before now but its last `left`
    // ones, which then come next. Returns how many; they have left the bus by then. The random
    // sequence moves on as if they had been built.
    std::uint32_t passOver(std::uint64_t now, std::uint32_t left);

    void describe(GeneratorStateRecord& record) const;

private:
    void advanceDue(std::uint64_t at, bool includeCurrent);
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
