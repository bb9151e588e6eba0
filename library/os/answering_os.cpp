/*
 * Answers the library's device calls from the request code alone, with no scripting and no record
 * beyond one counter. openDevice hands out a made-up handle that the other calls ignore. The
 * counter is a plain variable, so requests must not run on several threads at once.
 */
#include "answering_os.h"

#include <cstring>

#include "os_device_paths.h"
#include "os_layer.h"

namespace {

// Keeps device 0's handle from being a null pointer.
constexpr std::uintptr_t kHandleBase = 0x1000;
constexpr unsigned kPresentDevices = 2;
std::uint64_t requests = 0;

}  // namespace

namespace answering {

std::uint64_t requestCount() { return requests; }

}  // namespace answering

namespace brenlo::os {

DeviceHandle openDevice(const char* path) {
    const unsigned device = deviceOfPath(path);
    if (device >= kPresentDevices) {
        return invalidHandle();
    }
    return reinterpret_cast<DeviceHandle>(kHandleBase + device);
}

bool deviceRequest(DeviceHandle, std::uint32_t code, const void*, std::uint32_t, void* out,
                   std::uint32_t outSize, std::uint32_t* returned) {
    // Counted before the size checks, so a refused request counts too.
    ++requests;
    *returned = 0;
    switch (code) {
    case IOCTL_CAN_GET_CHANNEL_COUNT:
        if (outSize < 1) return false;
        *static_cast<std::uint8_t*>(out) = 2;
        *returned = 1;
        return true;
    case IOCTL_CAN_GET_MSG: {
        // A short buffer is refused whole, with the returned size still 0.
        if (outSize < sizeof(CanMsgRecord)) return false;
        CanMsgRecord record{};
        for (std::uint8_t i = 0; i < kMaxDataLength; ++i) record.data[i] = i;
        record.length = answering::kLength;
        record.identifier = answering::kIdentifier;
        std::memcpy(out, &record, sizeof record);
        *returned = sizeof record;
        return true;
    }
    case IOCTL_CAN_GET_ERROR_COUNTERS:
        if (outSize < sizeof(ErrorCounterRecord)) return false;
        std::memset(out, 0, sizeof(ErrorCounterRecord));
        *returned = sizeof(ErrorCounterRecord);
        return true;
    // Other codes succeed with no bytes returned.
    default:
        return true;
    }
}

void closeDevice(DeviceHandle) {}
void sleepMilliseconds(std::uint32_t) {}
void debugOutput(const char*) {}

}  // namespace brenlo::os
