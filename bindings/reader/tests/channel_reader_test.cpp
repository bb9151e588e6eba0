// The reader library as the bindings use it, on the simulated card of this process: every frame of
// a saturated 1 Mbit/s bus that left the card reaches the ring while nobody takes for half a second
// at a time, losses (a reset of the card or its counters among them) come as entries, a stop or an
// interrupt ends a blocked wait, and starting and stopping leave no threads or memory. Whether the
// reader keeps up with the card's queue on a busy machine is a figure of scripts/bench.sh.
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "Brenlo.h"
#include "brenlo_reader.h"
#include "control_protocol.h"
#include "simulated_card.h"

namespace {

constexpr std::uint8_t kTiming1M[] = {0x00, 0x14};
constexpr std::uint8_t kChannel = 1;
constexpr std::uint32_t kRingEntries = 212'767;  // ten seconds of the shortest frames at 1 Mbit/s

// The assertion returns only from this helper, which therefore has to be void; the calling test
// records the failure but runs on.
template <typename Record>
void control(tlv::ControlRequest request, const Record& record) {
    std::uint32_t returned = 0;
    ASSERT_EQ(tlvSimControlRequest(tlv::controlCode(request), &record, sizeof record, nullptr, 0, &returned), 1u);
}

// Asks the simulated card for its own figures, which the tests hold against what the reader
// counted.
tlv::CtlDeviceStateRecord deviceState(unsigned device) {
    tlv::CtlValueRecord query{};
    query.value = device;
    tlv::CtlDeviceStateRecord state{};
    std::uint32_t returned = 0;
    tlvSimControlRequest(tlv::controlCode(tlv::ControlRequest::deviceState), &query, sizeof query, &state, sizeof state,
                         &returned);
    return state;
}

void startFrames(std::uint32_t count, std::uint8_t length = 0) {
    tlv::CtlGeneratorRecord generator{};
    generator.dataMode = tlv::GeneratorMode::increment;
    generator.timing0 = kTiming1M[0];
    generator.timing1 = kTiming1M[1];
    generator.identifier = 0x100;
    generator.length = length;
    generator.count = count;  // gapMicros 0: back to back
    control(tlv::ControlRequest::startGenerator, generator);
}

void addErrors(std::uint32_t busErrors, std::uint32_t overruns) {
    tlv::CtlAddErrorsRecord errors{};
    errors.device = kChannel;
    errors.busErrors = busErrors;
    errors.overruns = overruns;
    control(tlv::ControlRequest::addErrors, errors);
}

void resetCard() {
    std::uint32_t returned = 0;
    ASSERT_EQ(tlvSimControlRequest(tlv::controlCode(tlv::ControlRequest::resetToDefaults), nullptr, 0, nullptr, 0,
                                   &returned), 1u);
}

// Waits until the reader polled `count` more times (10 s at most).
void waitForPolls(BrenloReader* reader, std::uint64_t count) {
    BrenloReaderCounts counts{};
    brenloReaderCounts(reader, &counts);
    const std::uint64_t target = counts.polls + count;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (counts.polls < target && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        brenloReaderCounts(reader, &counts);
    }
    ASSERT_GE(counts.polls, target) << "the reader did not poll";
}

struct Taken {
    std::vector<BrenloReaderEntry> frames, losses;
};

// The counts of all the losses taken, added up.
BrenloReaderEntry added(const std::vector<BrenloReaderEntry>& losses) {
    BrenloReaderEntry sum{};
    for (const BrenloReaderEntry& loss : losses) {
        sum.overruns += loss.overruns;
        sum.busErrors += loss.busErrors;
        sum.badIdentifiers += loss.badIdentifiers;
        sum.ringOverruns += loss.ringOverruns;
        sum.restarted += loss.restarted;
    }
    return sum;
}

// Takes until a wait of `quiet` seconds comes back empty.
Taken takeUntilQuiet(BrenloReader* reader, double quiet) {
    Taken taken;
    std::vector<BrenloReaderEntry> batch(4096);
    for (;;) {
        // Each wait gets the full quiet time anew, so the whole call can last much longer than
        // that. With 0 it takes what is there and does not block.
        const std::int32_t count = brenloReaderWait(reader, batch.data(), static_cast<std::uint32_t>(batch.size()), quiet);
        // Ends on 0, a wait that brought nothing, as well as on -1, a reader that was stopped.
        if (count <= 0) return taken;
        for (std::int32_t n = 0; n < count; ++n)
            (batch[n].kind == BRENLO_READER_FRAME ? taken.frames : taken.losses).push_back(batch[n]);
    }
}

unsigned threadCount() {
    unsigned count = 0;
    if (DIR* tasks = opendir("/proc/self/task")) {
        while (const dirent* entry = readdir(tasks)) count += entry->d_name[0] != '.';
        closedir(tasks);
    }
    return count;
}

long residentKilobytes() {
    long pages = 0, resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(statm);
    }
    // The second field of statm counts pages, taken here as 4 kB each.
    return resident * 4;
}

