// A played log: the card's schedule of frames, each leaving the bus at its own time on the card's
// clock however seldom the client asks, back to back where the log's gap is shorter than a frame.
#include <vector>

#include "bit_timing.h"
#include "frame_length.h"
#include "test_card.h"

namespace tlv::test {
namespace {

constexpr std::uint64_t kSecond = 1000000;
const std::uint32_t kClocks125k = clocksPerBit(k125k0, k125k1);

struct Played {
    std::uint64_t endMicros;
    std::uint32_t identifier;
    std::uint8_t length;
    std::uint8_t origin = kOriginPlayback;
};

PlaybackFrameRecord frameRecord(const Played& played) {
    PlaybackFrameRecord record{};
    record.endMicros = played.endMicros;
    record.identifier = played.identifier;
    record.length = played.length;
    record.origin = played.origin;
    for (std::uint8_t i = 0; i < played.length; ++i) record.data[i] = static_cast<std::uint8_t>(0xA0 + i);
    return record;
}

CtlPlaybackChunkRecord chunkOf(const std::vector<Played>& frames, std::uint8_t flags, std::uint32_t play = 0) {
    CtlPlaybackChunkRecord chunk{};
    chunk.play = play;
    chunk.timing0 = k125k0;
    chunk.timing1 = k125k1;
    chunk.flags = flags;
    chunk.count = static_cast<std::uint8_t>(frames.size());
    for (std::size_t i = 0; i < frames.size() && i < kPlaybackChunk; ++i) chunk.frames[i] = frameRecord(frames[i]);
    return chunk;
}

class PlaybackTest : public CardTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(setBusParam(0));
        ASSERT_TRUE(setBusParam(1));
    }
    CtlPlaybackStateRecord feed(const std::vector<Played>& frames, std::uint8_t flags, std::uint32_t play = 0) {
        CtlPlaybackStateRecord state{};
        EXPECT_TRUE(control.feedPlayback(chunkOf(frames, flags, play), state));
        return state;
    }
    CtlPlaybackStateRecord look(std::uint32_t play) { return feed({}, 0, play); }
    // The bus time of a played frame as frameRecord fills it (its length is frame_length_test's).
    static std::uint64_t micros(std::uint32_t identifier, std::uint8_t length) {
        const PlaybackFrameRecord record = frameRecord({0, identifier, length});
        CanFrame frame{};
        frame.identifier = identifier;
        frame.length = length;
        for (unsigned i = 0; i < length; ++i) frame.data[i] = record.data[i];
        return busMicros(frame, kClocks125k);
    }
};

// A reset ends the play in progress: none of its frames goes on the bus after it.
TEST_F(PlaybackTest, AResetEndsThePlay) {
    EXPECT_EQ(feed({{0, 0x100, 8}, {kSecond, 0x101, 8}, {2 * kSecond, 0x102, 8}}, kPlaybackStart | kPlaybackLast).accepted,
              3);
    card.advance(10);
    ASSERT_TRUE(control.resetToDefaults());
    SetUp();
    card.advance(4 * kSecond);
    EXPECT_TRUE(busLog().empty());
    EXPECT_TRUE(drain(1).empty());
}

// Two frames a gap apart in the log: the second leaves the bus that gap after the first, or right
// behind it when the gap is shorter than the second frame lasts.
TEST_F(PlaybackTest, EachGapIsKeptOnTheCardsClockAndAShorterOneBecomesBackToBack) {
    struct Case {
        std::uint8_t firstLength, secondLength;
        std::uint64_t gap;
    };
    const Case cases[] = {
        {8, 8, 0}, {0, 8, 1}, {8, 0, micros(0x1ABCDEF0, 0) - 1}, {8, 0, micros(0x1ABCDEF0, 0)}, {0, 8, micros(0x1ABCDEF0, 8) + 1},
        {3, 5, 5000}, {8, 8, 100}, {1, 7, 3 * kSecond},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "lengths " << int(c.firstLength) << "," << int(c.secondLength) << " gap " << c.gap);
        ASSERT_TRUE(control.resetToDefaults());
        SetUp();
        const std::uint64_t started = card.now();
        const CtlPlaybackStateRecord state =
            feed({{0, 0x123, c.firstLength}, {c.gap, 0x1ABCDEF0, c.secondLength}}, kPlaybackStart | kPlaybackLast);
        EXPECT_EQ(state.accepted, 2);
        card.advance(4 * kSecond);
        const std::vector<BusLogEntryRecord> log = busLog();
        ASSERT_EQ(log.size(), 2u);
        const std::uint64_t firstEnd = started + micros(0x123, c.firstLength);
        EXPECT_EQ(log[0].startMicros, started);
        EXPECT_EQ(log[0].endMicros, firstEnd);
        const std::uint64_t backToBack = firstEnd + micros(0x1ABCDEF0, c.secondLength);
        EXPECT_EQ(log[1].endMicros, firstEnd + c.gap > backToBack ? firstEnd + c.gap : backToBack);
        EXPECT_EQ(log[1].identifier, 0x1ABCDEF0u);
        EXPECT_EQ(log[1].length, c.secondLength);
        EXPECT_EQ(log[1].origin, kOriginPlayback);
        EXPECT_EQ(look(state.play).late, 0u);
        EXPECT_EQ(look(state.play).open, 0);
    }
}

