// The tick of Timer1: the fetch loop, the count in its label, the display and the two bounds of a
// pass, by time and by count.
#include <algorithm>

#include "panel_fixture.h"

namespace {

using TickEnd = Form1Handlers::TickEnd;

long countOf(const EventLog& log, const std::string& entry) {
    return static_cast<long>(std::count(log.begin(), log.end(), entry));
}

}  // namespace

TEST(Timer1Tick, WithNothingWaitingReadsOnceAndRewritesOnlyTheCounters) {
    Panel panel;
    EXPECT_EQ(panel.handlers.timer1Tick(), TickEnd::queueEmpty);
    EXPECT_THAT(panel.take(), ElementsAre("cpGetErrorCounters(0)", "cpGetCANMsg(0)", "Label6 = 101",
                                          "Label8 = 201"));
    EXPECT_EQ(panel.view.texts.at(PanelLabel::lblRcvCounter), "0");
    EXPECT_EQ(panel.view.texts.at(PanelLabel::lblMsg), "CAN Msg");
}

TEST(Timer1Tick, TakesThreeWaitingMessagesAndShowsTheLastWithTheLastCounterRead) {
    Panel panel;
    panel.library.queue = {{1, 1, {1}}, {2, 2, {2, 2}}, {1920, 3, {10, 60, 11}}};
    EXPECT_EQ(panel.handlers.timer1Tick(), TickEnd::queueEmpty);
    EXPECT_THAT(panel.take(),
                ElementsAre("cpGetErrorCounters(0)", "cpGetCANMsg(0)", "cpGetErrorCounters(0)", "cpGetCANMsg(0)",
                            "cpGetErrorCounters(0)", "cpGetCANMsg(0)", "cpGetErrorCounters(0)", "cpGetCANMsg(0)",
                            "lblRcvCounter = 3", "lblMsg = Ident = 1920 Size = 3 Msg = 10 60 11 0 0 0 0 0 ",
                            "Label6 = 104", "Label8 = 204"));
}

TEST(Timer1Tick, CountsOnFromTheLabelAcrossTicksAndChannels) {
    Panel panel;
    panel.library.queue = {{5, 0, {}}};
    panel.handlers.timer1Tick();
    panel.view.replies = {"3"};
    panel.handlers.command4Click();
    panel.library.queue = {{6, 0, {}}};
    panel.take();
    panel.handlers.timer1Tick();
    EXPECT_THAT(panel.take(), ElementsAre("cpGetErrorCounters(3)", "cpGetCANMsg(3)", "cpGetErrorCounters(3)",
                                          "cpGetCANMsg(3)", "lblRcvCounter = 2",
                                          "lblMsg = Ident = 6 Size = 0 Msg = 0 0 0 0 0 0 0 0 ", "Label6 = 104",
                                          "Label8 = 204"));
}

TEST(Timer1Tick, CountStaysExactBeyond64Bits) {
    Panel panel;
    panel.view.texts[PanelLabel::lblRcvCounter] = "18446744073709551615";
    panel.library.queue = {{1, 0, {}}, {1, 0, {}}};
    panel.handlers.timer1Tick();
    EXPECT_EQ(panel.view.texts.at(PanelLabel::lblRcvCounter), "18446744073709551617");
}

// A flood that never empties the queue, with each library call taking the given time: the pass
// ends at the first message after the time bound, or at the count bound if that comes first.
struct FloodCase {
    std::uint64_t microsecondsPerCall;
    long messages;
};

class Timer1TickInAFlood : public ::testing::TestWithParam<FloodCase> {};

TEST_P(Timer1TickInAFlood, StopsAtTheFirstBoundAndShowsTheLastMessageAndCounters) {
    Panel panel;
    panel.library.endlessQueue = true;
    panel.library.endlessMessage = {7, 2, {4, 5}};
    panel.library.microsecondsPerCall = GetParam().microsecondsPerCall;
    EXPECT_EQ(panel.handlers.timer1Tick(), TickEnd::boundReached);

    const long n = GetParam().messages;
    const EventLog log = panel.take();
    ASSERT_EQ(log.size(), std::size_t(2 * n + 4));
    EXPECT_EQ(countOf(log, "cpGetCANMsg(0)"), n);
    EXPECT_EQ(countOf(log, "cpGetErrorCounters(0)"), n);
    // The counters shown are those read before the last fetch of the pass.
    EXPECT_THAT(std::vector<std::string>(log.end() - 4, log.end()),
                ElementsAre("lblRcvCounter = " + std::to_string(n),
                            "lblMsg = Ident = 7 Size = 2 Msg = 4 5 0 0 0 0 0 0 ",
                            "Label6 = " + std::to_string(100 + n), "Label8 = " + std::to_string(200 + n)));
}

// The bounds are the README's figures, written out: 50 ms and 1000 messages. 50 ms at two calls a
// message: 100 us a call ends after message 250, 30 us after message 834 (50.04 ms); 20 us a call
// would take 1250 messages, more than the count bound.
constexpr long kDocumentedMessagesPerPass = 1000;

INSTANTIATE_TEST_SUITE_P(Bounds, Timer1TickInAFlood,
                         ::testing::Values(FloodCase{100, 250}, FloodCase{30, 834},
                                           FloodCase{20, kDocumentedMessagesPerPass},
                                           FloodCase{0, kDocumentedMessagesPerPass}));

TEST(Timer1Tick, WhatTheTimeBoundLeftIsTakenByTheNextPassesAndNothingIsLost) {
    Panel panel;
    panel.library.queue.assign(600, FakeMessage{1, 0, {}});
    panel.library.microsecondsPerCall = 100;
    EXPECT_EQ(panel.handlers.timer1Tick(), TickEnd::boundReached);
    EXPECT_EQ(panel.library.queue.size(), 350u);
    EXPECT_EQ(panel.handlers.timer1Tick(), TickEnd::boundReached);
    panel.take();
    EXPECT_EQ(panel.handlers.timer1Tick(), TickEnd::queueEmpty);
    const EventLog log = panel.take();
    EXPECT_EQ(countOf(log, "cpGetCANMsg(0)"), 100 + 1);
    EXPECT_EQ(panel.view.texts.at(PanelLabel::lblRcvCounter), "600");
}

TEST(Timer1Tick, WhatTheCountBoundLeftIsTakenAtTheNextTick) {
    Panel panel;
    const long bound = kDocumentedMessagesPerPass;
    panel.library.queue.assign(bound + 3, FakeMessage{1, 0, {}});
    EXPECT_EQ(panel.handlers.timer1Tick(), TickEnd::boundReached);
    EXPECT_EQ(panel.library.queue.size(), 3u);
    panel.take();
    EXPECT_EQ(panel.handlers.timer1Tick(), TickEnd::queueEmpty);
    const EventLog log = panel.take();
    const auto calls = std::count_if(log.begin(), log.end(), [](const std::string& e) { return e.rfind("cp", 0) == 0; });
    EXPECT_EQ(calls, 2 * 3 + 2);
    EXPECT_EQ(panel.view.texts.at(PanelLabel::lblRcvCounter), std::to_string(bound + 3));
}