class ChannelReader : public testing::Test {
protected:
    void SetUp() override {
        resetCard();
        ASSERT_EQ(cpConnectDriver(), 2u);
        ASSERT_EQ(cpSetBusParam(kChannel, kTiming1M[0], kTiming1M[1], 0, 0x7FF, 0, 0x7FF), 1u);
    }
    void TearDown() override { cpDisableCAN(kChannel); }
};

std::uint32_t counterOf(const BrenloReaderEntry& frame) {
    return frame.data[0] | frame.data[1] << 8 | frame.data[2] << 16;
}

// Exact on any machine: a frame the card's queue could not hold while the reader was held up is
// an overrun, reported in its place; every other frame is in the ring, in order, once.
TEST_F(ChannelReader, AccountsForEveryFrameOfASaturatedBusWhileNobodyTakesForHalfASecond) {
    BrenloReader* reader = brenloReaderStart(kChannel, 1e6, 0.0002, kRingEntries);
    ASSERT_NE(reader, nullptr);
    constexpr std::uint32_t kFrames = 40'000;  // about 2.6 s at 1 Mbit/s
    startFrames(kFrames, 3);
    Taken taken;
    std::vector<double> takesBegan;  // wall clock, as the entries' stamps
    for (int spell = 0; spell < 7 && deviceState(kChannel).framesReceived < kFrames; ++spell) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        takesBegan.push_back(std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count());
        Taken more = takeUntilQuiet(reader, 0);
        taken.frames.insert(taken.frames.end(), more.frames.begin(), more.frames.end());
        taken.losses.insert(taken.losses.end(), more.losses.begin(), more.losses.end());
    }
    Taken rest = takeUntilQuiet(reader, 0.3);
    taken.frames.insert(taken.frames.end(), rest.frames.begin(), rest.frames.end());
    taken.losses.insert(taken.losses.end(), rest.losses.begin(), rest.losses.end());

    const tlv::CtlDeviceStateRecord state = deviceState(kChannel);
    ASSERT_EQ(std::uint32_t{state.framesReceived}, kFrames);
    const BrenloReaderEntry lost = added(taken.losses);
    EXPECT_EQ(lost.ringOverruns + lost.busErrors + lost.badIdentifiers + lost.restarted, 0u);
    const std::uint32_t reportedOverruns = lost.overruns;
    EXPECT_EQ(reportedOverruns, std::uint32_t{state.overruns}) << "the card's overruns, each reported once";
    EXPECT_EQ(taken.frames.size() + reportedOverruns, kFrames);
    BrenloReaderCounts counts{};
    brenloReaderCounts(reader, &counts);
    EXPECT_EQ(counts.frames, taken.frames.size());
    EXPECT_EQ(counts.ringOverruns, 0u);
    for (std::size_t n = 1; n < taken.frames.size(); ++n) {
        ASSERT_LT(counterOf(taken.frames[n - 1]), counterOf(taken.frames[n])) << "frame " << n;
        ASSERT_LE(taken.frames[n - 1].hostTime, taken.frames[n].hostTime) << "frame " << n;
    }
    ASSERT_FALSE(taken.frames.empty());
    EXPECT_LT(taken.frames.front().hostTime, takesBegan.front())
        << "stamped when they left the card, not when they were taken";
    brenloReaderFree(reader);
}

