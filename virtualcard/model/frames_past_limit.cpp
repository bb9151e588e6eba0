// The frames of a request's interval past what it carries one by one (kMaxFramesCarried): none is
// built or kept, each is counted where a client sees it. By then every queue that takes a
// generator's frames is full, so a frame is an overrun at each handle on the bus of its bit rate
// whose filter takes it and a bus error at each handle of another rate, and a number in the bus
// log. A device counts as many overruns as the handle of it that took most.
//
// How many frames each generator puts on the bus up to now comes from its share of the bus, taken
// in the order the nodes win arbitration: each takes what it asks (its frame over its period) of
// what the nodes before it left, and a node left nothing waits on. That is exact for one node of
// frames alike and for nodes whose periods leave one another room, and otherwise an upper bound:
// a frame not alike is reckoned without stuff bits, and a node sending several identifiers
// arbitrates with its lowest.
#include "card_model.h"

namespace tlv {

namespace {

// Shares in units of 2^-32 of the bus's time.
constexpr std::uint64_t kWholeBus = 1ull << 32;

}  // namespace

void CardModel::countPastTheLimit(std::uint64_t now, std::uint32_t listeners) {
    unsigned order[kGeneratorCount] = {};
    unsigned sending = 0;
    for (unsigned slot = 0; slot < kGeneratorCount; ++slot) {
        if (!generators_[slot].active() || generators_[slot].nextEventTime() > now) continue;
        // Insertion into arbitration order.
        const Contender contender{kNodeGenerator0 + slot, generators_[slot].lowestIdentifier()};
        unsigned at = sending++;
        for (; at > 0; --at) {
            const unsigned before = order[at - 1];
            if (!winsOver(contender, Contender{kNodeGenerator0 + before, generators_[before].lowestIdentifier()})) break;
            order[at] = before;
        }
        order[at] = slot;
    }
    std::uint64_t left = kWholeBus, counted = 0, busFree = now + 1;
    unsigned waiting = 0;
    for (unsigned n = 0; n < sending; ++n) {
        RemoteGenerator& generator = generators_[order[n]];
        const std::uint64_t frame = generator.shortestFrameMicros();
        const std::uint64_t asked = frame * kWholeBus / generator.periodMicros();
        const std::uint64_t share = asked < left ? asked : left;
        left -= share;
        if (share == 0) {
            order[waiting++] = order[n];  // after the others: they say when the bus is next free
            continue;
        }
        const std::uint64_t period = share == asked ? generator.periodMicros() : frame * kWholeBus / share;
        const std::uint64_t first = generator.nextEventTime();
        std::uint64_t frames = (now - first) / period + 1;
        if (frames > generator.framesLeft()) frames = generator.framesLeft();
        const std::uint64_t next = first + frames * period;
        countOnChannels(generator, frames, next, listeners);
        counted += frames;
        if (next > busFree) busFree = next;
    }
    // Those left nothing wait on for the bus, which the others take again then.
    for (unsigned n = 0; n < waiting; ++n) countOnChannels(generators_[order[n]], 0, busFree, listeners);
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
