/*
 * Plays the operating system from a script held in one global Os, which also records what the
 * library did. openDevice turns a path into a handle; deviceRequest logs the request, runs the
 * hook and lets answer pick the reply. Handle misuse fails the running test but the call carries
 * on. The script outlives a test, so reset has to run between tests.
 */
#include "fake_os.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "os_device_paths.h"
#include "os_layer.h"

namespace fake {

namespace {

constexpr std::uintptr_t kHandleBase = 0x1000;
Os instance;

// Undoes openDevice's addition: handle 0x1003 is device 3.
unsigned deviceOf(brenlo::os::DeviceHandle handle) {
    return static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(handle) - kHandleBase);
}

bool answer(const Request& request, void* out, std::uint32_t outSize, std::uint32_t* returned) {
    Os& script = instance;
    // Comes before the switch, so a send failed this way does not use up refuseSends.
    if (script.failingCodes.count(request.code)) return false;
    // Cuts the answer to the caller's buffer: 12 bytes into room for 8 return 8. An empty answer
    // succeeds with 0 bytes.
    auto give = [&](const std::vector<std::uint8_t>& bytes) {
        *returned = static_cast<std::uint32_t>(std::min<std::size_t>(bytes.size(), outSize));
        if (*returned) std::memcpy(out, bytes.data(), *returned);
        return true;
    };
    switch (request.code) {
        case brenlo::IOCTL_CAN_GET_CHANNEL_COUNT:
            if (!script.channelCount) return false;
            return give({*script.channelCount});
        case brenlo::IOCTL_CAN_SEND_MSG:
            // With 2 here, two sends fail and the third succeeds.
            if (script.refuseSends > 0) {
                --script.refuseSends;
                return false;
            }
            return true;
        case brenlo::IOCTL_CAN_GET_MSG:
            return give(script.getMsgAnswer);
        case brenlo::IOCTL_CAN_GET_ERROR_COUNTERS:
            return give(script.counterAnswer);
        default:
            return true;
    }
}

}  // namespace

Os& os() { return instance; }

void reset() { instance = Os{}; }

std::vector<Request> Os::requestsOf(std::uint32_t code) const {
    std::vector<Request> found;
    std::copy_if(requests.begin(), requests.end(), std::back_inserter(found),
                 [code](const Request& r) { return r.code == code; });
    return found;
}

}  // namespace fake

namespace brenlo::os {

DeviceHandle openDevice(const char* path) {
    fake::Os& script = fake::instance;
    // Recorded before the presence check, so failed attempts are listed too.
    script.openedPaths.emplace_back(path);
    const unsigned device = deviceOfPath(path);
    if (!script.presentDevices.count(device)) {
        return invalidHandle();
    }
    EXPECT_FALSE(script.openDevices.count(device)) << "device " << device << " opened twice";
    script.openDevices.insert(device);
    return reinterpret_cast<DeviceHandle>(fake::kHandleBase + device);
}

bool deviceRequest(DeviceHandle handle, std::uint32_t code, const void* in, std::uint32_t inSize,
                   void* out, std::uint32_t outSize, std::uint32_t* returned) {
    fake::Os& script = fake::instance;
    const unsigned device = fake::deviceOf(handle);
    EXPECT_TRUE(script.openDevices.count(device)) << "request on a handle that is not open";
    const auto* bytes = static_cast<const std::uint8_t*>(in);
    // Copies the input, since the caller's buffer may be gone when a test looks at it.
    fake::Request request{device, code, std::vector<std::uint8_t>(bytes, bytes + inSize), outSize};
    script.requests.push_back(request);
    // Runs before the answer is chosen, so the hook can still change the script for this very
    // request.
    if (script.onRequest) script.onRequest(request);
    *returned = 0;
    return fake::answer(request, out, outSize, returned);
}

void closeDevice(DeviceHandle handle) {
    fake::Os& script = fake::instance;
    const unsigned device = fake::deviceOf(handle);
    // The erase inside the expectation is what marks the device closed.
    EXPECT_TRUE(script.openDevices.erase(device)) << "closing a handle that is not open";
    script.closedDevices.push_back(device);
}

void sleepMilliseconds(std::uint32_t milliseconds) { fake::instance.sleeps.push_back(milliseconds); }

void debugOutput(const char* text) { fake::instance.debugLines.emplace_back(text); }

}  // namespace brenlo::os
