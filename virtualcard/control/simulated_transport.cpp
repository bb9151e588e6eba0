#include "simulated_transport.h"

#include "simulated_card_access.h"

namespace tlv {

bool SimulatedTransport::open(std::string& error) {
    card_ = brenlo::sim::attachedCard();
    if (card_ == nullptr) {
        error = brenlo::sim::processCardError();
        return false;
    }
    if (card_->choice().isPrivate) {
        error = std::string(brenlo::sim::kCardVariable) + "=" + brenlo::sim::kPrivateCard +
                " is a card of one process alone, which tlvctl cannot reach: name a shared card";
        card_ = nullptr;
        return false;
    }
    return true;
}

bool SimulatedTransport::request(std::uint32_t code, const void* in, std::uint32_t inSize, void* out,
                                 std::uint32_t outSize, std::uint32_t* returned) {
    *returned = 0;
    return card_ != nullptr && brenlo::sim::controlRequest(*card_, code, in, inSize, out, outSize, returned);
}

}  // namespace tlv
