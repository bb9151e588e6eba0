// Idle gaps: when nothing asks the card anything for a long time, its generators' frames up to
// then still count, as a real bus would have carried them, at a bounded cost per request.
#include <cstring>

#include "bit_timing.h"
#include "prng.h"
#include "test_card.h"

namespace tlv::test {
namespace {

constexpr std::uint64_t kSecond = 1000000;
// The generators' frame here, 123#0000000000000000, occupies the bus 125 bits with its stuff bits
// and the interframe space: 125 us at 1 Mbit/s, 1000 us at 125 kbit/s.
constexpr std::uint64_t kEightBytes1M = 125;
constexpr std::uint32_t kEightBytes125k = 1000;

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
    // Back to back from 0: frames 0 to 39999 have left by 5 s, frame 40000 is on the bus.
    const std::uint32_t carried = 5 * kSecond / kEightBytes1M;
    ASSERT_EQ(carried, 40000u);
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
    const std::uint64_t before = cardState().busLogNextSeq;
    card.advance(25000);
    // The one on the bus at 3600 s, then those due 10 and 20 ms after it.
    const std::vector<BusLogEntryRecord> log = busLog(before);
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[2].startMicros - log[0].startMicros, 20000u);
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
    EXPECT_EQ(after.entries.size(), kLogCapacity) << "the newest frames are kept, as polling keeps them";
    EXPECT_EQ(after.lost + after.entries.size(), carried - before.nextSeq) << "every frame read or lost";
    for (std::size_t i = 0; i < after.entries.size(); ++i)
        EXPECT_EQ(after.entries[i].seq, before.nextSeq + after.lost + i);
}

TEST(RandomSequence, DiscardingStepsEqualsDrawingThem) {
    for (const std::uint64_t count : {0ull, 1ull, 9ull, 1000ull, 123457ull}) {
        Prng drawn, discarded;
        drawn.seed(99);
        discarded.seed(99);
        for (std::uint64_t i = 0; i < count; ++i) drawn.next();
        discarded.discard(count);
        EXPECT_EQ(discarded.next(), drawn.next()) << count;
    }
}

// Past what one request carries frame by frame, every frame up to now is still counted: as
// produced, in the bus log's numbers, as an overrun where its filter takes it and as a bus error
// at another bit rate. Of two saturating nodes the lower identifier wins every arbitration, so it
// has the bus throughout and the other waits: the counts are exact.
TEST_F(IdleGap, PastTheFramesOneRequestCarriesEveryFrameIsStillCounted) {
    const std::uint16_t only123 = 0x123 << 5, anyLowBits = 0x001F;
    ASSERT_TRUE(setBusParam(0, rate(1000000).timing0, rate(1000000).timing1, only123, anyLowBits, only123, anyLowBits));
    CtlGeneratorRecord other = at1M(0);
    other.identifier = 0x456;
    ASSERT_TRUE(control.startGenerator(1, other));
    ASSERT_TRUE(control.startGenerator(0, at1M(0)));
    const std::uint64_t idle = 3 * 3600 * kSecond;
    card.advance(idle);
    const CtlCardStateRecord after = cardState();
    const std::uint64_t taken = after.generators[0].produced, waiting = after.generators[1].produced;
    const std::uint64_t onTheBus = idle / kEightBytes1M;  // back to back after slot 1's first
    ASSERT_GT(onTheBus, 4ull * kMaxFramesCarried);
    EXPECT_NEAR(double(taken), double(onTheBus), 2);
    EXPECT_EQ(waiting, 1u) << "its first frame, on the idle bus before slot 0 started";
    EXPECT_EQ(after.generators[0].skipped + after.generators[1].skipped, 0u) << "gap 0 has no periods";
    EXPECT_NEAR(double(state(0).framesReceived + state(0).overruns), double(taken), 2);
    EXPECT_NEAR(double(state(1).busErrors), double(taken + waiting), 4);
    EXPECT_NEAR(double(after.busLogNextSeq), double(taken + waiting), 4);
    // And the node goes on from there, frame by frame, and the other still waits.
    card.advance(10000);
    const CtlCardStateRecord later = cardState();
    EXPECT_NEAR(double(later.generators[0].produced - taken), 10000.0 / kEightBytes1M, 2);
    EXPECT_EQ(later.generators[1].produced, waiting);
}

