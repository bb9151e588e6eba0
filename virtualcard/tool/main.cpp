// tlvctl on Windows: the commands of tlvctl.cpp over \\.\TLVCTL.
#include <windows.h>

#include <iostream>
#include <string>
#include <vector>

#include "tlvctl.h"
#include "win32_transport.h"

int main(int argc, char** argv) {
    tlv::Win32Transport transport;
    tlv::ToolEnvironment environment;
    environment.connect = [&transport](std::string& error) -> tlv::ControlTransport* {
        if (transport.open()) return &transport;
        error = "Windows error " + std::to_string(transport.lastError()) + " (is the virtual card's driver started?)";
        return nullptr;
    };
    environment.sleep = [](unsigned milliseconds) { Sleep(milliseconds); };
    environment.keepFollowing = [] { return true; };  // until Ctrl-C
    const std::vector<std::string> args(argv + 1, argv + argc);
    return tlv::runTool(args, environment, std::cout, std::cerr);
}
