#include "reader_os.h"

#include <mmsystem.h>  // after windows.h, which it needs

namespace brenlo::reader::os {

Lock::Lock() {
    InitializeSRWLock(&lock_);
    InitializeConditionVariable(&changed_);
}

Lock::~Lock() = default;  // SRW locks and condition variables own nothing

void Lock::acquire() { AcquireSRWLockExclusive(&lock_); }
void Lock::release() { ReleaseSRWLockExclusive(&lock_); }
void Lock::wakeAll() { WakeAllConditionVariable(&changed_); }

void Lock::wait(double seconds) {
    // Whole milliseconds, rounded up so that a short wait still waits.
    const DWORD milliseconds = seconds < 0 ? INFINITE : static_cast<DWORD>(seconds * 1000.0 + 0.999);
    SleepConditionVariableSRW(&changed_, &lock_, milliseconds, 0);
}

DWORD WINAPI Thread::run(void* self) {
    auto* thread = static_cast<Thread*>(self);
    thread->body_(thread->argument_);
    return 0;
}

bool Thread::start(void (*body)(void*), void* argument) {
    body_ = body;
    argument_ = argument;
    handle_ = CreateThread(nullptr, 0, run, this, 0, nullptr);
    if (handle_ == nullptr) return false;
    // The reader's waits are a few milliseconds: without this, Windows rounds them up to its
    // 15.6 ms clock tick, longer than the card's queue lasts at 1 Mbit/s.
    timeBeginPeriod(1);
    return true;
}

void Thread::join() {
    if (handle_ == nullptr) return;
    WaitForSingleObject(handle_, INFINITE);
    CloseHandle(handle_);
    handle_ = nullptr;
    timeEndPeriod(1);
}

double monotonicSeconds() {
    LARGE_INTEGER frequency, now;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
}

double wallClockSeconds() {
    FILETIME now;
    GetSystemTimePreciseAsFileTime(&now);
    const unsigned long long ticks = (static_cast<unsigned long long>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
    constexpr unsigned long long kTicksFrom1601To1970 = 116444736000000000ULL;  // 100 ns ticks
    return static_cast<double>(ticks - kTicksFrom1601To1970) * 1e-7;
}

}  // namespace brenlo::reader::os