// Counted past that limit, the error counters stop at 2^32 - 1 as they do frame by frame.
TEST_F(IdleGap, PastTheFramesOneRequestCarriesTheErrorCountersStopAtTheirLargest) {
    constexpr std::uint32_t kMost = 0xFFFFFFFFu;
    const std::uint16_t only123 = 0x123 << 5, anyLowBits = 0x001F;
    ASSERT_TRUE(setBusParam(0, rate(1000000).timing0, rate(1000000).timing1, only123, anyLowBits, only123, anyLowBits));
    ASSERT_TRUE(control.setQueueCapacity(1));
    ASSERT_TRUE(control.addErrors(0, 0, kMost - 1000));
    ASSERT_TRUE(control.addErrors(1, kMost - 1000, 0));
    CtlGeneratorRecord other = at1M(0);
    other.identifier = 0x456;
    ASSERT_TRUE(control.startGenerator(0, at1M(0)));
    ASSERT_TRUE(control.startGenerator(1, other));
    card.advance(3 * 3600 * kSecond);
    ASSERT_GT(cardState().busLogNextSeq, 4ull * kMaxFramesCarried);
    EXPECT_EQ(state(0).overruns, kMost);
    EXPECT_EQ(state(1).busErrors, kMost);
}

// One jump over the idle time gives exactly what a card asked every few milliseconds gives: the
// same deliveries, overruns, bus errors, queued frames and bus log, whatever the traffic.
struct Node {
    std::uint32_t bitRate;
    std::uint8_t length;  // or kRandomLength
    std::uint32_t gapMicros;
    GeneratorMode identifierMode = GeneratorMode::fixed;
    std::uint32_t count = 0;
};

struct GapCase {
    const char* name;
    std::vector<Node> nodes;
    bool remoteFrameFirst = false;          // the first frames wait for the bus
    std::uint16_t code = 0, mask = 0xFFFF;  // device 0's first filter; its second takes only 0
    std::uint64_t idleMicros = 2 * kSecond;
    std::uint64_t pollMicros = 1000;
};

constexpr std::uint8_t kRandom = kRandomLength;

const GapCase kGapCases[] = {
    {"back to back", {{1000000, 8, 0}}},
    {"gap shorter than a frame", {{1000000, 8, 100}}},
    {"a frame every millisecond", {{1000000, 8, 1000}}},
    {"off the grid, catching up", {{1000000, 8, kEightBytes1M + 5}}, true},
    {"off the grid for long", {{125000, 8, kEightBytes125k + 1}}, true},
    {"idle time ending off the grid", {{125000, 8, kEightBytes125k + 1}}, true, 0, 0xFFFF, kSecond},
    {"off the grid, gap equal to a frame", {{125000, 8, kEightBytes125k}}, true},
    {"stops after its count", {{1000000, 8, 0, GeneratorMode::fixed, 3000}}},
    {"increasing identifiers", {{1000000, 8, 0, GeneratorMode::increment}}},
    {"refused by the filter", {{1000000, 8, 0}}, false, 0x7FF << 5, 0x001F},
    {"random lengths back to back", {{1000000, kRandom, 0, GeneratorMode::random}}},
    {"random lengths 1 ms apart, counted", {{1000000, kRandom, 1000, GeneratorMode::fixed, 3000}}, false, 0,
     0xFFFF, 3500000},
    {"random identifiers, half filtered", {{1000000, kRandom, 0, GeneratorMode::random}}, false, 0x400 << 5,
     0x3FF << 5},
    {"two nodes sharing the bus", {{1000000, 8, 0}, {1000000, 2, 300, GeneratorMode::increment}}},
    {"three of mixed lengths",
     {{1000000, 1, 500}, {1000000, kRandom, 0, GeneratorMode::random}, {1000000, 8, 2000}}, false, 0, 0xFFFF,
     3500000},
    {"four saturating, two rates",
     {{1000000, kRandom, 0, GeneratorMode::random}, {125000, 8, 0}, {1000000, 0, 0, GeneratorMode::increment},
      {1000000, kRandom, 0, GeneratorMode::random, 20000}},
     true},
    {"four nodes for two minutes",
     {{1000000, kRandom, 0, GeneratorMode::random}, {1000000, 8, 700}, {1000000, kRandom, 50, GeneratorMode::increment},
      {125000, 3, 5000}},
     false, 0, 0xFFFF, 120 * kSecond, 50000},
};

