// Device paths in the builds whose OS seam is a double (native tests, fuzzing, the simulated
// card): os_device_paths.cpp defines the seam's formatDevicePath there, and this is its inverse,
// for the doubles' openDevice.
#pragma once

#include "protocol.h"

namespace brenlo::os {

// The device number whose path is exactly `path`, or kDeviceCount when it names no device.
unsigned deviceOfPath(const char* path);

}  // namespace brenlo::os
