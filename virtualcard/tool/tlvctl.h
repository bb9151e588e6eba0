// tlvctl: the virtual card's console tool over its control device. The commands run here, over a
// transport the caller provides, so they are tested natively; main() only adds the Win32 pieces.
#pragma once

#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "control_transport.h"

namespace tlv {

struct ToolEnvironment {
    // The control device, or nullptr with a reason in error.
    std::function<ControlTransport*(std::string& error)> connect;
    std::function<void(unsigned milliseconds)> sleep;
    std::function<bool()> keepFollowing;  // dump -f and play -l i go on while this says so
    std::istream* standardInput = &std::cin;  // play -
};

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;  // the card refused or could not be reached
constexpr int kExitUsage = 2;   // bad arguments

// args without the program name.
int runTool(const std::vector<std::string>& args, ToolEnvironment& environment, std::ostream& out,
            std::ostream& err);

// The program on either system: its arguments as typed, without the program name, refused unless
// ASCII; the commands over what connect reaches, on the standard streams, following (dump -f,
// play -l i) until the program is interrupted.
int runCommandLine(const std::vector<std::u16string>& arguments,
                   const std::function<ControlTransport*(std::string& error)>& connect,
                   const std::function<void(unsigned milliseconds)>& sleep);

}  // namespace tlv
