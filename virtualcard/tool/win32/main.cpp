// tlvctl on Windows: the commands of tlvctl.cpp over \\.\TLVCTL.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <string>
#include <vector>

#include "tlvctl.h"
#include "win32_transport.h"

// wmain: the arguments as typed, in UTF-16, not through the ANSI code page.
int wmain(int argc, wchar_t** argv) {
    std::vector<std::u16string> wide;
    for (int n = 1; n < argc; ++n) wide.emplace_back(reinterpret_cast<const char16_t*>(argv[n]));
    // play - reads standard input as bytes, as it reads a file: in text mode a Ctrl-Z would end
    // the log early and CR LF pairs would be changed before the log's reader saw them.
    _setmode(_fileno(stdin), _O_BINARY);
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
