// When the reader polls the card next: at the short interval while frames flow (or shortly after a
// wake), then twice as long after each empty poll, up to the longest interval the card's queue
// allows: three quarters of the time its 256 frames take to fill with the shortest frames at the
// channel's bit rate (the rest is left for the scheduler's delays), and at most half the period
// of the error counters.
#ifndef BRENLO_READER_POLL_SCHEDULE_H
#define BRENLO_READER_POLL_SCHEDULE_H

#include <algorithm>

namespace brenlo::reader {

constexpr double kCardQueueFrames = 256;
constexpr double kShortestFrameBits = 47;  // a standard data frame without data, interframe space included
constexpr double kCounterPeriodSeconds = 0.1;
constexpr double kFlowingSeconds = 0.1;    // polls stay short this long after the last frame or wake
constexpr unsigned kBurstFrames = 16;      // a drain this long has the counters read at once

inline double longestPollInterval(double bitRate) {
    return std::min(kCounterPeriodSeconds / 2, 0.75 * kCardQueueFrames * kShortestFrameBits / bitRate);
}

class PollSchedule {
public:
    PollSchedule(double shortest, double bitRate)
        : shortest_(shortest), longest_(std::max(shortest, longestPollInterval(bitRate))), interval_(shortest) {}

    // After a poll round that drained `drained` frames at time now (seconds): the wait before the next.
    double afterPoll(unsigned drained, double now) {
        if (drained) lastActivity_ = now;
        if (now - lastActivity_ < kFlowingSeconds)
            interval_ = shortest_;
        else
            interval_ = std::min(2 * interval_, longest_);
        return interval_;
    }

    void wake(double now) {
        lastActivity_ = now;
        interval_ = shortest_;
    }

    double longest() const { return longest_; }

private:
    double shortest_;
    double longest_;
    double interval_;
    double lastActivity_ = -kFlowingSeconds;
};

}  // namespace brenlo::reader

#endif
