// Opening the card's devices: counts, device names, handles and the debug line.
#include "card_fixture.h"
#include "protocol.h"

namespace {

using Connect = CardTest;

// Bit n of the mask stands for device n, so 0xFFFFF, with bits 0 to 19 set, makes all twenty
// present. Each connect counts afresh: 2, then 0, then 20.
TEST_F(Connect, CountsTheDevicesThatOpened) {
    EXPECT_EQ(dll().cpConnectDriver(), 2u);
    ASSERT_TRUE(card().setPresentDevices(0));
    EXPECT_EQ(dll().cpConnectDriver(), 0u);
    ASSERT_TRUE(card().setPresentDevices(0xFFFFF));
    EXPECT_EQ(dll().cpConnectDriver(), 20u);
}

TEST_F(Connect, OnlyDevicesTwoAndFiveCountTwoAndServeOnlyThoseChannels) {
    ASSERT_TRUE(card().setPresentDevices((1u << 2) | (1u << 5)));
    EXPECT_EQ(dll().cpConnectDriver(), 2u);
    // Taken after connecting, so requests made while opening the devices stay out of the count.
    const std::uint64_t mark = requestLogMark();
    // Device 0 is absent, so this call answers 0 and sends nothing; the log therefore holds two
    // requests for three calls.
    EXPECT_EQ(dll().cpResetMsgQue(0), 0u);
    EXPECT_EQ(dll().cpResetMsgQue(2), 1u);
    EXPECT_EQ(dll().cpResetMsgQue(5), 1u);
    const auto requests = requestsSince(mark);
    // Must be fatal, since the lines below index both entries.
    ASSERT_EQ(requests.size(), 2u);
    // Two channels per card: device 2 is channel 0 of its card, device 5 channel 1.
    EXPECT_EQ(requests[0].device, 2);
    EXPECT_EQ(tlv::loggedInput(requests[0]), std::vector<std::uint8_t>{0});
    EXPECT_EQ(requests[1].device, 5);
    EXPECT_EQ(tlv::loggedInput(requests[1]), std::vector<std::uint8_t>{1});
}

TEST_F(Connect, TheHighestDeviceNameOpens) {
    ASSERT_TRUE(card().setPresentDevices(1u << 19));
    ASSERT_TRUE(card().setChannelsPerCard(4));
    EXPECT_EQ(dll().cpConnectDriver(), 1u);
    EXPECT_EQ(device(19).openHandles, 1u);
    const std::uint64_t mark = requestLogMark();
    EXPECT_EQ(dll().cpDisableCAN(19), 1u);
    const auto requests = requestsSince(mark);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(tlv::loggedInput(requests[0]), std::vector<std::uint8_t>{3});  // 19 mod 4
}

TEST_F(Connect, AFailedChannelCountQueryStillOpensTheChannelAsChannelZero) {
    ASSERT_TRUE(card().setPresentDevices(1u << 3));
    // With one channel per card, device 3 is channel 3 mod 1 = 0, the same channel the library
    // falls back to when the query fails. With more channels per card the two could differ and the
    // reset below could be refused.
    ASSERT_TRUE(card().setChannelsPerCard(1));
    ASSERT_TRUE(card().setChannelCountAnswer(tlv::ChannelCountAnswer::failure));
    EXPECT_EQ(dll().cpConnectDriver(), 1u);
    EXPECT_EQ(dll().cpResetMsgQue(3), 1u);  // the card takes channel 0 for device 3
}

TEST_F(Connect, AThousandReconnectsLeaveOneHandlePerPresentDevice) {
    ASSERT_TRUE(card().setPresentDevices((1u << 0) | (1u << 1) | (1u << 7)));
    // ASSERT ends the loop at the first wrong count instead of reporting up to a thousand
    // failures.
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(dll().cpConnectDriver(), 3u) << "reconnect " << i;
    for (unsigned n = 0; n < brenlo::kDeviceCount; ++n) {
        const bool present = n == 0 || n == 1 || n == 7;
        // If reconnecting did not close the old handles, a present device would show about a
        // thousand of them here. Absent devices must show none.
        EXPECT_EQ(device(n).openHandles, present ? 1u : 0u) << "TLVDEV_" << n;
    }
}

TEST_F(Connect, ChannelsAboveTheTableAndBeyondTheLowByte) {
    EXPECT_EQ(dll().cpConnectDriver(), 2u);
    const std::uint64_t mark = requestLogMark();
    const std::uint32_t untouched = Counters::kUntouched;
    // Result 0 with all three outputs still at 9: a channel beyond the table is turned away before
    // anything is written.
    EXPECT_EQ(counters(25), (Counters{0, untouched, untouched, untouched}));
    EXPECT_EQ(dll().cpBlinkCommsLED(20, 10), 0);
    // Neither call above may reach the card.
    EXPECT_TRUE(requestsSince(mark).empty());
    // Only the low byte of the channel's slot counts: 256 is channel 0, 257 channel 1.
    EXPECT_EQ(dll().cpBlinkCommsLED(256, 10), 1);
    EXPECT_EQ(dll().cpBlinkErrorLED(257, 33), 1);
    // Different LEDs and different values, 10 and 33, on the two channels would expose a mix-up of
    // either. The counts of 1 also show that the refused blink on channel 20 did not land here.
    EXPECT_EQ(device(0).commsLedCount, 1u);
    EXPECT_EQ(device(0).commsLedLast, 10);
    EXPECT_EQ(device(1).errorLedCount, 1u);
    EXPECT_EQ(device(1).errorLedLast, 33);
}

}  // namespace
