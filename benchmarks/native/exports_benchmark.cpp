// Each export of the library through the answering OS double, beside a direct call of the double
// with the same request: the difference is what the export itself costs, checks, records and all.
// The double answers at once and sleeps for nothing, so cpSendCANMsg never retries and
// cpSetBusParam does not wait its 350 ms.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "Brenlo.h"
#include "answering_os.h"
#include "os_layer.h"

namespace {

using namespace brenlo;

os::DeviceHandle device0() {
    static const os::DeviceHandle handle = [] {
        char path[kDevicePathSize];
        os::formatDevicePath(path, 0);
        return os::openDevice(path);
    }();
    return handle;
}

// The double on its own, for a request of code with inSize bytes in and outSize bytes out.
void doubleRequest(benchmark::State& state, std::uint32_t code, std::uint32_t inSize, std::uint32_t outSize) {
    std::uint8_t in[sizeof(BusParamRecord)] = {};
    std::uint8_t out[sizeof(ErrorCounterRecord)] = {};
    std::uint32_t returned = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(os::deviceRequest(device0(), code, in, inSize, out, outSize, &returned));
        benchmark::ClobberMemory();
    }
}

template <typename Call>
void exportCall(benchmark::State& state, Call call) {
    cpConnectDriver();
    for (auto _ : state) {
        benchmark::DoNotOptimize(call());
        benchmark::ClobberMemory();
    }
}

std::uint8_t data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
std::uint8_t length = 0;
std::uint32_t identifier = 0, busErrors = 0, reserved = 0, overruns = 0;

struct Export {
    const char* name;
    std::uint32_t code;
    std::uint32_t inSize, outSize;
    std::uint32_t (*call)();
};

const Export kExports[] = {
    {"cpSendCANMsg", IOCTL_CAN_SEND_MSG, sizeof(CanMsgRecord), 0, [] { return cpSendCANMsg(0, data, 8, 0x123); }},
    {"cpGetCANMsg", IOCTL_CAN_GET_MSG, 1, sizeof(CanMsgRecord),
     [] { return cpGetCANMsg(0, data, &length, &identifier); }},
    {"cpGetErrorCounters", IOCTL_CAN_GET_ERROR_COUNTERS, 1, sizeof(ErrorCounterRecord),
     [] { return cpGetErrorCounters(0, &busErrors, &reserved, &overruns); }},
    {"cpResetErrorCounters", IOCTL_CAN_RESET_ERROR_COUNTERS, 1, 0, [] { return cpResetErrorCounters(0); }},
    {"cpResetMsgQue", IOCTL_CAN_RESET_QUEUE, 1, 0, [] { return cpResetMsgQue(0); }},
    {"cpDisableCAN", IOCTL_CAN_DISABLE, 1, 0, [] { return cpDisableCAN(0); }},
    {"cpSetBusParam", IOCTL_CAN_SET_BUS_PARAM, sizeof(BusParamRecord), 0,
     [] { return cpSetBusParam(0, 3, 28, 0, 2047, 0, 2047); }},
    {"cpSetBusParamEx", IOCTL_CAN_SET_BUS_PARAM, sizeof(BusParamRecord), 0,
     [] { return cpSetBusParamEx(0, 3, 28, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF); }},
    {"cpBlinkCommsLED", IOCTL_CAN_BLINK_COMMS_LED, sizeof(LedRecord), 0,
     [] { return std::uint32_t{cpBlinkCommsLED(0, 10)}; }},
    {"cpBlinkErrorLED", IOCTL_CAN_BLINK_ERROR_LED, sizeof(LedRecord), 0,
     [] { return std::uint32_t{cpBlinkErrorLED(0, 10)}; }},
};

// cpConnectDriver makes its 20 channel objects anew and opens every device: no single request of
// the double stands beside it, so it is measured on its own.
void connectDriver(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(cpConnectDriver());
}

const bool registered = [] {
    for (const Export& e : kExports) {
        benchmark::RegisterBenchmark((std::string(e.name) + "/export").c_str(), exportCall<std::uint32_t (*)()>, e.call);
        benchmark::RegisterBenchmark((std::string(e.name) + "/double").c_str(), doubleRequest, e.code, e.inSize,
                                     e.outSize);
    }
    benchmark::RegisterBenchmark("cpConnectDriver/export", connectDriver);
    return true;
}();

}  // namespace

BENCHMARK_MAIN();
