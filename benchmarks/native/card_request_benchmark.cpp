// One request of the library's exports on the simulated card that BRENLO_CARD chooses: run with
// BRENLO_CARD=private for a card of this process, and with the name of a shared card for the same
// request through shared memory and the process-shared lock (scripts/bench.sh runs both).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>

#include "Brenlo.h"

namespace {

std::uint8_t data[8];
std::uint8_t length = 0;
std::uint32_t identifier = 0, busErrors = 0, reserved = 0, overruns = 0;

void connectOnce() {
    static const bool connected = cpConnectDriver() == 2 && cpSetBusParam(0, 0x03, 0x1C, 0, 0x7FF, 0, 0x7FF) == 1;
    if (!connected) std::abort();
}

// An empty queue: the card answers "no message", which is the request a polling reader makes most.
void getMessage(benchmark::State& state) {
    connectOnce();
    for (auto _ : state) benchmark::DoNotOptimize(cpGetCANMsg(0, data, &length, &identifier));
}

void getErrorCounters(benchmark::State& state) {
    connectOnce();
    for (auto _ : state) benchmark::DoNotOptimize(cpGetErrorCounters(0, &busErrors, &reserved, &overruns));
}

BENCHMARK(getMessage);
BENCHMARK(getErrorCounters);

}  // namespace

BENCHMARK_MAIN();
