// Form1's Load: the count, channel 0's configuration and the missing-library end.
#include "panel_fixture.h"

TEST(FormLoad, WithoutLibraryShowsTheMissingBoxAndEndsWithNothingElse) {
    Panel panel;
    panel.library.connectCount.reset();
    panel.handlers.formLoad();
    EXPECT_THAT(panel.take(),
                ElementsAre("cpConnectDriver()",
                            "message [DLL Missing] (information) Please copy the BRENLO.DLL into Windows "
                            "directory.",
                            "end"));
    EXPECT_EQ(panel.view.texts.at(PanelLabel::Label1), "Label1");
}

struct NoChannelCase {
    std::int32_t count;
    const char* label1;
};

class FormLoadWithoutChannels : public ::testing::TestWithParam<NoChannelCase> {};

TEST_P(FormLoadWithoutChannels, OnlyShowsTheCountAndLeavesChannel0Alone) {
    Panel panel;
    panel.library.connectCount = GetParam().count;
    panel.handlers.formLoad();
    EXPECT_THAT(panel.take(), ElementsAre("cpConnectDriver()", GetParam().label1));
    EXPECT_EQ(panel.view.texts.at(PanelLabel::Label4), "Label1");
}

INSTANTIATE_TEST_SUITE_P(Counts, FormLoadWithoutChannels,
                         ::testing::Values(NoChannelCase{0, "Label1 = Channels Available = 0"},
                                           NoChannelCase{-1, "Label1 = Channels Available = -1"}));

// Two channels opened, whichever they are (for instance only devices 2 and 5): channel 0 is
// configured all the same, since the count does not say which channels opened.
TEST(FormLoad, WithTwoChannelsConfiguresChannel0InOrder) {
    Panel panel;
    panel.library.connectCount = 2;
    panel.handlers.formLoad();
    EXPECT_THAT(panel.take(), ElementsAre("cpConnectDriver()", "Label1 = Channels Available = 2",
                                          "cpSetBusParam(0,3,28,0,2047,0,2047)",
                                          "Label4 = Operating on Channel: 0", "cpResetMsgQue(0)"));
    EXPECT_EQ(panel.handlers.currentChannel(), 0);
}
