// The compact frame syntax of the console tools: ID#DATA, the identifier in hex (up to 8 digits;
// 3 or fewer is a standard identifier), the data as hex byte pairs, optionally separated by dots:
// "780#0A3C0B", "123#", "1F334455#11.22.33".
#pragma once

#include <cstdint>
#include <string>

#include "card_control.h"

namespace tlv {

// False with a message in error when text is not a frame.
bool parseFrame(const std::string& text, RemoteFrame& frame, std::string& error);

// "780#0A3C0B"; identifiers above 0x7FF with 8 digits.
std::string formatFrame(std::uint32_t identifier, std::uint8_t length, const std::uint8_t* data);

// Hex bytes "0A3C0B" or "0A.3C.0B" (at most 8): the data part alone.
bool parseHexBytes(const std::string& text, std::uint8_t* data, std::uint8_t& length, std::string& error);

}  // namespace tlv
