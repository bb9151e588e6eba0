// How much a soak run does: the full counts with BRENLO_SOAK=full (scripts/soak.sh), a tenth of
// them otherwise (the ctest runs of CI).
#pragma once

#include <cstdlib>
#include <cstring>

inline unsigned soakCount(unsigned full) {
    const char* mode = std::getenv("BRENLO_SOAK");
    return mode != nullptr && std::strcmp(mode, "full") == 0 ? full : full / 10;
}
