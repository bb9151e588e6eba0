#include "damage_guard.h"

#include <signal.h>

#include <atomic>
#include <mutex>

namespace brenlo::sim {

namespace {

// Initial-exec: read in every request, and in the handler, without a call into the loader.
__attribute__((tls_model("initial-exec"))) thread_local DamageGuard* innermost = nullptr;
struct sigaction before {};
std::atomic<bool> installed{false};

}  // namespace

struct DamageHandler {
    static void onBusError(int signal, siginfo_t* info, void* context) {
        const char* address = static_cast<const char*>(info->si_addr);
        for (DamageGuard* guard = innermost; guard != nullptr; guard = guard->outer_)
            if (address >= guard->begin_ && address < guard->begin_ + guard->bytes_) {
                innermost = guard->outer_;
                siglongjmp(guard->target, 1);
            }
        if ((before.sa_flags & SA_SIGINFO) != 0 && before.sa_sigaction != nullptr) {
            before.sa_sigaction(signal, info, context);
        } else if (before.sa_handler != SIG_DFL && before.sa_handler != SIG_IGN && before.sa_handler != nullptr) {
            before.sa_handler(signal);
        } else {
            // Not ours: the fault comes again on return, and ends the program as it would have.
            restoreDefault(signal);
        }
    }
    static void restoreDefault(int signal) {
        struct sigaction standard {};
        standard.sa_handler = SIG_DFL;
        sigemptyset(&standard.sa_mask);
        sigaction(signal, &standard, nullptr);
    }
};

namespace {

void installHandler() {
    if (installed.load(std::memory_order_acquire)) return;
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction ours {};
        ours.sa_sigaction = DamageHandler::onBusError;
        // SA_NODEFER: the handler leaves by siglongjmp without the signal mask saved, so SIGBUS must
        // not stay blocked after it.
        ours.sa_flags = SA_SIGINFO | SA_NODEFER | SA_ONSTACK;
        sigemptyset(&ours.sa_mask);
        sigaction(SIGBUS, &ours, &before);
        installed.store(true, std::memory_order_release);
    });
}

}  // namespace

DamageGuard::DamageGuard(const void* begin, std::size_t bytes)
    : begin_(static_cast<const char*>(begin)), bytes_(bytes), outer_(innermost) {
    installHandler();
    innermost = this;
}

DamageGuard::~DamageGuard() {
    if (innermost == this) innermost = outer_;
}

}  // namespace brenlo::sim