TEST_F(ChannelReader, AFullRingAndTheCardsCountersAreReportedAsLosses) {
    BrenloReader* reader = brenloReaderStart(kChannel, 1e6, 0.0002, 100);
    ASSERT_NE(reader, nullptr);
    startFrames(250);  // fits the card's queue, not the ring
    tlv::CtlRemoteFrameRecord tooLong{};
    tooLong.timing0 = kTiming1M[0];
    tooLong.timing1 = kTiming1M[1];
    tooLong.identifier = 0x20000000;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    Taken taken = takeUntilQuiet(reader, 0.2);
    ASSERT_EQ(taken.frames.size(), 100u);
    ASSERT_EQ(taken.losses.size(), 1u);
    EXPECT_EQ(taken.losses[0].ringOverruns, 150u);

    control(tlv::ControlRequest::sendRemoteFrame, tooLong);
    addErrors(3, 5);
    taken = takeUntilQuiet(reader, 0.3);
    EXPECT_TRUE(taken.frames.empty());
    const BrenloReaderEntry lost = added(taken.losses);
    EXPECT_EQ(lost.badIdentifiers, 1u);
    EXPECT_EQ(lost.busErrors, 3u);
    EXPECT_EQ(lost.overruns, 5u);
    BrenloReaderCounts counts{};
    brenloReaderCounts(reader, &counts);
    EXPECT_EQ(counts.frames, 100u);
    EXPECT_EQ(counts.ringOverruns, 150u);
    EXPECT_EQ(counts.overruns, 5u);
    brenloReaderFree(reader);
}

TEST_F(ChannelReader, AfterResetCountersTheNextLossCountsFromZero) {
    BrenloReader* reader = brenloReaderStart(kChannel, 1e6, 0.001, 16);
    ASSERT_NE(reader, nullptr);
    tlv::CtlAddErrorsRecord errors{};
    errors.device = kChannel;
    errors.overruns = 5;
    control(tlv::ControlRequest::addErrors, errors);
    Taken before = takeUntilQuiet(reader, 0.3);
    ASSERT_EQ(before.losses.size(), 1u);
    EXPECT_EQ(before.losses[0].overruns, 5u);
    ASSERT_EQ(brenloReaderResetCounters(reader), 1u);
    errors.overruns = 7;  // more than before the reset: a reader that kept 5 would report 2
    control(tlv::ControlRequest::addErrors, errors);
    Taken after = takeUntilQuiet(reader, 0.3);
    ASSERT_EQ(after.losses.size(), 1u);
    EXPECT_EQ(after.losses[0].overruns, 7u);
    EXPECT_EQ(before.losses[0].restarted + after.losses[0].restarted, 0) << "its own reset is no restart";
    brenloReaderFree(reader);
}

