// tlvctl on Linux: the commands of tlvctl.cpp over the simulated card's control entry.
#include <chrono>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "ascii_arguments.h"
#include "simulated_transport.h"
#include "tlvctl.h"

int main(int argc, char** argv) {
    std::vector<std::u16string> wide;
    for (int n = 1; n < argc; ++n) wide.push_back(tlv::utf16FromUtf8(argv[n]));
    std::vector<std::string> args;
    std::string error;
    // Arguments are checked before the transport exists, so a refused one ends with status 2 and
    // the card is never opened.
    if (!tlv::asciiArguments(wide, args, error)) {
        std::cerr << "tlvctl: " << error << "\n";
        return 2;
    }
    // The connect function below captures this object by reference and returns its address, so it
    // must outlive runTool.
    tlv::SimulatedTransport transport;
    tlv::ToolEnvironment environment;
    environment.connect = [&transport](std::string& error) -> tlv::ControlTransport* {
        // A null pointer means the open failed, with the reason left in error.
        return transport.open(error) ? &transport : nullptr;
    };
    environment.sleep = [](unsigned milliseconds) {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    };
    environment.keepFollowing = [] { return true; };  // until Ctrl-C
    return tlv::runTool(args, environment, std::cout, std::cerr);
}
