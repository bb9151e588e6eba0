// Frames from other nodes: once, and from generators produced lazily as time passes.
#include "test_card.h"

namespace tlv::test {
namespace {

// 001#0000000000000000: 128 bits with the interframe space, at 8 us a bit.
constexpr std::uint64_t k001EightZeros125k = 1024;

class RemoteTraffic : public CardTest {
protected:
    // Device 0 gets the default 125 kbit/s and device 1 gets 250 kbit/s. Remote frames go out at
    // 125 kbit/s by default, so channel 0 can read them and channel 1 sees bus errors.
    void SetUp() override {
        ASSERT_TRUE(setBusParam(0));
        ASSERT_TRUE(setBusParam(1, k250k0, k250k1));
    }

    // A count of 0 sets no limit: the polling test below gets 100 frames from such a generator.
    CtlGeneratorRecord every(std::uint32_t gapMicros, std::uint32_t count = 0) {
        CtlGeneratorRecord config = generatorSettings();
        config.identifier = 0x100;
        config.gapMicros = gapMicros;
        config.count = count;
        return config;
    }
};

TEST_F(RemoteTraffic, ARemoteFrameReachesTheChannelsAtItsBitRate) {
    ASSERT_TRUE(remote(0x780, 3));
    // Long enough for the frame to end: with three bytes it takes at most 85 bit times of 8 µs,
    // 680 µs.
    card.advance(1000);
    EXPECT_EQ(drain(0), std::vector<std::uint32_t>{0x780});
    EXPECT_TRUE(drain(1).empty());
    EXPECT_EQ(state(1).busErrors, 1u);
    const BusLogEntryRecord entry = busLog().at(0);
    EXPECT_EQ(entry.origin, kOriginRemote);
    // A mask with one bit per device: bit 0 is set for device 0, and bit 1 stays clear because
    // device 1 runs at another rate.
    EXPECT_EQ(entry.deliveredTo, 0x1u);
}

TEST_F(RemoteTraffic, RemoteFramesWaitForTheBusAndBadOnesAreRefused) {
    const std::uint64_t start = card.now();
    ASSERT_TRUE(remote(0x1, 8));
    ASSERT_TRUE(remote(0x2, 8));
    card.advance(2 * k001EightZeros125k);
    const std::vector<BusLogEntryRecord> log = busLog();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1].startMicros, start + k001EightZeros125k);
    EXPECT_FALSE(remote(0x3, 9));
    EXPECT_FALSE(remote(0x3, 0, 0, 0));  // beyond 1 Mbit/s
    for (int i = 0; i < 32; ++i) ASSERT_TRUE(remote(0x4));
    EXPECT_FALSE(remote(0x4));  // the remote node holds 32 frames at most
}

TEST_F(RemoteTraffic, AGeneratorProducesExactlyTheFramesDueWhateverThePolling) {
    InProcessCard polled;
    ASSERT_TRUE(control.startGenerator(0, every(10000)));
    ASSERT_TRUE(polled.control().startGenerator(0, every(10000)));
    for (int i = 0; i < 995; ++i) {
        polled.advance(1000);
        // The answer is thrown away; the request itself is the polling. It makes this card account
        // for its frames in 995 small steps, while the fixture's card takes the same time in one.
        CtlCardStateRecord ignored{};
        ASSERT_TRUE(polled.control().cardState(ignored));
    }
    // The last frame is due at 990000 µs and ends at 991080, before this moment; the next would be
    // due at 1000000.
    card.advance(995000);
    const std::vector<BusLogEntryRecord> log = busLog();
    ASSERT_EQ(log.size(), 100u);  // due at 0, 10 ms, ... 990 ms; each left 1.08 ms later
    LogRead<BusLogEntryRecord> other;
    ASSERT_TRUE(polled.control().readAllBusLog(0, other));
    ASSERT_EQ(other.entries.size(), log.size());
    for (std::size_t i = 0; i < log.size(); ++i) {
        // Times are compared relative to the first entry, so the two cards' clocks need not start
        // at the same value.
        EXPECT_EQ(log[i].startMicros - log[0].startMicros, i * 10000);
        EXPECT_EQ(other.entries[i].startMicros - other.entries[0].startMicros, i * 10000);
        EXPECT_EQ(log[i].origin, kOriginGenerator0);
    }
    EXPECT_EQ(cardState().generators[0].produced, 100u);
    EXPECT_EQ(drain(0).size(), 100u);
}

