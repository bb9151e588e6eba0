// Each export of Brenlo.dll beside a raw DeviceIoControl with the same record, and a channel
// request of the card model beside the driver shell's no-op, in interleaved rounds against the
// virtual card (devices 0 and 1, the card's defaults).
//
//   request_bench ROUNDS
//
// One line per comparison: the median time of a call of each side in microseconds, the ratio of
// the medians and the lowest and highest ratio of a round.
#include <windows.h>

#include <cstdio>
#include <functional>
#include <vector>

#include "Brenlo.h"
#include "device_names.h"
#include "facts.h"
#include "figures.h"
#include "protocol.h"
#include "shell_requests.h"

namespace {

using namespace brenlo;

// 1 Mbit/s, so that a frame without data leaves the bus before the next send arrives.
constexpr std::uint8_t kTiming0 = 0x00, kTiming1 = 0x14;
constexpr DWORD kBusParamSettleMs = facts::kBusParamSettleMilliseconds;

HANDLE openPath(const char* path) {
    return CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_EXISTING, 0, nullptr);
}

bool request(HANDLE device, DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize) {
    DWORD returned = 0;
    return DeviceIoControl(device, code, const_cast<void*>(in), inSize, out, outSize, &returned, nullptr) != 0;
}

struct Side {
    std::function<bool()> call;
    std::vector<double> microseconds{};  // per call, one value a round
    unsigned failures = 0;
};

struct Comparison {
    const char* name;
    int callsPerRound;
    Side first;   // the library, or the card model
    Side second;  // the raw request, or the shell's no-op
};

void timeRound(Side& side, int calls) {
    const double start = bench::nowMicroseconds();
    for (int i = 0; i < calls; ++i) side.failures += side.call() ? 0 : 1;
    side.microseconds.push_back((bench::nowMicroseconds() - start) / calls);
}