// The counters going back while the reader runs, by a reset from outside it: reported once, marked
// restarted, and both counted from zero since (bus errors went back, overruns grew past 5 again).
TEST_F(ChannelReader, CountersResetFromOutsideTheReaderAreARestartCountedFromZeroSince) {
    struct Case {
        const char* what;
        void (*reset)();
    } cases[] = {
        {"another caller's cpResetErrorCounters", [] { ASSERT_EQ(cpResetErrorCounters(kChannel), 1u); }},
        {"a reset of the card", resetCard},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(cpSetBusParam(kChannel, kTiming1M[0], kTiming1M[1], 0, 0x7FF, 0, 0x7FF), 1u);
        ASSERT_EQ(cpResetErrorCounters(kChannel), 1u);
        BrenloReader* reader = brenloReaderStart(kChannel, 1e6, 0.001, 16);
        ASSERT_NE(reader, nullptr);
        addErrors(3, 5);
        Taken before = takeUntilQuiet(reader, 0.3);
        ASSERT_EQ(before.losses.size(), 1u);
        EXPECT_EQ(before.losses[0].restarted, 0);
        c.reset();
        addErrors(1, 7);
        Taken after = takeUntilQuiet(reader, 0.3);
        ASSERT_FALSE(after.losses.empty());
        EXPECT_EQ(after.losses[0].restarted, 1) << "the restart first, in its place";
        const BrenloReaderEntry lost = added(after.losses);
        EXPECT_EQ(lost.restarted, 1);
        EXPECT_EQ(lost.busErrors, 1u);
        EXPECT_EQ(lost.overruns, 7u);
        BrenloReaderCounts counts{};
        brenloReaderCounts(reader, &counts);
        EXPECT_EQ(counts.restarts, 1u);
        EXPECT_EQ(counts.overruns, 12u);
        brenloReaderFree(reader);
    }
}

// A reset of the card takes the channel off the bus, where the card fails every poll of its empty
// queue: one restart, whether the counters went back or stood at 0, however many polls fail after
// it. Once its caller puts the bus parameters back the reader receives again, and the next reset
// is a restart of its own.
TEST_F(ChannelReader, AResetIsOneRestartAndOnceItsCallerPutsTheBusParametersBackTheReaderReceivesAgain) {
    for (std::uint32_t overruns : {1u, 0u}) {
        SCOPED_TRACE(testing::Message() << "counters at " << overruns << " before the reset");
        resetCard();
        ASSERT_EQ(cpSetBusParam(kChannel, kTiming1M[0], kTiming1M[1], 0, 0x7FF, 0, 0x7FF), 1u);
        BrenloReader* reader = brenloReaderStart(kChannel, 1e6, 0.001, 64);
        ASSERT_NE(reader, nullptr);
        waitForPolls(reader, 1);  // the card answered its empty queue
        if (overruns) {
            addErrors(0, overruns);
            ASSERT_EQ(takeUntilQuiet(reader, 0.3).losses.size(), 1u);
        }
        for (int reset = 1; reset <= 2; ++reset) {
            SCOPED_TRACE(testing::Message() << "reset " << reset);
            resetCard();
            waitForPolls(reader, 5);
            Taken seen = takeUntilQuiet(reader, 0.3);
            ASSERT_EQ(seen.losses.size(), 1u);
            EXPECT_EQ(seen.losses[0].restarted, 1);
            EXPECT_EQ(deviceState(kChannel).onBus, 0);
            ASSERT_EQ(cpSetBusParam(kChannel, kTiming1M[0], kTiming1M[1], 0, 0x7FF, 0, 0x7FF), 1u);
            startFrames(20);
            Taken again = takeUntilQuiet(reader, 0.3);
            EXPECT_EQ(again.frames.size(), 20u);
            EXPECT_TRUE(again.losses.empty());
        }
        BrenloReaderCounts counts{};
        brenloReaderCounts(reader, &counts);
        EXPECT_EQ(counts.restarts, 2u);
        brenloReaderFree(reader);
    }
}

