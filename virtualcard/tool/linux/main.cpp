// tlvctl on Linux: the commands of tlvctl.cpp over the simulated card's control entry.
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "ascii_arguments.h"
#include "simulated_transport.h"
#include "tlvctl.h"

// The arguments as typed, in UTF-8, so that a character beyond ASCII is named as Windows names it.
int main(int argc, char** argv) {
    std::vector<std::u16string> wide;
    for (int n = 1; n < argc; ++n) wide.push_back(tlv::utf16FromUtf8(argv[n]));
    tlv::SimulatedTransport transport;
    return tlv::runCommandLine(
        wide,
        [&transport](std::string& error) -> tlv::ControlTransport* { return transport.open(error) ? &transport : nullptr; },
        [](unsigned milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); });
}
