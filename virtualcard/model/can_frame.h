// One CAN data frame as the card moves it: identifier (all 32 bits travel), length 0 to 8, data.
#pragma once

#include <cstdint>

namespace tlv {

struct CanFrame {
    std::uint32_t identifier = 0;
    std::uint8_t length = 0;
    std::uint8_t data[8] = {};
};

}  // namespace tlv
