// The commands of tlvctl, one function each, grouped by family in card_commands.cpp and
// traffic_commands.cpp; tlvctl.cpp lists them in its command table.
#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>

#include "card_control.h"
#include "command_line.h"
#include "tlvctl.h"

namespace tlv {

class ToolContext {
public:
    ToolContext(ToolEnvironment& environment, std::ostream& out, std::ostream& err)
        : environment(environment), out(out), err(err) {}

    // Connects on first use; throws Failure when the control device cannot be reached.
    CardControl& control();
    // Throws Failure when the card refused the request.
    static void check(bool ok, const std::string& what);
    // Flushes both streams; throws Failure when anything written to them was lost.
    void checkOutput();

    ToolEnvironment& environment;
    std::ostream& out;
    std::ostream& err;

private:
    std::unique_ptr<CardControl> control_;
};

using CommandFunction = void (*)(ToolContext& tool, Args& args);

// Card configuration and state (card_commands.cpp).
void statusCommand(ToolContext& tool, Args& args);
void faultCommand(ToolContext& tool, Args& args);
void configCommand(ToolContext& tool, Args& args);
void resetCommand(ToolContext& tool, Args& args);

// Traffic and logs (traffic_commands.cpp).
void sendCommand(ToolContext& tool, Args& args);
void genCommand(ToolContext& tool, Args& args);
void dumpCommand(ToolContext& tool, Args& args);
void requestsCommand(ToolContext& tool, Args& args);

// The registers of a -b RATE option (traffic_commands.cpp): false when none was given; a rate
// that cannot be read is a usage error.
bool registersOfRate(const std::string& rate, std::uint8_t& timing0, std::uint8_t& timing1);

// A candump log played onto the bus (play_command.cpp).
void playCommand(ToolContext& tool, Args& args);

}  // namespace tlv
