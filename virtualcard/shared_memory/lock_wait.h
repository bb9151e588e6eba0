// Waiting for the shared card's lock, a process-shared robust mutex, where the segment may be
// truncated under the waiter: glibc's own wait ends the program ("The futex facility returned an
// unexpected error code") when the lock's page goes while it sleeps on it. This wait sleeps on the
// mutex's futex word itself, as glibc's robust mutex does, and takes the lock only with
// pthread_mutex_trylock, so that glibc keeps its owner and its list of robust locks; a page gone
// is an answer here (EFAULT), or a SIGBUS for the caller's DamageGuard.
#pragma once

#include <pthread.h>

namespace brenlo::sim {

// 0 or EOWNERDEAD once the lock is had, ETIMEDOUT after patienceSeconds, EFAULT when its page is
// gone, or another error of pthread_mutex_trylock.
int waitForSharedLock(pthread_mutex_t& lock, int patienceSeconds);

}  // namespace brenlo::sim
