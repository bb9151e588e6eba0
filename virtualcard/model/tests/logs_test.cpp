// The bus and request logs: what reached the card, in order, with losses reported.
#include "test_card.h"

namespace tlv::test {
namespace {

using namespace brenlo;

TEST_F(CardTest, TheRequestLogHoldsEveryCardRequestWithItsBytesAndResult) {
    ASSERT_TRUE(request(1, IOCTL_CAN_BLINK_COMMS_LED, {1, 5, 0}));
    // The first byte no longer matches device 1, so the request fails, yet it must still take
    // sequence number 1 in the log.
    EXPECT_FALSE(request(1, IOCTL_CAN_BLINK_COMMS_LED, {0, 5, 0}));
    ASSERT_TRUE(request(0, IOCTL_CAN_GET_ERROR_COUNTERS, {0}, 20));
    // A failed request is logged under the device number the caller passed, here 7.
    EXPECT_FALSE(request(7, IOCTL_CAN_GET_CHANNEL_COUNT, {0}, 1));
    LogRead<RequestLogEntryRecord> read;
    ASSERT_TRUE(control.readAllRequestLog(0, read));
    ASSERT_EQ(read.entries.size(), 4u);
    // One past the last entry, 0 to 3, so passing it back continues without a repeat.
    EXPECT_EQ(read.nextSeq, 4u);
    EXPECT_EQ(read.lost, 0u);
    const RequestLogEntryRecord& blink = read.entries[0];
    EXPECT_EQ(blink.seq, 0u);
    EXPECT_EQ(blink.device, 1);
    EXPECT_EQ(blink.code, IOCTL_CAN_BLINK_COMMS_LED);
    EXPECT_EQ(loggedInput(blink), (std::vector<std::uint8_t>{1, 5, 0}));
    EXPECT_TRUE(blink.succeeded);
    // Exact equality holds because nothing advances the card's clock in this test.
    EXPECT_EQ(blink.micros, card.now());
    EXPECT_FALSE(read.entries[1].succeeded);
    EXPECT_EQ(read.entries[2].outSize, 20u);
    EXPECT_EQ(read.entries[2].returned, 20u);
    EXPECT_EQ(loggedOutput(read.entries[2]).size(), 20u);
    EXPECT_EQ(read.entries[3].device, 7);
    EXPECT_FALSE(read.entries[3].succeeded);

    // Control requests are not card requests: reading the log adds nothing to it.
    ASSERT_TRUE(control.readAllRequestLog(read.nextSeq, read));
    EXPECT_TRUE(read.entries.empty());
    EXPECT_EQ(read.nextSeq, 4u);
}

TEST_F(CardTest, LogsAreReadInBatchesSinceASequenceNumberAndReportLosses) {
    // Ten requests too many push out entries 0 to 9, leaving 10 as the oldest held.
    const unsigned total = kLogCapacity + 10;
    for (unsigned i = 0; i < total; ++i) ASSERT_TRUE(request(0, IOCTL_CAN_RESET_QUEUE, {0}));

    LogRead<RequestLogEntryRecord> batch;
    ASSERT_TRUE(control.readRequestLog(0, batch));
    EXPECT_EQ(batch.lost, 10u);
    ASSERT_EQ(batch.entries.size(), kLogBatch);
    EXPECT_EQ(batch.entries[0].seq, 10u);
    // Counted from the first entry returned, not from the 0 asked for.
    EXPECT_EQ(batch.nextSeq, 10u + kLogBatch);

    // Loss is relative to the number asked for: these three are still held, so none is reported.
    ASSERT_TRUE(control.readRequestLog(total - 3, batch));
    EXPECT_EQ(batch.lost, 0u);
    ASSERT_EQ(batch.entries.size(), 3u);
    EXPECT_EQ(batch.entries[2].seq, total - 1);

    LogRead<RequestLogEntryRecord> all;
    ASSERT_TRUE(control.readAllRequestLog(0, all));
    // The same ten, counted once for the whole read however many batches it takes.
    EXPECT_EQ(all.lost, 10u);
    ASSERT_EQ(all.entries.size(), kLogCapacity);
    // Consecutive numbers show no entry repeated or skipped where batches join.
    for (std::size_t i = 0; i < all.entries.size(); ++i) ASSERT_EQ(all.entries[i].seq, 10 + i);
    EXPECT_EQ(all.nextSeq, total);

    ASSERT_TRUE(control.readRequestLog(total + 100, batch));  // ahead of the log: nothing
    EXPECT_TRUE(batch.entries.empty());
}

TEST_F(CardTest, TheBusLogNumbersFramesInTheOrderTheyLeftTheBus) {
    ASSERT_TRUE(setBusParam(1));
    for (std::uint32_t identifier = 1; identifier <= 3; ++identifier) ASSERT_TRUE(remote(identifier));
    // Frames are logged as they leave the bus, so the clock must move before the read.
    card.advance(10000);
    LogRead<BusLogEntryRecord> read;
    // Starting at 1 passes over entry 0, the frame with identifier 1.
    ASSERT_TRUE(control.readAllBusLog(1, read));
    ASSERT_EQ(read.entries.size(), 2u);
    EXPECT_EQ(read.entries[0].seq, 1u);
    EXPECT_EQ(read.entries[0].identifier, 2u);
    EXPECT_EQ(read.entries[1].identifier, 3u);
    EXPECT_EQ(read.nextSeq, 3u);
    EXPECT_EQ(cardState().busLogNextSeq, 3u);
}

}  // namespace
}  // namespace tlv::test
