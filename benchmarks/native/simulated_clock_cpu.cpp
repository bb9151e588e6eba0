// What the simulated library's clock thread costs, as the process's CPU time and context switches
// show it: while it carries four saturating generators of random lengths at 1 Mbit/s to two
// listening channels, and after a reset, with nothing to carry (the goal: no wake-ups at all).
//
//   simulated_clock_cpu SECONDS
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "Brenlo.h"
#include "bus_cases.h"
#include "simulated_card.h"

namespace {

class SimulatedTransport : public tlv::ControlTransport {
public:
    bool request(std::uint32_t code, const void* in, std::uint32_t inSize, void* out, std::uint32_t outSize,
                 std::uint32_t* returned) override {
        return tlvSimControlRequest(code, in, inSize, out, outSize, returned) != 0;
    }
};

double seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }

// The process's CPU (% of a core) and context switches over `wait` seconds of this thread's sleep.
void measure(const char* what, double wait) {
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(wait));
    getrusage(RUSAGE_SELF, &after);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpu = seconds(after.ru_utime) - seconds(before.ru_utime) + seconds(after.ru_stime) - seconds(before.ru_stime);
    // The sleep of this thread is one switch of its own.
    const long switches = after.ru_nvcsw - before.ru_nvcsw + after.ru_nivcsw - before.ru_nivcsw - 1;
    std::printf("%-58s cpu %6.2f %% of a core, %7ld wake-ups in %.1f s (%.0f a second)\n", what, 100 * cpu / wall,
                switches, wall, switches / wall);
}

}  // namespace

int main(int argc, char** argv) {
    const double wait = argc > 1 ? std::atof(argv[1]) : 5;
    SimulatedTransport transport;
    tlv::CardControl control(transport);
    if (cpConnectDriver() < 2 || !control.resetToDefaults()) {
        std::fprintf(stderr, "simulated_clock_cpu: the simulated card does not answer\n");
        return 1;
    }
    for (std::uint8_t channel = 0; channel < 2; ++channel)
        cpSetBusParam(channel, bench::kTiming0, bench::kTiming1, 0, 0x7FF, 0, 0x7FF);
    if (!bench::startGenerators(control, bench::kBusCases[0])) return 1;
    measure("libBrenlo.so carrying four saturating generators", wait);
    control.resetToDefaults();
    measure("libBrenlo.so after a reset, nothing to carry", wait);
    return 0;
}
