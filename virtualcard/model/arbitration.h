// Who takes the bus when it becomes free: the frames waiting at the heads of the nodes' queues
// send their arbitration fields at once, bit by bit, a dominant 0 overwriting a recessive 1, and a
// node that reads back a 0 where it sent a 1 has lost. So the lowest identifier wins, and a
// standard frame beats an extended one with the same base identifier (its dominant RTR bit meets
// the extended frame's recessive SRR). Two nodes with the same identifier both pass arbitration;
// the card carries one frame at a time, so the lower-numbered node goes first and the other at the
// next free bus.
#pragma once

#include <cstdint>

#include "control_protocol.h"

namespace tlv {

// The arbitration field as one number, its first bit highest: base identifier, RTR or SRR, IDE,
// the extension and its RTR. A standard frame's field ends at IDE; the zeros after it compare with
// nothing it sends.
std::uint32_t arbitrationKey(std::uint32_t identifier);

// The nodes, numbered as the bus log's lostBy bits number them (control_protocol.h).
constexpr unsigned kNodeGenerator0 = kLostByGenerator0Bit;
constexpr unsigned kNodeRemote = kLostByRemoteBit;
constexpr unsigned kNodePlayback = kLostByPlaybackBit;
constexpr unsigned kNodeCount = kNodePlayback + 1;

// One frame waiting for the bus at the head of a node's queue.
struct Contender {
    unsigned node;
    std::uint32_t identifier;
};

// True when `a` takes the bus before `b`.
inline bool winsOver(const Contender& a, const Contender& b) {
    const std::uint32_t keyA = arbitrationKey(a.identifier), keyB = arbitrationKey(b.identifier);
    return keyA != keyB ? keyA < keyB : a.node < b.node;
}

}  // namespace tlv