// A card that failed every poll of an empty queue before the reset gives failures that read as no
// message: the reader cannot tell the channel left the bus, and reports nothing.
TEST_F(ChannelReader, ACardThatFailsEveryEmptyPollGivesNoRestartAtAReset) {
    struct Case {
        const char* what;
        void (*before)();  // before the reader starts
        std::uint32_t frames;  // received before the reset
    } cases[] = {
        {"its empty answer set to a failure",
         [] {
             tlv::CtlEmptyGetMsgRecord empty{};
             empty.mode = tlv::EmptyGetMsgAnswer::failure;
             control(tlv::ControlRequest::setEmptyGetMsgAnswer, empty);
         },
         5},
        {"every GET_MSG failed by an injected fault",
         [] {
             tlv::CtlFailRequestRecord fail{};
             fail.code = brenlo::IOCTL_CAN_GET_MSG;
             fail.device = kChannel;
             fail.count = 1'000'000;
             control(tlv::ControlRequest::failNextRequests, fail);
         },
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        resetCard();
        ASSERT_EQ(cpSetBusParam(kChannel, kTiming1M[0], kTiming1M[1], 0, 0x7FF, 0, 0x7FF), 1u);
        c.before();
        BrenloReader* reader = brenloReaderStart(kChannel, 1e6, 0.001, 64);
        ASSERT_NE(reader, nullptr);
        if (c.frames) startFrames(c.frames);
        waitForPolls(reader, 5);
        EXPECT_EQ(takeUntilQuiet(reader, 0.3).frames.size(), c.frames);
        resetCard();
        waitForPolls(reader, 5);
        EXPECT_TRUE(takeUntilQuiet(reader, 0.3).losses.empty());
        BrenloReaderCounts counts{};
        brenloReaderCounts(reader, &counts);
        EXPECT_EQ(counts.restarts, 0u);
        brenloReaderFree(reader);
    }
}

TEST_F(ChannelReader, AWakeMakesAnIdleReaderPollAtOnceAndThenOftenForAWhile) {
    ASSERT_EQ(cpSetBusParam(kChannel, 0x31, 0x1C, 0, 0x7FF, 0, 0x7FF), 1u);  // 10 kbit/s: idle polls 50 ms apart
    BrenloReader* reader = brenloReaderStart(kChannel, 10'000, 0.001, 16);
    ASSERT_NE(reader, nullptr);
    // From 1 ms the waits double to 2, 4, 8, 16 and 32 ms and are then capped at 50 ms, so the cap
    // is reached after some 62 ms of empty polls.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));  // backed off to the longest wait
    BrenloReaderCounts before{}, after{};
    brenloReaderCounts(reader, &before);
    brenloReaderWake(reader);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    brenloReaderCounts(reader, &after);
    // At once, then 0.1, 0.2, 0.4 ... ms later: about nine polls in 30 ms; idle, at most one.
    EXPECT_GE(after.polls - before.polls, 4u);
    brenloReaderFree(reader);
}

TEST_F(ChannelReader, StopEndsAWaitThatBlocksForEver) {
    BrenloReader* reader = brenloReaderStart(kChannel, 1e6, 0.0002, 16);
    ASSERT_NE(reader, nullptr);
    // Written by the waiter and read only after the join, so it needs no lock. It starts at 0 so
    // that the expected -1 can only come from the wait.
    std::int32_t result = 0;
    std::thread waiter([&] {
        BrenloReaderEntry entry{};
        result = brenloReaderWait(reader, &entry, 1, -1);
    });
    // Gives the waiter time to block, so that the stop has a wait in progress to end.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Stopping leaves the reader allocated, which is what makes the later wait below a valid call.
    brenloReaderStop(reader);
    waiter.join();
    EXPECT_EQ(result, -1);
    BrenloReaderEntry entry{};
    EXPECT_EQ(brenloReaderWait(reader, &entry, 1, 1.0), -1) << "later waits return at once";
    brenloReaderFree(reader);
}

TEST_F(ChannelReader, AWaiterIsWokenForAStreamInBatchesOfMillisecondsWhileItFlows) {
    BrenloReader* reader = brenloReaderStart(kChannel, 1e6, 0.001, kRingEntries);
    ASSERT_NE(reader, nullptr);
    startFrames(7000, 8);  // about a second of the saturated bus, 7.4 frames a millisecond
    // Far larger than the batches expected, so a batch's size reflects the time between wake-ups
    // and not the room offered.
    std::vector<BrenloReaderEntry> batch(4096);
    std::vector<std::int32_t> sizes;
    // At 8 ms each, 21 batches take about 170 ms of the stream's second, so it is still flowing at
    // the last one. The odd number gives a single median, at index 10.
    for (int n = 0; n < 21; ++n) {
        const std::int32_t count = brenloReaderWait(reader, batch.data(), static_cast<std::uint32_t>(batch.size()), 1.0);
        EXPECT_GT(count, 0) << "batch " << n << ": nothing while the stream flowed";
        sizes.push_back(count);
    }
    // Every 8 ms about 60 frames; the median leaves room for a waiter the machine held up.
    std::nth_element(sizes.begin(), sizes.begin() + 10, sizes.end());
    // 150 frames are about 20 ms of the stream, two and a half times the expected interval.
    EXPECT_LT(sizes[10], 150) << "the waiter was woken about every " << sizes[10] / 7.4 << " ms";
    brenloReaderFree(reader);
}

TEST_F(ChannelReader, AnInterruptEndsTheWaitInProgressOrElseTheNextOneOnce) {
    BrenloReader* reader = brenloReaderStart(kChannel, 1e6, 0.001, 16);
    ASSERT_NE(reader, nullptr);
    using Clock = std::chrono::steady_clock;
    BrenloReaderEntry entry{};
    brenloReaderInterrupt(reader);
    auto start = Clock::now();
    // An interrupted wait returns 0 just as a timed-out one does, so only the elapsed time, far
    // below the 10 s timeout, tells them apart.
    EXPECT_EQ(brenloReaderWait(reader, &entry, 1, 10.0), 0);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(5)) << "an interrupt before the wait ends it";
    // Neither 0 nor -1, so a result that was never written can't pass for either.
    std::int32_t result = -2;
    std::thread waiter([&] { result = brenloReaderWait(reader, &entry, 1, 10.0); });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    start = Clock::now();
    brenloReaderInterrupt(reader);
    waiter.join();
    EXPECT_EQ(result, 0);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(5)) << "the wait in progress did not end";
    start = Clock::now();
    // The interrupt was used up by the wait before, so this one has to last its full 0.2 s.
    EXPECT_EQ(brenloReaderWait(reader, &entry, 1, 0.2), 0);
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(200)) << "one interrupt ended two waits";
    brenloReaderFree(reader);
}

