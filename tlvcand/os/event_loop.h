// The one loop over every socket: the listener, the clients, the bridge's connection, the beacon
// and the waker of the card's threads and the stop requests. It moves bytes between the sockets
// and the server and runs the server's timers; it holds no protocol of its own.
#pragma once

#include <cstdint>
#include <vector>

#include "card_link.h"
#include "net.h"
#include "options.h"

namespace tlvcand::os {

// Runs until a stop request; returns the exit code.
int runLoop(const Options& options, Socket listener, const Endpoint& bound, const std::vector<std::uint8_t>& channels,
            CardLink& card, Waker& waker, const Server::LogLine& log);

}  // namespace tlvcand::os
