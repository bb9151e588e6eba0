// tlvcand's command line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tlvcand {

constexpr std::uint16_t kProtocolPort = 29536;
constexpr std::uint16_t kBeaconPort = 42000;

struct Endpoint {
    std::uint32_t address = 0;  // IPv4, host order
    std::uint16_t port = 0;
};

bool parseEndpoint(const std::string& text, Endpoint& endpoint);  // A.B.C.D:PORT
std::string endpointText(const Endpoint& endpoint);
inline bool isLoopback(std::uint32_t address) { return address >> 24 == 127; }
// The warning to print when listening beyond loopback; empty when listening on loopback only.
std::string listenWarning(const Endpoint& bound);

struct BitRateSetting {
    std::uint8_t channel = 0;
    std::uint32_t rate = 0;
    std::uint8_t btr0 = 0, btr1 = 0;
};

struct BridgeSetting {
    std::string host;
    std::uint16_t port = 0;
    std::string bus;
    std::uint8_t channel = 0;
};

struct Options {
    Endpoint listen{0x7F000001, kProtocolPort};
    std::vector<BitRateSetting> bitRates;
    bool beacon = false;
    Endpoint beaconTarget{0xFFFFFFFF, kBeaconPort};
    bool hasBridge = false;
    BridgeSetting bridge;
    bool help = false;
    bool version = false;
};

// false with error set for a bad command line.
bool parseOptions(const std::vector<std::string>& arguments, Options& options, std::string& error);

extern const char kUsage[];

}  // namespace tlvcand
