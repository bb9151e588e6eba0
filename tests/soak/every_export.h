// Every export on a channel whose device no longer answers: all results 0, outputs written only
// where the library promises it (the counters, cleared to 0).
#pragma once

#include <cstdint>

#include "brenlo_binding.h"

void expectEveryExportFails(BrenloBinding& dll, std::uint32_t channel);
