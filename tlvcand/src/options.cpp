#include "options.h"

#include <cstdio>
#include <cstdlib>

#include "facts.h"

namespace tlvcand {

const char kUsage[] =
    "usage: tlvcand [OPTIONS]\n"
    "Serves every open channel of the card as the socketcand bus canN (N the channel number).\n"
    "  --listen ADDR:PORT      where to listen (127.0.0.1:29536); port 0 takes a free one\n"
    "  --bitrate CH=RATE       set channel CH to a standard rate (10k 20k 50k 100k 125k 250k 500k\n"
    "                          800k 1M, or in bit/s); by default a channel stays as it is\n"
    "  --beacon [ADDR]         announce the buses by UDP to ADDR:42000 every 3 s (255.255.255.255)\n"
    "  --bridge HOST:PORT:BUS CHANNEL\n"
    "                          carry frames both ways between BUS of the socketcand server at\n"
    "                          HOST:PORT and channel CHANNEL\n"
    "  --help, --version\n"
    "The protocol has no login: whoever reaches the port can send on the buses.\n";

namespace {

bool parseNumber(const std::string& text, unsigned long limit, unsigned long& value) {
    if (text.empty() || text.size() > 10) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    value = std::strtoul(text.c_str(), nullptr, 10);
    return value <= limit;
}

bool parseAddress(const std::string& text, std::uint32_t& address) {
    unsigned long parts[4];
    std::size_t start = 0;
    for (int i = 0; i < 4; ++i) {
        const std::size_t dot = i < 3 ? text.find('.', start) : text.size();
        if (dot == std::string::npos || !parseNumber(text.substr(start, dot - start), 255, parts[i])) return false;
        start = dot + 1;
    }
    address = static_cast<std::uint32_t>(parts[0] << 24 | parts[1] << 16 | parts[2] << 8 | parts[3]);
    return true;
}

bool parseRate(std::string text, std::uint32_t& rate) {
    unsigned long scale = 1;
    if (!text.empty() && (text.back() == 'k' || text.back() == 'K')) scale = 1000;
    if (!text.empty() && text.back() == 'M') scale = 1000000;
    if (scale != 1) text.pop_back();
    unsigned long value = 0;
    if (!parseNumber(text, 1000000, value)) return false;
    rate = static_cast<std::uint32_t>(value * scale);
    return true;
}

bool standardTiming(BitRateSetting& setting) {
#define TLVCAND_RATE_ROW(rowRate, rowBtr0, rowBtr1) \
    if (setting.rate == (rowRate)) {                \
        setting.btr0 = (rowBtr0);                   \
        setting.btr1 = (rowBtr1);                   \
        return true;                                \
    }
    BRENLO_BIT_TIMINGS(TLVCAND_RATE_ROW)
#undef TLVCAND_RATE_ROW
    return false;
}

bool parseBitRate(const std::string& text, BitRateSetting& setting, std::string& error) {
    const std::size_t equals = text.find('=');
    unsigned long channel = 0;
    if (equals == std::string::npos || !parseNumber(text.substr(0, equals), facts::kDeviceCount - 1, channel)) {
        error = "--bitrate takes CH=RATE with CH 0 to 19: '" + text + "'";
        return false;
    }
    setting.channel = static_cast<std::uint8_t>(channel);
    if (!parseRate(text.substr(equals + 1), setting.rate) || !standardTiming(setting)) {
        error = "--bitrate: '" + text.substr(equals + 1) + "' is not a standard rate (10k 20k 50k 100k 125k 250k 500k 800k 1M)";
        return false;
    }
    return true;
}

bool parseBridge(const std::string& target, const std::string& channelText, BridgeSetting& bridge, std::string& error) {
    const std::size_t busColon = target.rfind(':');
    const std::size_t portColon = busColon == std::string::npos || busColon == 0 ? std::string::npos : target.rfind(':', busColon - 1);
    unsigned long port = 0, channel = 0;
    if (portColon == std::string::npos || portColon == 0 || busColon + 1 == target.size() ||
        !parseNumber(target.substr(portColon + 1, busColon - portColon - 1), 65535, port) || port == 0) {
        error = "--bridge takes HOST:PORT:BUS CHANNEL: '" + target + "'";
        return false;
    }
    if (!parseNumber(channelText, facts::kDeviceCount - 1, channel)) {
        error = "--bridge: the channel is 0 to 19: '" + channelText + "'";
        return false;
    }
    bridge.host = target.substr(0, portColon);
    bridge.port = static_cast<std::uint16_t>(port);
    bridge.bus = target.substr(busColon + 1);
    bridge.channel = static_cast<std::uint8_t>(channel);
    return true;
}

}  // namespace

bool parseEndpoint(const std::string& text, Endpoint& endpoint) {
    const std::size_t colon = text.rfind(':');
    unsigned long port = 0;
    if (colon == std::string::npos || !parseAddress(text.substr(0, colon), endpoint.address) ||
        !parseNumber(text.substr(colon + 1), 65535, port)) {
        return false;
    }
    endpoint.port = static_cast<std::uint16_t>(port);
    return true;
}

std::string endpointText(const Endpoint& endpoint) {
    char text[32];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u:%u", endpoint.address >> 24, endpoint.address >> 16 & 0xFF,
                  endpoint.address >> 8 & 0xFF, endpoint.address & 0xFF, endpoint.port);
    return text;
}

std::string listenWarning(const Endpoint& bound) {
    if (isLoopback(bound.address)) return "";
    return "warning: listening on " + endpointText(bound) +
           ", beyond loopback: the protocol has no login, so anyone who reaches this port can send on the buses";
}

bool parseOptions(const std::vector<std::string>& arguments, Options& options, std::string& error) {
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& option = arguments[i];
        const bool hasValue = i + 1 < arguments.size();
        if (option == "--help" || option == "-h") {
            options.help = true;
        } else if (option == "--version") {
            options.version = true;
        } else if (option == "--listen" && hasValue) {
            if (!parseEndpoint(arguments[++i], options.listen)) {
                error = "--listen takes ADDR:PORT (IPv4): '" + arguments[i] + "'";
                return false;
            }
        } else if (option == "--bitrate" && hasValue) {
            BitRateSetting setting;
            if (!parseBitRate(arguments[++i], setting, error)) return false;
            options.bitRates.push_back(setting);
        } else if (option == "--beacon") {
            options.beacon = true;
            if (hasValue && arguments[i + 1].rfind("--", 0) != 0) {
                if (!parseAddress(arguments[++i], options.beaconTarget.address)) {
                    error = "--beacon takes an IPv4 address: '" + arguments[i] + "'";
                    return false;
                }
            }
        } else if (option == "--bridge" && i + 2 < arguments.size()) {
            if (!parseBridge(arguments[i + 1], arguments[i + 2], options.bridge, error)) return false;
            options.hasBridge = true;
            i += 2;
        } else {
            error = "unknown or incomplete option '" + option + "' (tlvcand --help lists them)";
            return false;
        }
    }
    return true;
}

}  // namespace tlvcand
