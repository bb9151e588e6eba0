// When the reader polls the card next: at the short interval (the poll interval) after a poll that
// found frames, then twice as long after each empty poll, up to the longest interval the card's
// queue allows: three quarters of the time its 256 frames take to fill with the shortest frames at
// the channel's bit rate (the rest is left for the scheduler's delays), and at most half the period
// of the error counters. After a wake (a send, which may bring an answer within a frame's time) it
// polls at once, then from kAnswerPollSeconds on, doubling, so an answer is found a fraction of a
// millisecond after it arrived. Each wake-up costs tens of microseconds of CPU, so a stream is
// drained a poll interval's frames at a time rather than one by one.
#ifndef BRENLO_READER_POLL_SCHEDULE_H
#define BRENLO_READER_POLL_SCHEDULE_H

#include <algorithm>

namespace brenlo::reader {

constexpr double kCardQueueFrames = 256;
constexpr double kShortestFrameBits = 47;  // a standard data frame without data, interframe space included
constexpr double kCounterPeriodSeconds = 0.1;
constexpr unsigned kBurstFrames = 16;      // a drain this long has the counters read at once
constexpr double kAnswerPollSeconds = 0.0001;

inline double longestPollInterval(double bitRate) {
    return std::min(kCounterPeriodSeconds / 2, 0.75 * kCardQueueFrames * kShortestFrameBits / bitRate);
}

class PollSchedule {
public:
    PollSchedule(double shortest, double bitRate)
        : shortest_(shortest), longest_(std::max(shortest, longestPollInterval(bitRate))), interval_(shortest) {}

    // After a poll round that drained `drained` frames: the wait before the next.
    double afterPoll(unsigned drained) {
        if (drained)
            interval_ = shortest_;
        else if (woken_)
            interval_ = std::min(kAnswerPollSeconds, shortest_);
        else
            interval_ = std::min(2 * interval_, longest_);
        woken_ = false;
        return interval_;
    }

    // The reader polls at once, then from kAnswerPollSeconds on.
    void wake() { woken_ = true; }

    double longest() const { return longest_; }

private:
    double shortest_;
    double longest_;
    double interval_;
    bool woken_ = false;
};

}  // namespace brenlo::reader

#endif
