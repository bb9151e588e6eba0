// The control client's transport on Windows: DeviceIoControl on \\.\TLVCTL. Keeps <windows.h>
// out of its callers.
#pragma once

#include <cstdint>

#include "control_transport.h"

namespace tlv {

class Win32Transport : public ControlTransport {
public:
    Win32Transport() = default;
    ~Win32Transport();
    Win32Transport(const Win32Transport&) = delete;
    Win32Transport& operator=(const Win32Transport&) = delete;

    // Opens the control device; false (with lastError()) when the driver is not there.
    bool open();
    std::uint32_t lastError() const { return lastError_; }

    bool request(std::uint32_t code, const void* in, std::uint32_t inSize, void* out,
                 std::uint32_t outSize, std::uint32_t* returned) override;

private:
    void* handle_ = nullptr;
    std::uint32_t lastError_ = 0;
};

}  // namespace tlv
