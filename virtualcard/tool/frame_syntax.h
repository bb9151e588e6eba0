// Frames as the console tools of CAN write them: cansend's classic frame syntax to read, candump's
// log format to write.
//
// ID#DATA: ID is 3 hex digits (a standard identifier) or 8 (an extended one), DATA 0 to 8 bytes as
// hex pairs, with a single dot allowed before, between or after them: "780#0A3C0B", "123#",
// "1F334455#11.22.33". The card's identifier is a plain 32-bit number, which both forms spell.
#pragma once

#include <cstdint>
#include <string>

#include "control_protocol.h"

namespace tlv {

// The identifier, length and data of text into frame (its bit timing untouched); false with a
// message in error when text is not a frame this card carries.
bool parseFrame(const std::string& text, CtlRemoteFrameRecord& frame, std::string& error);

// "780#0A3C0B": identifiers up to 0x7FF with 3 digits, larger ones with 8.
std::string formatFrame(std::uint32_t identifier, std::uint8_t length, const std::uint8_t* data);

// Whether a candump log line carries the identifier: its top three bits would read as flags.
constexpr bool fitsCandumpLog(std::uint32_t identifier) { return identifier <= 0x1FFFFFFFu; }

// Hex bytes "0A3C0B" or "0A.3C.0B" (at most 8): the data part alone.
bool parseHexBytes(const std::string& text, std::uint8_t* data, std::uint8_t& length, std::string& error);

}  // namespace tlv
