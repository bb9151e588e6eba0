// One simulated card shared by processes: real processes (card_peer through libBrenlo.so, and
// tlvctl) on a card named for the test alone, removed after it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "card_name.h"
#include "card_segment.h"
#include "simulated_card_access.h"
#include "processes.h"

namespace brenlo::sim::test {
namespace {

class CrossProcess : public testing::Test {
protected:
    void SetUp() override {
        std::string error;
        // The process number keeps test programs running at the same time apart, and the fixture's
        // address, cut to at most five digits, tells fixtures within one program apart. Process
        // 4242 with a remainder of 17 gives "xp-4242-17".
        const std::string name = std::string("xp-") + std::to_string(getpid()) + "-" +
                                 std::to_string(reinterpret_cast<std::uintptr_t>(this) % 100000);
        ASSERT_TRUE(chooseCard(name.c_str(), geteuid(), card_, error)) << error;
    }
    // The result is ignored. Unlinking takes away only the name, so a process that still has the
    // segment mapped keeps its memory until it unmaps it or ends.
    void TearDown() override { shm_unlink(card_.objectName.c_str()); }

    // Takes the arguments by value so that the program's path can go in front, where execv looks
    // for it.
    Finished tlvctl(std::vector<std::string> args) {
        args.insert(args.begin(), TLVCTL);
        return run(args, card_.name);
    }
    Finished peer(std::vector<std::string> args) {
        args.insert(args.begin(), CARD_PEER);
        return run(args, card_.name);
    }
    // Uses EXPECT, since gtest's ASSERT macros return without a value and so don't compile in a
    // function that returns a string. After a failure the caller still gets whatever was printed.
    std::string status(unsigned device) {
        const Finished shown = tlvctl({"status", std::to_string(device)});
        EXPECT_EQ(shown.exitCode, 0) << shown.err;
        return shown.out;
    }

    // A program on TLVDEV_0 in a process of its own, answering the test's requests (card_peer listen).
    std::unique_ptr<Child> program(const char* busParams = "params 03 1C") {
        auto child = std::make_unique<Child>(std::vector<std::string>{CARD_PEER, "listen", "0"}, card_.name);
        EXPECT_EQ(child->readLine(), "ready");
        if (busParams != nullptr) EXPECT_EQ(child->ask(busParams), "1");
        return child;
    }
    // What the program took from its queue until it has `count` frames (or 5 s passed).
    static std::string takeFrames(Child& from, std::size_t count) {
        std::string taken;
        const auto words = [&] { return taken.empty() ? 0 : 1 + std::count(taken.begin(), taken.end(), ' '); };
        for (int n = 0; n < 500 && static_cast<std::size_t>(words()) < count; ++n) {
            const std::string more = from.ask("take");
            if (!more.empty()) taken += (taken.empty() ? "" : " ") + more;
            if (static_cast<std::size_t>(words()) < count) usleep(10000);
        }
        return taken;
    }
    void sendFrames(std::initializer_list<const char*> frames, const char* rate = "125k") {
        for (const char* frame : frames) ASSERT_EQ(tlvctl({"send", "0", frame, "-b", rate}).exitCode, 0) << frame;
    }