// A full schedule a second apart, then two hours without a request: every frame has left the bus at
// its time, each delivered or counted, and the schedule takes a full chunk again.
TEST_F(PlaybackTest, AFullScheduleIsCarriedExactlyOverHoursWithoutARequest) {
    std::vector<Played> frames;
    for (std::uint32_t n = 0; n < kPlaybackCapacity + 5; ++n) frames.push_back({n * kSecond, 0x100 + (n & 0xFF), static_cast<std::uint8_t>(n % 9)});
    const std::uint64_t started = card.now();
    CtlPlaybackStateRecord state = feed({frames.begin(), frames.begin() + kPlaybackChunk}, kPlaybackStart);
    std::size_t fed = state.accepted;
    while (fed < frames.size()) {
        const std::size_t count = std::min<std::size_t>(kPlaybackChunk, frames.size() - fed);
        state = feed({frames.begin() + fed, frames.begin() + fed + count}, 0, state.play);
        if (state.accepted == 0) break;
        fed += state.accepted;
    }
    EXPECT_EQ(fed, kPlaybackCapacity + 1);  // the first frame went on the bus at once
    card.advance(2 * 3600 * kSecond);
    state = look(state.play);
    EXPECT_EQ(state.sent, fed);
    EXPECT_EQ(state.waiting, 0u);
    EXPECT_EQ(state.room, kPlaybackCapacity);
    EXPECT_EQ(state.late, 0u);
    const std::vector<BusLogEntryRecord> log = busLog();
    ASSERT_EQ(log.size(), fed);
    const std::uint64_t firstEnd = started + micros(0x100, 0);
    for (std::size_t n = 0; n < fed; ++n) {
        EXPECT_EQ(log[n].endMicros, firstEnd + n * kSecond) << n;
        // Queues take the first ones and count the rest as overruns, as under polling.
        const bool queued = n < kDefaultQueueCapacity;
        EXPECT_EQ(log[n].deliveredTo, queued ? 0x3u : 0u) << n;
        EXPECT_EQ(log[n].overrunAt, queued ? 0u : 0x3u) << n;
    }
    EXPECT_EQ(state.open, 1);  // the rest of the log is still to come
}

// A frame that reaches the card after its time goes out at once and is counted late.
TEST_F(PlaybackTest, AFrameFedAfterItsTimeGoesOutAtOnceCountedLate) {
    const CtlPlaybackStateRecord first = feed({{0, 0x10, 8}}, kPlaybackStart);
    card.advance(10 * kSecond);
    const std::uint64_t fedAt = card.now();
    const CtlPlaybackStateRecord state = feed({{kSecond, 0x11, 8}, {20 * kSecond, 0x12, 8}}, kPlaybackLast, first.play);
    EXPECT_EQ(state.late, 1u);
    card.advance(20 * kSecond);
    const std::vector<BusLogEntryRecord> log = busLog();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[1].startMicros, fedAt);
    EXPECT_EQ(log[2].endMicros, log[0].endMicros + 20 * kSecond);
    EXPECT_EQ(look(first.play).late, 1u);
}

// Played frames share the bus with a saturating generator over an idle gap: none is lost, each
// waits for the bus as a node would.
TEST_F(PlaybackTest, PlayedFramesBesideASaturatingGeneratorAreAllCarriedOverIdleTime) {
    ASSERT_TRUE(setBusParam(0, k125k0, k125k1, 0x555 << 5, 0x1F, 0x555 << 5, 0x1F));
    CtlGeneratorRecord generator = generatorSettings();
    generator.gapMicros = 0;
    generator.identifier = 0x600;  // the played frames win arbitration when they are due
    ASSERT_TRUE(control.startGenerator(0, generator));
    std::vector<Played> frames;
    for (std::uint64_t n = 0; n < 5; ++n) frames.push_back({n * kSecond, 0x555, 2});
    const CtlPlaybackStateRecord played = feed(frames, kPlaybackStart | kPlaybackLast);
    card.advance(10 * kSecond);
    EXPECT_EQ(drain(0), std::vector<std::uint32_t>(5, 0x555));
    EXPECT_EQ(state(0).overruns, 0u);
    EXPECT_EQ(look(played.play).late, 0u) << "waiting for the bus is no lateness of the feeding";
}

