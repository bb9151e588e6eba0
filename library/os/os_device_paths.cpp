#include "os_device_paths.h"

#include <cstdio>
#include <cstring>

#include "os_layer.h"

namespace brenlo::os {

void formatDevicePath(char (&path)[kDevicePathSize], unsigned deviceNumber) {
    std::snprintf(path, sizeof path, kDevicePathFormat, static_cast<int>(deviceNumber));
}

// The number read, then the path written back from it: only an exact path names a device.
unsigned deviceOfPath(const char* path) {
    unsigned device = 0;
    if (std::sscanf(path, "\\\\.\\" TLV_DEVICE_BASE_NAME "%u", &device) != 1 || device >= kDeviceCount)
        return kDeviceCount;
    char written[kDevicePathSize];
    formatDevicePath(written, device);
    return std::strcmp(path, written) == 0 ? device : kDeviceCount;
}

}  // namespace brenlo::os
