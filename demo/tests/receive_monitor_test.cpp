// The tick of Timer1: the fetch loop, the count in its label, the display and the flood bound.
#include <algorithm>

#include "panel_fixture.h"

TEST(Timer1Tick, WithNothingWaitingReadsOnceAndRewritesOnlyTheCounters) {
    Panel panel;
    panel.handlers.timer1Tick();
    EXPECT_THAT(panel.take(), ElementsAre("cpGetErrorCounters(0)", "cpGetCANMsg(0)", "Label6 = 101",
                                          "Label8 = 201"));
    EXPECT_EQ(panel.view.texts.at(PanelLabel::lblRcvCounter), "0");
    EXPECT_EQ(panel.view.texts.at(PanelLabel::lblMsg), "CAN Msg");
}

TEST(Timer1Tick, TakesThreeWaitingMessagesAndShowsTheLastWithTheLastCounterRead) {
    Panel panel;
    panel.library.queue = {{1, 1, {1}}, {2, 2, {2, 2}}, {1920, 3, {10, 60, 11}}};
    panel.handlers.timer1Tick();
    EXPECT_THAT(panel.take(),
                ElementsAre("cpGetErrorCounters(0)", "cpGetCANMsg(0)", "lblRcvCounter = 1",
                            "lblMsg = Ident = 1 Size = 1 Msg = 1 0 0 0 0 0 0 0 ",  //
                            "cpGetErrorCounters(0)", "cpGetCANMsg(0)", "lblRcvCounter = 2",
                            "lblMsg = Ident = 2 Size = 2 Msg = 2 2 0 0 0 0 0 0 ",  //
                            "cpGetErrorCounters(0)", "cpGetCANMsg(0)", "lblRcvCounter = 3",
                            "lblMsg = Ident = 1920 Size = 3 Msg = 10 60 11 0 0 0 0 0 ",  //
                            "cpGetErrorCounters(0)", "cpGetCANMsg(0)", "Label6 = 104", "Label8 = 204"));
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
    EXPECT_THAT(panel.take(), ElementsAre("cpGetErrorCounters(3)", "cpGetCANMsg(3)", "lblRcvCounter = 2",
                                          "lblMsg = Ident = 6 Size = 0 Msg = 0 0 0 0 0 0 0 0 ",
                                          "cpGetErrorCounters(3)", "cpGetCANMsg(3)", "Label6 = 104",
                                          "Label8 = 204"));
}

TEST(Timer1Tick, CountStaysExactBeyond32Bits) {
    Panel panel;
    panel.view.texts[PanelLabel::lblRcvCounter] = "4294967295";
    panel.library.queue = {{1, 0, {}}, {1, 0, {}}};
    panel.handlers.timer1Tick();
    EXPECT_EQ(panel.view.texts.at(PanelLabel::lblRcvCounter), "4294967297");
}

TEST(Timer1Tick, AFloodIsTakenAtMostTheBoundPerTick) {
    Panel panel;
    panel.library.endlessQueue = true;
    panel.handlers.timer1Tick();
    const int bound = Form1Handlers::kMaxMessagesPerTick;
    const EventLog log = panel.take();
    EXPECT_EQ(std::count(log.begin(), log.end(), "cpGetCANMsg(0)"), bound);
    EXPECT_EQ(std::count(log.begin(), log.end(), "cpGetErrorCounters(0)"), bound);
    EXPECT_EQ(panel.view.texts.at(PanelLabel::lblRcvCounter), std::to_string(bound));
    // The counters shown are those read before the last fetch of the tick.
    EXPECT_THAT(std::vector<std::string>(log.end() - 2, log.end()),
                ElementsAre("Label6 = " + std::to_string(100 + bound),
                            "Label8 = " + std::to_string(200 + bound)));
}

TEST(Timer1Tick, WhatTheBoundLeftIsTakenAtTheNextTick) {
    Panel panel;
    const int bound = Form1Handlers::kMaxMessagesPerTick;
    panel.library.queue.assign(bound + 3, FakeMessage{1, 0, {}});
    panel.handlers.timer1Tick();
    EXPECT_EQ(panel.library.queue.size(), 3u);
    panel.take();
    panel.handlers.timer1Tick();
    const EventLog log = panel.take();
    const auto calls = std::count_if(log.begin(), log.end(), [](const std::string& e) { return e.rfind("cp", 0) == 0; });
    EXPECT_EQ(calls, 2 * 3 + 2);
    EXPECT_EQ(panel.view.texts.at(PanelLabel::lblRcvCounter), std::to_string(bound + 3));
}
