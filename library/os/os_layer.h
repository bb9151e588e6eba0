// The only seam between the library and the operating system. The Windows build links os_win32.cpp;
// the native tests link a double that records every call and answers as a test scripts it.
#pragma once

#include <cstdint>

#include "protocol.h"

namespace brenlo::os {

using DeviceHandle = void*;

// The system's invalid-handle value (all bits set), which CreateFileA returns on failure.
inline DeviceHandle invalidHandle() { return reinterpret_cast<DeviceHandle>(~std::uintptr_t{0}); }

// The device path of a device number, from kDevicePathFormat.
void formatDevicePath(char (&path)[kDevicePathSize], unsigned deviceNumber);

// Opens an existing device for synchronous reading and writing, shared with other openers.
// Returns invalidHandle() on failure.
DeviceHandle openDevice(const char* path);

// One synchronous device request. True when the driver completed it; *returned is the number of
// output bytes it wrote.
bool deviceRequest(DeviceHandle device, std::uint32_t code, const void* in, std::uint32_t inSize,
                   void* out, std::uint32_t outSize, std::uint32_t* returned);

void closeDevice(DeviceHandle device);
void sleepMilliseconds(std::uint32_t milliseconds);
void debugOutput(const char* text);

}  // namespace brenlo::os