// Frames fed late go out back to back; each that leaves the bus later than it would have had the
// card had it in time is late, also those queued behind the first, and the worst delay is kept.
TEST_F(PlaybackTest, EveryFrameLeavingLateBehindALateOneIsCountedWithTheWorstDelay) {
    const CtlPlaybackStateRecord first = feed({{0, 0x10, 8}}, kPlaybackStart);
    const std::uint64_t eight = micros(0x20, 8);
    card.advance(kSecond);
    // 4 frames due 10 ms apart from 100 ms, reaching the card at 1 s: back to back from there, the
    // first 900 ms late, each after it one frame later and 10 ms earlier due; the fifth, at 2 s,
    // is on time again.
    std::vector<Played> late;
    for (std::uint64_t n = 0; n < 4; ++n) late.push_back({100000 + n * 10000, 0x20, 8});
    late.push_back({2 * kSecond, 0x30, 8});
    feed(late, kPlaybackLast, first.play);
    card.advance(2 * kSecond);
    const CtlPlaybackStateRecord state = look(first.play);
    EXPECT_EQ(state.sent, 6u);
    EXPECT_EQ(state.late, 4u);
    const std::uint64_t firstEnd = first.startMicros;  // the first frame's end is endMicros 0
    const std::uint64_t fedAt = firstEnd - micros(0x10, 8) + kSecond;
    EXPECT_EQ(state.worstLateMicros, fedAt + eight - (firstEnd + 100000));

    // Frames 1.2 frame lengths apart, fed just as the first of them should leave the bus: it goes
    // out one frame late, and each behind it, back to back, later than its own time too.
    const CtlPlaybackStateRecord second = feed({{0, 0x40, 8}}, kPlaybackStart);
    card.advance(kSecond);
    const std::uint64_t again = micros(0x41, 8);
    const std::uint64_t due = card.now() - second.startMicros, gap = again * 6 / 5;
    feed({{due, 0x41, 8}, {due + gap, 0x41, 8}, {due + 2 * gap, 0x41, 8}}, kPlaybackLast, second.play);
    card.advance(kSecond);
    const CtlPlaybackStateRecord queued = look(second.play);
    EXPECT_EQ(queued.sent, 4u);
    EXPECT_EQ(queued.late, 3u);
    EXPECT_EQ(queued.worstLateMicros, again);
}

// What a play put on the bus stays known once another play replaced it or a reset ended it.
TEST_F(PlaybackTest, APlayReplacedOrEndedByAResetIsStillCounted) {
    const CtlPlaybackStateRecord first = feed({{0, 0x1, 0}, {kSecond, 0x2, 0}, {3 * kSecond, 0x3, 0}}, kPlaybackStart);
    card.advance(2 * kSecond);
    const CtlPlaybackStateRecord second = feed({{0, 0x4, 0}}, kPlaybackStart);
    card.advance(kSecond);
    ASSERT_TRUE(control.resetToDefaults());
    SetUp();
    const CtlPlaybackStateRecord replaced = look(first.play), reset = look(second.play);
    EXPECT_EQ(replaced.known, 1);
    EXPECT_EQ(replaced.sent, 2u);
    EXPECT_EQ(replaced.play, second.play);
    EXPECT_EQ(reset.known, 1);
    EXPECT_EQ(reset.sent, 1u);
    EXPECT_EQ(reset.open, 0);
    EXPECT_EQ(feed({{0, 0x5, 0}}, kPlaybackStart).play, second.play + 1) << "numbers go on across a reset";
    for (std::uint32_t n = 0; n < kRememberedPlays; ++n) feed({{0, 0x6, 0}}, kPlaybackStart);
    EXPECT_EQ(look(first.play).known, 0) << "forgotten after eight more";
    EXPECT_EQ(look(first.play).sent, 0u);
}

// A played frame due only later leaves an hour of a saturating generator to its closed form, which
// carries more frames than one request may produce one by one.
TEST_F(PlaybackTest, APlayedFrameDueLaterLeavesAnIdleGeneratorToItsClosedForm) {
    feed({{0, 0x301, 0}, {2 * 3600 * kSecond, 0x302, 0}}, kPlaybackStart | kPlaybackLast);
    CtlGeneratorRecord generator = generatorSettings();
    ASSERT_TRUE(timingForBitRate(1000000, &generator.timing0, &generator.timing1));
    generator.gapMicros = 0;
    ASSERT_TRUE(control.startGenerator(0, generator));
    card.advance(3600 * kSecond);
    const GeneratorStateRecord state = cardState().generators[0];
    EXPECT_GT(state.produced, 3600 * kSecond / 128);  // every 127 us (000#0000000000000000), none missing
    EXPECT_EQ(state.skipped, 0u);
    ASSERT_TRUE(control.stopGenerator(0));
    card.advance(3601 * kSecond);
    EXPECT_EQ(drain(1), (std::vector<std::uint32_t>{0x301, 0x302}));
}