// With secondListener, a handle of device 0's own that takes every frame and never reads listens
// beside the device's first one.
void startTraffic(InProcessCard& card, const GapCase& c, bool secondListener) {
    CardControl& ctl = card.control();
    ASSERT_TRUE(ctl.resetToDefaults());
    std::uint32_t returned = 0;
    const brenlo::BusParamRecord fast =
        CardTest::busParamRecord(0, rate(1000000).timing0, rate(1000000).timing1, c.code, c.mask, 0, 0);
    ASSERT_TRUE(card.deviceRequest(0, brenlo::IOCTL_CAN_SET_BUS_PARAM, &fast, sizeof fast, nullptr, 0, &returned));
    if (secondListener) {
        const brenlo::BusParamRecord all =
            CardTest::busParamRecord(0, rate(1000000).timing0, rate(1000000).timing1, 0, 0xFFFF, 0, 0xFFFF);
        ASSERT_TRUE(card.handleRequest(card.openHandle(0), brenlo::IOCTL_CAN_SET_BUS_PARAM, &all, sizeof all, nullptr, 0,
                                       &returned));
    }
    const brenlo::BusParamRecord slow = CardTest::busParamRecord(1, k125k0, k125k1, 0, 0xFFFF, 0, 0xFFFF);
    ASSERT_TRUE(card.deviceRequest(1, brenlo::IOCTL_CAN_SET_BUS_PARAM, &slow, sizeof slow, nullptr, 0, &returned));
    if (c.remoteFrameFirst) {
        CtlRemoteFrameRecord frame = remoteFrame(rate(1000000).timing0, rate(1000000).timing1, 0);
        frame.length = 8;
        ASSERT_TRUE(ctl.sendRemoteFrame(frame));
    }
    for (unsigned slot = 0; slot < c.nodes.size(); ++slot) {
        const Node& node = c.nodes[slot];
        CtlGeneratorRecord config = generatorSettings();
        config.timing0 = rate(node.bitRate).timing0;
        config.timing1 = rate(node.bitRate).timing1;
        config.length = node.length;
        config.gapMicros = node.gapMicros;
        config.identifierMode = node.identifierMode;
        config.dataMode = GeneratorMode::random;
        config.identifier = 1;
        config.count = node.count;
        config.seed = 7 + slot;
        ASSERT_TRUE(ctl.startGenerator(slot, config));
    }
}

// What a client can see of the card.
struct Seen {
    CtlCardStateRecord card;
    CtlDeviceStateRecord devices[2];
    std::vector<CtlHandleStateRecord> handles;
    LogRead<BusLogEntryRecord> log;
};

Seen look(InProcessCard& card) {
    Seen seen{};
    EXPECT_TRUE(card.control().cardState(seen.card));
    for (unsigned device = 0; device < 2; ++device)
        EXPECT_TRUE(card.control().deviceState(device, seen.devices[device]));
    EXPECT_TRUE(card.control().handleStates(seen.handles));
    EXPECT_TRUE(card.control().readAllBusLog(0, seen.log));
    return seen;
}

