// The time source of the receive monitor's time bound: the window's reads the system's
// performance counter, the native tests' is moved by the test itself.
#pragma once

#include <cstdint>

class TickClock {
public:
    virtual ~TickClock() = default;

    // Microseconds from any fixed start; never goes back.
    virtual std::uint64_t microseconds() = 0;
};
