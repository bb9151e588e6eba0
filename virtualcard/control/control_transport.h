// How the control client reaches the card's control device: one synchronous request.
#pragma once

#include <cstdint>

namespace tlv {

class ControlTransport {
public:
    // True when the request succeeded; *returned is the number of output bytes written.
    virtual bool request(std::uint32_t code, const void* in, std::uint32_t inSize, void* out,
                         std::uint32_t outSize, std::uint32_t* returned) = 0;

protected:
    ~ControlTransport() = default;
};

}  // namespace tlv
