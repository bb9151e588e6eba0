// tlvctl's arguments as Windows hands them over in UTF-16 (on Linux, decoded from UTF-8 first).
// Only ASCII is taken: read through a code page, fullwidth digits and letters would turn into
// ASCII ones by best-fit mapping and a frame other than the one written would be sent.
#pragma once

#include <string>
#include <vector>

namespace tlv {

// The arguments as narrow strings, or false with `error` naming the first one that is not ASCII.
bool asciiArguments(const std::vector<std::u16string>& wide, std::vector<std::string>& args, std::string& error);

// An argument of a Linux command line in UTF-16, so that the refusal names the character typed;
// bytes that are no UTF-8 become U+FFFD, characters beyond U+FFFF their first surrogate.
std::u16string utf16FromUtf8(const std::string& bytes);

}  // namespace tlv
