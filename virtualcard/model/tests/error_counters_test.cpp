// The counters' walks as ISO 11898-1 defines them.
#include <gtest/gtest.h>

#include "error_counters.h"

namespace tlv::test {
namespace {

TEST(ErrorCounters, SixteenAcknowledgementErrorsMakeANodeErrorPassiveAndItStaysThere) {
    ErrorCounters counters;
    for (int n = 1; n <= 16; ++n) {
        EXPECT_EQ(counters.state(), ErrorState::active) << n;
        EXPECT_FALSE(counters.transmitError(true));
        EXPECT_EQ(counters.transmitCount(), 8u * n);
    }
    EXPECT_EQ(counters.state(), ErrorState::passive);
    for (int n = 0; n < 1000; ++n) EXPECT_FALSE(counters.transmitError(true));
    EXPECT_EQ(counters.transmitCount(), 128u);
    EXPECT_EQ(counters.state(), ErrorState::passive);
}

TEST(ErrorCounters, ThirtyTwoTransmitErrorsPutANodeBusOff) {
    ErrorCounters counters;
    for (int n = 1; n < 32; ++n) EXPECT_FALSE(counters.transmitError(false)) << n;
    EXPECT_EQ(counters.transmitCount(), 248u);
    EXPECT_EQ(counters.state(), ErrorState::passive);
    EXPECT_TRUE(counters.transmitError(false));
    EXPECT_EQ(counters.state(), ErrorState::busOff);
    EXPECT_FALSE(counters.transmitError(false)) << "a node bus off sends nothing";
    counters.recover();
    EXPECT_EQ(counters.state(), ErrorState::active);
    EXPECT_EQ(counters.transmitCount() + counters.receiveCount(), 0u);
}

TEST(ErrorCounters, FramesWithoutErrorBringANodeBackToErrorActive) {
    ErrorCounters counters;
    for (int n = 0; n < 17; ++n) counters.transmitError(false);  // 136
    EXPECT_EQ(counters.state(), ErrorState::passive);
    for (int n = 0; n < 8; ++n) counters.transmitted();
    EXPECT_EQ(counters.transmitCount(), 128u);
    EXPECT_EQ(counters.state(), ErrorState::passive);
    counters.transmitted();
    EXPECT_EQ(counters.state(), ErrorState::active);
    for (int n = 0; n < 200; ++n) counters.transmitted();
    EXPECT_EQ(counters.transmitCount(), 0u);
}

TEST(ErrorCounters, TheReceiveCountRisesByOneAndDropsTo127FromAbove) {
    ErrorCounters counters;
    for (int n = 0; n < 130; ++n) counters.receiveError();
    EXPECT_EQ(counters.receiveCount(), 130u);
    EXPECT_EQ(counters.state(), ErrorState::passive);
    counters.received();
    EXPECT_EQ(counters.receiveCount(), 127u);
    EXPECT_EQ(counters.state(), ErrorState::active);
    counters.received();
    EXPECT_EQ(counters.receiveCount(), 126u);
    for (int n = 0; n < 300; ++n) counters.receiveError();
    EXPECT_EQ(counters.receiveCount(), 255u);
}

TEST(ErrorCounters, AnErrorPassiveNodesOtherTransmitErrorsStillCount) {
    ErrorCounters counters;
    for (int n = 0; n < 16; ++n) counters.transmitError(true);
    EXPECT_FALSE(counters.transmitError(false));
    EXPECT_EQ(counters.transmitCount(), 136u);
}

}  // namespace
}  // namespace tlv::test
