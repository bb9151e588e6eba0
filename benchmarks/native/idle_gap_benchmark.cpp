// What one request costs the card model after a client idled: an hour of four saturating
// generators of random lengths at 1 Mbit/s (every frame carried one by one), and an hour of one
// fixed-length node (counted in closed form).
#include <benchmark/benchmark.h>

#include <cstdint>

#include "bit_timing.h"
#include "inprocess_card.h"

namespace {

using namespace tlv;

constexpr std::uint64_t kHour = 3600ull * 1000000;

void idleHour(benchmark::State& state, unsigned generators, std::uint8_t length) {
    std::uint8_t timing0 = 0, timing1 = 0;
    timingForBitRate(1000000, &timing0, &timing1);
    std::uint64_t frames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        InProcessCard card;
        for (unsigned slot = 0; slot < generators; ++slot) {
            CtlGeneratorRecord config = generatorSettings();
            config.timing0 = timing0;
            config.timing1 = timing1;
            config.length = length;
            config.gapMicros = 0;
            config.identifierMode = config.dataMode = GeneratorMode::random;
            config.seed = slot + 1;
            card.control().startGenerator(slot, config);
        }
        card.advance(kHour);
        state.ResumeTiming();
        CtlCardStateRecord after{};
        benchmark::DoNotOptimize(card.control().cardState(after));
        frames = after.busLogNextSeq;
    }
    state.counters["frames"] = static_cast<double>(frames);
}

BENCHMARK_CAPTURE(idleHour, four_random_lengths, 4, kRandomLength)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(idleHour, one_fixed_length, 1, 8)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
