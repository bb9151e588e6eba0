// A scripted stand-in for the OS seam: it records every device open, request, close, sleep and debug
// line, and answers as the test sets it up. Device n's handle is kHandleBase + n.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace fake {

struct Request {
    unsigned device;
    std::uint32_t code;
    std::vector<std::uint8_t> input;
    std::uint32_t outSize;
};

struct Os {
    // Script.
    std::set<unsigned> presentDevices{0, 1};
    std::optional<std::uint8_t> channelCount = 2;   // empty: the count query fails
    unsigned refuseSends = 0;                       // refuse the next N sends
    std::set<std::uint32_t> failingCodes;           // every request of these codes fails
    std::vector<std::uint8_t> getMsgAnswer;         // written into GET_MSG's output (16 bytes)
    std::vector<std::uint8_t> counterAnswer;        // error-counter answer, any size
    std::function<void(const Request&)> onRequest;  // runs before each answer

    // Record.
    std::vector<std::string> openedPaths;
    std::vector<Request> requests;
    std::vector<std::uint32_t> sleeps;
    std::vector<std::string> debugLines;
    std::vector<unsigned> closedDevices;
    std::set<unsigned> openDevices;

    std::vector<Request> requestsOf(std::uint32_t code) const;
};

// The one instance the seam talks to; reset before each test.
Os& os();
void reset();

}  // namespace fake
