// tlvctl on Windows: the commands of tlvctl.cpp over \\.\TLVCTL.
#include <fcntl.h>
#include <io.h>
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
    // play - reads standard input as bytes, as it reads a file: in text mode a Ctrl-Z would end
    // the log early and CR LF pairs would be changed before the log's reader saw them.
    _setmode(_fileno(stdin), _O_BINARY);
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
