/*
 * Builds the path of a device from its number and finds the number again by formatting each
 * candidate and comparing, so both directions share one format.
 */
#include "os_device_paths.h"

#include <cstdio>
#include <cstring>

#include "os_layer.h"

namespace brenlo::os {

void formatDevicePath(char (&path)[kDevicePathSize], unsigned deviceNumber) {
    std::snprintf(path, sizeof path, kDevicePathFormat, static_cast<int>(deviceNumber));
}

unsigned deviceOfPath(const char* path) {
    for (unsigned device = 0; device < kDeviceCount; ++device) {
        char devicePath[kDevicePathSize];
        formatDevicePath(devicePath, device);
        if (std::strcmp(path, devicePath) == 0) return device;
    }
    // One past the last device number: no path matched.
    return kDeviceCount;
}

}  // namespace brenlo::os
