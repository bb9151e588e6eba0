// tlvctl on Windows: the commands of tlvctl.cpp over \\.\TLVCTL.
#include <windows.h>

#include <iostream>
#include <string>
#include <vector>

#include "ascii_arguments.h"
#include "tlvctl.h"
#include "win32_transport.h"

// wmain: the arguments as typed, in UTF-16, not through the ANSI code page.
int wmain(int argc, wchar_t** argv) {
    std::vector<std::u16string> wide;
    for (int n = 1; n < argc; ++n) wide.emplace_back(reinterpret_cast<const char16_t*>(argv[n]));
    std::vector<std::string> args;
    std::string error;
    if (!tlv::asciiArguments(wide, args, error)) {
        std::cerr << "tlvctl: " << error << "\n";
        return 2;
    }
    tlv::Win32Transport transport;
    tlv::ToolEnvironment environment;
    environment.connect = [&transport](std::string& error) -> tlv::ControlTransport* {
        if (transport.open()) return &transport;
        error = "Windows error " + std::to_string(transport.lastError()) + " (is the virtual card's driver started?)";
        return nullptr;
    };
    environment.sleep = [](unsigned milliseconds) { Sleep(milliseconds); };
    environment.keepFollowing = [] { return true; };  // until Ctrl-C
    return tlv::runTool(args, environment, std::cout, std::cerr);
}
