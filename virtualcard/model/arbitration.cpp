#include "arbitration.h"

#include "frame_length.h"

namespace tlv {

std::uint32_t arbitrationKey(std::uint32_t identifier) {
    // Bits 31-21 the base identifier, 20 RTR/SRR, 19 IDE, 18-1 the extension, 0 its RTR: all
    // dominant for a data frame but SRR and IDE of an extended one.
    if (identifier <= kMaxStandardIdentifier) return identifier << 21;
    const std::uint32_t extended = identifier & 0x1FFFFFFFu;
    return (extended >> 18) << 21 | 1u << 20 | 1u << 19 | (extended & 0x3FFFFu) << 1;
}

}  // namespace tlv