TEST_F(RemoteTraffic, AGeneratorStopsAfterItsCountOrWhenStopped) {
    ASSERT_TRUE(control.startGenerator(0, every(2000, 5)));
    ASSERT_TRUE(control.startGenerator(1, every(2000)));
    card.advance(3000);
    ASSERT_TRUE(control.stopGenerator(1));
    card.advance(100000);
    EXPECT_FALSE(cardState().generators[0].active);
    unsigned fromSlot0 = 0, fromSlot1 = 0;
    for (const BusLogEntryRecord& entry : busLog()) {
        fromSlot0 += entry.origin == kOriginGenerator0;
        fromSlot1 += entry.origin == kOriginGenerator0 + 1;
    }
    EXPECT_EQ(fromSlot0, 5u);
    // Due at 0 and 2 ms; with the same identifier slot 0 goes first each time, and slot 1's second
    // frame still waited behind it when slot 1 stopped.
    EXPECT_EQ(fromSlot1, 1u);
}

TEST_F(RemoteTraffic, ANodeWaitsForTheBusAndSkipsThePeriodsItMissed) {
    ASSERT_TRUE(control.startGenerator(0, every(0, 5)));  // back to back, and it wins arbitration
    CtlGeneratorRecord later = every(100);
    later.identifier = 0x200;
    ASSERT_TRUE(control.startGenerator(1, later));
    card.advance(10 * 1100);
    const std::vector<BusLogEntryRecord> log = busLog();
    ASSERT_GE(log.size(), 10u);
    for (std::size_t i = 1; i < log.size(); ++i) {
        EXPECT_EQ(log[i].startMicros, log[i - 1].endMicros);
        EXPECT_EQ(log[i].origin, i < 5 ? kOriginGenerator0 : kOriginGenerator0 + 1) << i;
    }
    EXPECT_EQ(log[1].lostBy, 1u << (kLostByGenerator0Bit + 1));  // slot 1 came after the first had started
    const CtlCardStateRecord state = cardState();
    // Slot 1 waited through slot 0's five frames, about 50 of its periods, and then through its own.
    EXPECT_EQ(state.generators[0].produced, 5u);
    EXPECT_GT(state.generators[1].skipped, 50u);
}

TEST_F(RemoteTraffic, IdentifierAndDataModes) {
    CtlGeneratorRecord config = every(1000, 3);
    config.identifier = 0x7FE;
    config.identifierMode = GeneratorMode::increment;
    config.dataMode = GeneratorMode::increment;
    config.length = 2;
    ASSERT_TRUE(control.startGenerator(0, config));
    card.advance(10000);
    std::vector<BusLogEntryRecord> log = busLog();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].identifier, 0x7FEu);
    EXPECT_EQ(log[1].identifier, 0x7FFu);
    // The identifier wraps within 11 bits: 0x7FF is followed by 0.
    EXPECT_EQ(log[2].identifier, 0x000u);
    EXPECT_EQ(log[2].data[0], 2);
    EXPECT_EQ(log[2].length, 2);

    // Random: the same seed gives the same frames, another seed others.
    const auto randomFrames = [](std::uint32_t seed) {
        InProcessCard other;
        CtlGeneratorRecord random = generatorSettings();
        random.identifierMode = random.dataMode = GeneratorMode::random;
        random.length = kRandomLength;
        // Longer than the longest frame's 1080 µs, so no period is skipped, and 20 frames need
        // about 40 ms of the 100 ms given.
        random.gapMicros = 2000;
        random.count = 20;
        random.seed = seed;
        EXPECT_TRUE(other.control().startGenerator(3, random));
        other.advance(100000);
        LogRead<BusLogEntryRecord> read;
        EXPECT_TRUE(other.control().readAllBusLog(0, read));
        std::vector<std::uint64_t> frames;
        for (const BusLogEntryRecord& entry : read.entries) {
            EXPECT_LE(entry.identifier, 0x7FFu);
            EXPECT_LE(entry.length, 8);
            // Packs a frame into one number for comparing: identifier from bit 40, length in bits
            // 32 to 39, the first four data bytes below. The last four data bytes are not
            // compared.
            frames.push_back(std::uint64_t{entry.identifier} << 40 | std::uint64_t{entry.length} << 32 |
                             brenlo::loadLe32(entry.data));
        }
        return frames;
    };
    EXPECT_EQ(randomFrames(7).size(), 20u);
    EXPECT_EQ(randomFrames(7), randomFrames(7));
    EXPECT_NE(randomFrames(7), randomFrames(8));
}

TEST_F(RemoteTraffic, BadGeneratorSettingsAreRefused) {
    CtlGeneratorRecord config = every(1000);
    // Slots run from 0 to 3, so 4 is the first one refused, here and for stopGenerator below.
    EXPECT_FALSE(control.startGenerator(4, config));
    config.length = 9;
    EXPECT_FALSE(control.startGenerator(0, config));
    config = every(1000);
    config.timing0 = config.timing1 = 0;
    EXPECT_FALSE(control.startGenerator(0, config));
    EXPECT_FALSE(control.stopGenerator(4));
    // Stopping all generators succeeds even though none is running.
    EXPECT_TRUE(control.stopGenerator(kAllGenerators));
}

}  // namespace
}  // namespace tlv::test
