// tlvctl on Windows: the commands of tlvctl.cpp over \\.\TLVCTL.
#include <windows.h>

#include <string>
#include <vector>

#include "tlvctl.h"
#include "win32_transport.h"

// wmain: the arguments as typed, in UTF-16, not through the ANSI code page.
int wmain(int argc, wchar_t** argv) {
    std::vector<std::u16string> wide;
    for (int n = 1; n < argc; ++n) wide.emplace_back(reinterpret_cast<const char16_t*>(argv[n]));
    tlv::Win32Transport transport;
    return tlv::runCommandLine(
        wide,
        [&transport](std::string& error) -> tlv::ControlTransport* {
            if (transport.open()) return &transport;
            error = "Windows error " + std::to_string(transport.lastError()) + " (is the virtual card's driver started?)";
            return nullptr;
        },
        [](unsigned milliseconds) { Sleep(milliseconds); });
}
