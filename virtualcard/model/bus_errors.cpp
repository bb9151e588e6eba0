// Error confinement on the bus: a device's frame that nobody acknowledges, or that meets a bit
// error injected for it, fails; every node that sees the error counts it (error_counters.h and the
// bus-error counter GET_ERROR_COUNTERS reads), and the sender sends the frame again when the bus
// is next free. A device bus off neither sends nor hears until it has recovered.
#include "card_model.h"

#include "frame_length.h"

namespace tlv {

void CardModel::recoverBusOff(std::uint64_t time) {
    for (DeviceChannel& channel : devices_)
        if (channel.errors.state() == ErrorState::busOff && channel.busOffUntil <= time) channel.errors.recover();
}

bool CardModel::acknowledged(unsigned device, std::uint32_t clocksPerBit, std::uint64_t time) const {
    if (acknowledger_) return true;
    for (unsigned other = 0; other < kDeviceCount; ++other)
        if (other != device && devicePresent(other) && deviceOnBus(other) &&
            devices_[other].clocksPerBit == clocksPerBit && !busOffAt(other, time))
            return true;
    return false;
}

void CardModel::addBusErrors(unsigned device, std::uint32_t count) {
    addSaturating(devices_[device].busErrors, count);
    onBus_.forEach([&](std::uint32_t number) {
        if (handles_[number].device == device) addSaturating(handles_[number].busErrors, count);
    });
}

void CardModel::countErrors(const BusTransmission& transmission, std::uint32_t listeners) {
    std::uint32_t errorAt = 0;
    if (transmission.node < kDeviceCount) {
        DeviceChannel& sender = devices_[transmission.node];
        addBusErrors(transmission.node, 1);
        errorAt |= 1u << transmission.node;
        if (sender.errors.transmitError(transmission.error == kBusErrorAcknowledgement))
            sender.busOffUntil = transmission.end + bitsMicros(kBusOffRecoveryBits, transmission.clocksPerBit);
    }
    // The receivers at its bit rate see the error flag; a frame nobody acknowledged had none.
    if (transmission.error == kBusErrorBit) {
        for (; listeners != 0; listeners &= listeners - 1) {
            const unsigned device = lowestBit(listeners);
            DeviceChannel& channel = devices_[device];
            if (device == transmission.node || channel.clocksPerBit != transmission.clocksPerBit) continue;
            channel.errors.receiveError();
            addBusErrors(device, 1);
            errorAt |= 1u << device;
        }
    }
    logTransmission(transmission).busErrorAt = errorAt;
}

void CardModel::countFrameWithoutError(const BusTransmission& transmission, std::uint32_t listeners) {
    if (transmission.node < kDeviceCount) devices_[transmission.node].errors.transmitted();
    for (; listeners != 0; listeners &= listeners - 1) {
        const unsigned device = lowestBit(listeners);
        if (device != transmission.origin && devices_[device].clocksPerBit == transmission.clocksPerBit)
            devices_[device].errors.received();
    }
}

bool CardModel::passOverLoneRetries(const BusContest& contest, std::uint64_t now) {
    const unsigned device = contest.winner;
    if (device >= kDeviceCount || contest.lostBy != 0) return false;
    const DeviceChannel& channel = devices_[device];
    if (!channel.hasRetry || channel.bitErrorsToInject != 0 || channel.errors.state() != ErrorState::passive ||
        acknowledged(device, channel.retry.clocksPerBit, contest.start))
        return false;
    // Until another node is ready, each attempt is the one before again.
    std::uint64_t until = now;
    for (unsigned slot = 0; slot < kGeneratorCount; ++slot)
        if (generators_[slot].active() && generators_[slot].nextEventTime() < until) until = generators_[slot].nextEventTime();
    if (playback_.hasFrame() && playback_.nextEventTime() < until) until = playback_.nextEventTime();
    if (!remoteQueue_.empty() && remoteQueue_.front().readyAt < until) until = remoteQueue_.front().readyAt;
    for (unsigned other = 0; other < kDeviceCount; ++other)
        if (other != device && deviceContends(other)) return false;
    const std::uint64_t attempt =
        bitsMicros(failedAttemptBits(channel.retry.frame) + kInterframeBits + kSuspendTransmissionBits, channel.retry.clocksPerBit);
    const std::uint64_t attempts = until > contest.start ? (until - contest.start) / attempt : 0;
    if (attempts < 2) return false;
    const std::uint64_t counted = attempts - 1;  // the last is carried, so the log ends with it
    addBusErrors(device, counted > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(counted));
    busLog_.skip(counted);
    bus_.freeFrom(contest.start + counted * attempt);
    return true;
}

}  // namespace tlv
