// Whether a process that opened the card's devices still runs, from /proc.
#pragma once

#include "openers.h"

namespace brenlo::sim {

// This process, as the opener table records it.
Process thisProcess();

// True while the process runs: its /proc entry is there, it started at the recorded time and is
// not a zombie (a process that has ended and waits for its parent to collect it).
bool processAlive(const Process& process);

}  // namespace brenlo::sim
