// tlvcand: every open channel of the card as a socketcand bus, over TCP.
#include <cstdio>
#include <string>
#include <vector>

#include "card_link.h"
#include "event_loop.h"
#include "net.h"
#include "options.h"
#include "stop.h"

namespace {

void logLine(const std::string& line) {
    std::fprintf(stderr, "tlvcand: %s\n", line.c_str());
    std::fflush(stderr);
}

std::string busNames(const std::vector<std::uint8_t>& channels) {
    std::string names;
    for (std::uint8_t channel : channels) names += (names.empty() ? "can" : " can") + std::to_string(channel);
    return names;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace tlvcand;
    Options options;
    std::string error;
    if (!parseOptions(std::vector<std::string>(argv + 1, argv + argc), options, error)) {
        std::fprintf(stderr, "tlvcand: %s\n", error.c_str());
        return 2;
    }
    if (options.help) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (options.version) {
        std::printf("tlvcand %s\n", TLVCAND_VERSION);
        return 0;
    }
    os::Waker waker;
    if (!os::startNetworking(error) || !waker.open(error)) {
        logLine(error);
        return 1;
    }
    os::watchStopRequests(waker);
    os::CardLink card(waker, logLine);
    std::vector<std::uint8_t> channels;
    if (!card.open(options.bitRates, channels, error)) {
        logLine(error);
        return 1;
    }
    Endpoint bound;
    const os::Socket listener = os::listenTcp(options.listen, bound, error);
    if (listener == os::kNoSocket) {
        logLine(error);
        return 1;
    }
    // The first line, which scripts read the port from.
    std::printf("tlvcand: listening on %s, buses %s\n", endpointText(bound).c_str(), busNames(channels).c_str());
    std::fflush(stdout);
    const std::string warning = listenWarning(bound);
    if (!warning.empty()) logLine(warning);
    const int code = os::runLoop(options, listener, bound, channels, card, waker, logLine);
    card.close();
    waker.close();
    return code;
}
