// The card as it starts and as controlCode(ControlRequest::resetToDefaults) leaves it.
#pragma once

#include <cstdint>

#include "facts.h"

namespace tlv {

constexpr std::uint32_t kDefaultPresentDevices = 0x3;  // TLVDEV_0 and TLVDEV_1
constexpr std::uint8_t kDefaultChannelsPerCard = 2;
constexpr std::uint32_t kDefaultQueueCapacity = facts::kDefaultQueueCapacity;
constexpr std::uint8_t kDefaultEmptyLengthByte = 0xFF;  // GET_MSG on an empty queue answers this length

}  // namespace tlv
