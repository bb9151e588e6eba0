#include <windows.h>

#include <atomic>

#include "stop.h"

namespace tlvcand::os {

namespace {

std::atomic<bool> stopped{false};
Waker* stopWaker = nullptr;

// Runs on a thread of its own that the console starts.
BOOL WINAPI onConsoleControl(DWORD) {
    stopped = true;
    stopWaker->wake();
    return TRUE;
}

}  // namespace

void watchStopRequests(Waker& waker) {
    stopWaker = &waker;
    SetConsoleCtrlHandler(onConsoleControl, TRUE);
}

bool stopRequested() { return stopped; }

}  // namespace tlvcand::os
