// The simulated card's parts that decide what a process may use: the card names the environment
// may give, the check of a segment found in shared memory, and the table of who holds devices.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <vector>

#include "card_engine.h"
#include "card_name.h"
#include "card_segment.h"
#include "openers.h"

namespace brenlo::sim {
namespace {

// Checks card names, segments and opener tables on plain heap memory, with uids, file facts and
// running processes passed in as values rather than asked of the system. A name goes through
// chooseCard into a CardChoice, and that choice supplies the name and path that checkSegment puts
// into its refusals. Opener tables are filled with noteOpened, or entry by entry where a damaged
// one is wanted; noteClosed and dropEnded then take entries out, and forEachHeld shows what is
// left. A process is told by its pid and start time together.
TEST(CardName, TheEnvironmentChoosesASharedCardOfTheUserOrAPrivateOne) {
    CardChoice choice;
    std::string error;
    ASSERT_TRUE(chooseCard(nullptr, 1000, choice, error));
    EXPECT_FALSE(choice.isPrivate);
    EXPECT_EQ(choice.path(), "/dev/shm/brenlo-card-1000-default");
    ASSERT_TRUE(chooseCard("bench_2.a-b", 0, choice, error));
    EXPECT_EQ(choice.objectName, "/brenlo-card-0-bench_2.a-b");
    // choice still holds the object name of the call before, so the empty name below also shows
    // that a private choice clears it.
    ASSERT_TRUE(chooseCard("private", 1000, choice, error));
    EXPECT_TRUE(choice.isPrivate);
    EXPECT_TRUE(choice.objectName.empty());
    // The longest name that is taken; the next test refuses one character more.
    ASSERT_TRUE(chooseCard(std::string(kMaxCardNameLength, 'x').c_str(), 0, choice, error));
}

TEST(CardName, NamesThatCouldLeaveTheSharedMemoryFolderAreRefused) {
    // Declared outside the loop because the list keeps only a pointer into it.
    const std::string tooLong(kMaxCardNameLength + 1, 'x');
    for (const char* name : {"", "../x", "a/b", "/abs", "..", "x..y", ".hidden", "tab\tname", "caf\xC3\xA9",
                             tooLong.c_str()}) {
        // A fresh choice for each name, so an object name found after the refusal could only come
        // from that call.
        CardChoice choice;
        std::string error;
        EXPECT_FALSE(chooseCard(name, 0, choice, error)) << name;
        EXPECT_NE(error.find("is not a card name"), std::string::npos) << error;
        EXPECT_TRUE(choice.objectName.empty()) << name;
    }
}

// A segment as this build makes it, in memory: the cases below spoil one thing each.
struct Segment {
    // Only the header is allocated, zeroed by the trailing (), although facts gives the size of a
    // whole segment: the check may read nothing behind the header.
    std::unique_ptr<unsigned char[]> bytes{new unsigned char[sizeof(SegmentHeader)]()};
    SegmentFacts facts{segmentBytes(), 1000, 0600};
    // Ends with ready set to 1, since a segment whose ready is 0 counts as unfinished whatever
    // else it holds.
    Segment() {
        auto* header = reinterpret_cast<SegmentHeader*>(bytes.get());
        initSegment(*header, true, 1000);
        header->ready.store(1);
    }
    SegmentHeader& header() { return *reinterpret_cast<SegmentHeader*>(bytes.get()); }
};

TEST(CardSegment, OnlyAFinishedSegmentOfThisLayoutMadeByThisUserAloneIsUsed) {
    struct Case {
        const char* what;
        void (*spoil)(Segment&);
        SegmentCheck expected;
        const char* said;
    };
    // The order of the checks shows in the expected results. Size 0 is unfinished, but 100 bytes
    // are truncated. A header with ready 0 is unfinished even when its version is 0 or its mark is
    // missing, while the same faults with ready 1 are refused. Modes 0640 and 0602 each add a
    // single bit beyond the owner's. The "other version" text spells out a number, so it has to
    // follow a change of kSegmentVersion.
    const Case cases[] = {
        {"as built", [](Segment&) {}, SegmentCheck::usable, ""},
        {"another owner", [](Segment& s) { s.facts.ownerUid = 0; }, SegmentCheck::refused, "belongs to uid 0, not to this user (uid 1000)"},
        {"group may read", [](Segment& s) { s.facts.mode = 0640; }, SegmentCheck::refused, "other users"},
        {"others may write", [](Segment& s) { s.facts.mode = 0602; }, SegmentCheck::refused, "other users"},
        {"not sized yet", [](Segment& s) { s.facts.size = 0; }, SegmentCheck::unfinished, ""},
        {"truncated", [](Segment& s) { s.facts.size = 100; }, SegmentCheck::refused, "is truncated (100 bytes)"},
        {"no mark", [](Segment& s) { s.header().mark[0] = 'X'; }, SegmentCheck::refused, "is not a simulated card"},
        {"other version", [](Segment& s) { s.header().version = kSegmentVersion + 1; }, SegmentCheck::refused, "layout version 6"},
        {"other model size", [](Segment& s) { s.header().modelBytes += 8; }, SegmentCheck::refused, "another build"},
        {"longer than its header says", [](Segment& s) { s.facts.size += 4096; }, SegmentCheck::refused, "bytes long instead of"},
        {"built for another user", [](Segment& s) { s.header().ownerUid = 1001; }, SegmentCheck::refused, "another user"},
        {"still being built", [](Segment& s) { s.header().ready.store(0); }, SegmentCheck::unfinished, ""},
        // Its creator has sized it and not yet written a byte of it: not a stranger's.
        {"sized, nothing written yet", [](Segment& s) { std::memset(s.bytes.get(), 0, sizeof(SegmentHeader)); },
         SegmentCheck::unfinished, ""},
        {"half written", [](Segment& s) { s.header().ready.store(0), s.header().version = 0; }, SegmentCheck::unfinished, ""},
    };
    CardChoice card;
    std::string error;
    ASSERT_TRUE(chooseCard("spoilt", 1000, card, error));
    for (const Case& c : cases) {
        Segment segment;
        c.spoil(segment);
        // Cleared so that the text of the case before cannot satisfy this one.
        error.clear();
        // An object of size 0 has nothing to map, so the check gets no header and must decide from
        // the facts alone.
        const void* header = segment.facts.size == 0 ? nullptr : segment.bytes.get();
        EXPECT_EQ(checkSegment(card, segment.facts, header, 1000, error), c.expected) << c.what;
        EXPECT_NE(error.find(c.said), std::string::npos) << c.what << ": " << error;
        if (c.expected == SegmentCheck::refused) {
            // rfind from position 0 can match only at the very start, so the refusal must open
            // with the card's name and path.
            EXPECT_EQ(error.rfind("simulated card \"spoilt\" (/dev/shm/brenlo-card-1000-spoilt) ", 0), 0u) << error;
            EXPECT_NE(error.find("rm /dev/shm/brenlo-card-1000-spoilt"), std::string::npos) << error;
        }
    }
}

struct Held {
    unsigned device;
    std::uint32_t handle;
    bool operator==(const Held& other) const { return device == other.device && handle == other.handle; }
};

TEST(Openers, HandlesOfEndedProcessesAreClosedAndTheOthersKept) {
    auto table = std::make_unique<OpenerTable>();
    // Pid first, then start time.
    const Process live{100, 5}, ended{200, 7}, reused{300, 9};
    ASSERT_TRUE(noteOpened(*table, live, 0, 0));
    ASSERT_TRUE(noteOpened(*table, ended, 0, 1));
    ASSERT_TRUE(noteOpened(*table, ended, 0, 2));
    ASSERT_TRUE(noteOpened(*table, ended, 19, 3));
    ASSERT_TRUE(noteOpened(*table, reused, 1, 4));
    EXPECT_FALSE(noteClosed(*table, live, 1)) << "another process's handle";
    EXPECT_TRUE(noteClosed(*table, live, 0));
    EXPECT_FALSE(noteClosed(*table, live, 0)) << "a handle is closed once";
    // Handle 0 was closed just above, so its number is free again, this time on device 1.
    ASSERT_TRUE(noteOpened(*table, live, 1, 0));

    // Pid 300 runs again, but it is another process: started at another time.
    const std::set<std::int32_t> running{100, 300};
    // Pid 200 is not running, and the entry with pid 300 carries start time 9, that of the ended
    // process; only pid 100 passes.
    const auto alive = [&](const Process& p) { return running.count(p.pid) != 0 && p.startTime != 9; };
    std::vector<std::uint32_t> closed;
    // 20 is the number of devices, so device 19 above is the last valid one. The callback gets
    // handles 1, 2 and 3 of pid 200 and 4 of pid 300.
    dropEnded(*table, 20, alive, [&](std::uint32_t handle) { closed.push_back(handle); });
    EXPECT_EQ(closed, (std::vector<std::uint32_t>{1, 2, 3, 4}));
    std::vector<Held> held;
    forEachHeld(*table, 20, [&](unsigned device, std::uint32_t handle) { held.push_back({device, handle}); });
    EXPECT_EQ(held, (std::vector<Held>{{1, 0}}));
}

// A pid the system gave again to a new process: the new one's handles are its own, and go on
// when those of the old one are closed.
TEST(Openers, AReusedPidIsAnotherOpener) {
    auto table = std::make_unique<OpenerTable>();
    const Process old{300, 9}, reusing{300, 11};
    ASSERT_TRUE(noteOpened(*table, old, 2, 5));
    ASSERT_TRUE(noteOpened(*table, reusing, 2, 6));
    EXPECT_FALSE(noteClosed(*table, reusing, 5)) << "the old process's handle is not the new one's";
    std::vector<std::uint32_t> closed;
    // Both entries have pid 300, so only the start time separates them: 11 lives on, 9 has ended.
    dropEnded(*table, 20, [&](const Process& p) { return p.startTime == reusing.startTime; },
              [&](std::uint32_t handle) { closed.push_back(handle); });
    EXPECT_EQ(closed, (std::vector<std::uint32_t>{5}));
    EXPECT_TRUE(noteClosed(*table, reusing, 6));
    // dropEnded has already taken this entry out, so there is nothing left to close.
    EXPECT_FALSE(noteClosed(*table, old, 5));
}

// Writes the entries straight into the table, as noteOpened is not the only way bytes can get into
// shared memory. Three break one limit each and the fourth is valid, so a reader must skip the bad
// ones without stopping at them.
TEST(Openers, EntriesNoProcessCouldHaveWrittenHoldNothingAndAreDropped) {
    auto table = std::make_unique<OpenerTable>();
    table->entries[0] = Opener{42, 20, 1, 0, 1};                     // no such device
    table->entries[1] = Opener{43, 3, TLV_CARD_MAX_HANDLES, 0, 1};  // no such handle
    table->entries[2] = Opener{-5, 3, 1, 0, 1};                      // no such pid
    table->entries[3] = Opener{44, 3, 2, 0, 1};                      // a real one
    std::vector<Held> held;
    forEachHeld(*table, 20, [&](unsigned device, std::uint32_t handle) { held.push_back({device, handle}); });
    EXPECT_EQ(held, (std::vector<Held>{{3, 2}}));
    std::vector<std::uint32_t> closed;
    // Every process counts as alive here, so an entry can be dropped only for its impossible
    // values. Its handle is not passed to the callback, which would otherwise close a handle
    // nobody holds.
    dropEnded(*table, 20, [](const Process&) { return true; }, [&](std::uint32_t handle) { closed.push_back(handle); });
    EXPECT_TRUE(closed.empty());
    // A dropped entry is left with pid 0.
    for (unsigned n = 0; n < 3; ++n) EXPECT_EQ(table->entries[n].pid, 0) << n;
    EXPECT_EQ(table->entries[3].pid, 44);
}

TEST(Openers, AFullTableRefusesTheNextHandleAndTakesItOnceOneIsClosed) {
    auto table = std::make_unique<OpenerTable>();
    // Spreads the entries over pids 1 to 7 and handles 0 to 499, so the table fills up by its
    // number of entries and not by one process or handle number.
    for (std::uint32_t n = 0; n < kMaxOpeners; ++n)
        ASSERT_TRUE(noteOpened(*table, Process{static_cast<std::int32_t>(n % 7 + 1), 1}, 0, n % 500));
    EXPECT_FALSE(noteOpened(*table, Process{5000, 1}, 0, 0));
    // This pair was entered at n = 6: pid 6 % 7 + 1 = 7, handle 6 % 500 = 6. Closing it makes room
    // for the open refused above.
    EXPECT_TRUE(noteClosed(*table, Process{7, 1}, 6));
    EXPECT_TRUE(noteOpened(*table, Process{5000, 1}, 0, 0));
}

}  // namespace
}  // namespace brenlo::sim
