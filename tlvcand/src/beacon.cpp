#include "beacon.h"

namespace tlvcand {

std::string beaconText(const std::string& host, const Endpoint& server, const std::vector<std::uint8_t>& channels) {
    std::string text = "<CANBeacon name=\"" + host + "\" type=\"SocketCAN\" description=\"tlvcand\">\n<URL>can://" +
                       endpointText(server) + "</URL>";
    for (std::uint8_t channel : channels) text += "<Bus name=\"can" + std::to_string(channel) + "\"/>";
    return text + "</CANBeacon>";
}

}  // namespace tlvcand
