// The card's own clock: ticks between requests move the bus on as the next request would have,
// so a client sees exactly what it saw without them, and they stop once nothing is left to carry.
#include <cstring>
#include <random>
#include <vector>

#include "bit_timing.h"
#include "test_card.h"

namespace tlv::test {
namespace {

constexpr std::uint64_t kSecond = 1000000;
constexpr std::uint64_t kUnbounded = ~std::uint64_t{0};

CtlGeneratorRecord node(std::uint32_t bitRate, std::uint8_t length, std::uint32_t gapMicros, GeneratorMode identifiers,
                        std::uint32_t seed) {
    CtlGeneratorRecord config = generatorSettings();
    config.timing0 = rate(bitRate).timing0;
    config.timing1 = rate(bitRate).timing1;
    config.length = length;
    config.gapMicros = gapMicros;
    config.identifierMode = identifiers;
    config.dataMode = GeneratorMode::random;
    config.seed = seed;
    return config;
}

// Traffic of every kind a tick carries: generators at two bit rates with random lengths and
// identifiers, one that stops after its count, a played log and a remote frame. Device 0 at
// 1 Mbit/s takes half of the identifiers, device 1 at 125 kbit/s every one.
void startTraffic(InProcessCard& card) {
    CardControl& control = card.control();
    ASSERT_TRUE(control.resetToDefaults());
    std::uint32_t returned = 0;
    const brenlo::BusParamRecord fast = CardTest::busParamRecord(0, rate(1000000).timing0, rate(1000000).timing1,
                                                                 0x400 << 5, 0x3FF << 5, 0, 0);
    ASSERT_TRUE(card.deviceRequest(0, brenlo::IOCTL_CAN_SET_BUS_PARAM, &fast, sizeof fast, nullptr, 0, &returned));
    const brenlo::BusParamRecord slow = CardTest::busParamRecord(1, k125k0, k125k1, 0, 0xFFFF, 0, 0xFFFF);
    ASSERT_TRUE(card.deviceRequest(1, brenlo::IOCTL_CAN_SET_BUS_PARAM, &slow, sizeof slow, nullptr, 0, &returned));
    ASSERT_TRUE(control.startGenerator(0, node(1000000, kRandomLength, 0, GeneratorMode::random, 3)));
    ASSERT_TRUE(control.startGenerator(1, node(125000, 8, 1500, GeneratorMode::increment, 4)));
    CtlGeneratorRecord counted = node(1000000, 2, 300, GeneratorMode::fixed, 5);
    counted.count = 400;
    ASSERT_TRUE(control.startGenerator(2, counted));
    CtlPlaybackChunkRecord chunk{};
    chunk.timing0 = k125k0;
    chunk.timing1 = k125k1;
    chunk.flags = kPlaybackStart | kPlaybackLast;
    chunk.count = kPlaybackChunk;
    for (unsigned n = 0; n < kPlaybackChunk; ++n) {
        chunk.frames[n].endMicros = n * 7919;
        chunk.frames[n].identifier = 0x600 + n;
        chunk.frames[n].length = static_cast<std::uint8_t>(n % 9);
        chunk.frames[n].origin = kOriginPlayback;
    }
    CtlPlaybackStateRecord played{};
    ASSERT_TRUE(control.feedPlayback(chunk, played));
    CtlRemoteFrameRecord remote = remoteFrame(k125k0, k125k1, 0x7AB, {1, 2, 3});
    ASSERT_TRUE(control.sendRemoteFrame(remote));
}

// A client's request, as the library makes them, drawn at random.
struct ClientRequest {
    unsigned device;
    std::uint32_t code;
    std::vector<std::uint8_t> in;
    std::uint32_t outSize;
};

ClientRequest drawRequest(std::mt19937& random) {
    const unsigned device = random() % 2;
    const std::uint8_t channel = static_cast<std::uint8_t>(device);
    switch (random() % 4) {
    case 0:
        return {device, brenlo::IOCTL_CAN_GET_MSG, {channel}, 16};
    case 1: {
        brenlo::CanMsgRecord record{};
        record.cardChannel = channel;
        record.length = static_cast<std::uint8_t>(random() % 9);
        record.identifier = 0x100 + random() % 0x100;
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(&record);
        return {device, brenlo::IOCTL_CAN_SEND_MSG, {bytes, bytes + sizeof record}, 0};
    }
    case 2:
        return {device, brenlo::IOCTL_CAN_READ_STATUS, {channel}, 1};
    default:
        return {device, brenlo::IOCTL_CAN_GET_ERROR_COUNTERS, {channel}, 12};
    }
}

std::vector<std::uint8_t> answer(InProcessCard& card, const ClientRequest& request, bool& ok) {
    std::vector<std::uint8_t> out(request.outSize + 1, 0);
    std::uint32_t returned = 0;
    ok = card.deviceRequest(request.device, request.code, request.in.data(), static_cast<std::uint32_t>(request.in.size()),
                            out.data(), request.outSize, &returned);
    out.resize(returned);
    return out;
}

template <typename Entry>
std::vector<Entry> wholeLog(bool (CardControl::*read)(std::uint64_t, LogRead<Entry>&), InProcessCard& card) {
    LogRead<Entry> log;
    EXPECT_TRUE((card.control().*read)(0, log));
    return log.entries;
}

template <typename Entry>
bool sameEntries(const std::vector<Entry>& a, const std::vector<Entry>& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(Entry)) == 0);
}

