// The six buttons: channel selection with its replies, the test message and the one-call buttons.
#include <functional>

#include "panel_fixture.h"

namespace {

// Written out here instead of being built from panel_texts, so a changed title or prompt makes the
// tests fail.
const char* const kAskChannel0 = "input [Select Channel] Enter Channel number: default 0";
const char* const kBadReplyBox =
    "message [Select Channel] (warning) The channel number must be a whole number from 0 to 255.";

}  // namespace

// Each case starts from a new panel on channel 0, so a channelAfter of 0 after a refusal means the
// selection did not move.
struct ReplyCase {
    const char* reply;
    EventLog expected;  // after the input box
    std::uint8_t channelAfter;
};

class SelectChannel : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(SelectChannel, ActsOnTheReply) {
    Panel panel;
    panel.view.replies = {GetParam().reply};
    panel.handlers.command4Click();

    // The input box always comes first in the log; the case supplies only what follows it.
    EventLog expected{kAskChannel0};
    expected.insert(expected.end(), GetParam().expected.begin(), GetParam().expected.end());
    EXPECT_EQ(panel.take(), expected);
    EXPECT_EQ(panel.handlers.currentChannel(), GetParam().channelAfter);
}

// The order matters as well as the content: parameters, then the label, then the queue reset, as
// configureChannel does them.
EventLog configured(int channel) {
    const std::string n = std::to_string(channel);
    return {"cpSetBusParam(" + n + ",3,28,0,2047,0,2047)", "Label4 = Operating on Channel: " + n,
            "cpResetMsgQue(" + n + ")"};
}

// The empty reply ends the handler silently, while three blanks count as a reply and are refused
// once trimmed to nothing. "-1" fails at the minus sign, which is not a digit, and "256" is the
// first value past the limit: 25 * 10 + 6 exceeds 255.
INSTANTIATE_TEST_SUITE_P(
    Replies, SelectChannel,
    ::testing::Values(ReplyCase{"", {}, 0},  // Cancel, or an emptied reply
                      ReplyCase{"0", configured(0), 0},  // the default reply unchanged
                      ReplyCase{"7", configured(7), 7}, ReplyCase{"25", configured(25), 25},
                      ReplyCase{" 7\t", configured(7), 7}, ReplyCase{"   ", {kBadReplyBox}, 0},
                      ReplyCase{"abc", {kBadReplyBox}, 0}, ReplyCase{"-1", {kBadReplyBox}, 0},
                      ReplyCase{"256", {kBadReplyBox}, 0}));

// Three clicks use the three replies in turn: 7 is accepted, "x" is refused and the empty one
// cancels. The default offered by each later box shows which channel is still selected.
TEST(SelectChannelThenOn, ARefusedReplyKeepsTheChannelSelectedBefore) {
    Panel panel;
    panel.view.replies = {"7", "x", ""};
    panel.handlers.command4Click();
    // Drops the entries of the first selection, so the next check sees the second click alone.
    panel.take();
    panel.handlers.command4Click();
    EXPECT_THAT(panel.take(), ElementsAre("input [Select Channel] Enter Channel number: default 7",
                                          kBadReplyBox));
    panel.handlers.command4Click();
    EXPECT_THAT(panel.take(), ElementsAre("input [Select Channel] Enter Channel number: default 7"));
    EXPECT_EQ(panel.view.texts.at(PanelLabel::Label4), "Operating on Channel: 7");
}

TEST(SendMessage, SendsTheTestMessageFromAZeroedBufferAndShowsNothingWhenSent) {
    Panel panel;
    panel.handlers.command1Click();
    EXPECT_THAT(panel.take(), ElementsAre("cpSendCANMsg(0,[10 60 11],3,1920)"));
    // The log shows just the three bytes sent; the zeros behind them are visible only in the
    // fake's copy of the full buffer.
    EXPECT_THAT(panel.library.lastSendBuffer, ElementsAre(10, 60, 11, 0, 0, 0, 0, 0, 0, 0, 0));
}

TEST(SendMessage, RefusedNamesTheCurrentChannelInABoxWithTheAppTitle) {
    Panel panel;
    // Stays in force for both sends below, since nothing resets the fake in between.
    panel.library.sendResult = 0;
    panel.handlers.command1Click();
    EXPECT_THAT(panel.take(), ElementsAre("cpSendCANMsg(0,[10 60 11],3,1920)",
                                          "message [canpanel] (none) Error Sending Message to Channel 0"));

    // A second channel shows that the box text follows the selection and is not fixed at 0.
    panel.view.replies = {"25"};
    panel.handlers.command4Click();
    panel.take();
    panel.handlers.command1Click();
    EXPECT_THAT(panel.take(), ElementsAre("cpSendCANMsg(25,[10 60 11],3,1920)",
                                          "message [canpanel] (none) Error Sending Message to Channel 25"));
}

struct OneCallButton {
    const char* name;
    // Holds a pointer to a member function, which std::function calls on the handlers object it is
    // given.
    std::function<void(Form1Handlers&)> click;
    const char* onChannel0;
    const char* onChannel7;
};

class OneCallButtons : public ::testing::TestWithParam<OneCallButton> {};

TEST_P(OneCallButtons, MakeOneCallOnTheCurrentChannelAndShowNothing) {
    Panel panel;
    GetParam().click(panel.handlers);
    EXPECT_THAT(panel.take(), ElementsAre(GetParam().onChannel0));

    panel.view.replies = {"7"};
    panel.handlers.command4Click();
    panel.take();
    // The same button again on channel 7: a handler tied to channel 0 would pass the first check
    // and fail this one.
    GetParam().click(panel.handlers);
    EXPECT_THAT(panel.take(), ElementsAre(GetParam().onChannel7));
    // The button must also leave the selection alone; disabling a channel, for instance, does not
    // deselect it.
    EXPECT_EQ(panel.handlers.currentChannel(), 7);
}

INSTANTIATE_TEST_SUITE_P(
    Buttons, OneCallButtons,
    ::testing::Values(
        OneCallButton{"BlinkComms", &Form1Handlers::command2Click, "cpBlinkCommsLED(0,10)",
                      "cpBlinkCommsLED(7,10)"},
        OneCallButton{"BlinkError", &Form1Handlers::command3Click, "cpBlinkErrorLED(0,10)",
                      "cpBlinkErrorLED(7,10)"},
        OneCallButton{"Disable", &Form1Handlers::command5Click, "cpDisableCAN(0)", "cpDisableCAN(7)"},
        OneCallButton{"ResetCounters", &Form1Handlers::command6Click, "cpResetErrorCounters(0)",
                      "cpResetErrorCounters(7)"}),
    [](const auto& info) { return std::string(info.param.name); });
