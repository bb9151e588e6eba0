// Requests with a null buffer and a nonzero size to every channel device and the control device,
// every request code of the card, each from a worker thread with a time limit: each must be
// answered (done or refused), and while any is outstanding the card must go on answering others.
// Prints one line per request that did not come back and a summary; the exit code is the number of
// such requests plus the checks that failed.
//
// With sizes as arguments it probes Wine's own limit instead, with one request per size on TLVDEV_0
// and TLVCTL; only a card that stops answering others fails then. A 32-bit caller whose size is
// near 4 GiB (0xFFFFFFF0 and 0xFFFFFFFF; 0xC0000000 still went through) with a null input buffer
// never gets its request back: Wine's client fails to send it to the Wine server ("wine client
// error: write: Invalid argument") and ends the calling thread; the rest of the process may then
// stay stuck in Wine for good. The request never reaches the driver, and the card goes on
// answering everyone else. A 64-bit caller gets every such request answered.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "control_protocol.h"
#include "protocol.h"
#include "shell_requests.h"

namespace {

constexpr DWORD kAnswerWithinMs = 3000;
constexpr DWORD kSizes[] = {1, 16, 24, 4096, 65536, 0x10000000, 0x7FFFFFFF};

struct Call {
    HANDLE device;
    DWORD code;
    void* in;
    DWORD inSize;
    void* out;
    DWORD outSize;
    BOOL result;
    DWORD error;
};

// One thread that makes the requests handed to it, so that one that never returns holds only it.
struct Worker {
    HANDLE go = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    HANDLE done = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    Call* call = nullptr;

    static DWORD WINAPI run(void* argument) {
        Worker* worker = static_cast<Worker*>(argument);
        for (;;) {
            WaitForSingleObject(worker->go, INFINITE);
            Call* call = worker->call;
            DWORD returned = 0;
            call->result = DeviceIoControl(call->device, call->code, call->in, call->inSize, call->out,
                                           call->outSize, &returned, nullptr);
            call->error = call->result ? 0 : GetLastError();
            SetEvent(worker->done);
        }
    }
    Worker() { CloseHandle(CreateThread(nullptr, 0, run, this, 0, nullptr)); }
    // False when the request did not come back in time; the worker is then lost with it.
    bool make(Call* request) {
        call = request;
        SetEvent(go);
        return WaitForSingleObject(done, kAnswerWithinMs) == WAIT_OBJECT_0;
    }
};

HANDLE openName(const char* path) {
    return CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_EXISTING, 0, nullptr);
}

// The functions probed on one device: those of its requests, the gaps between them and some unknown
// ones past the last, on the control device also the shell's no-op; only the first of them when
// Wine's limit is probed.
std::vector<DWORD> functionsOf(bool channel, bool probeOnly) {
    const brenlo::RequestShape* requests = channel ? brenlo::kCardRequests : tlv::kControlRequests;
    const unsigned count = channel ? brenlo::kCardRequestCount : tlv::kControlRequestCount;
    const DWORD unknownPastLast = channel ? 1 : 0x10;
    const DWORD first = brenlo::functionOf(requests[0].code);
    const DWORD last = brenlo::functionOf(requests[count - 1].code) + unknownPastLast;
    std::vector<DWORD> functions;
    for (DWORD function = first; function <= (probeOnly ? first : last); ++function) functions.push_back(function);
    if (!channel && !probeOnly) functions.push_back(TLV_SHELL_NOOP_FUNCTION);
    return functions;
}

// TLVDEV_0 still answers its channel count on a handle of its own.
bool othersAnswer(HANDLE probe) {
    BYTE buffer[1] = {0};
    DWORD returned = 0;
    return DeviceIoControl(probe, brenlo::IOCTL_CAN_GET_CHANNEL_COUNT, buffer, 1, buffer, 1, &returned, nullptr) &&
           returned == 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<DWORD> sizes(kSizes, kSizes + sizeof kSizes / sizeof kSizes[0]);
    if (argc > 1) sizes.clear();
    for (int i = 1; i < argc; ++i) sizes.push_back(static_cast<DWORD>(std::strtoul(argv[i], nullptr, 0)));
    const bool probeOnly = argc > 1;
    HANDLE control = openName(TLV_CONTROL_DEVICE_PATH);
    if (control == INVALID_HANDLE_VALUE) {
        std::printf("FAIL TLVCTL does not open\n");
        return 1;
    }
    tlv::CtlDeviceMaskRecord all;
    all.mask = (1u << brenlo::kDeviceCount) - 1;
    DWORD returned = 0;
    DeviceIoControl(control, tlv::controlCode(tlv::ControlRequest::setPresentDevices), &all, sizeof all, nullptr, 0, &returned, nullptr);
    char probePath[brenlo::kDevicePathSize];
    std::snprintf(probePath, sizeof probePath, brenlo::kDevicePathFormat, 0);
    HANDLE probe = openName(probePath);

    static BYTE buffer[65536];
    Worker* worker = new Worker;
    int held = 0, failures = 0;
    unsigned answered = 0;
    // Targets 0 to 19 are the channel devices, kControlTarget the control device.
    constexpr int kControlTarget = static_cast<int>(brenlo::kDeviceCount);
    for (int target = 0; target <= kControlTarget; target += probeOnly && target == 0 ? kControlTarget : 1) {
        const bool channel = target < kControlTarget;
        char path[32] = TLV_CONTROL_DEVICE_PATH;
        if (channel) std::snprintf(path, sizeof path, brenlo::kDevicePathFormat, target);
        HANDLE device = channel ? openName(path) : control;
        if (device == INVALID_HANDLE_VALUE) {
            std::printf("FAIL %s does not open\n", path);
            ++failures;
            continue;
        }
        for (DWORD function : functionsOf(channel, probeOnly)) {
            for (DWORD method = 0; method < (probeOnly ? 1u : 4u); ++method) {
                for (DWORD size : sizes) {
                    // Null input, null output, both; beyond the buffer's size only both.
                    for (int nulls = size > sizeof buffer ? 3 : 1; nulls <= 3; ++nulls) {
                        // Kept alive for good: a request that never returns still owns it.
                        Call* call = new Call{device, brenlo::requestCode(function) + method,
                                              (nulls & 1) ? nullptr : buffer, size,
                                              (nulls & 2) ? nullptr : buffer, size, FALSE, 0};
                        if (worker->make(call)) {
                            ++answered;
                            delete call;
                        } else {
                            worker = new Worker;
                            ++held;
                            std::printf("HELD %s code 0x%08lX in %s out %s size %lu\n", path, call->code,
                                        call->in ? "buffer" : "null", call->out ? "buffer" : "null", size);
                            if (!othersAnswer(probe)) {
                                std::printf("FAIL TLVDEV_0 stopped answering while it was held\n");
                                ++failures;
                            }
                        }
                    }
                }
            }
        }
        if (channel) CloseHandle(device);
    }
    if (!othersAnswer(probe)) {
        std::printf("FAIL TLVDEV_0 does not answer at the end\n");
        ++failures;
    }
    std::printf("%u requests answered, %d held, %d checks failed\n", answered, held, failures);
    std::fflush(stdout);
    const int status = probeOnly ? failures : held + failures;
    // Threads still inside a request would keep the process alive: end it at once.
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(status));
    return status;
}
