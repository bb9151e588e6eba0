// Prints what tlvctl dump writes for a fixed set of remote frames on a card in memory: standard
// output and standard error as dump writes them. check_dump_readers.sh feeds it to candump's
// log readers.
#include <iostream>

#include "inprocess_card.h"
#include "tlvctl.h"

int main() {
    tlv::InProcessCard card;
    tlv::ToolEnvironment environment{
        [&card](std::string&) -> tlv::ControlTransport* { return &card; },
        [&card](unsigned milliseconds) { card.advance(milliseconds * 1000ull); },
        [] { return false; }};
    for (const char* frame : {"123#0A0B", "7FF#", "00000800#0102030405060708", "1FFFFFFF#01", "20000004#01",
                              "80000123#11", "FFFFFFFF#", "00000005#FF"}) {
        if (tlv::runTool({"send", "0", frame, "-b", "125k"}, environment, std::cout, std::cerr) != tlv::kExitOk)
            return 1;
    }
    card.advance(100000);  // every frame has left the bus
    return tlv::runTool({"dump"}, environment, std::cout, std::cerr);
}
