#include "remote_generator.h"

#include <cstring>

#include "frame_length.h"

namespace tlv {

namespace {

// When a node alone on the bus puts its frames on it, from its next event (number 0) on. Once on
// the due grid it sends every gap, or back to back when a frame outlasts the gap. A node that
// starts off the grid (it waited for the bus) sends back to back until the grid catches up with
// it, its lag shrinking by gap - frame each time.
struct EventTimes {
    std::uint64_t first;
    std::uint64_t offGrid;      // events 0 .. offGrid - 1 come `frame` apart from `first`
    std::uint64_t frame;
    std::uint64_t onGridFirst;  // event offGrid; then one every `step`
    std::uint64_t step;

    EventTimes(std::uint64_t next, std::uint64_t due, std::uint64_t gap, std::uint64_t frameMicros)
        : first(next), offGrid(0), frame(frameMicros), onGridFirst(next), step(frameMicros) {
        if (gap <= frameMicros) return;
        step = gap;
        const std::uint64_t lag = (next - due) % gap;
        if (lag == 0) return;
        const std::uint64_t shrink = gap - frameMicros;
        offGrid = (lag + shrink - 1) / shrink;
        onGridFirst = next - lag + offGrid * gap;
    }
    std::uint64_t at(std::uint64_t k) const {
        return k < offGrid ? first + k * frame : onGridFirst + (k - offGrid) * step;
    }
    // Events at or before now, which is not before the first.
    std::uint64_t countUpTo(std::uint64_t now) const {
        if (offGrid > 0) {
            const std::uint64_t backToBack = (now - first) / frame + 1;
            if (backToBack <= offGrid) return backToBack;
        }
        if (onGridFirst > now) return offGrid;
        return offGrid + (now - onGridFirst) / step + 1;
    }
};

}  // namespace

void RemoteGenerator::start(const CtlGeneratorRecord& settings, std::uint32_t clocksPerBit,
                            std::uint64_t now) {
    settings_ = settings;
    prng_.seed(settings.seed);
    clocksPerBit_ = clocksPerBit;
    nextDue_ = now;
    frameEnd_ = 0;
    produced_ = skipped_ = 0;
    active_ = true;
}

bool RemoteGenerator::consistent() const {
    return !active_ || (clocksPerBit_ == tlv::clocksPerBit(settings_.timing0, settings_.timing1) && withinRange());
}

bool RemoteGenerator::withinRange() const {
    const auto modeValid = [](GeneratorMode mode) { return mode <= GeneratorMode::random; };
    return clocksPerBit_ != 0 && (settings_.length <= 8 || settings_.length == kRandomLength) &&
           modeValid(settings_.identifierMode) && modeValid(settings_.dataMode);
}

CanFrame RemoteGenerator::produce(std::uint64_t at) {
    // A local copy: the byte stores below could alias the member, which would keep it in memory.
    Prng prng = prng_;
    CanFrame frame{};
    switch (settings_.identifierMode) {
    case GeneratorMode::fixed: frame.identifier = settings_.identifier; break;
    case GeneratorMode::increment: frame.identifier = nextIncrementIdentifier(); break;
    case GeneratorMode::random: frame.identifier = prng.next() & 0x7FFu; break;
    }
    frame.length = settings_.length == kRandomLength ? static_cast<std::uint8_t>(prng.next() % 9)
                                                     : settings_.length;
    switch (settings_.dataMode) {
    case GeneratorMode::fixed:
        for (unsigned i = 0; i < 8; ++i) frame.data[i] = settings_.data[i];
        break;
    case GeneratorMode::increment:
        for (unsigned i = 0; i < 4; ++i) frame.data[i] = static_cast<std::uint8_t>(produced_ >> (8 * i));
        break;
    case GeneratorMode::random:
        for (unsigned i = 0; i < 8; ++i) frame.data[i] = static_cast<std::uint8_t>(prng.next());
        break;
    }
    prng_ = prng;
    ++produced_;
    if (settings_.count != 0 && produced_ >= settings_.count) active_ = false;
    advanceDue(at);
    return frame;
}

std::uint32_t RemoteGenerator::nextIdentifier() const {
    switch (settings_.identifierMode) {
    case GeneratorMode::increment: return nextIncrementIdentifier();
    case GeneratorMode::random: {
        Prng prng = prng_;  // as produce() will draw it
        return prng.next() & 0x7FFu;
    }
    case GeneratorMode::fixed: break;
    }
    return settings_.identifier;
}

CanFrame RemoteGenerator::fixedFrame() const {
    CanFrame frame{};
    frame.identifier = settings_.identifier;
    frame.length = settings_.length;
    for (unsigned i = 0; i < 8; ++i) frame.data[i] = settings_.data[i];
    return frame;
}

std::uint32_t RemoteGenerator::passOver(std::uint64_t now, std::uint32_t left) {
    const std::uint64_t next = nextEventTime();
    if (!active_ || !framesAlike() || next > now) return 0;
    const std::uint64_t frame = busMicros(fixedFrame(), clocksPerBit_);
    const EventTimes times(next, nextDue_, settings_.gapMicros, frame);
    std::uint64_t due = times.countUpTo(now);
    if (settings_.count != 0 && due > settings_.count - produced_) due = settings_.count - produced_;
    if (due <= left) return 0;
    const std::uint64_t frames = due - left;
    // As producing the last frame passed over would have left the node: advancing the due time
    // over all their periods counts every one but the last as skipped, yet each of the others
    // had a frame too.
    const std::uint64_t last = times.at(frames - 1);
    advanceDue(last);
    if (settings_.gapMicros != 0) skipped_ -= static_cast<std::uint32_t>(frames - 1);
    frameEnd_ = last + frame;
    produced_ += static_cast<std::uint32_t>(frames);
    prng_.discard(frames * drawsPerFrame());
    return static_cast<std::uint32_t>(frames);
}

int RemoteGenerator::acceptedBy(const AcceptanceFilter& filter) const {
    if (settings_.identifierMode == GeneratorMode::fixed) return filter.accepts(settings_.identifier) ? 1 : 0;
    std::uint32_t accepted = 0;
    for (std::uint32_t id = 0; id <= 0x7FF; ++id) accepted += filter.accepts(id) ? 1 : 0;
    return accepted == 0 ? 0 : accepted == 0x800 ? 1 : -1;
}

std::uint64_t RemoteGenerator::shortestFrameMicros() const {
    if (framesAlike()) return busMicros(fixedFrame(), clocksPerBit_);
    const bool extended = settings_.identifierMode == GeneratorMode::fixed && settings_.identifier > kMaxStandardIdentifier;
    return bitsMicros(unstuffedBusBits(lengthFixed() ? settings_.length : 0, extended), clocksPerBit_);
}

std::uint64_t RemoteGenerator::periodMicros() const {
    const std::uint64_t frame = shortestFrameMicros();
    return settings_.gapMicros > frame ? settings_.gapMicros : frame;
}

std::uint32_t RemoteGenerator::drawFrameIdentifier() {
    const std::uint32_t identifier = prng_.next() & 0x7FFu;
    for (std::uint64_t draw = 1; draw < drawsPerFrame(); ++draw) prng_.next();
    return identifier;
}

std::uint64_t RemoteGenerator::countUnbuilt(std::uint64_t frames, std::uint64_t drawn, std::uint64_t next) {
    if (frames > framesLeft()) frames = framesLeft();
    prng_.discard((frames - (drawn < frames ? drawn : frames)) * drawsPerFrame());
    produced_ += static_cast<std::uint32_t>(frames);
    if (settings_.count != 0 && produced_ >= settings_.count) active_ = false;
    if (settings_.gapMicros != 0 && nextDue_ < next) {
        const std::uint64_t periods = (next - nextDue_ + settings_.gapMicros - 1) / settings_.gapMicros;
        if (periods > frames) skipped_ += static_cast<std::uint32_t>(periods - frames);
        nextDue_ += periods * settings_.gapMicros;
    }
    if (frameEnd_ < next) frameEnd_ = next;
    return frames;
}

// Moves the due time past `at`. The period due at or before `at` that is being produced now is
// not counted as skipped; every other one passed over is.
void RemoteGenerator::advanceDue(std::uint64_t at) {
    if (settings_.gapMicros == 0) {
        nextDue_ = at;
        return;
    }
    if (nextDue_ > at) return;
    const std::uint64_t periods = (at - nextDue_) / settings_.gapMicros + 1;
    skipped_ += static_cast<std::uint32_t>(periods - 1);
    nextDue_ += periods * settings_.gapMicros;
}

std::uint64_t RemoteGenerator::drawsPerFrame() const {
    return (settings_.identifierMode == GeneratorMode::random ? 1 : 0) + (lengthFixed() ? 0 : 1) +
           (settings_.dataMode == GeneratorMode::random ? 8 : 0);
}

void RemoteGenerator::describe(GeneratorStateRecord& record) const {
    record.active = active_ ? 1 : 0;
    record.timing0 = settings_.timing0;
    record.timing1 = settings_.timing1;
    record.identifierMode = settings_.identifierMode;
    record.dataMode = settings_.dataMode;
    record.length = settings_.length;
    record.identifier = settings_.identifier;
    record.gapMicros = settings_.gapMicros;
    const std::uint32_t remaining = settings_.count == 0 || !active_ ? 0 : settings_.count - produced_;
    record.remaining = remaining;
    record.produced = produced_;
    record.skipped = skipped_;
    std::memcpy(record.data, settings_.data, sizeof record.data);
}

}  // namespace tlv
