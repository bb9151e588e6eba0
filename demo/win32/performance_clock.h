// The receive monitor's clock in the window: the system's performance counter.
#pragma once

#include <windows.h>

#include "tick_clock.h"

class PerformanceClock : public TickClock {
public:
    PerformanceClock() { QueryPerformanceFrequency(&frequency_); }

    std::uint64_t microseconds() override {
        LARGE_INTEGER counter;
        QueryPerformanceCounter(&counter);
        const auto ticks = static_cast<std::uint64_t>(counter.QuadPart);
        const auto perSecond = static_cast<std::uint64_t>(frequency_.QuadPart);
        // Split so that ticks * 1000000 cannot overflow.
        return ticks / perSecond * 1000000u + ticks % perSecond * 1000000u / perSecond;
    }

private:
    LARGE_INTEGER frequency_;
};
