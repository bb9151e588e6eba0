/*
 * Carries control requests to the driver over one synchronous handle, opened by the first request
 * that needs it and kept until the destructor. A failed open leaves handle_ null, so the next
 * request tries again. A failed open or request stores its Windows error for lastError().
 */
#include "win32_transport.h"

#include <windows.h>

#include "device_names.h"

namespace tlv {

Win32Transport::~Win32Transport() {
    if (handle_ != nullptr) CloseHandle(handle_);
}

bool Win32Transport::open() {
    if (handle_ != nullptr) return true;
    HANDLE handle = CreateFileA(TLV_CONTROL_DEVICE_PATH, GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    // CreateFileA reports failure with this value, not null; handle_ uses null alone for "not
    // open".
    if (handle == INVALID_HANDLE_VALUE) {
        lastError_ = GetLastError();
        return false;
    }
    handle_ = handle;
    return true;
}

bool Win32Transport::request(std::uint32_t code, const void* in, std::uint32_t inSize, void* out,
                             std::uint32_t outSize, std::uint32_t* returned) {
    *returned = 0;
    if (handle_ == nullptr && !open()) return false;
    DWORD bytes = 0;
    const BOOL ok = DeviceIoControl(handle_, code, const_cast<void*>(in), inSize, out, outSize,
                                    &bytes, nullptr);
    if (!ok) {
        lastError_ = GetLastError();
        return false;
    }
    *returned = bytes;
    return true;
}

}  // namespace tlv
