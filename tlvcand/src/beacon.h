// The UDP beacon that announces the server's buses, as socketcand's clients look for it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "options.h"

namespace tlvcand {

constexpr unsigned kBeaconPeriodMilliseconds = 3000;

std::string beaconText(const std::string& host, const Endpoint& server, const std::vector<std::uint8_t>& channels);

}  // namespace tlvcand
