// Who takes the bus when it is free: every node's next frame, from the devices' transmit queues,
// the remote node's one-off frames, the generators and a played log, waits until the bus is free
// at or after its own time; those waiting then arbitrate and the others wait for the next round.
#include "card_model.h"

namespace tlv {

namespace {

// The heads of the nodes' queues: at most one per node.
struct Heads {
    struct Head {
        unsigned node;
        std::uint32_t identifier;
        std::uint64_t readyAt;
    };
    Head heads[kNodeCount];
    unsigned count = 0;
    void add(unsigned node, std::uint32_t identifier, std::uint64_t readyAt) {
        heads[count++] = Head{node, identifier, readyAt};
    }
};

}  // namespace

BusContest CardModel::contest(std::uint64_t now) const {
    BusContest result;
    if (!bus_.empty()) return result;
    Heads waiting;
    for (unsigned device = 0; device < kDeviceCount; ++device) {
        if (!deviceContends(device)) continue;
        const DeviceChannel& channel = devices_[device];
        const QueuedFrame& head = channel.hasRetry ? channel.retry : channel.transmitQueue.front();
        // A device bus off waits for its recovery.
        const bool off = channel.errors.state() == ErrorState::busOff;
        waiting.add(device, head.frame.identifier, off && channel.busOffUntil > head.readyAt ? channel.busOffUntil : head.readyAt);
    }
    for (unsigned slot = 0; slot < kGeneratorCount; ++slot) {
        const RemoteGenerator& generator = generators_[slot];
        if (generator.active()) waiting.add(kNodeGenerator0 + slot, generator.nextIdentifier(), generator.nextEventTime());
    }
    if (!remoteQueue_.empty()) waiting.add(kNodeRemote, remoteQueue_.front().frame.identifier, remoteQueue_.front().readyAt);
    if (playback_.hasFrame()) waiting.add(kNodePlayback, playback_.nextIdentifier(), playback_.nextEventTime());
    if (waiting.count == 0) return result;

    std::uint64_t first = waiting.heads[0].readyAt;
    for (unsigned i = 1; i < waiting.count; ++i)
        if (waiting.heads[i].readyAt < first) first = waiting.heads[i].readyAt;
    const std::uint64_t start = first > bus_.freeAt() ? first : bus_.freeAt();
    if (start > now) return result;

    bool have = false;
    Contender best{};
    std::uint32_t ready = 0;
    for (unsigned i = 0; i < waiting.count; ++i) {
        const Heads::Head& head = waiting.heads[i];
        if (head.readyAt > start) continue;
        ready |= 1u << head.node;
        const Contender contender{head.node, head.identifier};
        if (!have || winsOver(contender, best)) best = contender;
        have = true;
    }
    result.found = true;
    result.start = start;
    result.winner = best.node;
    result.lostBy = ready & ~(1u << best.node);
    return result;
}

void CardModel::startWinner(const BusContest& contest) {
    const unsigned node = contest.winner;
    if (node < kDeviceCount) {
        DeviceChannel& channel = devices_[node];
        recoverBusOff(contest.start);
        if (!channel.hasRetry) {
            channel.retry = channel.transmitQueue.front();
            channel.transmitQueue.pop();
        }
        std::uint8_t error = kBusErrorNone;
        if (channel.bitErrorsToInject > 0) {
            --channel.bitErrorsToInject;
            error = kBusErrorBit;
        } else if (!acknowledged(node, channel.retry.clocksPerBit, contest.start)) {
            error = kBusErrorAcknowledgement;
        }
        channel.hasRetry = error != kBusErrorNone;
        bus_.transmit(channel.retry.frame, node, static_cast<std::uint8_t>(node), channel.retry.clocksPerBit,
                      contest.start, contest.lostBy, error, channel.errors.state() == ErrorState::passive);
    } else if (node == kNodeRemote) {
        bus_.transmit(remoteQueue_.front().frame, node, kOriginRemote, remoteQueue_.front().clocksPerBit,
                      contest.start, contest.lostBy);
        remoteQueue_.pop();
    } else if (node == kNodePlayback) {
        std::uint8_t origin = kOriginPlayback;
        const CanFrame frame = playback_.produce(origin);
        playback_.frameScheduled(bus_.transmit(frame, node, origin, playback_.clocksPerBit(), contest.start, contest.lostBy));
    } else {
        const unsigned slot = node - kNodeGenerator0;
        RemoteGenerator& generator = generators_[slot];
        const CanFrame frame = generator.produce(contest.start);
        generator.frameScheduled(bus_.transmit(frame, node, static_cast<std::uint8_t>(kOriginGenerator0 + slot),
                                               generator.clocksPerBit(), contest.start, contest.lostBy));
    }
}

void CardModel::finishFrame(const BusTransmission& transmission, std::uint32_t listeners) {
    // Who was bus off when it started heard nothing of it.
    for (std::uint32_t each = listeners; each != 0; each &= each - 1)
        if (busOffAt(lowestBit(each), transmission.start)) listeners &= ~(1u << lowestBit(each));
    if (transmission.error != kBusErrorNone) {
        countErrors(transmission, listeners);
    } else {
        deliver(transmission, listeners);
        countFrameWithoutError(transmission, listeners);
        if (transmission.node < kDeviceCount) ++devices_[transmission.node].framesSent;
    }
    bus_.popLeft();
}

std::uint32_t CardModel::transmitQueued(unsigned device) const {
    // The frame on the bus, or the one it sends again after an error, still holds its place.
    const bool onBus = !bus_.empty() && bus_.current().node == device && bus_.current().error == kBusErrorNone;
    return devices_[device].transmitQueue.size() + (onBus || devices_[device].hasRetry ? 1 : 0);
}

std::uint32_t CardModel::remoteFramesWaiting() const {
    const bool onBus = !bus_.empty() && bus_.current().node == kNodeRemote;
    return remoteQueue_.size() + (onBus ? 1 : 0);
}

}  // namespace tlv