struct TickPattern {
    const char* name;
    std::uint32_t seed;
    std::uint64_t longestGapMicros;  // between two requests
    std::uint64_t stepMicros;        // of each tick
};

const TickPattern kPatterns[] = {
    {"ticks of any length between frequent requests", 1, 3000, kUnbounded},
    {"short steps, the card behind at every tick", 2, 20000, 250},
    {"a step of one microsecond", 3, 2000, 1},
    {"long gaps, ticks of 10 ms", 4, 200000, 10000},
};

// Requests alone, and the same requests with ticks at random points between them: every answer,
// the request log, the bus log, the queues and the counters are the same.
TEST(OwnClock, TicksBetweenRequestsChangeNothingAClientSees) {
    for (const TickPattern& pattern : kPatterns) {
        SCOPED_TRACE(pattern.name);
        InProcessCard alone, ticked;
        startTraffic(alone);
        startTraffic(ticked);
        std::mt19937 random(pattern.seed);
        std::uint64_t ticks = 0;
        for (int n = 0; n < 600; ++n) {
            const std::uint64_t gap = 1 + random() % pattern.longestGapMicros;
            // Ticks at random points of the gap, the last possibly at the request's own time.
            for (std::uint64_t at = random() % (gap + 1); at <= gap; at += 1 + random() % (gap + 1)) {
                ticked.advance(at - (ticked.now() - alone.now()));
                while (ticked.tick(pattern.stepMicros) == TLV_CARD_BEHIND) ++ticks;
                ++ticks;
            }
            alone.advance(gap);
            ticked.advance(alone.now() - ticked.now());
            const ClientRequest request = drawRequest(random);
            bool okAlone = false, okTicked = false;
            const std::vector<std::uint8_t> a = answer(alone, request, okAlone), b = answer(ticked, request, okTicked);
            ASSERT_EQ(okAlone, okTicked) << "request " << n;
            ASSERT_EQ(a, b) << "request " << n;
        }
        EXPECT_GT(ticks, 600u);
        for (unsigned device = 0; device < 2; ++device) {
            CtlDeviceStateRecord x{}, y{};
            ASSERT_TRUE(alone.control().deviceState(device, x));
            ASSERT_TRUE(ticked.control().deviceState(device, y));
            EXPECT_EQ(std::memcmp(&x, &y, sizeof x), 0) << "device " << device;
        }
        CtlCardStateRecord x{}, y{};
        ASSERT_TRUE(alone.control().cardState(x));
        ASSERT_TRUE(ticked.control().cardState(y));
        EXPECT_EQ(std::memcmp(&x, &y, sizeof x), 0) << "card state";
        EXPECT_GT(x.busLogNextSeq, 1000u) << "traffic flowed";
        EXPECT_TRUE(sameEntries(wholeLog(&CardControl::readAllBusLog, alone), wholeLog(&CardControl::readAllBusLog, ticked)));
        EXPECT_TRUE(sameEntries(wholeLog(&CardControl::readAllRequestLog, alone),
                                wholeLog(&CardControl::readAllRequestLog, ticked)));
    }
}

class OwnClockTicks : public CardTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(setBusParam(0));
        ASSERT_TRUE(setBusParam(1, k250k0, k250k1));
    }
    // Ticks every millisecond for `micros`; the result of the last one.
    int tickFor(std::uint64_t micros) {
        int result = TLV_CARD_IDLE;
        for (std::uint64_t t = 0; t < micros; t += 1000) {
            card.advance(1000);
            result = card.tick();
        }
        return result;
    }
};

TEST_F(OwnClockTicks, WithNothingToCarryATickIsIdle) {
    EXPECT_EQ(card.tick(), TLV_CARD_IDLE);
    card.advance(3600 * kSecond);
    EXPECT_EQ(card.tick(1000), TLV_CARD_IDLE) << "an idle card is never behind";
    ASSERT_TRUE(send(0, 0x123, {1, 2}));
    EXPECT_EQ(card.tick(), TLV_CARD_CARRYING) << "the frame sent is on the bus";
    EXPECT_EQ(tickFor(2000), TLV_CARD_IDLE) << "it has left";
    EXPECT_EQ(drain(1).size(), 0u) << "another bit rate";
    EXPECT_EQ(state(1).busErrors, 1u);
}

