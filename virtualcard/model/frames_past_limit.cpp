// The frames of a request's interval past what it carries one by one (kMaxFramesCarried): none is
// built or kept, each is counted where a client sees it. By then every queue that takes a
// generator's frames is full, so a frame is an overrun at each handle on the bus of its bit rate
// whose filter takes it and a bus error at each handle of another rate, and a number in the bus
// log. A device counts as many overruns as the handle of it that took most.
//
// How many frames each generator puts on the bus up to now comes from its share of the bus: a
// node whose period is longer than a round of the nodes that keep the bus busy sends every period,
// the others one frame a round. That is exact for one node of fixed length and for nodes whose
// rounds divide evenly, and otherwise an upper bound; a random length is reckoned as the shortest.
#include "card_model.h"

namespace tlv {

namespace {

// Shares in units of 2^-32 of the bus's time.
constexpr std::uint64_t kWholeBus = 1ull << 32;

}  // namespace

void CardModel::countPastTheLimit(std::uint64_t now, std::uint32_t listeners) {
    bool sending[kGeneratorCount] = {}, everyRound[kGeneratorCount] = {};
    for (unsigned slot = 0; slot < kGeneratorCount; ++slot)
        sending[slot] = everyRound[slot] = generators_[slot].active() && generators_[slot].nextEventTime() <= now;
    // The round: the frames of the nodes sending once a round, in the time the others leave.
    std::uint64_t round = 0;
    for (bool changed = true; changed;) {
        changed = false;
        std::uint64_t roundFrames = 0, othersShare = 0;
        for (unsigned slot = 0; slot < kGeneratorCount; ++slot) {
            const RemoteGenerator& generator = generators_[slot];
            if (everyRound[slot]) roundFrames += generator.shortestFrameMicros();
            else if (sending[slot]) othersShare += generator.shortestFrameMicros() * kWholeBus / generator.periodMicros();
        }
        round = othersShare >= kWholeBus ? ~0ull : roundFrames * kWholeBus / (kWholeBus - othersShare);
        for (unsigned slot = 0; slot < kGeneratorCount; ++slot) {
            if (everyRound[slot] && generators_[slot].periodMicros() >= round) {
                everyRound[slot] = false;
                changed = true;
            }
        }
    }
    std::uint64_t counted = 0;
    for (unsigned slot = 0; slot < kGeneratorCount; ++slot) {
        if (!sending[slot]) continue;
        RemoteGenerator& generator = generators_[slot];
        const std::uint64_t period = everyRound[slot] && round > generator.periodMicros() ? round : generator.periodMicros();
        const std::uint64_t first = generator.nextEventTime();
        std::uint64_t frames = (now - first) / period + 1;
        if (frames > generator.framesLeft()) frames = generator.framesLeft();
        countOnChannels(generator, frames, first + frames * period, listeners);
        counted += frames;
    }
    busLog_.skip(counted);
}

// The frames' overruns and bus errors, and the generator moved on over them to its next event. An identifier of
// random mode is drawn from the generator's own sequence only for a filter that takes some of
// them, and only for as many frames as a request carries; beyond that every frame is counted as
// taken, an upper bound.
void CardModel::countOnChannels(RemoteGenerator& generator, std::uint64_t frames, std::uint64_t next,
                                std::uint32_t listeners) {
    std::uint64_t deviceOverruns[kDeviceCount] = {};
    std::uint32_t busErrorAt = 0;
    onBus_.forEach([&](std::uint32_t number) {
        OpenHandle& handle = handles_[number];
        const std::uint32_t bit = 1u << handle.device;
        if ((listeners & bit) == 0) return;
        if (devices_[handle.device].clocksPerBit != generator.clocksPerBit()) {
            addSaturating(handle.busErrors, frames);
            busErrorAt |= bit;
            return;
        }
        const int accepts = generator.acceptedBy(handle.filter);
        std::uint64_t accepted = 0;
        if (accepts == 1 || (accepts < 0 && generator.randomIdentifier() && frames > kMaxFramesCarried)) {
            accepted = frames;
        } else if (accepts < 0 && generator.randomIdentifier()) {
            // Every handle sees the same identifiers: each draws them from a copy of the sequence,
            // which countUnbuilt then steps over.
            RemoteGenerator draws = generator;
            for (std::uint64_t frame = 0; frame < frames; ++frame)
                accepted += handle.filter.accepts(draws.drawFrameIdentifier()) ? 1 : 0;
        } else if (accepts < 0) {  // increment: whole cycles of the 2048 identifiers, then the rest
            std::uint64_t inCycle = 0, inRest = 0;
            const std::uint32_t start = generator.nextIncrementIdentifier();
            for (std::uint32_t k = 0; k <= 0x7FF; ++k) {
                const bool takes = handle.filter.accepts((start + k) & 0x7FFu);
                inCycle += takes ? 1 : 0;
                inRest += takes && k < frames % 0x800 ? 1 : 0;
            }
            accepted = frames / 0x800 * inCycle + inRest;
        }
        addSaturating(handle.overruns, accepted);
        if (accepted > deviceOverruns[handle.device]) deviceOverruns[handle.device] = accepted;
    });
    for (unsigned device = 0; device < kDeviceCount; ++device) {
        if (busErrorAt >> device & 1u) addSaturating(devices_[device].busErrors, frames);
        addSaturating(devices_[device].overruns, deviceOverruns[device]);
    }
    generator.countUnbuilt(frames, 0, next);
}

}  // namespace tlv
