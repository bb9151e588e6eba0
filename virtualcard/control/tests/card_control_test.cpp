// The control client and the control device's protocol, round trip through a card in memory.
#include <gtest/gtest.h>

#include "card_control.h"
#include "card_model.h"
#include "inprocess_card.h"

namespace tlv {
namespace {

// Drives a card in memory through the client and compares the state records that come back, so a
// value has to survive encoding, the card and decoding. GoogleTest builds a new fixture for each
// test, so each starts from a card with default settings. No test advances the clock, so the
// generator and playback counts are those of the starting instant. raw() goes around the client to
// send codes and buffer sizes that CardControl would not.
class CardControlTest : public ::testing::Test {
protected:
    InProcessCard card;
    CardControl& control = card.control();

    CtlCardStateRecord state() {
        CtlCardStateRecord result{};
        // Not ASSERT_TRUE: a fatal assertion returns without a value, which does not compile in a
        // function that returns a record.
        EXPECT_TRUE(control.cardState(result));
        return result;
    }
    bool raw(std::uint32_t code, std::uint32_t inSize, std::uint32_t outSize) {
        // The spare byte keeps data() usable for size 0, while the request is still told the exact
        // size.
        std::vector<std::uint8_t> in(inSize + 1), out(outSize + 1);
        std::uint32_t returned = 0;
        return card.request(code, in.data(), inSize, out.data(), outSize, &returned);
    }
};

TEST_F(CardControlTest, ConfigurationRoundTrips) {
    const CtlCardStateRecord defaults = state();
    EXPECT_EQ(defaults.presentDevices, kDefaultPresentDevices);
    EXPECT_EQ(defaults.channelsPerCard, kDefaultChannelsPerCard);
    EXPECT_EQ(defaults.queueCapacity, kDefaultQueueCapacity);
    EXPECT_EQ(defaults.emptyGetMsgMode, EmptyGetMsgAnswer::lengthByte);
    EXPECT_EQ(defaults.emptyGetMsgLength, kDefaultEmptyLengthByte);
    EXPECT_EQ(defaults.nowMicros, card.now());

    // 0xF0001 is bit 0 and bits 16 to 19: it adds TLVDEV_19 and drops TLVDEV_1, which the default
    // mask 0x3 had. The two presence checks at the end need both changes.
    ASSERT_TRUE(control.setPresentDevices(0xF0001));
    ASSERT_TRUE(control.setChannelsPerCard(20));
    ASSERT_TRUE(control.setQueueCapacity(kMaxQueueCapacity));
    ASSERT_TRUE(control.setEmptyGetMsgAnswer(EmptyGetMsgAnswer::failure));
    ASSERT_TRUE(control.setChannelCountAnswer(ChannelCountAnswer::value, 9));
    const CtlCardStateRecord changed = state();
    EXPECT_EQ(changed.presentDevices, 0xF0001u);
    EXPECT_EQ(changed.channelsPerCard, 20);
    EXPECT_EQ(changed.queueCapacity, kMaxQueueCapacity);
    EXPECT_EQ(changed.emptyGetMsgMode, EmptyGetMsgAnswer::failure);
    EXPECT_EQ(changed.channelCountMode, ChannelCountAnswer::value);
    EXPECT_EQ(changed.channelCountValue, 9);
    EXPECT_EQ(tlvCardDevicePresent(card.card(), 19), 1);
    EXPECT_EQ(tlvCardDevicePresent(card.card(), 1), 0);
}

TEST_F(CardControlTest, ValuesOutOfRangeAreRefusedAndChangeNothing) {
    EXPECT_FALSE(control.setPresentDevices(1u << 20));
    EXPECT_FALSE(control.setChannelsPerCard(0));
    EXPECT_FALSE(control.setChannelsPerCard(21));
    EXPECT_FALSE(control.setQueueCapacity(0));
    EXPECT_FALSE(control.setQueueCapacity(kMaxQueueCapacity + 1));
    // 8 is a length a real frame can have; the mode accepts only 9 to 255.
    EXPECT_FALSE(control.setEmptyGetMsgAnswer(EmptyGetMsgAnswer::lengthByte, 8));
    EXPECT_FALSE(control.setEmptyGetMsgAnswer(static_cast<EmptyGetMsgAnswer>(2)));
    EXPECT_FALSE(control.setChannelCountAnswer(static_cast<ChannelCountAnswer>(3)));
    EXPECT_FALSE(control.refuseSends(20, 1));
    EXPECT_FALSE(control.refuseSends(256, 1));  // not taken as device 0
    EXPECT_FALSE(control.failNextRequests(brenlo::IOCTL_CAN_DISABLE, 1, 20));
    EXPECT_FALSE(control.shortErrorCounters(0, 20));
    EXPECT_FALSE(control.addErrors(20, 1));
    CtlDeviceStateRecord device{};
    EXPECT_FALSE(control.deviceState(20, device));
    const CtlCardStateRecord unchanged = state();
    EXPECT_EQ(unchanged.presentDevices, kDefaultPresentDevices);
    EXPECT_EQ(unchanged.channelsPerCard, kDefaultChannelsPerCard);
    EXPECT_EQ(unchanged.queueCapacity, kDefaultQueueCapacity);
    EXPECT_EQ(unchanged.emptyGetMsgLength, kDefaultEmptyLengthByte);
}

TEST_F(CardControlTest, UnknownCodesAndShortBuffersFail) {
    EXPECT_FALSE(raw(controlCode(ControlRequest::count), 64, 64));
    // Function numbers start at bit 2 of a Windows control code, so 4 less is the function number
    // just below; the 1 added on the next line changes the transfer method bits instead.
    EXPECT_FALSE(raw(controlCode(ControlRequest::resetToDefaults) - 4, 64, 64));
    EXPECT_FALSE(raw(controlCode(ControlRequest::resetToDefaults) + 1, 64, 64));  // not a function's code
    EXPECT_FALSE(raw(brenlo::IOCTL_CAN_GET_MSG, 16, 16));  // a card request is no control request
    EXPECT_FALSE(raw(controlCode(ControlRequest::setQueueCapacity), sizeof(CtlValueRecord) - 1, 0));
    EXPECT_FALSE(raw(controlCode(ControlRequest::startGenerator), sizeof(CtlGeneratorRecord) - 1, 0));
    EXPECT_FALSE(raw(controlCode(ControlRequest::readBusLog), sizeof(CtlLogQueryRecord), sizeof(CtlBusLogRecord) - 1));
    EXPECT_FALSE(raw(controlCode(ControlRequest::readRequestLog), sizeof(CtlLogQueryRecord), sizeof(CtlRequestLogRecord) - 1));
    EXPECT_FALSE(raw(controlCode(ControlRequest::deviceState), sizeof(CtlValueRecord), sizeof(CtlDeviceStateRecord) - 1));
    EXPECT_FALSE(raw(controlCode(ControlRequest::cardState), 0, sizeof(CtlCardStateRecord) - 1));
    EXPECT_FALSE(raw(controlCode(ControlRequest::feedPlayback), sizeof(CtlPlaybackChunkRecord) - 1, sizeof(CtlPlaybackStateRecord)));
    EXPECT_FALSE(raw(controlCode(ControlRequest::feedPlayback), sizeof(CtlPlaybackChunkRecord), sizeof(CtlPlaybackStateRecord) - 1));
    // The same request with the full size succeeds without input, so the cardState refusal above
    // comes from the one missing byte.
    EXPECT_TRUE(raw(controlCode(ControlRequest::cardState), 0, sizeof(CtlCardStateRecord)));
}

TEST_F(CardControlTest, DeviceStateShowsWhatTheDeviceWasToldAndHandlesOpened) {
    brenlo::BusParamRecord record{};
    record.cardChannel = 1;
    record.code1 = {{0x24, 0x60}, {0, 0}};
    record.mask1 = {{0x00, 0x1F}, {0, 0}};
    record.code2 = {{0x12, 0x34}, {0, 0}};
    record.mask2 = {{0xFF, 0xFF}, {0, 0}};
    record.timing0 = 1;
    record.timing1 = 0x1C;
    std::uint32_t returned = 0;
    tlvCardHandleOpened(card.card(), 1);
    tlvCardHandleOpened(card.card(), 1);
    ASSERT_TRUE(card.deviceRequest(1, brenlo::IOCTL_CAN_SET_BUS_PARAM, &record, sizeof record, nullptr, 0, &returned));
    ASSERT_TRUE(control.refuseSends(1, 3));
    CtlDeviceStateRecord device{};
    ASSERT_TRUE(control.deviceState(1, device));
    EXPECT_TRUE(device.present);
    EXPECT_TRUE(device.onBus);
    EXPECT_EQ(device.cardChannel, 1);
    EXPECT_EQ(device.openHandles, 3u);  // the two opened here and the one the requests go through
    EXPECT_EQ(device.bitRate, 250000u);
    EXPECT_EQ(device.timing0, 1);
    EXPECT_EQ(device.timing1, 0x1C);
    EXPECT_EQ(device.code1, 0x2460);
    EXPECT_EQ(device.mask1, 0x001F);
    EXPECT_EQ(device.code2, 0x1234);
    EXPECT_EQ(device.mask2, 0xFFFF);
    EXPECT_EQ(device.refuseSendsLeft, 3u);
    ASSERT_TRUE(control.deviceState(2, device));
    EXPECT_FALSE(device.present);
}

TEST_F(CardControlTest, GeneratorStateRoundTrips) {
    CtlGeneratorRecord config = generatorSettings();
    config.timing0 = 0;
    config.timing1 = 0x14;
    config.identifierMode = GeneratorMode::increment;
    config.dataMode = GeneratorMode::random;
    config.length = kRandomLength;
    config.identifier = 0x42;
    config.gapMicros = 5000;
    config.count = 10;
    ASSERT_TRUE(control.startGenerator(3, config));
    const GeneratorStateRecord generator = state().generators[3];
    EXPECT_TRUE(generator.active);
    EXPECT_EQ(generator.timing1, 0x14);
    EXPECT_EQ(generator.identifierMode, GeneratorMode::increment);
    EXPECT_EQ(generator.dataMode, GeneratorMode::random);
    EXPECT_EQ(generator.length, kRandomLength);
    // Still the starting identifier, although increment mode has already produced a frame.
    EXPECT_EQ(generator.identifier, 0x42u);
    EXPECT_EQ(generator.gapMicros, 5000u);
    EXPECT_EQ(generator.produced, 1u);  // the first frame is due at once
    EXPECT_EQ(generator.remaining, 9u);
    EXPECT_FALSE(state().generators[0].active);
}

TEST_F(CardControlTest, PlaybackStateRoundTripsAndStopEndsThePlay) {
    CtlPlaybackChunkRecord chunk{};
    chunk.timing0 = 3;
    chunk.timing1 = 0x1C;
    chunk.flags = kPlaybackStart;
    chunk.count = 2;
    chunk.frames[0].origin = chunk.frames[1].origin = kOriginPlayback;
    chunk.frames[1].endMicros = 1000000;
    CtlPlaybackStateRecord played{};
    ASSERT_TRUE(control.feedPlayback(chunk, played));
    EXPECT_EQ(played.play, 1u);
    EXPECT_EQ(played.open, 1);
    EXPECT_EQ(played.accepted, 2);
    EXPECT_EQ(played.sent, 1u);  // the first frame goes on the bus at once
    EXPECT_EQ(played.waiting, 1u);
    EXPECT_EQ(played.room, kPlaybackCapacity - 1);
    EXPECT_EQ(played.nowMicros, card.now());
    EXPECT_EQ(played.startMicros, card.now() + 424);  // the first frame, 000#: 50 bits and 3 of interframe space at 125 kbit/s
    ASSERT_TRUE(control.stopPlayback());
    chunk.flags = 0;
    chunk.count = 0;
    chunk.play = played.play;
    ASSERT_TRUE(control.feedPlayback(chunk, played));
    EXPECT_EQ(played.open, 0);
    EXPECT_EQ(played.waiting, 0u);
}

}  // namespace
}  // namespace tlv
