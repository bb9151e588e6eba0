// The reader's waits: short after frames and after a wake, doubling when idle, never longer
// than three quarters of the time the card's queue takes to fill.
#include <gtest/gtest.h>

#include "poll_schedule.h"

namespace {

using brenlo::reader::PollSchedule;

TEST(PollSchedule, LongestWaitIsThreeQuartersOfTheCardQueuesFillTime) {
    // The wait is inverse to the bit rate: half the rate doubles 0.009024 to 0.018048. At 125'000
    // that rule would give 0.072192, so the upper limit of 0.05 applies instead.
    struct Case {
        double bitRate, longest;
    } cases[] = {{1'000'000, 0.009024}, {500'000, 0.018048}, {250'000, 0.036096}, {125'000, 0.05}, {10'000, 0.05}};
    for (const Case& c : cases) EXPECT_NEAR(PollSchedule(0.0002, c.bitRate).longest(), c.longest, 1e-9) << c.bitRate;
}

TEST(PollSchedule, ShortAfterFramesOrAWakeThenDoublingToTheLongest) {
    PollSchedule schedule(0.001, 1'000'000);
    EXPECT_EQ(schedule.afterPoll(3), 0.001);
    // Doubling 0.008 would give 0.016, which is above the longest wait for this bit rate, so the
    // wait stays at 0.009024.
    const double expected[] = {0.002, 0.004, 0.008, 0.009024, 0.009024};
    for (double wait : expected) EXPECT_NEAR(schedule.afterPoll(0), wait, 1e-12);
    EXPECT_EQ(schedule.afterPoll(1), 0.001) << "frames make it short again";
    EXPECT_EQ(schedule.afterPoll(0), 0.002);
    EXPECT_EQ(schedule.afterPoll(0), 0.004);
    schedule.wake();
    EXPECT_EQ(schedule.afterPoll(0), 0.0001) << "after a wake, an answer is looked for sooner";
    // Doubling goes on from the wait used after the wake, not from the short interval.
    EXPECT_EQ(schedule.afterPoll(0), 0.0002);
    schedule.wake();
    EXPECT_EQ(schedule.afterPoll(2), 0.001) << "frames found right after a wake: the short interval";
    schedule.wake();
    PollSchedule fast(0.00005, 1'000'000);
    fast.wake();
    EXPECT_EQ(fast.afterPoll(0), 0.00005) << "never longer than the short interval";
}

// At this bit rate the queue alone would allow 0.009024, but the longest wait does not drop below
// the interval asked for.
TEST(PollSchedule, AnIntervalLongerThanTheQueueAllowsIsKept) {
    EXPECT_EQ(PollSchedule(0.02, 1'000'000).longest(), 0.02);
}

}  // namespace
