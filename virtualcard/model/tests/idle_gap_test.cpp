// Idle gaps: when nothing asks the card anything for a long time, its generators' frames up to
// then still count, as a real bus would have carried them, at a bounded cost per request.
#include "bit_timing.h"
#include "test_card.h"

namespace tlv::test {
namespace {

constexpr std::uint64_t kSecond = 1000000;
// An 8-byte frame occupies the bus 135 bits: 135 us at 1 Mbit/s, 1080 us at 125 kbit/s.
constexpr std::uint64_t kEightBytes1M = 135;
constexpr std::uint32_t kEightBytes125k = 1080;

struct Rate {
    std::uint8_t timing0, timing1;
};

Rate rate(std::uint32_t bitRate) {
    Rate r{};
    EXPECT_TRUE(timingForBitRate(bitRate, &r.timing0, &r.timing1));
    return r;
}

class IdleGap : public CardTest {
protected:
    // Device 0 at the generator's rate with open filters, device 1 at 125 kbit/s.
    void SetUp() override {
        ASSERT_TRUE(setBusParam(0, rate(1000000).timing0, rate(1000000).timing1));
        ASSERT_TRUE(setBusParam(1));
    }

    static CtlGeneratorRecord at1M(std::uint32_t gapMicros, std::uint32_t bitRate = 1000000) {
        CtlGeneratorRecord config = generatorSettings();
        config.length = 8;
        config.identifierMode = GeneratorMode::fixed;
        config.dataMode = GeneratorMode::fixed;
        config.timing0 = rate(bitRate).timing0;
        config.timing1 = rate(bitRate).timing1;
        config.identifier = 0x123;
        config.gapMicros = gapMicros;
        return config;
    }
};

TEST_F(IdleGap, ASaturatingGeneratorLeftAloneFiveSecondsFillsTheQueueAndCountsEveryOtherFrame) {
    ASSERT_TRUE(control.startGenerator(0, at1M(0)));
    card.advance(5 * kSecond);
    // Back to back from 0: frames 0 to 37036 have left by 5 s, frame 37037 is on the bus.
    const std::uint32_t carried = 5 * kSecond / kEightBytes1M;
    ASSERT_EQ(carried, 37037u);
    const CtlDeviceStateRecord receiver = state(0);
    EXPECT_EQ(receiver.framesReceived, kDefaultQueueCapacity);
    EXPECT_EQ(receiver.overruns, carried - kDefaultQueueCapacity);
    EXPECT_EQ(state(1).busErrors, carried);
    EXPECT_EQ(cardState().generators[0].produced, carried + 1);
    EXPECT_EQ(drain(0).size(), kDefaultQueueCapacity);
}

TEST_F(IdleGap, AnHourIdleCountsEveryPeriodAndTheGeneratorGoesOnRegularly) {
    CtlGeneratorRecord config = at1M(10000);
    ASSERT_TRUE(control.startGenerator(2, config));
    card.advance(3600 * kSecond);
    const GeneratorStateRecord generator = cardState().generators[2];
    EXPECT_EQ(generator.produced, 360001u);  // due at 0, 10 ms, ... 3600 s
    EXPECT_EQ(generator.skipped, 0u);
    EXPECT_EQ(state(0).framesReceived + state(0).overruns, 360000u) << "the last is on the bus";
    EXPECT_EQ(state(1).busErrors, 360000u);
    const std::uint64_t before = busLog().size();
    card.advance(25000);
    // The one on the bus at 3600 s, then those due 10 and 20 ms after it.
    const std::vector<BusLogEntryRecord> log = busLog();
    ASSERT_EQ(log.size(), before + 3);
    EXPECT_EQ(log[before + 2].startMicros - log[before].startMicros, 20000u);
}

TEST_F(IdleGap, FramesCountedInOneJumpAreNumberedInTheBusLogAndReadAsLost) {
    ASSERT_TRUE(control.startGenerator(2, at1M(10000)));
    card.advance(kSecond);
    LogRead<BusLogEntryRecord> before;
    ASSERT_TRUE(control.readAllBusLog(0, before));
    ASSERT_EQ(before.nextSeq, 100u);  // due at 0, 10 ms, ... 990 ms; the one due at 1 s is on the bus
    card.advance(3600 * kSecond);
    LogRead<BusLogEntryRecord> after;
    ASSERT_TRUE(control.readAllBusLog(before.nextSeq, after));
    const std::uint64_t carried = 360100;  // by 3601 s, the one due then still on the bus
    EXPECT_EQ(after.nextSeq, carried);
    EXPECT_EQ(cardState().busLogNextSeq, carried);
    ASSERT_GT(after.lost, 0u);
    EXPECT_EQ(after.lost + after.entries.size(), carried - before.nextSeq) << "every frame read or lost";
    for (std::size_t i = 0; i < after.entries.size(); ++i)
        EXPECT_EQ(after.entries[i].seq, before.nextSeq + after.lost + i);
}

TEST_F(IdleGap, FramesOfRandomLengthAreNotCountedInClosedFormButTheirPeriodsAreSkipped) {
    CtlGeneratorRecord config = at1M(10000);
    config.length = kRandomLength;
    ASSERT_TRUE(control.startGenerator(1, config));
    card.advance(3600 * kSecond);
    const GeneratorStateRecord generator = cardState().generators[1];
    EXPECT_EQ(generator.produced, 1 + kCatchUpFrames);  // the first when it started
    EXPECT_EQ(generator.produced + generator.skipped, 360001u);
}

// One jump over the idle time gives exactly what a card asked every millisecond gives.
struct GapCase {
    const char* name;
    std::uint32_t bitRate;  // of the generator and device 0
    std::uint32_t gapMicros;
    std::uint32_t count;
    GeneratorMode identifierMode;
    bool remoteFrameFirst;       // the generator's first frame waits for the bus
    std::uint16_t code, mask;    // device 0's filters
    int milliseconds = 2000;     // of idle time
};

TEST_F(IdleGap, OneJumpCountsWhatPollingEveryMillisecondCounts) {
    const GapCase cases[] = {
        {"back to back", 1000000, 0, 0, GeneratorMode::fixed, false, 0, 0xFFFF},
        {"gap shorter than a frame", 1000000, 100, 0, GeneratorMode::fixed, false, 0, 0xFFFF},
        {"a frame every millisecond", 1000000, 1000, 0, GeneratorMode::fixed, false, 0, 0xFFFF},
        {"off the grid, catching up", 1000000, kEightBytes1M + 5, 0, GeneratorMode::fixed, true, 0, 0xFFFF},
        // Still off the grid when one call's frames are used up: it gains 1 us a frame.
        {"off the grid for long", 125000, kEightBytes125k + 1, 0, GeneratorMode::fixed, true, 0, 0xFFFF},
        {"idle time ending off the grid", 125000, kEightBytes125k + 1, 0, GeneratorMode::fixed, true, 0, 0xFFFF, 1000},
        {"off the grid, gap equal to a frame", 125000, kEightBytes125k, 0, GeneratorMode::fixed, true, 0, 0xFFFF},
        {"stops after its count", 1000000, 0, 3000, GeneratorMode::fixed, false, 0, 0xFFFF},
        {"increasing identifiers", 1000000, 0, 0, GeneratorMode::increment, false, 0, 0xFFFF},
        {"refused by the filter", 1000000, 0, 0, GeneratorMode::fixed, false, 0x7FF << 5, 0x001F},
    };
    for (const GapCase& c : cases) {
        SCOPED_TRACE(c.name);
        InProcessCard jumped, polled;
        for (InProcessCard* one : {&jumped, &polled}) {
            CardControl& ctl = one->control();
            ASSERT_TRUE(ctl.resetToDefaults());
            // Code 2 0, mask 2 0: only identifier 0 passes it.
            const brenlo::BusParamRecord record = busParamRecord(0, rate(c.bitRate).timing0, rate(c.bitRate).timing1,
                                                                 c.code, c.mask, 0, 0);
            std::uint32_t returned = 0;
            ASSERT_TRUE(one->deviceRequest(0, brenlo::IOCTL_CAN_SET_BUS_PARAM, &record, sizeof record,
                                           nullptr, 0, &returned));
            if (c.remoteFrameFirst) {
                CtlRemoteFrameRecord frame = remoteFrame(rate(c.bitRate).timing0, rate(c.bitRate).timing1, 0);
                frame.length = 8;
                ASSERT_TRUE(ctl.sendRemoteFrame(frame));
            }
            CtlGeneratorRecord config = at1M(c.gapMicros, c.bitRate);
            config.count = c.count;
            config.identifierMode = c.identifierMode;
            config.identifier = 1;
            ASSERT_TRUE(ctl.startGenerator(0, config));
        }
        for (int ms = 0; ms < c.milliseconds; ++ms) {
            polled.advance(1000);
            CtlCardStateRecord ignored{};
            ASSERT_TRUE(polled.control().cardState(ignored));
        }
        jumped.advance(c.milliseconds * 1000ull);
        CtlDeviceStateRecord a{}, b{};
        CtlCardStateRecord x{}, y{};
        ASSERT_TRUE(jumped.control().deviceState(0, a) && polled.control().deviceState(0, b));
        ASSERT_TRUE(jumped.control().cardState(x) && polled.control().cardState(y));
        EXPECT_GT(x.generators[0].produced, kCatchUpFrames) << "the jump needs more than one call's frames";
        EXPECT_EQ(a.framesReceived, b.framesReceived);
        EXPECT_EQ(a.overruns, b.overruns);
        EXPECT_EQ(x.generators[0].produced, y.generators[0].produced);
        EXPECT_EQ(x.generators[0].skipped, y.generators[0].skipped);
        EXPECT_EQ(x.generators[0].active, y.generators[0].active);
        EXPECT_EQ(x.busFreeAt, y.busFreeAt);
        EXPECT_EQ(x.busLogNextSeq, y.busLogNextSeq) << "every frame that left the bus is numbered";
    }
}

}  // namespace
}  // namespace tlv::test
