// The control client's transport on Linux: the control entry of the simulated card that
// BRENLO_CARD chooses, shared by the processes of the user (libBrenlo.so reaches the same one).
#pragma once

#include <cstdint>
#include <string>

#include "control_transport.h"

namespace brenlo::sim {
class Card;
}

namespace tlv {

class SimulatedTransport : public ControlTransport {
public:
    // Attaches to the card; false with the reason in error when it is refused, or when the choice
    // is a card of one process alone, which no other process could see.
    bool open(std::string& error);

    bool request(std::uint32_t code, const void* in, std::uint32_t inSize, void* out,
                 std::uint32_t outSize, std::uint32_t* returned) override;

private:
    brenlo::sim::Card* card_ = nullptr;
};

}  // namespace tlv