TEST_F(PlaybackTest, AFrameGivenADeviceAsOriginIsNotHeardByThatDevice) {
    feed({{0, 0x201, 1, 1}, {100, 0x202, 1}}, kPlaybackStart | kPlaybackLast);
    card.advance(kSecond);
    const std::vector<BusLogEntryRecord> log = busLog();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].origin, 1);
    EXPECT_EQ(log[0].deliveredTo, 0x1u);
    EXPECT_EQ(log[1].deliveredTo, 0x3u);
    EXPECT_EQ(state(1).framesSent, 0u);  // the device's own transmit buffer is not involved
}

TEST_F(PlaybackTest, StopEmptiesTheScheduleAndANewPlayReplacesTheOldOne) {
    const CtlPlaybackStateRecord first = feed({{0, 0x1, 0}, {kSecond, 0x2, 0}}, kPlaybackStart);
    ASSERT_TRUE(control.stopPlayback());
    card.advance(2 * kSecond);
    CtlPlaybackStateRecord state = look(first.play);
    EXPECT_EQ(state.open, 0);
    EXPECT_EQ(state.sent, 1u);
    EXPECT_EQ(feed({{2 * kSecond, 0x3, 0}}, 0, first.play).accepted, 0);
    EXPECT_EQ(busLog().size(), 1u);

    const CtlPlaybackStateRecord second = feed({{0, 0x4, 0}, {kSecond, 0x5, 0}}, kPlaybackStart);
    EXPECT_EQ(second.play, first.play + 1);
    const CtlPlaybackStateRecord third = feed({{0, 0x6, 0}}, kPlaybackStart | kPlaybackLast);
    state = feed({{2 * kSecond, 0x7, 0}}, 0, second.play);  // of the replaced play: nothing taken
    EXPECT_EQ(state.accepted, 0);
    EXPECT_EQ(state.play, third.play);
    card.advance(2 * kSecond);
    std::vector<std::uint32_t> identifiers;
    for (const BusLogEntryRecord& entry : busLog()) identifiers.push_back(entry.identifier);
    EXPECT_EQ(identifiers, (std::vector<std::uint32_t>{0x1, 0x4, 0x6}));
}

TEST_F(PlaybackTest, ChunksTheCardCannotPlayAreRefusedWholeAndChangeNothing) {
    const CtlPlaybackStateRecord running = feed({{0, 0x1, 0}, {kSecond, 0x2, 0}}, kPlaybackStart);
    struct Case {
        const char* what;
        CtlPlaybackChunkRecord chunk;
    };
    CtlPlaybackChunkRecord tooMany = chunkOf({{2 * kSecond, 0x3, 0}}, 0, running.play);
    tooMany.count = kPlaybackChunk + 1;
    CtlPlaybackChunkRecord badFlags = chunkOf({{2 * kSecond, 0x3, 0}}, 0x04, running.play);
    CtlPlaybackChunkRecord badRate = chunkOf({{0, 0x3, 0}}, kPlaybackStart);
    badRate.timing0 = 0;
    badRate.timing1 = 0;
    CtlPlaybackChunkRecord ninthByte = chunkOf({{2 * kSecond, 0x3, 0}}, 0, running.play);
    ninthByte.frames[0].length = 9;
    const Case cases[] = {
        {"more than a chunk", tooMany},
        {"unknown flag", badFlags},
        {"a start without frames", chunkOf({}, kPlaybackStart)},
        {"a start whose first frame is not at 0", chunkOf({{5, 0x3, 0}}, kPlaybackStart)},
        {"a bit rate above 1 Mbit/s", badRate},
        {"nine data bytes", ninthByte},
        {"a generator's origin", chunkOf({{2 * kSecond, 0x3, 0, kOriginGenerator0}}, 0, running.play)},
        {"a device beyond the card", chunkOf({{2 * kSecond, 0x3, 0, kDeviceCount}}, 0, running.play)},
        {"times out of order", chunkOf({{3 * kSecond, 0x3, 0}, {2 * kSecond, 0x4, 0}}, 0, running.play)},
        {"before the last frame taken", chunkOf({{kSecond - 1, 0x3, 0}}, 0, running.play)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CtlPlaybackStateRecord state{};
        EXPECT_FALSE(control.feedPlayback(c.chunk, state));
    }
    const CtlPlaybackStateRecord after = look(running.play);
    EXPECT_EQ(after.play, running.play);
    EXPECT_EQ(after.waiting, 1u);
    EXPECT_EQ(after.open, 1);
}

}  // namespace
}  // namespace tlv::test
