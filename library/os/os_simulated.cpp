// The library's OS seam on the simulated card: the device names \\.\TLVDEV_0 to \\.\TLVDEV_19 open
// devices of one virtual card model in this process, and each device request is answered by the
// model at the time of a real monotonic clock, as the card's driver shell does. One lock serialises
// the model as the driver's card lock does, so buses in several threads may share it. The sleeps
// are real: the library's 1 ms send retries and its 350 ms wait after bus parameters take as long
// as they do on Windows.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <new>
#include <thread>

#include "card_engine.h"
#include "os_device_paths.h"
#include "os_layer.h"
#include "simulated_card.h"

namespace {

// Where OutputDebugStringA has a debugger to listen, Linux has none: the line goes to standard
// error only when this variable is set.
constexpr char kDebugOutputVariable[] = "BRENLO_DEBUG_OUTPUT";

std::mutex cardLock;

// Built at first use and never freed, like the driver's card: it lives as long as the process.
TlvCard* card() {
    static TlvCard* const instance =
        tlvCardInit(::operator new(tlvCardSize(), std::align_val_t(tlvCardAlignment())));
    return instance;
}

std::uint64_t nowMicros() {
    using namespace std::chrono;
    return static_cast<std::uint64_t>(
        duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count());
}

// Handles are the device number plus one, so that neither 0 nor the invalid value is ever one.
brenlo::os::DeviceHandle handleOf(unsigned device) {
    return reinterpret_cast<brenlo::os::DeviceHandle>(static_cast<std::uintptr_t>(device) + 1);
}

unsigned deviceOf(brenlo::os::DeviceHandle handle) {
    return static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(handle) - 1);
}

}  // namespace

namespace brenlo::os {

DeviceHandle openDevice(const char* path) {
    const unsigned device = deviceOfPath(path);
    if (device >= TLV_DEVICE_COUNT) return invalidHandle();
    std::lock_guard<std::mutex> hold(cardLock);
    if (!tlvCardDevicePresent(card(), device)) return invalidHandle();
    tlvCardHandleOpened(card(), device);
    return handleOf(device);
}

bool deviceRequest(DeviceHandle device, std::uint32_t code, const void* in, std::uint32_t inSize,
                   void* out, std::uint32_t outSize, std::uint32_t* returned) {
    // The clock is read under the lock, so the model never sees time go back between threads.
    std::lock_guard<std::mutex> hold(cardLock);
    const bool completed = tlvCardDeviceRequest(card(), deviceOf(device), code, in, inSize, out,
                                                outSize, returned, nowMicros()) != 0;
    // As the driver shell: an answer longer than the caller's buffer is a failed request.
    if (!completed || *returned > outSize) {
        *returned = 0;
        return false;
    }
    return true;
}

void closeDevice(DeviceHandle device) {
    std::lock_guard<std::mutex> hold(cardLock);
    tlvCardHandleClosed(card(), deviceOf(device));
}

void sleepMilliseconds(std::uint32_t milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void debugOutput(const char* text) {
    if (std::getenv(kDebugOutputVariable) != nullptr) std::fprintf(stderr, "%s\n", text);
}

}  // namespace brenlo::os

extern "C" uint32_t tlvSimControlRequest(uint32_t code, const void* in, uint32_t inSize, void* out,
                                         uint32_t outSize, uint32_t* returned) {
    std::uint32_t written = 0;
    std::lock_guard<std::mutex> hold(cardLock);
    const bool completed = tlvCardControlRequest(card(), code, in, inSize, out, outSize, &written,
                                                 nowMicros()) != 0 &&
                           written <= outSize;
    if (returned != nullptr) *returned = completed ? written : 0;
    return completed ? 1 : 0;
}
