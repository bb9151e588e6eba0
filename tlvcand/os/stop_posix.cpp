#include <csignal>

#include "stop.h"

namespace tlvcand::os {

namespace {

volatile std::sig_atomic_t stopped = 0;
Waker* stopWaker = nullptr;

void onStopSignal(int) {
    stopped = 1;
    stopWaker->wake();
}

}  // namespace

void watchStopRequests(Waker& waker) {
    stopWaker = &waker;
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    signal(SIGPIPE, SIG_IGN);
}

bool stopRequested() { return stopped != 0; }

}  // namespace tlvcand::os
