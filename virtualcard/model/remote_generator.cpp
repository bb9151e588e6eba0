#include "remote_generator.h"

namespace tlv {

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

CanFrame RemoteGenerator::produce(std::uint64_t at) {
    CanFrame frame{};
    switch (settings_.identifierMode) {
    case GeneratorMode::fixed: frame.identifier = settings_.identifier; break;
    case GeneratorMode::increment: frame.identifier = (settings_.identifier + produced_) & 0x7FFu; break;
    case GeneratorMode::random: frame.identifier = prng_.next() & 0x7FFu; break;
    }
    frame.length = settings_.length == kRandomLength ? static_cast<std::uint8_t>(prng_.next() % 9)
                                                     : settings_.length;
    for (unsigned i = 0; i < 8; ++i) {
        switch (settings_.dataMode) {
        case GeneratorMode::fixed: frame.data[i] = settings_.data[i]; break;
        case GeneratorMode::increment:
            frame.data[i] = i < 4 ? static_cast<std::uint8_t>(produced_ >> (8 * i)) : 0;
            break;
        case GeneratorMode::random: frame.data[i] = static_cast<std::uint8_t>(prng_.next()); break;
        }
    }
    ++produced_;
    if (settings_.count != 0 && produced_ >= settings_.count) active_ = false;
    advanceDue(at, true);
    return frame;
}

void RemoteGenerator::skipUntilAfter(std::uint64_t now) { advanceDue(now, false); }

// Moves the due time past `at`. The period due at or before `at` that is being produced now
// (includeCurrent) is not counted as skipped; every other one passed over is.
void RemoteGenerator::advanceDue(std::uint64_t at, bool includeCurrent) {
    if (settings_.gapMicros == 0) {
        nextDue_ = includeCurrent ? at : at + 1;
        return;
    }
    if (nextDue_ > at) return;
    const std::uint64_t periods = (at - nextDue_) / settings_.gapMicros + 1;
    skipped_ += static_cast<std::uint32_t>(includeCurrent ? periods - 1 : periods);
    nextDue_ += periods * settings_.gapMicros;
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
}

}  // namespace tlv
