// The Windows side of the OS seam: each function is one system call used exactly as the driver
// interface expects.
#include <windows.h>

#include "os_layer.h"

namespace brenlo::os {

// Handles pass between the two types unconverted below, so their widths must agree.
static_assert(sizeof(DeviceHandle) == sizeof(HANDLE), "handle width");

void formatDevicePath(char (&path)[kDevicePathSize], unsigned deviceNumber) {
    wsprintfA(path, kDevicePathFormat, static_cast<int>(deviceNumber));
}

DeviceHandle openDevice(const char* path) {
    // OPEN_EXISTING makes a missing device fail instead of being created. The zero flags leave out
    // overlapped mode, so requests on this handle block until they are done.
    HANDLE handle = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, 0, nullptr);
    return handle == INVALID_HANDLE_VALUE ? invalidHandle() : handle;
}

bool deviceRequest(DeviceHandle device, std::uint32_t code, const void* in, std::uint32_t inSize,
                   void* out, std::uint32_t outSize, std::uint32_t* returned) {
    // With no OVERLAPPED structure, DeviceIoControl needs somewhere to put the byte count. It
    // starts at 0 and is copied out after a failure too, so the caller gets a defined value.
    DWORD bytes = 0;
    const BOOL completed = DeviceIoControl(device, code, const_cast<void*>(in), inSize, out, outSize,
                                           &bytes, nullptr);
    *returned = bytes;
    return completed != FALSE;
}

void closeDevice(DeviceHandle device) { CloseHandle(device); }

void sleepMilliseconds(std::uint32_t milliseconds) { Sleep(milliseconds); }

void debugOutput(const char* text) { OutputDebugStringA(text); }

}  // namespace brenlo::os
