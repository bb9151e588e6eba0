// A double of the library's OS seam whose every answer comes from the fuzzer's input: whether a
// device opens, whether a request succeeds, how many bytes it claims to return and what it writes.
// It checks what the library hands it (only open handles, known codes with their record sizes,
// readable input, closing only what is open) and records what a fuzz program checks per call.
// Sleeps are counted, never slept.
#pragma once

#include <cstdint>

#include "fuzz_input.h"
#include "protocol.h"

namespace fuzzed_os {

constexpr std::uint32_t kLargestInput = sizeof(brenlo::BusParamRecord);
constexpr std::uint32_t kLargestOutput = sizeof(brenlo::ErrorCounterRecord);

struct SeenRequest {
    unsigned device;
    std::uint32_t code;
    std::uint8_t in[kLargestInput];
    std::uint32_t inSize;
    std::uint32_t outSize;
    bool succeeded;
    std::uint32_t returned;            // what the double claimed, whatever outSize is
    std::uint8_t out[kLargestOutput];  // what it wrote into the output
};

struct Record {
    std::uint32_t requests = 0;
    std::uint32_t failedRequests = 0;
    std::uint32_t channelCountQueries = 0;
    std::uint32_t sleeps = 0;
    std::uint64_t sleptMilliseconds = 0;
    SeenRequest last{};
};

// Answers come from input until the next begin.
void begin(fuzz::FuzzInput& input);
const Record& record();
bool deviceOpen(unsigned device);
// The channel on its card that the device's last channel count answer makes it: the device number
// modulo a count that came back as one nonzero byte, else 0.
std::uint8_t cardChannelOf(unsigned device);
unsigned openDevices();

}  // namespace fuzzed_os
