/*
 * Builds the lock, thread and clocks on pthreads and clock_gettime. Timed waits run on the
 * monotonic clock, so setting the wall clock neither stretches nor cuts them. A wait may also
 * return without a wake-up, so callers recheck their own state.
 */
#include <cmath>
#include <ctime>

#include "reader_os.h"

namespace brenlo::reader::os {

Lock::Lock() {
    pthread_mutex_init(&lock_, nullptr);
    pthread_condattr_t attributes;
    pthread_condattr_init(&attributes);
    // Must match the clock read in wait: a condition uses the realtime clock by default, on which
    // a monotonic deadline would usually lie long past.
    pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC);
    pthread_cond_init(&changed_, &attributes);
    pthread_condattr_destroy(&attributes);
}

Lock::~Lock() {
    pthread_cond_destroy(&changed_);
    pthread_mutex_destroy(&lock_);
}

void Lock::acquire() { pthread_mutex_lock(&lock_); }
void Lock::release() { pthread_mutex_unlock(&lock_); }
void Lock::wakeAll() { pthread_cond_broadcast(&changed_); }

void Lock::wait(double seconds) {
    if (seconds < 0) {
        pthread_cond_wait(&changed_, &lock_);
        return;
    }
    timespec until{};
    clock_gettime(CLOCK_MONOTONIC, &until);
    const double whole = std::floor(seconds);
    until.tv_sec += static_cast<time_t>(whole);
    until.tv_nsec += static_cast<long>((seconds - whole) * 1e9);
    // pthread_cond_timedwait rejects nanoseconds of a full second or more: 0.9 s + 0.25 s carries
    // into one second and 0.15 s.
    if (until.tv_nsec >= 1000000000L) {
        until.tv_nsec -= 1000000000L;
        ++until.tv_sec;
    }
    pthread_cond_timedwait(&changed_, &lock_, &until);
}

void* Thread::run(void* self) {
    auto* thread = static_cast<Thread*>(self);
    thread->body_(thread->argument_);
    return nullptr;
}

bool Thread::start(void (*body)(void*), void* argument) {
    body_ = body;
    argument_ = argument;
    started_ = pthread_create(&handle_, nullptr, run, this) == 0;
    return started_;
}

void Thread::join() {
    // Joining a thread twice is undefined, so the flag makes a repeated join do nothing.
    if (started_) pthread_join(handle_, nullptr);
    started_ = false;
}

static double seconds(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

double monotonicSeconds() { return seconds(CLOCK_MONOTONIC); }
double wallClockSeconds() { return seconds(CLOCK_REALTIME); }

}  // namespace brenlo::reader::os
