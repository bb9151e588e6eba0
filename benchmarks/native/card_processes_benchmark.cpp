// Requests of 1, 2 and 4 processes at once, each on a device of its own: on one simulated card that
// they share (BRENLO_CARD names it) and, beside, each on a private card of its own. Each process
// polls its device (cpGetCANMsg on an empty queue, the request a reader makes most) for the same
// time; the figures are the time a request takes in each process: the mean over the run, and the
// median and 99th percentile of the single requests.
//
//   card_processes_benchmark SECONDS CARD
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Brenlo.h"
#include "control_protocol.h"
#include "simulated_card.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Figures {
    double meanNanos = 0, medianNanos = 0, p99Nanos = 0;
};

bool allDevicesPresent() {
    tlv::CtlDeviceMaskRecord all{};
    all.mask = (1u << TLV_DEVICE_COUNT) - 1;
    std::uint32_t returned = 0;
    return tlvSimControlRequest(tlv::controlCode(tlv::ControlRequest::setPresentDevices), &all, sizeof all, nullptr, 0,
                                &returned) == 1;
}

// In a process of its own: polls `channel` from `start` for `seconds`.
Figures poll(std::uint8_t channel, Clock::time_point start, double seconds) {
    Figures figures;
    if (cpConnectDriver() <= channel || cpSetBusParam(channel, 0x03, 0x1C, 0, 0x7FF, 0, 0x7FF) != 1) return figures;
    std::vector<std::uint32_t> samples;
    samples.reserve(1 << 24);
    std::uint8_t data[8], length = 0;
    std::uint32_t identifier = 0;
    while (Clock::now() < start) {
    }
    const auto stop = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    Clock::time_point before = Clock::now();
    std::uint64_t requests = 0;
    while (before < stop) {
        cpGetCANMsg(channel, data, &length, &identifier);
        const Clock::time_point after = Clock::now();
        if (samples.size() < samples.capacity())
            samples.push_back(static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(after - before).count()));
        before = after;
        ++requests;
    }
    std::sort(samples.begin(), samples.end());
    figures.meanNanos = seconds * 1e9 / static_cast<double>(requests);
    figures.medianNanos = samples[samples.size() / 2];
    figures.p99Nanos = samples[samples.size() * 99 / 100];
    return figures;
}

// `processes` at once; the card each uses is `card` (a shared one, or "private").
std::vector<Figures> runTogether(unsigned processes, const std::string& card, double seconds) {
    // Only the children reach a card: a card attached here would be theirs too.
    setenv("BRENLO_CARD", card.c_str(), 1);
    const Clock::time_point start = Clock::now() + std::chrono::milliseconds(500);
    std::vector<int> pipes;
    std::vector<pid_t> children;
    for (unsigned n = 0; n < processes; ++n) {
        int ends[2];
        if (pipe(ends) != 0) std::exit(1);
        const pid_t child = fork();
        if (child == 0) {
            close(ends[0]);
            const Figures figures = allDevicesPresent() ? poll(static_cast<std::uint8_t>(n), start, seconds) : Figures{};
            const ssize_t written = write(ends[1], &figures, sizeof figures);
            _exit(written == sizeof figures ? 0 : 1);
        }
        close(ends[1]);
        pipes.push_back(ends[0]);
        children.push_back(child);
    }
    std::vector<Figures> all;
    for (unsigned n = 0; n < processes; ++n) {
        Figures figures;
        if (read(pipes[n], &figures, sizeof figures) != sizeof figures) std::exit(1);
        close(pipes[n]);
        waitpid(children[n], nullptr, 0);
        all.push_back(figures);
    }
    return all;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: card_processes_benchmark SECONDS CARD\n");
        return 2;
    }
    const double seconds = std::atof(argv[1]);
    const std::string shared = argv[2];
    double alone = 0;
    for (const unsigned processes : {1u, 2u, 4u}) {
        for (const std::string& card : {shared, std::string("private")}) {
            const std::vector<Figures> figures = runTogether(processes, card, seconds);
            double mean = 0, median = 0, p99 = 0;
            for (const Figures& f : figures) {
                mean = std::max(mean, f.meanNanos);
                median = std::max(median, f.medianNanos);
                p99 = std::max(p99, f.p99Nanos);
            }
            if (processes == 1 && card == shared) alone = mean;
            std::printf("%u process%s, %-7s card%s: mean %7.1f ns  median %7.1f ns  p99 %8.1f ns  (slowest process)",
                        processes, processes == 1 ? "  " : "es", card == shared ? "shared" : "private",
                        card == shared ? " " : "s", mean, median, p99);
            if (card == shared) std::printf("  %.2f x alone", mean / alone);
            std::printf("\n");
        }
    }
    return 0;
}
