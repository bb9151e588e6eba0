#include "lock_wait.h"

#include <errno.h>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

namespace brenlo::sim {

namespace {

// glibc's robust mutex keeps its owner's thread id in its futex word, with these two bits beside.
constexpr unsigned kWaiters = FUTEX_WAITERS;
constexpr unsigned kOwner = FUTEX_TID_MASK;

timespec after(const timespec& start, int seconds) {
    timespec deadline = start;
    deadline.tv_sec += seconds;
    return deadline;
}

// What is left until deadline; false when nothing is.
bool leftUntil(const timespec& deadline, timespec& left) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    long long nanos = (static_cast<long long>(deadline.tv_sec) - now.tv_sec) * 1000000000LL + (deadline.tv_nsec - now.tv_nsec);
    if (nanos <= 0) return false;
    left.tv_sec = static_cast<time_t>(nanos / 1000000000LL);
    left.tv_nsec = static_cast<long>(nanos % 1000000000LL);
    return true;
}

}  // namespace

int waitForSharedLock(pthread_mutex_t& lock, int patienceSeconds) {
    int* const word = &lock.__data.__lock;
    timespec start{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    const timespec deadline = after(start, patienceSeconds);
    bool waited = false;
    for (;;) {
        const int result = pthread_mutex_trylock(&lock);
        if (result != EBUSY) {
            // Others may still sleep on it: its unlock must wake them, as glibc's lock after a
            // wait leaves it.
            if (waited && (result == 0 || result == EOWNERDEAD)) __atomic_fetch_or(word, static_cast<int>(kWaiters), __ATOMIC_RELAXED);
            return result;
        }
        int seen = __atomic_load_n(word, __ATOMIC_RELAXED);
        if ((static_cast<unsigned>(seen) & kOwner) == 0) continue;  // let go of meanwhile
        if ((static_cast<unsigned>(seen) & kWaiters) == 0) {
            const int marked = static_cast<int>(static_cast<unsigned>(seen) | kWaiters);
            if (!__atomic_compare_exchange_n(word, &seen, marked, false, __ATOMIC_RELAXED, __ATOMIC_RELAXED)) continue;
            seen = marked;
        }
        timespec left{};
        if (!leftUntil(deadline, left)) return ETIMEDOUT;
        // Process-shared: no FUTEX_PRIVATE_FLAG. Returns at the holder's unlock (or death), at a
        // change of the word, or when the time is up.
        if (syscall(SYS_futex, word, FUTEX_WAIT, seen, &left, nullptr, 0) != 0 && errno == EFAULT) return EFAULT;
        waited = true;
    }
}

}  // namespace brenlo::sim
