// A truncated segment takes its pages from every process that maps it: a read or write of them
// raises SIGBUS. Every reach into a card's memory runs inside a DamageGuard, so that the fault
// returns to the guard's sigsetjmp (a failed request) instead of ending the program; a SIGBUS
// anywhere else goes to the handler that was there before, or ends the program as it would have.
#pragma once

#include <setjmp.h>

#include <cstddef>

namespace brenlo::sim {

class DamageGuard {
public:
    // Guards [begin, begin + bytes) on this thread until destroyed; guards nest.
    DamageGuard(const void* begin, std::size_t bytes);
    ~DamageGuard();
    DamageGuard(const DamageGuard&) = delete;
    DamageGuard& operator=(const DamageGuard&) = delete;

    // sigsetjmp(target, 0) returns 1 when a fault within the memory came back to it.
    sigjmp_buf target;

private:
    friend struct DamageHandler;
    const char* begin_;
    std::size_t bytes_;
    DamageGuard* outer_;
};

}  // namespace brenlo::sim
