// The first cpGetCANMsg of a quiet client after real idle time, through Brenlo.dll against the
// card's driver, whose own clock carries the traffic meanwhile; a second client polls channel 1
// every millisecond during the idle time and its worst request is kept.
//
//   clock_bench IDLE_SECONDS ROUNDS
//
// One line per kind of traffic: the first request's median (lowest and highest round), the
// second client's requests (99th percentile and worst of all rounds), and the steps the card's
// clock made a second while idle.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "Brenlo.h"
#include "bus_cases.h"
#include "figures.h"
#include "shell_requests.h"
#include "win32_transport.h"

namespace {

double timedGetMsg(std::uint8_t channel) {
    std::uint8_t data[8] = {};
    std::uint8_t length = 0;
    std::uint32_t identifier = 0;
    const double start = bench::nowMicroseconds();
    cpGetCANMsg(channel, data, &length, &identifier);
    return bench::nowMicroseconds() - start;
}

std::uint64_t clockTicks(tlv::ControlTransport& transport) {
    TlvClockFigures figures{};
    std::uint32_t returned = 0;
    transport.request(brenlo::requestCode(TLV_SHELL_CLOCK_FUNCTION), nullptr, 0, &figures, sizeof figures, &returned);
    return figures.ticks;
}

}  // namespace

int main(int argc, char** argv) {
    const double idleSeconds = argc > 1 ? std::atof(argv[1]) : 10;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    tlv::Win32Transport transport;
    tlv::CardControl control(transport);
    if (!transport.open() || cpConnectDriver() != 2) {
        std::fprintf(stderr, "clock_bench: the card's control device or devices 0 and 1 did not open\n");
        return 1;
    }
    std::printf("%-46s %6s %20s %21s %8s\n", "traffic", "idle", "first request us", "second client us", "ticks/s");
    std::printf("%-46s %6s %20s %21s\n", "", "", "median (rounds)", "99 %      worst");
    for (const bench::BusCase& c : bench::kBusCases) {
        std::vector<double> first, second;
        double ticksPerSecond = 0;
        for (int round = 0; round < rounds; ++round) {
            control.resetToDefaults();
            cpSetBusParam(0, bench::kTiming0, bench::kTiming1, c.code, c.mask, c.code, c.mask);
            cpSetBusParam(1, bench::kTiming0, bench::kTiming1, 0, 0x7FF, 0, 0x7FF);
            if (!bench::startGenerators(control, c)) {
                std::fprintf(stderr, "clock_bench: the card refused the generators\n");
                return 1;
            }
            std::atomic<bool> idle{true};
            std::thread poller([&] {
                while (idle) {
                    second.push_back(timedGetMsg(1));
                    Sleep(1);
                }
            });
            const std::uint64_t ticksBefore = clockTicks(transport);
            Sleep(static_cast<DWORD>(idleSeconds * 1000));
            ticksPerSecond = static_cast<double>(clockTicks(transport) - ticksBefore) / idleSeconds;
            idle = false;
            poller.join();
            first.push_back(timedGetMsg(0));
        }
        char spread[40];
        std::snprintf(spread, sizeof spread, "%.0f (%.0f-%.0f)", bench::median(first), bench::lowest(first),
                      bench::highest(first));
        std::printf("%-46s %5.0fs %20s %10.0f %10.0f %8.0f\n", c.name, idleSeconds, spread, bench::quantile(second, 0.99),
                    bench::highest(second), ticksPerSecond);
        std::fflush(stdout);
    }
    control.resetToDefaults();
    return 0;
}