TEST(IdleGapTable, OneJumpCarriesExactlyWhatPollingCarries) {
    for (const GapCase& c : kGapCases)
    for (const bool secondListener : {false, true}) {
        SCOPED_TRACE(c.name + std::string(secondListener ? ", a second handle listening on TLVDEV_0" : ""));
        InProcessCard jumped, polled;
        startTraffic(jumped, c, secondListener);
        startTraffic(polled, c, secondListener);
        for (std::uint64_t t = 0; t < c.idleMicros; t += c.pollMicros) {
            polled.advance(c.pollMicros);
            CtlCardStateRecord ignored{};
            ASSERT_TRUE(polled.control().cardState(ignored));
        }
        jumped.advance(c.idleMicros);
        const Seen a = look(jumped), b = look(polled);
        EXPECT_GT(std::uint64_t{a.card.busLogNextSeq}, std::uint64_t{kCatchUpFrames}) << "a long idle time";
        for (unsigned device = 0; device < 2; ++device) {
            SCOPED_TRACE(device);
            EXPECT_EQ(a.devices[device].framesReceived, b.devices[device].framesReceived);
            EXPECT_EQ(a.devices[device].overruns, b.devices[device].overruns);
            EXPECT_EQ(a.devices[device].busErrors, b.devices[device].busErrors);
            EXPECT_EQ(a.devices[device].queueDepth, b.devices[device].queueDepth);
        }
        for (unsigned slot = 0; slot < kGeneratorCount; ++slot) {
            EXPECT_EQ(a.card.generators[slot].produced, b.card.generators[slot].produced) << slot;
            EXPECT_EQ(a.card.generators[slot].skipped, b.card.generators[slot].skipped) << slot;
            EXPECT_EQ(a.card.generators[slot].active, b.card.generators[slot].active) << slot;
        }
        ASSERT_EQ(a.handles.size(), secondListener ? 3u : 2u);
        ASSERT_EQ(a.handles.size(), b.handles.size());
        for (std::size_t n = 0; n < a.handles.size(); ++n)
            EXPECT_EQ(std::memcmp(&a.handles[n], &b.handles[n], sizeof(CtlHandleStateRecord)), 0) << "handle " << n;
        EXPECT_EQ(a.card.busFreeAt, b.card.busFreeAt);
        EXPECT_EQ(a.card.busLogNextSeq, b.card.busLogNextSeq) << "every frame that left the bus is numbered";
        // Both logs keep the same frames.
        ASSERT_EQ(a.log.entries.size(), b.log.entries.size());
        ASSERT_FALSE(a.log.entries.empty());
        const std::uint64_t firstA = a.log.entries.front().seq, firstB = b.log.entries.front().seq;
        for (std::uint64_t seq = firstA > firstB ? firstA : firstB; seq < a.log.nextSeq; ++seq)
            ASSERT_EQ(std::memcmp(&a.log.entries[seq - firstA], &b.log.entries[seq - firstB], sizeof(BusLogEntryRecord)), 0)
                << "bus log entry " << seq;
        // And the queue holds the same frames.
        for (std::uint32_t n = 0; n < std::uint32_t{a.devices[0].queueDepth}; ++n) {
            std::uint8_t in = 0, x[16] = {}, y[16] = {};
            std::uint32_t returned = 0;
            ASSERT_TRUE(jumped.deviceRequest(0, brenlo::IOCTL_CAN_GET_MSG, &in, 1, x, sizeof x, &returned));
            ASSERT_TRUE(polled.deviceRequest(0, brenlo::IOCTL_CAN_GET_MSG, &in, 1, y, sizeof y, &returned));
            ASSERT_EQ(std::memcmp(x, y, sizeof x), 0) << "queued frame " << n;
        }
    }
}

}  // namespace
}  // namespace tlv::test