    CardChoice card_;
};

// Programs on one channel, each in a process of its own, are listeners of their own: each gets
// every frame, counts its own overruns and keeps its own counters, and the channel stays on the
// bus while any of them holds it there.
TEST_F(CrossProcess, EveryProgramOnAChannelGetsEveryFrameAndOneLeavingTakesNothingAway) {
    const auto first = program(), second = program();
    sendFrames({"101#01", "102#02", "103#03"});
    EXPECT_EQ(takeFrames(*first, 3), "101 102 103");
    EXPECT_EQ(takeFrames(*second, 3), "101 102 103");
    EXPECT_NE(status(0).find("TLVDEV_0 present channel=0 handles=2 on-bus "), std::string::npos) << status(0);
    EXPECT_EQ(second->wait().exitCode, 0);
    sendFrames({"104#04"});
    EXPECT_EQ(takeFrames(*first, 1), "104") << "the other program goes on";
    EXPECT_NE(status(0).find("on-bus"), std::string::npos) << status(0);
}

TEST_F(CrossProcess, OneProgramsFullQueueOverrunsOnlyItsOwnCountAndResetsAreItsOwn) {
    ASSERT_EQ(tlvctl({"config", "queue", "2"}).exitCode, 0);
    const auto reader = program(), idle = program();
    sendFrames({"007#00"}, "250k");  // another bit rate: a bus error at each
    for (const char* frame : {"201#01", "202#02", "203#03"}) {
        sendFrames({frame});
        EXPECT_EQ(takeFrames(*reader, 1), std::string(frame).substr(0, 3));
    }
    EXPECT_EQ(reader->ask("counters"), "1 0");
    EXPECT_EQ(idle->ask("counters"), "1 1");
    EXPECT_EQ(reader->ask("reset-counters"), "1");
    EXPECT_EQ(reader->ask("counters"), "0 0");
    EXPECT_EQ(idle->ask("counters"), "1 1") << "a reset through one program leaves the other's counters";
    EXPECT_EQ(idle->ask("reset-queue"), "1");
    EXPECT_EQ(idle->ask("take"), "");
}

TEST_F(CrossProcess, DisablingTakesOnlyTheCallerOffAndBitRatesOfAnotherHolderAreRefused) {
    const auto first = program(), second = program(nullptr);
    EXPECT_EQ(second->ask("params 01 1C"), "0") << "250 kbit/s while the first holds it at 125 kbit/s";
    EXPECT_EQ(second->ask("params 03 1C"), "1");
    EXPECT_EQ(first->ask("disable"), "1");
    sendFrames({"301#01"});
    EXPECT_EQ(takeFrames(*second, 1), "301");
    EXPECT_EQ(first->ask("take"), "");
    EXPECT_NE(status(0).find(" on-bus "), std::string::npos) << status(0);
    EXPECT_EQ(second->ask("disable"), "1");
    EXPECT_NE(status(0).find(" off-bus "), std::string::npos) << "the device leaves with its last holder: " << status(0);
    EXPECT_EQ(first->ask("params 01 1C"), "1") << "nobody holds it there now";
}

// A frame sent by a program of the library on another device, and one that tlvctl puts on the
// bus as another node, reach a program of the library in a process of its own.
TEST_F(CrossProcess, AFrameSentByOneProcessIsReceivedByAnother) {
    struct Case {
        const char* receivingDevice;
        std::vector<std::string> sender;
        const char* received;
    };
    // In the first row device 0 sends and device 1 listens. In the second, device 0 can listen
    // itself because the frame comes from another node, while a device does not receive its own
    // frames.
    const Case cases[] = {
        {"1", {CARD_PEER, "send", "0", "780"}, "780#0A3C0B"},
        {"0", {TLVCTL, "send", "0", "123#BEEF"}, "123#BEEF"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.received);
        Child receiver({CARD_PEER, "receive", c.receivingDevice}, card_.name);
        // Sending waits for this line, or the frame could pass before the receiver listens and the
        // next readLine would give "".
        ASSERT_EQ(receiver.readLine(), "ready");
        const Finished sent = run(c.sender, card_.name);
        EXPECT_EQ(sent.exitCode, 0) << sent.err;
        EXPECT_EQ(receiver.readLine(), c.received);
        EXPECT_EQ(receiver.wait().exitCode, 0);
    }
}

// Handles of other processes count while they run, and are closed for them once they have ended,
// whether collected by their parent yet or not.
TEST_F(CrossProcess, StatusShowsHandlesOfOtherProcessesUntilTheyEnd) {
    Child first({CARD_PEER, "hold"}, card_.name);
    ASSERT_EQ(first.readLine(), "ready 2");
    Child second({CARD_PEER, "hold"}, card_.name);
    ASSERT_EQ(second.readLine(), "ready 2");
    // The space after the number is part of the match: without it "handles=2" would also be found
    // in "handles=20".
    EXPECT_NE(status(0).find("TLVDEV_0 present channel=0 handles=2 "), std::string::npos) << status(0);
    first.kill(SIGKILL);
    // The end of a killed process takes a moment to show, so the status is asked up to 100 times
    // with 10 ms between, about a second plus the time tlvctl takes. The first child is
    // deliberately not collected yet.
    for (int n = 0; n < 100 && status(1).find("handles=1 ") == std::string::npos; ++n) usleep(10000);
    EXPECT_NE(status(1).find("TLVDEV_1 present channel=1 handles=1 "), std::string::npos) << "a zombie holds nothing";
    // Collected only after the check above, which needs the dead process to be still a zombie.
    first.wait();
    second.kill(SIGTERM);
    second.wait();
    EXPECT_NE(status(0).find("TLVDEV_0 present channel=0 handles=0 "), std::string::npos) << status(0);
}

// A holder killed inside the lock costs its own operation only: the card keeps its configuration,
// the others' handles and their traffic, and nothing is said to have been rebuilt.
TEST_F(CrossProcess, AProcessKilledInsideTheLockCostsItsOwnOperationOnly) {
    Child holder({CARD_PEER, "hold"}, card_.name);
    ASSERT_EQ(holder.readLine(), "ready 2");
    ASSERT_EQ(tlvctl({"config", "queue", "100"}).exitCode, 0);
    Child stopped({CARD_PEER, "stop-in-lock"}, card_.name);
    ASSERT_EQ(stopped.readLine(), "locked");
    stopped.kill(SIGKILL);
    EXPECT_EQ(stopped.wait().exitCode, -1);

    const std::string after = status(0);
    EXPECT_NE(after.find(" queue=100 "), std::string::npos) << "the configuration kept: " << after;
    EXPECT_EQ(after.find("recovered"), std::string::npos) << "nothing rebuilt: " << after;
    EXPECT_NE(after.find("TLVDEV_0 present channel=0 handles=1 "), std::string::npos)
        << "the live holder's handle kept, the dead one's closed: " << after;

    Child receiver({CARD_PEER, "receive", "1"}, card_.name);
    ASSERT_EQ(receiver.readLine(), "ready");
    EXPECT_EQ(peer({"send", "0", "456"}).exitCode, 0);
    EXPECT_EQ(receiver.readLine(), "456#0A3C0B");
}

// A card made again under a program (from its checkpoint and journal) opens its handles again with
// the numbers the program holds, so its next requests reach them: here numbers another program
// left free before them.
TEST_F(CrossProcess, AProgramsHandlesKeepTheirNumbersWhenTheCardIsMadeAgain) {
    auto before = program();
    const auto holder = program();
    EXPECT_EQ(before->wait().exitCode, 0);
    const Finished died = peer({"die-in-lock"});
    EXPECT_EQ(died.exitCode, -1) << died.err;
    EXPECT_EQ(holder->ask("params 03 1C"), "1") << "its handle of TLVDEV_0 still serves it";
    sendFrames({"401#01"});
    EXPECT_EQ(takeFrames(*holder, 1), "401");
}

// A holder stopped inside the lock makes the others' requests fail after a while instead of
// hanging them, and is not taken for a card to remove; a program that could not connect meanwhile
// connects at its next cpConnectDriver once the holder is gone.
TEST_F(CrossProcess, AProcessStoppedInsideTheLockHangsNobodyAndLocksNobodyOut) {
    ASSERT_EQ(tlvctl({"status"}).exitCode, 0);
    Child stopped({CARD_PEER, "stop-in-lock"}, card_.name);
    ASSERT_EQ(stopped.readLine(), "locked");
    Child late({CARD_PEER, "reconnect"}, card_.name);
    const Finished waited = run({TLVCTL, "status"}, card_.name, 20);
    EXPECT_EQ(waited.exitCode, 1);
    EXPECT_NE(waited.err.find("was held for 10 s by a process that does not let go of it"), std::string::npos) << waited.err;
    EXPECT_EQ(waited.err.find("rm "), std::string::npos) << "a healthy card is not to be removed: " << waited.err;
    std::string first;
    for (int n = 0; n < 4 && first.empty(); ++n) first = late.readLine();
    EXPECT_EQ(first, "0") << "no device opens while the lock is held";
    stopped.kill(SIGKILL);
    stopped.wait();
    late.kill(SIGUSR1);
    EXPECT_EQ(late.readLine(), "2") << "connected once the holder is gone";
    const Finished connected = late.wait();
    EXPECT_EQ(connected.exitCode, 0) << connected.err;
    EXPECT_EQ(connected.err.find("rm "), std::string::npos) << connected.err;
    EXPECT_EQ(status(0).find("recovered"), std::string::npos);
}

// Programs polling their own devices at once, answered each in its device's lane while another
// sends: the request log has every request of each, once, numbered without a gap.
TEST_F(CrossProcess, ProgramsPollingTheirOwnDevicesAtOnceHaveEveryRequestLoggedOnce) {
    constexpr unsigned kPollers = 4, kPolls = 900;
    ASSERT_EQ(tlvctl({"config", "devices", "all"}).exitCode, 0);
    const std::string start = std::to_string(cardMicros() + 1500000);
    std::vector<std::unique_ptr<Child>> pollers;
    for (unsigned n = 0; n < kPollers; ++n)
        pollers.push_back(std::make_unique<Child>(
            std::vector<std::string>{CARD_PEER, "poll", std::to_string(2 + n), std::to_string(kPolls), start}, card_.name));
    EXPECT_EQ(peer({"send", "0", "321"}).exitCode, 0);
    for (unsigned n = 0; n < kPollers; ++n) {
        const Finished finished = pollers[n]->wait(30);
        EXPECT_EQ(finished.exitCode, 0) << finished.err;
        EXPECT_LE(std::stoul("0" + finished.out), 1u) << "at most the one frame sent";
    }
    const Finished log = tlvctl({"requests"});
    ASSERT_EQ(log.exitCode, 0) << log.err;
    EXPECT_EQ(log.err, "") << "nothing lost";
    unsigned polled[TLV_DEVICE_COUNT] = {};
    std::uint64_t expected = 0;
    bool gapless = true;
    std::istringstream lines(log.out);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t at = line.find(" #");
        ASSERT_NE(at, std::string::npos) << line;
        gapless = gapless && std::stoull(line.substr(at + 2)) == expected++;
        unsigned device = 0;
        if (std::sscanf(line.c_str() + line.find("TLVDEV_"), "TLVDEV_%u GET_MSG", &device) == 1 &&
            line.find(" GET_MSG ") != std::string::npos && device < TLV_DEVICE_COUNT)
            ++polled[device];
    }
    EXPECT_TRUE(gapless) << log.out.substr(0, 2000);
    for (unsigned n = 0; n < kPollers; ++n) EXPECT_EQ(polled[2 + n], kPolls) << "TLVDEV_" << 2 + n;
}

// Programs started together on a card that does not exist yet: one creates it, the others wait
// for it to be built, and every one of them connects.
TEST_F(CrossProcess, ManyProgramsStartedAtOnceOnANewCardAllConnect) {
    constexpr int kRounds = 4, kPrograms = 12;
    for (int round = 0; round < kRounds; ++round) {
        shm_unlink(card_.objectName.c_str());
        std::vector<std::unique_ptr<Child>> programs;
        for (int n = 0; n < kPrograms; ++n)
            programs.push_back(std::make_unique<Child>(std::vector<std::string>{CARD_PEER, "connect"}, card_.name));
        for (int n = 0; n < kPrograms; ++n) {
            const Finished finished = programs[n]->wait(30);
            EXPECT_EQ(finished.out, "2\n") << "round " << round << ", program " << n << ": " << finished.err;
            EXPECT_EQ(finished.err, "") << "round " << round << ", program " << n;
        }
    }
}

// Programs flooding the card while its segment is overwritten between requests, and then
// truncated to nothing (which takes the lock's page too): each gets failed requests and a message,
// and none dies of it.
TEST_F(CrossProcess, ADamagedSegmentFailsRequestsAndKillsNoProgram) {
    std::vector<std::unique_ptr<Child>> floods;
    for (const char* device : {"0", "1"}) {
        floods.push_back(std::make_unique<Child>(std::vector<std::string>{CARD_PEER, "flood", device}, card_.name));
        ASSERT_EQ(floods.back()->readLine(), "ready");
    }
    const int fd = shm_open(card_.objectName.c_str(), O_RDWR, 0);
    ASSERT_GE(fd, 0);
    auto* header = static_cast<SegmentHeader*>(mmap(nullptr, segmentBytes(), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
    ASSERT_NE(header, MAP_FAILED);
    // Random bytes over the model and its checkpoint, each time between two requests.
    std::uint32_t seed = 12345;
    for (int round = 0; round < 50; ++round) {
        ASSERT_EQ(pthread_mutex_lock(&header->lock), 0);
        auto* bytes = reinterpret_cast<unsigned char*>(header);
        for (int n = 0; n < 64; ++n) {
            seed = seed * 1103515245u + 12345u;
            const std::uint64_t at = modelOffset() + seed % (journalOffset() - modelOffset());
            bytes[at] = static_cast<unsigned char>(seed >> 24);
        }
        pthread_mutex_unlock(&header->lock);
        usleep(2000);
    }
    munmap(header, segmentBytes());
    const Finished shown = tlvctl({"status"});
    EXPECT_EQ(shown.exitCode, 0) << "the card was made whole: " << shown.err;
    // The model's pages taken, the lock's kept: their requests fail (a failed send is retried for
    // 0.75 s before the program is told).
    ASSERT_EQ(ftruncate(fd, static_cast<off_t>(modelOffset())), 0);
    close(fd);
    for (auto& flood : floods) {
        std::string line;
        for (int n = 0; n < 3 && line.empty(); ++n) line = flood->readLine();
        EXPECT_EQ(line, "failed");
        flood->kill(SIGTERM);
        const Finished ended = flood->wait();
        EXPECT_EQ(ended.signal, SIGTERM) << "alive until the test ended it: " << ended.err;
        EXPECT_EQ(ended.err.find("AddressSanitizer"), std::string::npos) << ended.err;
        EXPECT_NE(ended.err.find("was truncated or overwritten under this program: its requests fail from now on"),
                  std::string::npos)
            << ended.err;
    }
    // Truncated to a page, it is not a card: refused, with the advice to remove it.
    const Finished refused = run({TLVCTL, "status"}, card_.name, 20);
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("is " + std::to_string(modelOffset()) + " bytes long instead of"), std::string::npos)
        << refused.err;
}

// A program waiting for the lock while the segment is truncated to nothing, which takes the
// lock's page: its request fails when its wait ends, and it lives on.
TEST_F(CrossProcess, AWaiterForTheLockSurvivesItsPageTakenAway) {
    Child flood({CARD_PEER, "flood", "0"}, card_.name);
    ASSERT_EQ(flood.readLine(), "ready");
    Child stopped({CARD_PEER, "stop-in-lock"}, card_.name);
    ASSERT_EQ(stopped.readLine(), "locked");
    const int fd = shm_open(card_.objectName.c_str(), O_RDWR, 0);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, 0), 0);
    close(fd);
    stopped.kill(SIGKILL);
    stopped.wait();
    // Its wait ends (at the latest after its 10 s) and meets the page gone.
    std::string line;
    for (int n = 0; n < 4 && line.empty(); ++n) line = flood.readLine();
    EXPECT_EQ(line, "failed");
    flood.kill(SIGTERM);
    const Finished ended = flood.wait();
    EXPECT_EQ(ended.signal, SIGTERM) << "alive until the test ended it: " << ended.err;
    EXPECT_NE(ended.err.find("was truncated or overwritten under this program"), std::string::npos) << ended.err;

