// The stop requests of the console: SIGINT and SIGTERM on Linux, the console's control events
// (Ctrl+C, Ctrl+Break, closing the window) on Windows. Each wakes the loop, which then ends.
#pragma once

#include "net.h"

namespace tlvcand::os {

void watchStopRequests(Waker& waker);
bool stopRequested();

}  // namespace tlvcand::os
