// Frames as text: the server's frame and error lines, and the fields of the commands that carry
// a frame (send, add, update, filter), checked as the card can send them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "can_frame.h"

namespace tlvcand {

enum class FrameStyle {
    raw,  // data bytes without spaces: "< frame 123 1.000000 1122 >"
    bcm,  // a space after each byte: "< frame 123 1.000000 11 22 >"
};

// "S.UUUUUU", exactly six digits of microseconds.
void appendStamp(std::string& out, EpochMicros stamp);
void appendFrameLine(std::string& out, const CanFrame& frame, EpochMicros stamp, FrameStyle style);
// "< error CLASS S.UUUUUU >", the class in three hex digits as Linux error frames give it.
void appendErrorFrameLine(std::string& out, unsigned errorClass, EpochMicros stamp);
// "< send ID DLC B0 B1 ... >" as this server reads it (used by the bridge towards another server).
void appendSendCommand(std::string& out, const CanFrame& frame);

// Parses a hex number of 1 to maxDigits digits; false for anything else.
bool parseHex(std::string_view word, std::size_t maxDigits, std::uint32_t& value);

// The identifier of a command: extended exactly when it has 8 digits; bit 31 is masked off. An
// empty error means it is one the card can send; otherwise error says why not.
CanFrame parseIdentifier(std::string_view word, std::string& error);

// ID DLC B0 ... from words[0]: the DLC at most 8 and exactly that many bytes follow.
CanFrame parseFrameFields(const std::string_view* words, std::size_t count, std::string& error);

}  // namespace tlvcand