    // Truncated to nothing, it looks as a card just created: it is waited for, then refused.
    const Finished refused = run({TLVCTL, "status"}, card_.name, 20);
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("was never finished by the process that began to build it; remove it with: rm"),
              std::string::npos)
        << refused.err;
}

// Segments this library must not use, each made as it would be found: refused by tlvctl and by
// the library with the reason, and nothing of them used.
TEST_F(CrossProcess, SegmentsOfAnotherLayoutOrOwnerAreRefusedWithTheirReason) {
    struct Case {
        const char* what;
        std::function<void(int fd)> make;
        const char* reason;
    };
    const auto field = [](int fd, std::size_t offset, std::uint32_t value) {
        ASSERT_EQ(pwrite(fd, &value, sizeof value, static_cast<off_t>(offset)), static_cast<ssize_t>(sizeof value));
    };
    const Case cases[] = {
        {"wrong size", [](int fd) { ASSERT_EQ(ftruncate(fd, static_cast<off_t>(segmentBytes() + 4096)), 0); },
         "bytes long instead of"},
        {"truncated", [](int fd) { ASSERT_EQ(ftruncate(fd, 64), 0); }, "is truncated (64 bytes)"},
        {"wrong mark", [&](int fd) { field(fd, offsetof(SegmentHeader, mark), 0x21212121); }, "is not a simulated card"},
        {"wrong version", [&](int fd) { field(fd, offsetof(SegmentHeader, version), 77); }, "layout version 77"},
        {"another owner", [](int fd) { ASSERT_EQ(fchown(fd, 65534, 65534), 0); }, "belongs to uid 65534"},
        {"readable by others", [](int fd) { ASSERT_EQ(fchmod(fd, 0644), 0); }, "other users"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        shm_unlink(card_.objectName.c_str());
        ASSERT_EQ(tlvctl({"reset"}).exitCode, 0) << "a card built as the library builds it";
        const int fd = shm_open(card_.objectName.c_str(), O_RDWR, 0);
        ASSERT_GE(fd, 0);
        c.make(fd);
        close(fd);

        const Finished shown = tlvctl({"status"});
        EXPECT_EQ(shown.exitCode, 1);
        EXPECT_EQ(shown.out, "");
        EXPECT_NE(shown.err.find(c.reason), std::string::npos) << shown.err;
        EXPECT_NE(shown.err.find("simulated card \"" + card_.name + "\""), std::string::npos) << shown.err;
        EXPECT_NE(shown.err.find("rm " + card_.path()), std::string::npos) << shown.err;
        const Finished connected = peer({"connect"});
        EXPECT_EQ(connected.out, "0\n") << "no device opens";
        EXPECT_NE(connected.err.find("libBrenlo: simulated card \"" + card_.name + "\""), std::string::npos) << connected.err;
        EXPECT_NE(connected.err.find(c.reason), std::string::npos) << connected.err;
    }
}

// Checks the permissions and size of a new segment, then that a card name can't act as a path.
TEST_F(CrossProcess, ANewCardIsMadeForItsUserAloneAndNamesStayInsideTheFolder) {
    ASSERT_EQ(tlvctl({"status"}).exitCode, 0);
    struct stat facts {};
    ASSERT_EQ(stat(card_.path().c_str(), &facts), 0);
    // The mask keeps the set-id and sticky bits as well, so the mode must be exactly 0600.
    EXPECT_EQ(facts.st_mode & 07777, 0600u);
    EXPECT_EQ(facts.st_uid, geteuid());
    EXPECT_EQ(static_cast<std::uint64_t>(facts.st_size), segmentBytes());

    for (const char* name : {"../escape", "a/b"}) {
        std::vector<std::string> args{TLVCTL, "status"};
        const Finished refused = run(args, name);
        EXPECT_EQ(refused.exitCode, 1) << name;
        EXPECT_NE(refused.err.find("is not a card name"), std::string::npos) << refused.err;
        const Finished connected = run({CARD_PEER, "connect"}, name);
        EXPECT_EQ(connected.out, "0\n") << name;
    }
    // Linux keeps shared memory objects in /dev/shm, so "../escape" taken as a path from there
    // would have landed here.
    EXPECT_NE(access("/dev/escape", F_OK), 0);
}

}  // namespace
}  // namespace brenlo::sim::test
