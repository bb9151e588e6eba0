// Twenty processes, one a device, send and receive on one shared card at once for 60 s (a tenth
// of it unless BRENLO_SOAK=full): every frame a process sent reached every other one, or was
// counted there as an overrun, and arrived in the order it was sent.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "card_name.h"
#include "processes.h"
#include "simulated_card_access.h"
#include "soak_size.h"

namespace brenlo::sim::test {
namespace {

constexpr unsigned kProcesses = 20;

struct Report {
    unsigned device = 0;
    std::uint64_t sent = 0, overruns = 0, busErrors = 0, disorder = 0;
    std::uint64_t received[kProcesses] = {};
};

TEST(Crowd, TwentyProcessesLoseNothingTheCardDoesNotCount) {
    CardChoice card;
    std::string error;
    const std::string name = "crowd-" + std::to_string(getpid());
    ASSERT_TRUE(chooseCard(name.c_str(), geteuid(), card, error)) << error;
    // Removed however the test ends.
    const std::unique_ptr<const CardChoice, void (*)(const CardChoice*)> removal(
        &card, [](const CardChoice* made) { shm_unlink(made->objectName.c_str()); });
    ASSERT_EQ(run({TLVCTL, "config", "devices", "all"}, name).exitCode, 0);
    // Queues short enough that a process waiting for its turn to send finds its queue overrun:
    // the count of what it missed is checked too.
    ASSERT_EQ(run({TLVCTL, "config", "queue", "16"}, name).exitCode, 0);

    const std::uint64_t start = cardMicros() + 3000000, stop = start + soakCount(60) * 1000000ull;
    std::vector<std::unique_ptr<Child>> crowd;
    for (unsigned device = 0; device < kProcesses; ++device)
        crowd.push_back(std::make_unique<Child>(
            std::vector<std::string>{CARD_PEER, "crowd", std::to_string(device), std::to_string(start), std::to_string(stop)},
            name));
    std::vector<Report> reports(kProcesses);
    for (unsigned n = 0; n < kProcesses; ++n) {
        const Finished finished = crowd[n]->wait(soakCount(60) + 15);
        ASSERT_EQ(finished.exitCode, 0) << "process of TLVDEV_" << n << ": " << finished.err;
        std::istringstream line(finished.out);
        Report& report = reports[n];
        line >> report.device >> report.sent >> report.overruns >> report.busErrors >> report.disorder;
        for (std::uint64_t& count : report.received) line >> count;
        ASSERT_TRUE(line) << finished.out;
        ASSERT_EQ(report.device, n);
    }

    std::uint64_t totalSent = 0, totalOverruns = 0;
    for (const Report& report : reports) {
        SCOPED_TRACE("TLVDEV_" + std::to_string(report.device));
        EXPECT_GT(report.sent, 0u);
        EXPECT_EQ(report.disorder, 0u);
        EXPECT_EQ(report.busErrors, 0u);
        std::uint64_t missing = 0;
        for (const Report& sender : reports) {
            if (sender.device == report.device) continue;
            EXPECT_LE(report.received[sender.device], sender.sent);
            missing += sender.sent - report.received[sender.device];
        }
        EXPECT_EQ(missing, report.overruns) << "frames missing beside the overruns counted";
        totalSent += report.sent;
        totalOverruns += report.overruns;
    }
    std::printf("crowd: %u processes, %u s: %llu frames sent, %llu overruns counted\n", kProcesses, soakCount(60),
                static_cast<unsigned long long>(totalSent), static_cast<unsigned long long>(totalOverruns));
}

}  // namespace
}  // namespace brenlo::sim::test
