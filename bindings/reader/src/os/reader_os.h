// What the reader needs of the OS: one lock with a condition, a thread, two clocks. One backend a
// platform (reader_os_posix.cpp, reader_os_win32.cpp), chosen at build time.
#ifndef BRENLO_READER_OS_H
#define BRENLO_READER_OS_H

#ifdef _WIN32
#include <windows.h>
#else
#include <pthread.h>
#endif

namespace brenlo::reader::os {

class Lock {
public:
    Lock();
    ~Lock();
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;
    void acquire();
    void release();
    // Releases the lock, waits for wakeAll or up to seconds (negative: for ever), acquires it again.
    void wait(double seconds);
    void wakeAll();

private:
#ifdef _WIN32
    SRWLOCK lock_;
    CONDITION_VARIABLE changed_;
#else
    pthread_mutex_t lock_;
    pthread_cond_t changed_;  // on the monotonic clock
#endif
};

class Held {
public:
    explicit Held(Lock& lock) : lock_(lock) { lock_.acquire(); }
    ~Held() { lock_.release(); }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;

private:
    Lock& lock_;
};

class Thread {
public:
    // Runs body(argument) on a new thread; false when the thread could not be made.
    bool start(void (*body)(void*), void* argument);
    void join();

private:
#ifdef _WIN32
    HANDLE handle_ = nullptr;
#else
    pthread_t handle_{};
    bool started_ = false;
#endif
    void (*body_)(void*) = nullptr;
    void* argument_ = nullptr;
#ifdef _WIN32
    static DWORD WINAPI run(void* self);
#else
    static void* run(void* self);
#endif
};

double monotonicSeconds();
double wallClockSeconds();  // since 1970-01-01 UTC, as Python's time.time()

}  // namespace brenlo::reader::os

#endif