TEST_F(ChannelReader, StartedAndFreedAThousandTimesLeavesThreadsAndMemoryFlat) {
    const unsigned threads = threadCount();
    long settled = 0;
    for (int round = 0; round < 1000; ++round) {
        BrenloReader* reader = brenloReaderStart(kChannel, 1e6, 0.0002, kRingEntries);
        ASSERT_NE(reader, nullptr) << "round " << round;
        // The wake and the stop follow the start at once, so the rounds also cover a reader whose
        // thread has barely begun.
        brenloReaderWake(reader);
        brenloReaderFree(reader);
        if (round == 299) settled = residentKilobytes();  // past the allocator's own warm-up
    }
    EXPECT_EQ(threadCount(), threads);
    // The limit allows just under 6 kB a round: a steady leak of 6 kB would add up to 4200 kB.
    EXPECT_LT(residentKilobytes() - settled, 4096) << "kB grown over 700 rounds";
}

// Needs no fixture, since the arguments are refused before a reader is made. Each start breaks one
// limit and keeps the other values valid: channel 20 is the first past the range, and a ring of 1
// is just below the smallest.
TEST(ChannelReaderArguments, OutOfRangeArgumentsStartNothing) {
    EXPECT_EQ(brenloReaderStart(20, 1e6, 0.001, 16), nullptr);
    EXPECT_EQ(brenloReaderStart(0, 0, 0.001, 16), nullptr);
    EXPECT_EQ(brenloReaderStart(0, 1e6, 0, 16), nullptr);
    EXPECT_EQ(brenloReaderStart(0, 1e6, 0.001, 1), nullptr);
    BrenloReaderEntry entry{};
    EXPECT_EQ(brenloReaderWait(nullptr, &entry, 1, 0), -1);
}

}  // namespace
