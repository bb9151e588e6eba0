/*
 * Turns chunks of timed frames into a schedule on the card's clock and hands them out one at a
 * time, scoring how late the feeding made them. feed checks a chunk whole before changing
 * anything, then queues what fits. While hasFrame holds, the caller asks nextEventTime, calls
 * produce and reports the real end through frameScheduled, which holds back the frame after it.
 * describe answers from the current outcome or a small ring of earlier ones.
 */
#include "playback.h"

#include "bit_timing.h"
#include "frame_length.h"

namespace tlv {

namespace {

std::uint64_t later(std::uint64_t a, std::uint64_t b) { return a > b ? a : b; }

bool originValid(std::uint8_t origin) { return origin < kDeviceCount || origin == kOriginPlayback; }

CanFrame frameOf(const PlaybackFrameRecord& record) {
    CanFrame frame{};
    frame.identifier = record.identifier;
    frame.length = record.length;
    for (unsigned i = 0; i < 8; ++i) frame.data[i] = i < record.length ? record.data[i] : 0;
    return frame;
}

}  // namespace

bool Playback::consistent(bool withItems) const {
    const bool items =
        withItems ? schedule_.consistent([](const Entry& entry) { return entry.frame.length <= 8 && originValid(entry.origin); })
                  : schedule_.indicesValid();
    // Frame durations are worked out from the bit rate, so queued frames need one that is not 0.
    return items && (schedule_.empty() || clocksPerBit_ != 0);
}

void Playback::clear() {
    stop();  // the play ended here keeps its number and counts until the next one starts
    lastFed_ = false;
    clocksPerBit_ = 0;
    start_ = lastEndFed_ = frameEnd_ = onTimeEnd_ = fedEnd_ = 0;
}

void Playback::remember() {
    // Play 0 means none was started yet. The slot is the number modulo kRememberedPlays, so play
    // 11 overwrites play 3.
    if (current_.play != 0) remembered_[current_.play % kRememberedPlays] = current_;
}

bool Playback::chunkValid(const CtlPlaybackChunkRecord& chunk) const {
    const bool starts = (chunk.flags & kPlaybackStart) != 0;
    if (chunk.count > kPlaybackChunk || (chunk.flags & ~(kPlaybackStart | kPlaybackLast)) != 0) return false;
    if (starts && (chunk.count == 0 || chunk.frames[0].endMicros != 0 ||
                   tlv::clocksPerBit(chunk.timing0, chunk.timing1) == 0))
        return false;
    // Equal end times pass; only a step backwards is refused. A chunk naming another play is
    // checked from 0, and feed then takes none of it.
    std::uint64_t end = starts || chunk.play != current_.play ? 0 : lastEndFed_;  // after what was taken
    for (unsigned i = 0; i < chunk.count; ++i) {
        const PlaybackFrameRecord& frame = chunk.frames[i];
        if (frame.length > brenlo::kMaxDataLength || !originValid(frame.origin) || frame.endMicros < end) return false;
        end = frame.endMicros;
    }
    return true;
}

bool Playback::feed(const CtlPlaybackChunkRecord& chunk, std::uint64_t now, std::uint8_t& accepted) {
    if (!chunkValid(chunk)) return false;
    accepted = 0;
    const bool starts = (chunk.flags & kPlaybackStart) != 0;
    if (starts) {
        schedule_.clear();
        remember();
        current_ = Outcome{current_.play + 1, 0, 0, 0, false};
        open_ = true;
        lastFed_ = false;
        clocksPerBit_ = tlv::clocksPerBit(chunk.timing0, chunk.timing1);
        // The first frame goes on the bus at once: it has left it one frame from now.
        start_ = now + busMicros(frameOf(chunk.frames[0]), clocksPerBit_);
        lastEndFed_ = 0;
        frameEnd_ = onTimeEnd_ = fedEnd_ = 0;
    }
    if (starts || (open_ && !lastFed_ && chunk.play == current_.play)) {
        for (; accepted < chunk.count && !schedule_.full(); ++accepted) {
            const PlaybackFrameRecord& record = chunk.frames[accepted];
            Entry entry{};
            entry.end = start_ + record.endMicros;
            entry.acceptedAt = now;
            entry.frame = frameOf(record);
            entry.origin = record.origin;
            schedule_.push(entry);
            lastEndFed_ = record.endMicros;
        }
        // The last flag counts only when the whole chunk fitted. With room for 3 of 5 frames,
        // accepted is 3 and the play stays open for the other two.
        if (accepted == chunk.count && (chunk.flags & kPlaybackLast) != 0) lastFed_ = true;
    }
    return true;
}

std::uint64_t Playback::dueStart(const Entry& entry) const {
    const std::uint64_t frame = busMicros(entry.frame, clocksPerBit_);
    // The end time less the frame's own duration, held at 0 rather than wrapping, and not before
    // the previous frame has left.
    return later(entry.end > frame ? entry.end - frame : 0, frameEnd_);
}

std::uint64_t Playback::nextEventTime() const {
    const Entry& entry = schedule_.front();
    return later(dueStart(entry), entry.acceptedAt);
}

CanFrame Playback::produce(std::uint8_t& origin) {
    const Entry& entry = schedule_.front();
    const std::uint64_t frame = busMicros(entry.frame, clocksPerBit_);
    // Two timelines advance by the same frame durations, but only fedEnd_ also waits for
    // acceptedAt. With 100 us frames, one due to end at 1000 but accepted at 1200 gives 1000
    // against 1300, so 300 late; a next one due at 1100 gives 1100 against 1400, late again by the
    // same 300.
    onTimeEnd_ = later(entry.end, onTimeEnd_ + frame);
    fedEnd_ = later(later(entry.end, fedEnd_ + frame), entry.acceptedAt + frame);
    if (fedEnd_ > onTimeEnd_) {
        ++current_.late;
        current_.worstLate = later(current_.worstLate, fedEnd_ - onTimeEnd_);
    }
    const CanFrame produced = entry.frame;
    origin = entry.origin;
    schedule_.pop();
    ++current_.sent;
    return produced;
}

void Playback::describe(CtlPlaybackStateRecord& record, const CtlPlaybackChunkRecord& chunk, std::uint64_t now) const {
    record = {};
    record.play = current_.play;
    record.open = running(now) ? 1 : 0;
    record.waiting = schedule_.size();
    record.room = kPlaybackCapacity - schedule_.size();
    record.startMicros = start_;
    record.nowMicros = now;
    const std::uint32_t asked = (chunk.flags & kPlaybackStart) != 0 || chunk.play == 0 ? current_.play : chunk.play;
    const Outcome& outcome = asked == current_.play ? current_ : remembered_[asked % kRememberedPlays];
    // The slot may hold another play's outcome or none, so its number must match; otherwise known
    // stays 0.
    if (outcome.play != asked) return;
    record.known = 1;
    record.sent = outcome.sent;
    record.late = outcome.late;
    record.worstLateMicros = outcome.worstLate;
    record.clockMoved = outcome.clockMoved ? 1 : 0;
}

}  // namespace tlv