void print(const Comparison& c, const char* firstName, const char* secondName) {
    std::vector<double> ratios;
    for (std::size_t i = 0; i < c.first.microseconds.size(); ++i) {
        ratios.push_back(c.first.microseconds[i] / c.second.microseconds[i]);
    }
    std::printf("%-22s %s %9.1f us  %s %9.1f us  ratio %.3f  (rounds %.3f-%.3f)", c.name, firstName,
                bench::median(c.first.microseconds), secondName, bench::median(c.second.microseconds),
                bench::median(c.first.microseconds) / bench::median(c.second.microseconds),
                bench::lowest(ratios), bench::highest(ratios));
    if (c.first.failures || c.second.failures) std::printf("  failed %u/%u", c.first.failures, c.second.failures);
    std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 5;
    if (cpConnectDriver() != 2) {
        std::fprintf(stderr, "request_bench: the card's devices 0 and 1 did not open\n");
        return 1;
    }
    HANDLE device0 = openPath("\\\\.\\" TLV_DEVICE_BASE_NAME "0");
    HANDLE control = openPath(TLV_CONTROL_DEVICE_PATH);
    if (device0 == INVALID_HANDLE_VALUE || control == INVALID_HANDLE_VALUE) {
        std::fprintf(stderr, "request_bench: TLVDEV_0 or TLVCTL did not open\n");
        return 1;
    }
    cpSetBusParam(0, kTiming0, kTiming1, 0, 2047, 0, 2047);
    cpSetBusParam(1, kTiming0, kTiming1, 0, 2047, 0, 2047);

    // The raw side's own handles of cpConnectDriver, closed and opened again as the library does.
    HANDLE rawHandles[TLV_DEVICE_COUNT];
    for (HANDLE& h : rawHandles) h = INVALID_HANDLE_VALUE;
    const std::uint8_t channel = 0;
    std::uint8_t data[8] = {};
    std::uint8_t length = 0;
    std::uint32_t identifier = 0, busErrors = 0, reserved = 0, overruns = 0;
    CanMsgRecord sendRecord{};
    CanMsgRecord msgAnswer{};
    ErrorCounterRecord counterAnswer{};
    BusParamRecord busRecord{};
    busRecord.timing0 = kTiming0;
    busRecord.timing1 = kTiming1;
    busRecord.mask1.bytes[0] = busRecord.mask2.bytes[0] = 0xFF;
    busRecord.mask1.bytes[1] = busRecord.mask2.bytes[1] = 0xFF;
    const LedRecord ledRecord{0, 10, 0};

    auto channelRequest = [&](DWORD code) { return [&, code] { return request(device0, code, &channel, 1, nullptr, 0); }; };
    auto led = [&](DWORD code) { return [&, code] { return request(device0, code, &ledRecord, sizeof ledRecord, nullptr, 0); }; };
    auto busParams = [&] {
        const bool ok = request(device0, IOCTL_CAN_SET_BUS_PARAM, &busRecord, sizeof busRecord, nullptr, 0);
        Sleep(kBusParamSettleMs);
        return ok;
    };

    // In this order every round: the channel is off the bus after cpDisableCAN until the bus
    // parameters are set again, before the sends.
    std::vector<Comparison> exports = {
        {"cpConnectDriver", 5, {[] { return cpConnectDriver() == 2; }},
         {[&] {
             unsigned opened = 0;
             for (unsigned n = 0; n < TLV_DEVICE_COUNT; ++n) {
                 if (rawHandles[n] != INVALID_HANDLE_VALUE) CloseHandle(rawHandles[n]);
                 char path[kDevicePathSize];
                 std::snprintf(path, sizeof path, kDevicePathFormat, static_cast<int>(n));
                 rawHandles[n] = openPath(path);
                 if (rawHandles[n] == INVALID_HANDLE_VALUE) continue;
                 std::uint8_t count = 0;
                 opened += request(rawHandles[n], IOCTL_CAN_GET_CHANNEL_COUNT, &channel, 1, &count, 1) ? 1 : 0;
             }
             return opened == 2;
         }}},
        {"cpDisableCAN", 200, {[] { return cpDisableCAN(0) == 1; }}, {channelRequest(IOCTL_CAN_DISABLE)}},
        {"cpSetBusParam", 2, {[] { return cpSetBusParam(0, kTiming0, kTiming1, 0, 2047, 0, 2047) == 1; }},
         {busParams}},
        {"cpSetBusParamEx", 2,
         {[] { return cpSetBusParamEx(0, kTiming0, kTiming1, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF) == 1; }},
         {busParams}},
        {"cpSendCANMsg", 200, {[&] { return cpSendCANMsg(0, data, 0, 0x100) == 1; }},
         {[&] {
             sendRecord.identifier = 0x100;
             return request(device0, IOCTL_CAN_SEND_MSG, &sendRecord, sizeof sendRecord, nullptr, 0);
         }}},
        // The queue of device 0 stays empty: both sides get the empty answer.
        {"cpGetCANMsg", 200, {[&] { return cpGetCANMsg(0, data, &length, &identifier) == 0; }},
         {[&] { return request(device0, IOCTL_CAN_GET_MSG, &channel, 1, &msgAnswer, sizeof msgAnswer); }}},
        {"cpGetErrorCounters", 200, {[&] { return cpGetErrorCounters(0, &busErrors, &reserved, &overruns) == 1; }},
         {[&] {
             return request(device0, IOCTL_CAN_GET_ERROR_COUNTERS, &channel, 1, &counterAnswer, sizeof counterAnswer);
         }}},
        {"cpResetErrorCounters", 200, {[] { return cpResetErrorCounters(0) == 1; }},
         {channelRequest(IOCTL_CAN_RESET_ERROR_COUNTERS)}},
        {"cpResetMsgQue", 200, {[] { return cpResetMsgQue(0) == 1; }}, {channelRequest(IOCTL_CAN_RESET_QUEUE)}},
        {"cpBlinkCommsLED", 200, {[] { return cpBlinkCommsLED(0, 10) == 1; }}, {led(IOCTL_CAN_BLINK_COMMS_LED)}},
        {"cpBlinkErrorLED", 200, {[] { return cpBlinkErrorLED(0, 10) == 1; }}, {led(IOCTL_CAN_BLINK_ERROR_LED)}},
    };
    // The same buffer sizes on both sides: one byte in, the counters' twenty bytes out.
    Comparison model{"GET_ERROR_COUNTERS", 500,
                     {[&] {
                         return request(device0, IOCTL_CAN_GET_ERROR_COUNTERS, &channel, 1, &counterAnswer,
                                        sizeof counterAnswer);
                     }},
                     {[&] {
                         return request(control, requestCode(TLV_SHELL_NOOP_FUNCTION), &channel, 1, &counterAnswer,
                                        sizeof counterAnswer);
                     }}};

    for (int round = 0; round < rounds; ++round) {
        // Which side goes first alternates, so that neither always finds the other's wake.
        auto both = [round](Comparison& c) {
            timeRound(round % 2 ? c.second : c.first, c.callsPerRound);
            timeRound(round % 2 ? c.first : c.second, c.callsPerRound);
        };
        for (Comparison& c : exports) both(c);
        both(model);
    }
    for (const Comparison& c : exports) print(c, "library", "raw");
    print(model, "card", "no-op");
    std::printf("card model's share of a request: %.1f %%\n",
                100.0 * (1.0 - bench::median(model.second.microseconds) / bench::median(model.first.microseconds)));
    return 0;
}
