// The ring counts every frame it could not keep and hands the count over in the place of the
// frames it stands for; indices wrap without losing or repeating an entry.
#include <gtest/gtest.h>

#include <vector>

#include "entry_ring.h"

namespace {

using brenlo::reader::EntryRing;

// The identifier doubles as hostTime, so the time stamped on a loss tells which frame the ring was
// refusing when the loss began. The other fields start at zero.
BrenloReaderEntry frame(std::uint32_t identifier) {
    BrenloReaderEntry entry{};
    entry.identifier = identifier;
    entry.hostTime = identifier;
    return entry;
}

// Makes a single take() with room for one entry more than size() and shrinks the result to what
// was handed over. A loss that take() writes into the room it has just freed is not in that
// result, so the tests call this a second time to see it.
std::vector<BrenloReaderEntry> takeAll(EntryRing& ring) {
    std::vector<BrenloReaderEntry> out(ring.size() + 1);
    out.resize(ring.take(out.data(), static_cast<std::uint32_t>(out.size())));
    return out;
}

TEST(EntryRing, AFullRingCountsEachFrameAndReportsThemAfterTheLastKeptFrame) {
    // With capacity 4 and 9 frames, frames 0 to 3 are kept and 4 to 8 are lost, which makes 5.
    struct Case {
        std::uint32_t capacity, frames, lost;
    } cases[] = {{4, 4, 0}, {4, 5, 1}, {4, 9, 5}, {2, 1000, 998}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "capacity " << c.capacity << ", frames " << c.frames);
        EntryRing ring(c.capacity);
        for (std::uint32_t n = 0; n < c.frames; ++n) ring.putFrame(frame(n));
        EXPECT_EQ(ring.counts().frames, c.frames - c.lost);
        EXPECT_EQ(ring.counts().ringOverruns, c.lost);
        std::vector<BrenloReaderEntry> first = takeAll(ring);
        ASSERT_EQ(first.size(), c.frames - c.lost);
        // The oldest frames survive: a full ring refuses the new frame and does not overwrite a
        // kept one.
        for (std::uint32_t n = 0; n < first.size(); ++n) EXPECT_EQ(first[n].identifier, n);
        std::vector<BrenloReaderEntry> then = takeAll(ring);  // the loss, written once there was room
        if (c.lost == 0) {
            EXPECT_TRUE(then.empty());
            continue;
        }
        ASSERT_EQ(then.size(), 1u);
        EXPECT_EQ(then[0].kind, BRENLO_READER_LOSS);
        EXPECT_EQ(then[0].ringOverruns, c.lost);
        // Frames count from 0, so with capacity 4 the frames 0 to 3 fit and the first one lost is
        // number 4, whose hostTime is 4 too.
        EXPECT_EQ(then[0].hostTime, c.capacity) << "stamped when the first frame was lost";
    }
}

TEST(EntryRing, WrapsAroundManyTimesInOrder) {
    // Three entries a round do not divide the capacity of five evenly, so the rounds do not all
    // begin at the same place in the ring.
    EntryRing ring(5);
    std::uint32_t next = 0, expected = 0;
    BrenloReaderEntry out[3];
    for (int round = 0; round < 1000; ++round) {
        for (int n = 0; n < 3; ++n) ring.putFrame(frame(next++));
        const std::uint32_t taken = ring.take(out, 3);
        ASSERT_EQ(taken, 3u);
        for (std::uint32_t n = 0; n < taken; ++n) ASSERT_EQ(out[n].identifier, expected++);
    }
    EXPECT_EQ(ring.counts().frames, 3000u);
    EXPECT_EQ(ring.counts().ringOverruns, 0u);
}

TEST(EntryRing, LossesWaitingForRoomAddUpAndFramesWaitBehindThem) {
    EntryRing ring(2);
    ring.putFrame(frame(1));
    ring.putFrame(frame(2));
    BrenloReaderEntry cardLoss{};
    cardLoss.overruns = 7;
    cardLoss.busErrors = 1;
    // Both places are taken, so this loss has to wait outside the ring.
    ring.putLoss(cardLoss);
    ring.putFrame(frame(3));  // behind the pending loss: lost too
    cardLoss.overruns = 3;
    cardLoss.badIdentifiers = 2;
    // Added to the waiting loss: overruns 7 + 3 = 10 and badIdentifiers 0 + 2 = 2. busErrors still
    // holds 1 from the first report, so it counts again and comes to 2.
    ring.putLoss(cardLoss);

    BrenloReaderEntry out[1];
    ASSERT_EQ(ring.take(out, 1), 1u);  // room for the loss now, which takes it
    ring.putFrame(frame(4));           // and the frame finds the ring full again
    std::vector<BrenloReaderEntry> rest = takeAll(ring);
    ASSERT_EQ(rest.size(), 2u);
    EXPECT_EQ(rest[0].identifier, 2u);
    EXPECT_EQ(rest[1].kind, BRENLO_READER_LOSS);
    EXPECT_EQ(rest[1].overruns, 10u);
    EXPECT_EQ(rest[1].busErrors, 2u);
    EXPECT_EQ(rest[1].badIdentifiers, 2u);
    EXPECT_EQ(rest[1].ringOverruns, 1u);
    rest = takeAll(ring);
    ASSERT_EQ(rest.size(), 1u);
    EXPECT_EQ(rest[0].ringOverruns, 1u) << "frame 4, lost after the first loss was written";
    // Frames 3 and 4. The total spans both loss entries, each of which carries only its own share
    // of 1.
    EXPECT_EQ(ring.counts().ringOverruns, 2u);
    EXPECT_EQ(ring.counts().overruns, 10u);
}

TEST(EntryRing, ARestartAloneIsAnEntryAndJoinsALossWaitingForRoom) {
    BrenloReaderEntry restart{};
    restart.restarted = 1;
    EntryRing ring(2);
    ring.putLoss(restart);  // no counts grew: still an entry
    ring.putFrame(frame(1));
    ring.putFrame(frame(2));  // no room: a loss waits
    ring.putLoss(restart);
    std::vector<BrenloReaderEntry> first = takeAll(ring);
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0].kind, BRENLO_READER_LOSS);
    EXPECT_EQ(first[0].restarted, 1);
    EXPECT_EQ(first[1].identifier, 1u);
    std::vector<BrenloReaderEntry> then = takeAll(ring);
    ASSERT_EQ(then.size(), 1u);
    EXPECT_EQ(then[0].restarted, 1);
    EXPECT_EQ(then[0].ringOverruns, 1u);
    EXPECT_EQ(ring.counts().restarts, 2u);
}

}  // namespace
