#pragma once

#include <cstdint>

// Calls every exported channel function on the channel and expects each to fail with 0 and to
// leave every output as it was.
void expectEveryCallFailsUntouched(std::uint8_t channel);
