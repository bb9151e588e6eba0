/*
 * Carries CAN frames between the card's channels and the server's loop thread, without the loop
 * waiting in the send call. For each open channel a pump thread moves batches from the reader into
 * a one-batch slot, and a sender thread works off a ring of queued frames; both leave results
 * under the channel's lock and wake the loop. The loop queues frames with submit and collects
 * batches and finished sends with deliver. open fills channels_ before it starts the threads and
 * close empties it after joining them, because the senders walk it without a lock.
 */
#include "card_link.h"

#include <cmath>

#include "Brenlo.h"
#include "protocol_text.h"

namespace tlvcand::os {

namespace {

using brenlo::reader::os::Held;

constexpr double kReaderPollSeconds = 0.001;
constexpr std::uint32_t kReaderRingEntries = 1 << 16;  // about 3 s of a saturated 1 Mbit/s bus
constexpr double kUnknownBitRate = 1000000;  // a channel left as it is polls as if at the fastest rate
constexpr std::uint32_t kStandardMask = 0x7FF;

EpochMicros epochMicros(double seconds) { return static_cast<EpochMicros>(std::llround(seconds * 1e6)); }

}  // namespace

Now clockNow() {
    return Now{static_cast<MonoMicros>(std::llround(brenlo::reader::os::monotonicSeconds() * 1e6)),
               epochMicros(brenlo::reader::os::wallClockSeconds())};
}

CardLink::CardLink(Waker& waker, LogLine log) : waker_(waker), log_(std::move(log)) {}

CardLink::~CardLink() { close(); }

bool CardLink::open(const std::vector<BitRateSetting>& bitRates, std::vector<std::uint8_t>& channels,
                    std::string& error) {
    cpConnectDriver();
    double rates[kChannelCount];
    for (double& rate : rates) rate = kUnknownBitRate;
    for (const BitRateSetting& setting : bitRates) {
        if (!cpSetBusParam(setting.channel, setting.btr0, setting.btr1, 0, kStandardMask, 0, kStandardMask)) {
            error = "channel " + std::to_string(setting.channel) + " did not take the bit rate " +
                    std::to_string(setting.rate) + " (it did not open, or the card refused it)";
            return false;
        }
        rates[setting.channel] = setting.rate;
    }
    for (std::uint8_t number = 0; number < kChannelCount; ++number) {
        std::uint32_t busErrors = 0, reserved = 0, overruns = 0;
        // Reading the counters serves as the test for an open channel, also for those that no bit
        // rate setting names.
        if (!cpGetErrorCounters(number, &busErrors, &reserved, &overruns)) continue;  // not open
        auto* channel = new Channel;
        channel->link = this;
        channel->number = number;
        channel->reader = brenloReaderStart(number, rates[number], kReaderPollSeconds, kReaderRingEntries);
        // Listed before the check, so that close() finds and deletes the channel even when its
        // reader did not start.
        channels_.push_back(channel);
        if (channel->reader == nullptr) {
            error = "channel " + std::to_string(number) + ": its reader could not start";
            return false;
        }
        byNumber_[number] = channel;
        channels.push_back(number);
    }
    // The threads start once every channel is there: a sender wakes every reader.
    for (Channel* channel : channels_) {
        if (!channel->pump.start(pumpBody, channel) || !channel->sender.start(senderBody, channel)) {
            error = "channel " + std::to_string(channel->number) + ": its threads could not start";
            return false;
        }
    }
    if (channels.empty()) error = "no channel of the card opened";
    return !channels.empty();
}

// Senders first (each wakes every reader), then the readers and their pumps, then the memory.
void CardLink::close() {
    // The flag is set under the lock and both threads are woken, so neither can miss it between
    // testing its condition and going to sleep. A second close() finds no channels and does
    // nothing.
    for (Channel* channel : channels_) {
        Held held(channel->lock);
        channel->stopping = true;
        channel->lock.wakeAll();
    }
    for (Channel* channel : channels_) channel->sender.join();
    for (Channel* channel : channels_) {
        if (channel->reader != nullptr) brenloReaderStop(channel->reader);
        channel->pump.join();
    }
    for (Channel* channel : channels_) {
        if (channel->reader != nullptr) brenloReaderFree(channel->reader);
        delete channel;
    }
    channels_.clear();
    for (Channel*& channel : byNumber_) channel = nullptr;
}

// Waits in the reader for frames, then until the loop took the batch before.
void CardLink::pumpBody(void* argument) {
    auto* channel = static_cast<Channel*>(argument);
    BrenloReaderEntry entries[kReaderBatch];
    while (true) {
        // Waits without holding the lock, so deliver and submit can go on meanwhile.
        const std::int32_t count = brenloReaderWait(channel->reader, entries, kReaderBatch, -1);
        if (count < 0) return;
        if (count == 0) continue;
        Held held(channel->lock);
        while (channel->batchSize > 0 && !channel->stopping) channel->lock.wait(-1);
        // On shutdown the batch just read is dropped, since the loop may never come for it.
        if (channel->stopping) return;
        for (std::int32_t i = 0; i < count; ++i) channel->batch[i] = entries[i];
        channel->batchSize = count;
        channel->link->waker_.wake();
    }
}

void CardLink::senderBody(void* argument) {
    auto* channel = static_cast<Channel*>(argument);
    while (true) {
        Send send;
        {
            Held held(channel->lock);
            while (channel->queued == 0 && !channel->stopping) channel->lock.wait(-1);
            if (channel->stopping) return;
            // Copied but left in the ring: the frame being sent still counts as queued, and
            // submit, which writes behind the last one, cannot overwrite its slot.
            send = channel->queue[channel->queueStart];
        }
        // Called without the lock, so submit can queue more frames while this one is on its way.
        send.sent = cpSendCANMsg(channel->number, send.frame.data, send.frame.length, send.frame.id) != 0;
        // The frame reaches the other channels on the bus, and an answer may follow.
        for (Channel* other : channel->link->channels_) brenloReaderWake(other->reader);
        Held held(channel->lock);
        channel->queueStart = (channel->queueStart + 1) % kSendQueueFrames;
        --channel->queued;
        channel->done.push_back(send);
        channel->link->waker_.wake();
    }
}

bool CardLink::submit(std::uint8_t number, const CanFrame& frame, SessionId sender) {
    Channel* channel = number < kChannelCount ? byNumber_[number] : nullptr;
    if (channel == nullptr) return false;
    Held held(channel->lock);
    if (channel->queued == kSendQueueFrames) return false;
    // The ring wraps: with queueStart 60 and 10 frames queued, the new one goes to slot 70 % 64 =
    // 6.
    channel->queue[(channel->queueStart + channel->queued) % kSendQueueFrames] = Send{frame, sender, false};
    ++channel->queued;
    // Pump and sender wait on the same lock, so both are woken and each tests its own condition
    // again.
    channel->lock.wakeAll();
    return true;
}

void CardLink::deliver(Server& server) {
    BrenloReaderEntry entries[kReaderBatch];
    std::vector<Send> done;
    for (Channel* channel : channels_) {
        std::int32_t count = 0;
        {
            Held held(channel->lock);
            count = channel->batchSize;
            for (std::int32_t i = 0; i < count; ++i) entries[i] = channel->batch[i];
            // Zero frees the slot for the pump, which may be waiting with its next batch; the
            // wakeAll below lets it go on.
            channel->batchSize = 0;
            done.swap(channel->done);
            channel->lock.wakeAll();
        }
        // The lock is released by now: the server holds this object as its CardPort, and a call
        // from it to submit takes the same lock.
        deliverEntries(server, *channel, entries, count);
        const Now now = clockNow();
        for (const Send& send : done) server.sendDone(channel->number, send.frame, send.sender, send.sent, now);
        done.clear();
    }
}

void CardLink::deliverEntries(Server& server, Channel& channel, const BrenloReaderEntry* entries, std::int32_t count) {
    const MonoMicros now = clockNow().mono;
    for (std::int32_t i = 0; i < count; ++i) {
        const BrenloReaderEntry& entry = entries[i];
        const EpochMicros stamp = epochMicros(entry.hostTime);
        if (entry.kind == BRENLO_READER_FRAME) {
            server.received(channel.number, cardFrame(entry.identifier, entry.length, entry.data), stamp, now);
            continue;
        }
        // An entry that is not a frame can report several kinds of loss at once, so the checks
        // below do not exclude each other. Five overruns still make one error frame; the number
        // goes to the log.
        const std::string name = "channel " + std::to_string(channel.number) + ": ";
        if (entry.overruns != 0 || entry.ringOverruns != 0) {
            server.errorFrame(channel.number, text::kErrorClassController, stamp);
            log_(name + std::to_string(entry.overruns) + " frames lost in the card's queue, " +
                 std::to_string(entry.ringOverruns) + " in the reader's");
        }
        if (entry.busErrors != 0) {
            server.errorFrame(channel.number, text::kErrorClassBusError, stamp);
            log_(name + std::to_string(entry.busErrors) + " bus errors");
        }
        if (entry.badIdentifiers != 0) {
            log_(name + std::to_string(entry.badIdentifiers) + " frames with identifiers above 29 bits dropped");
        }
    }
}

}  // namespace tlvcand::os
