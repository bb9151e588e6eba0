// What the card model's delivery costs per frame with one, two and eight handles of one device
// listening (each its own queue and counters): a saturating node at 1 Mbit/s, 8-byte frames, every
// handle taking every frame and reading its queue empty after each 10 ms of the card's time.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bit_timing.h"
#include "inprocess_card.h"

namespace {

using namespace tlv;

constexpr std::uint64_t kSliceMicros = 10000;

void saturatedBus(benchmark::State& state) {
    const auto listeners = static_cast<unsigned>(state.range(0));
    InProcessCard card;
    brenlo::BusParamRecord record{};
    timingForBitRate(1000000, &record.timing0, &record.timing1);
    record.mask1.bytes[0] = record.mask1.bytes[1] = 0xFF;  // every identifier
    std::vector<std::uint32_t> handles;
    std::uint32_t returned = 0;
    for (unsigned n = 0; n < listeners; ++n) {
        handles.push_back(card.openHandle(0));
        if (!card.handleRequest(handles.back(), brenlo::IOCTL_CAN_SET_BUS_PARAM, &record, sizeof record, nullptr, 0, &returned))
            state.SkipWithError("bus parameters refused");
    }
    CtlGeneratorRecord config = generatorSettings();
    config.timing0 = record.timing0;
    config.timing1 = record.timing1;
    config.length = 8;
    config.gapMicros = 0;
    config.identifierMode = GeneratorMode::increment;
    card.control().startGenerator(0, config);
    std::uint64_t frames = 0;
    for (auto _ : state) {
        card.advance(kSliceMicros);
        card.tick();
        for (const std::uint32_t handle : handles) {
            std::uint8_t channel = 0, message[16] = {};
            while (card.handleRequest(handle, brenlo::IOCTL_CAN_GET_MSG, &channel, 1, message, sizeof message, &returned) &&
                   message[11] <= 8)
                ++frames;
        }
    }
    CtlDeviceStateRecord device{};
    card.control().deviceState(0, device);
    if (device.overruns != 0) state.SkipWithError("a queue overran: the slice is too long");
    // Seconds of the benchmark's time per frame on the bus.
    state.counters["per_frame"] =
        benchmark::Counter(static_cast<double>(frames / listeners), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(saturatedBus)->Arg(1)->Arg(2)->Arg(8)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
