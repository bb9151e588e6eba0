/*
 * Plays the operating system for the library under test, taking each outcome from the fuzzer's
 * input and aborting on a call that breaks the seam's rules. A fuzz program calls begin first,
 * since answers is null until then; the library then calls the brenlo::os functions, which leave
 * their traces in seen and slots. The fuzz program reads those back through record and the device
 * queries.
 */
#include "fuzzed_os.h"

#include <cstring>

#include "fuzz_check.h"
#include "os_device_paths.h"
#include "os_layer.h"

namespace fuzzed_os {

namespace {

// A handle is the address of its device's slot.
struct DeviceSlot {
    bool open = false;
    std::uint8_t cardChannel = 0;
};

fuzz::FuzzInput* answers = nullptr;
DeviceSlot slots[brenlo::kDeviceCount];
Record seen;

// Compares addresses instead of computing an index, so a stray or invalid handle aborts and is
// never dereferenced.
unsigned deviceOf(brenlo::os::DeviceHandle handle) {
    for (unsigned n = 0; n < brenlo::kDeviceCount; ++n)
        if (handle == &slots[n]) return n;
    FUZZ_REQUIRE(false, "a handle the double never gave out");
    return 0;
}

bool shapeMatches(std::uint32_t code, std::uint32_t inSize, std::uint32_t outSize) {
    for (const brenlo::RequestShape& shape : brenlo::kCardRequests)
        if (shape.code == code) return shape.inSize == inSize && shape.outSize == outSize;
    return false;
}

}  // namespace

// Clears the record but not slots: a device left open stays open, with its channel, into the next
// call.
void begin(fuzz::FuzzInput& input) {
    answers = &input;
    seen = Record{};
}

const Record& record() { return seen; }

bool deviceOpen(unsigned device) { return device < brenlo::kDeviceCount && slots[device].open; }

std::uint8_t cardChannelOf(unsigned device) { return slots[device].cardChannel; }

unsigned openDevices() {
    unsigned count = 0;
    for (const DeviceSlot& slot : slots) count += slot.open;
    return count;
}

}  // namespace fuzzed_os

namespace brenlo::os {

using fuzzed_os::answers;
using fuzzed_os::seen;
using fuzzed_os::slots;

DeviceHandle openDevice(const char* path) {
    const unsigned device = deviceOfPath(path);
    FUZZ_REQUIRE(device < kDeviceCount, "a device path other than those of TLVDEV_0 to TLVDEV_19");
    FUZZ_REQUIRE(!slots[device].open, "a device opened while the library still holds it open");
    // Past the end of the input byte() gives 0, so further opens fail.
    if ((answers->byte() & 1) == 0) return invalidHandle();
    slots[device].open = true;
    slots[device].cardChannel = 0;
    return &slots[device];
}

bool deviceRequest(DeviceHandle device, std::uint32_t code, const void* in, std::uint32_t inSize,
                   void* out, std::uint32_t outSize, std::uint32_t* returned) {
    fuzzed_os::SeenRequest& request = seen.last;
    request.device = fuzzed_os::deviceOf(device);
    FUZZ_REQUIRE(slots[request.device].open, "a request on a handle that is not open");
    // Must precede the copies below: only sizes listed in kCardRequests may reach the fixed arrays
    // in SeenRequest.
    FUZZ_REQUIRE(fuzzed_os::shapeMatches(code, inSize, outSize), "an unknown code or wrong record sizes");
    FUZZ_REQUIRE(returned != nullptr && (in != nullptr || inSize == 0) && (out != nullptr || outSize == 0),
                 "a missing buffer");
    request.code = code;
    request.inSize = inSize;
    request.outSize = outSize;
    if (inSize != 0) std::memcpy(request.in, in, inSize);  // the sanitizer checks it is all readable
    request.succeeded = (answers->byte() & 1) != 0;
    // Drawn independently of outSize, so the claimed count can be anything from 0 to 255, even
    // more than was written.
    request.returned = answers->byte();
    // Written whether or not the request succeeds: a caller may trust neither.
    answers->bytes(request.out, outSize);
    if (outSize != 0) std::memcpy(out, request.out, outSize);
    *returned = request.returned;
    ++seen.requests;
    if (!request.succeeded) ++seen.failedRequests;
    if (code == IOCTL_CAN_GET_CHANNEL_COUNT) {
        ++seen.channelCountQueries;
        const std::uint8_t count = request.out[0];
        const bool counted = request.succeeded && request.returned >= 1 && count != 0;
        // Device 5 with a count of 2 gets channel 5 % 2 = 1. A failed, empty or zero answer sets 0
        // again, and the test for zero also keeps the modulo from dividing by it.
        slots[request.device].cardChannel = counted ? static_cast<std::uint8_t>(request.device % count) : 0;
    }
    return request.succeeded;
}

void closeDevice(DeviceHandle device) {
    const unsigned n = fuzzed_os::deviceOf(device);
    FUZZ_REQUIRE(slots[n].open, "closing a handle that is not open");
    // cardChannel keeps its value after the close; the next successful open resets it.
    slots[n].open = false;
}

void sleepMilliseconds(std::uint32_t milliseconds) {
    ++seen.sleeps;
    seen.sleptMilliseconds += milliseconds;
}

void debugOutput(const char* text) {
    FUZZ_REQUIRE(std::strcmp(text, "Unable to open Tolvane CAN Channel") == 0, "an unexpected debug line");
}

}  // namespace brenlo::os
