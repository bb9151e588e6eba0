// The card's requests as the library sends them: sizes, cardChannel, answers.
#include "card_status.h"
#include "test_card.h"

namespace tlv::test {
namespace {

using namespace brenlo;

// One row of the table below. inSize is the shortest input record the code accepts. outSize is the
// output buffer the tests pass with it, 0 for codes that answer nothing.
struct CarriedChannelCase {
    std::uint32_t code;
    std::uint32_t inSize;
    std::uint32_t outSize;
};

// Every request that carries cardChannel, with its record sizes.
constexpr CarriedChannelCase kCarriesChannel[] = {
    {IOCTL_CAN_SEND_MSG, 16, 0},           {IOCTL_CAN_GET_MSG, 1, 16},
    {IOCTL_CAN_RESET_QUEUE, 1, 0},         {IOCTL_CAN_BLINK_COMMS_LED, 3, 0},
    {IOCTL_CAN_BLINK_ERROR_LED, 3, 0},     {IOCTL_CAN_SET_BUS_PARAM, 24, 0},
    {IOCTL_CAN_GET_ERROR_COUNTERS, 1, 20}, {IOCTL_CAN_RESET_ERROR_COUNTERS, 1, 0},
    {IOCTL_CAN_DISABLE, 1, 0},
};

// A valid record of the given size for device 3 (on the bus at 125 kbit/s) with byte 0 = channel.
std::vector<std::uint8_t> recordFor(std::uint32_t code, std::uint32_t size, std::uint8_t channel) {
    // The size must be at least 1, since byte 0 is written unconditionally; tests that need an
    // empty record pass {} instead.
    std::vector<std::uint8_t> record(size, 0);
    record[0] = channel;
    // Zeros behind the channel byte are enough for the other codes in the table. Bus parameters
    // are the exception, as their timing bytes must name a bit rate.
    if (code == IOCTL_CAN_SET_BUS_PARAM) {
        record[offsetof(BusParamRecord, timing0)] = 3;
        record[offsetof(BusParamRecord, timing1)] = 0x1C;
    }
    return record;
}

// Written out here rather than taken from card_defaults.h, so that a wrong default there fails.
TEST_F(CardTest, TheCardStartsAndResetsToTwoPresentDevicesOfTwoChannelsQueuesOf256AndLengthFF) {
    // The first pass checks a fresh card, then moves the settings off their defaults and resets.
    // The second pass therefore checks what the reset restored, not values that were never
    // touched.
    for (const char* when : {"at start", "after a reset"}) {
        SCOPED_TRACE(when);
        // This local hides the fixture's member of the same name until the end of the loop body.
        const CtlCardStateRecord card = cardState();
        EXPECT_EQ(card.presentDevices, 0x3u) << "TLVDEV_0 and TLVDEV_1";
        EXPECT_EQ(card.channelsPerCard, 2u);
        EXPECT_EQ(card.queueCapacity, 256u);
        EXPECT_EQ(card.emptyGetMsgMode, EmptyGetMsgAnswer::lengthByte);
        EXPECT_EQ(card.emptyGetMsgLength, 0xFFu);
        ASSERT_TRUE(control.setPresentDevices(0xF0001) && control.setChannelsPerCard(4) &&
                    control.setQueueCapacity(8) && control.setEmptyGetMsgAnswer(EmptyGetMsgAnswer::lengthByte, 0x10));
        ASSERT_TRUE(control.resetToDefaults());
    }
}

// A reset stops everything the card runs: the generators, the remote node's waiting frames and
// the channels' frames on the bus. After it the bus stays quiet however long the card runs, and a
// channel sends and the remote node queues as on a fresh card.
TEST_F(CardTest, AResetStopsEverythingTheCardRuns) {
    ASSERT_TRUE(setBusParam(0));
    ASSERT_TRUE(setBusParam(1));
    for (unsigned slot = 0; slot < kGeneratorCount; ++slot) {
        CtlGeneratorRecord settings = generatorSettings();
        settings.gapMicros = 1000;
        ASSERT_TRUE(control.startGenerator(slot, settings));
    }
    for (int i = 0; i < 8; ++i) ASSERT_TRUE(remote(0x780, 8));
    ASSERT_TRUE(send(0, 0x123, {1, 2, 3}));
    card.advance(100);  // all of it still on the bus or waiting for it
    ASSERT_TRUE(control.resetToDefaults());

    // The reset took both channels off the bus. Without setting their parameters again, channel 1
    // would receive nothing anyway and the checks below would prove nothing about leftover frames.
    ASSERT_TRUE(setBusParam(0));
    ASSERT_TRUE(setBusParam(1));
    // Two seconds are 2000 gaps of the 1000 us the generators were started with, so a generator
    // that survived the reset would show in the log and the counters.
    card.advance(2000000);
    const CtlCardStateRecord after = cardState();
    for (const GeneratorStateRecord& generator : after.generators) EXPECT_FALSE(generator.active);
    EXPECT_EQ(after.busLogNextSeq, 0u);
    EXPECT_TRUE(drain(1).empty());
    EXPECT_EQ(state(1).framesReceived, 0u);
    EXPECT_EQ(state(0).framesSent, 0u);

    const std::uint64_t sentAt = card.now();
    // Sent before the remote frames so that it finds the bus free. They queue behind it although
    // most of their identifiers are lower, so it must be the first log entry, starting at sentAt.
    // A busy time left from before the reset would push that start later.
    ASSERT_TRUE(send(0, 0x124, {}));
    // Had the 8 frames from before the reset stayed queued, only 24 places would be free and a
    // later call here would fail.
    for (int i = 0; i < 32; ++i) ASSERT_TRUE(remote(0x100 + i)) << "the remote node holds 32 frames again";
    // Ample time: even 33 eight-byte frames at 125 kbit/s, 1080 us each, need only 35.64 ms.
    card.advance(100000);
    const std::vector<BusLogEntryRecord> log = busLog();
    ASSERT_EQ(log.size(), 33u);
    EXPECT_EQ(log[0].identifier, 0x124u);
    EXPECT_EQ(log[0].startMicros, sentAt) << "the bus was free at once";
}

TEST_F(CardTest, ARequestCarryingAnotherCardChannelFails) {
    ASSERT_TRUE(control.setPresentDevices(1u << 5));
    // Devices are numbered through the cards, so with 4 channels each, device 5 is 5 % 4 = channel
    // 1 of the second card.
    ASSERT_TRUE(control.setChannelsPerCard(4));  // device 5 is channel 1 of its card
    for (const CarriedChannelCase& c : kCarriesChannel) {
        SCOPED_TRACE(::testing::Message() << std::hex << "code " << c.code);
        // Set again on each pass so that every code meets a channel on the bus, whatever the code
        // before it did.
        ASSERT_TRUE(request(5, IOCTL_CAN_SET_BUS_PARAM, recordFor(IOCTL_CAN_SET_BUS_PARAM, 24, 1)));
        // The wrong values are both neighbours of channel 1 and the device number itself. Sizes
        // match the succeeding request below, so byte 0 alone decides the outcome.
        for (std::uint8_t wrong : {0, 2, 5}) EXPECT_FALSE(request(5, c.code, recordFor(c.code, c.inSize, wrong), c.outSize));
        EXPECT_TRUE(request(5, c.code, recordFor(c.code, c.inSize, 1), c.outSize));
    }
}

TEST_F(CardTest, RecordsShorterThanTheirLayoutFail) {
    ASSERT_TRUE(setBusParam(1));
    for (const CarriedChannelCase& c : kCarriesChannel) {
        SCOPED_TRACE(::testing::Message() << std::hex << "code " << c.code);
        // For one-byte records, one byte less is the empty record, which is tried below for every
        // code.
        if (c.inSize > 1) {
            EXPECT_FALSE(request(1, c.code, recordFor(c.code, c.inSize - 1, 1), c.outSize));
        }
        EXPECT_FALSE(request(1, c.code, {}, c.outSize));
    }
    // Output buffers one byte too small. The error counters accept 8 bytes, two 32-bit counters,
    // although the full answer has 20, so 7 is the first size that fails.
    EXPECT_FALSE(request(1, IOCTL_CAN_GET_MSG, {1}, 15));
    EXPECT_FALSE(request(1, IOCTL_CAN_GET_ERROR_COUNTERS, {1}, 7));
    EXPECT_FALSE(request(1, IOCTL_CAN_READ_STATUS, {0}, 0));
    // Here the output is large enough and the missing input byte makes the request fail.
    EXPECT_FALSE(request(1, IOCTL_CAN_GET_CHANNEL_COUNT, {}, 1));
}

TEST_F(CardTest, EmptyGetMsgAnswersWithLengthByteFFByDefaultOrFailsBySetting) {
    ASSERT_TRUE(setBusParam(1));  // off the bus an empty GET_MSG fails whatever the setting
    Message message;
    ASSERT_TRUE(getMsg(1, message));
    EXPECT_EQ(message.length, 0xFF);
    ASSERT_TRUE(control.setEmptyGetMsgAnswer(EmptyGetMsgAnswer::lengthByte, 9));
    ASSERT_TRUE(getMsg(1, message));
    EXPECT_EQ(message.length, 9);
    ASSERT_TRUE(control.setEmptyGetMsgAnswer(EmptyGetMsgAnswer::failure));
    EXPECT_FALSE(getMsg(1, message));
}

TEST_F(CardTest, GetMsgWorksWithInputAndOutputInOneBuffer) {
    ASSERT_TRUE(setBusParam(1));
    ASSERT_TRUE(remote(0x321, 2));
    card.advance(1000);
    std::uint8_t buffer[16] = {1};
    std::uint32_t returned = 0;
    // Input and output overlap, so the channel in byte 0 has to be read before the answer is
    // written over it. In the answer, byte 11 is the length and bytes 12 to 15 the identifier, low
    // byte first.
    ASSERT_TRUE(card.deviceRequest(1, IOCTL_CAN_GET_MSG, buffer, 1, buffer, 16, &returned));
    EXPECT_EQ(returned, 16u);
    EXPECT_EQ(buffer[11], 2);
    EXPECT_EQ(loadLe32(buffer + 12), 0x321u);
}

TEST_F(CardTest, ErrorCountersAreAnsweredInTwentyBytesAndReset) {
    ASSERT_TRUE(setBusParam(0));
    // Channel 1 listens at 250 kbit/s while channel 0 sends at 125, so each of the three frames
    // below counts as one bus error on channel 1.
    ASSERT_TRUE(setBusParam(1, k250k0, k250k1));
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(send(0, 0x1, {}));
        // Lets each frame leave the bus first, since a sent frame occupies the transmit buffer
        // until then.
        card.advance(1000);
    }
    // Adds no bus errors and 5 overruns, so the two counters differ (3 and 5) and a swapped order
    // in the answer would show.
    ASSERT_TRUE(control.addErrors(1, 0, 5));
    std::vector<std::uint8_t> answer;
    ASSERT_TRUE(request(1, IOCTL_CAN_GET_ERROR_COUNTERS, {1}, 20, &answer));
    ASSERT_EQ(answer.size(), 20u);
    EXPECT_EQ(loadLe32(&answer[0]), 3u);
    EXPECT_EQ(loadLe32(&answer[4]), 5u);
    ASSERT_TRUE(request(1, IOCTL_CAN_RESET_ERROR_COUNTERS, {1}));
    ASSERT_TRUE(request(1, IOCTL_CAN_GET_ERROR_COUNTERS, {1}, 8, &answer));
    EXPECT_EQ(answer, std::vector<std::uint8_t>(8, 0));
}

TEST_F(CardTest, StatusByteShowsQueueTransmitBufferAndBus) {
    EXPECT_EQ(status(1), kStatusTransmitBufferFree);
    ASSERT_TRUE(setBusParam(0));
    ASSERT_TRUE(setBusParam(1));
    EXPECT_EQ(status(1), kStatusTransmitBufferFree | kStatusOnBus);
    ASSERT_TRUE(control.setTransmitDepth(1, 1));
    ASSERT_TRUE(send(1, 0x5, {}));
    EXPECT_EQ(status(1), kStatusOnBus);  // its one frame on the bus fills a queue of one
    card.advance(1000);
    EXPECT_EQ(status(0), kStatusReceiveDataWaiting | kStatusTransmitBufferFree | kStatusOnBus);
    ASSERT_TRUE(request(0, IOCTL_CAN_RESET_QUEUE, {0}));
    ASSERT_TRUE(request(0, IOCTL_CAN_DISABLE, {0}));
    EXPECT_EQ(status(0), kStatusTransmitBufferFree);
}

TEST_F(CardTest, DisableTakesTheChannelOffTheBusUntilItsParametersAreSetAgain) {
    ASSERT_TRUE(setBusParam(0));
    ASSERT_TRUE(setBusParam(1));
    ASSERT_TRUE(request(1, IOCTL_CAN_DISABLE, {1}));
    ASSERT_TRUE(send(0, 0x10, {}));
    card.advance(1000);
    EXPECT_TRUE(drain(1).empty());
    // Frame 0x10 passed while the channel was off the bus and is not delivered late: only 0x11
    // arrives.
    ASSERT_TRUE(setBusParam(1));
    ASSERT_TRUE(send(0, 0x11, {}));
    card.advance(1000);
    EXPECT_EQ(drain(1), std::vector<std::uint32_t>{0x11});
}

TEST_F(CardTest, BlinksAreCountedWithTheirLastValue) {
    // Byte 0 is the channel and byte 1 the value kept as the last one; each LED has its own count.
    ASSERT_TRUE(request(1, IOCTL_CAN_BLINK_COMMS_LED, {1, 5, 0}));
    ASSERT_TRUE(request(1, IOCTL_CAN_BLINK_COMMS_LED, {1, 9, 0}));
    ASSERT_TRUE(request(1, IOCTL_CAN_BLINK_ERROR_LED, {1, 7, 0}));
    const CtlDeviceStateRecord device = state(1);
    EXPECT_EQ(device.commsLedCount, 2u);
    EXPECT_EQ(device.commsLedLast, 9);
    EXPECT_EQ(device.errorLedCount, 1u);
    EXPECT_EQ(device.errorLedLast, 7);
}

TEST_F(CardTest, ChannelCountAnswersTheConfiguredChannelsPerCard) {
    std::vector<std::uint8_t> answer;
    ASSERT_TRUE(request(0, IOCTL_CAN_GET_CHANNEL_COUNT, {0}, 1, &answer));
    EXPECT_EQ(answer, std::vector<std::uint8_t>{2});
    ASSERT_TRUE(control.setChannelsPerCard(4));
    ASSERT_TRUE(request(0, IOCTL_CAN_GET_CHANNEL_COUNT, {0}, 1, &answer));
    EXPECT_EQ(answer, std::vector<std::uint8_t>{4});
    // Device 3 is not present, yet its state can be read. With 4 channels per card it is channel
    // 3; with 2 it would be channel 1.
    EXPECT_EQ(state(3).cardChannel, 3);
}

TEST_F(CardTest, AbsentDevicesAndUnknownCodesFail) {
    EXPECT_FALSE(request(2, IOCTL_CAN_GET_CHANNEL_COUNT, {0}, 1));
    EXPECT_FALSE(request(20, IOCTL_CAN_GET_CHANNEL_COUNT, {0}, 1));
    // The buffers are large enough for GET_MSG, so the unknown code is what fails rather than a
    // size.
    EXPECT_FALSE(request(0, requestCode(0x803), {0}, 16));
    EXPECT_FALSE(request(0, 0, {0}, 16));
    EXPECT_EQ(tlvCardDevicePresent(card.card(), 2), 0);
    EXPECT_EQ(tlvCardDevicePresent(card.card(), 1), 1);
}

TEST_F(CardTest, RemovingADeviceTakesItOffTheBusAndKeepsItsHandlesOpen) {
    ASSERT_TRUE(setBusParam(1));  // through the device's own handle
    const std::uint32_t second = card.openHandle(1);
    ASSERT_NE(second, TLV_CARD_NO_HANDLE);
    ASSERT_TRUE(control.setPresentDevices(0x1));
    ASSERT_TRUE(control.setPresentDevices(0x3));
    const CtlDeviceStateRecord device = state(1);
    EXPECT_FALSE(device.onBus);
    EXPECT_EQ(device.openHandles, 2u);
    EXPECT_EQ(status(1) & kStatusOnBus, 0);
    tlvCardHandleClosed(card.card(), second);
    tlvCardHandleClosed(card.card(), second);  // a handle closes once: the second close changes nothing
    EXPECT_EQ(state(1).openHandles, 1u);
}

}  // namespace
}  // namespace tlv::test