TEST_F(OwnClockTicks, AStoppedGeneratorStopsBetweenTicks) {
    ASSERT_TRUE(control.startGenerator(0, node(125000, 8, 10000, GeneratorMode::fixed, 1)));
    EXPECT_EQ(tickFor(90000), TLV_CARD_CARRYING);  // the frame due at 90 ms has just gone on the bus
    ASSERT_TRUE(control.stopGenerator(0));
    EXPECT_EQ(card.tick(), TLV_CARD_CARRYING) << "its last frame is still on the bus";
    const std::uint64_t producedAtStop = cardState().generators[0].produced;
    EXPECT_EQ(producedAtStop, 10u);  // due at 0, 10, ... 90 ms
    EXPECT_EQ(tickFor(5000), TLV_CARD_IDLE);
    EXPECT_EQ(tickFor(100000), TLV_CARD_IDLE);
    const CtlCardStateRecord later = cardState();
    EXPECT_EQ(later.generators[0].produced, producedAtStop);
    EXPECT_EQ(later.busLogNextSeq, producedAtStop) << "every frame left the bus, none came after";
    EXPECT_EQ(state(0).framesReceived, producedAtStop);
}

TEST_F(OwnClockTicks, AResetBetweenTicksEndsAllTraffic) {
    ASSERT_TRUE(control.startGenerator(0, node(125000, 8, 0, GeneratorMode::fixed, 1)));
    ASSERT_TRUE(control.startGenerator(1, node(250000, kRandomLength, 0, GeneratorMode::random, 2)));
    EXPECT_EQ(tickFor(50000), TLV_CARD_CARRYING);
    const std::uint64_t loggedBeforeReset = cardState().busLogNextSeq;
    ASSERT_GT(loggedBeforeReset, 0u);
    ASSERT_TRUE(control.resetToDefaults());
    EXPECT_EQ(card.tick(), TLV_CARD_IDLE) << "nothing on the bus after a reset";
    EXPECT_EQ(tickFor(50000), TLV_CARD_IDLE);
    const CtlCardStateRecord after = cardState();
    // The bus log's numbers go on across a reset; no frame is logged after it.
    EXPECT_EQ(after.busLogNextSeq, loggedBeforeReset);
    EXPECT_EQ(after.generators[0].active + after.generators[1].active, 0u);
}

TEST_F(OwnClockTicks, APlayedLogEndsBetweenTicksWhenItsLastFrameHasLeft) {
    CtlPlaybackChunkRecord chunk{};
    chunk.timing0 = k125k0;
    chunk.timing1 = k125k1;
    chunk.flags = kPlaybackStart | kPlaybackLast;
    chunk.count = 3;
    for (unsigned n = 0; n < 3; ++n) {
        chunk.frames[n].endMicros = n * 20000;
        chunk.frames[n].identifier = 0x300 + n;
        chunk.frames[n].length = 8;
        chunk.frames[n].origin = kOriginPlayback;
    }
    CtlPlaybackStateRecord played{};
    ASSERT_TRUE(control.feedPlayback(chunk, played));
    EXPECT_EQ(tickFor(30000), TLV_CARD_CARRYING);
    EXPECT_EQ(tickFor(12000), TLV_CARD_IDLE) << "the last frame left 40 ms after the first";
    EXPECT_EQ(drain(0), (std::vector<std::uint32_t>{0x300, 0x301, 0x302}));
    EXPECT_EQ(state(1).busErrors, 3u);
}

// A tick carries at most its step of the card's time; a gap takes as many ticks as it has steps,
// so each hold of the card's lock carries a bounded share of the traffic.
TEST_F(OwnClockTicks, ALongGapIsCarriedOneStepATick) {
    struct Case {
        std::uint64_t gap, step, ticks;
    };
    const Case cases[] = {{10000, 1000, 10}, {10001, 1000, 11}, {999, 1000, 1}, {1000, 1000, 1}, {3600 * kSecond, 10000, 360000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gap);
        ASSERT_TRUE(control.resetToDefaults());
        ASSERT_TRUE(setBusParam(0));
        CtlGeneratorRecord alike = node(125000, 8, 0, GeneratorMode::fixed, 1);
        alike.dataMode = GeneratorMode::fixed;
        ASSERT_TRUE(control.startGenerator(0, alike));
        const std::uint64_t seqBefore = cardState().busLogNextSeq;
        card.advance(c.gap);
        std::uint64_t ticks = 1;
        while (card.tick(c.step) == TLV_CARD_BEHIND) ++ticks;
        EXPECT_EQ(ticks, c.ticks);
        // Back to back 000#0000000000000000 at 125 kbit/s: 127 bits, 1016 us each.
        EXPECT_EQ(cardState().busLogNextSeq - seqBefore, c.gap / 1016);
    }
}

}  // namespace
}  // namespace tlv::test
