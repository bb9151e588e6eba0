/*
 * Replaces a few Win32 calls with recorders that share one global, kernel32. A test sets the
 * answer fields first, runs the code under test, then reads back the arguments. Each call
 * overwrites what the previous call of its kind stored, so only the latest one can be checked.
 */
#include "fake_kernel32.h"

#include <cstdarg>
#include <cstdio>

Kernel32Fake kernel32;

HANDLE CreateFileA(LPCSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security, DWORD creation,
                   DWORD flags, HANDLE templateFile) {
    kernel32.openedName = name;
    kernel32.access = access;
    kernel32.share = share;
    kernel32.securityGiven = security != nullptr;
    kernel32.creation = creation;
    kernel32.flags = flags;
    kernel32.templateGiven = templateFile != nullptr;
    return kernel32.openAnswer;
}

BOOL DeviceIoControl(HANDLE device, DWORD code, LPVOID in, DWORD inSize, LPVOID out, DWORD outSize,
                     LPDWORD returned, LPOVERLAPPED overlapped) {
    kernel32.requestDevice = device;
    kernel32.code = code;
    // Only the address is kept, so the bytes can be read through it only while the caller's buffer
    // lives.
    kernel32.in = in;
    kernel32.inSize = inSize;
    kernel32.out = out;
    kernel32.outSize = outSize;
    kernel32.overlappedGiven = overlapped != nullptr;
    *returned = kernel32.bytesAnswer;
    return kernel32.completedAnswer;
}

BOOL CloseHandle(HANDLE handle) {
    kernel32.closed = handle;
    return TRUE;
}

void Sleep(DWORD milliseconds) { kernel32.slept = milliseconds; }

void OutputDebugStringA(LPCSTR text) { kernel32.debugText = text; }

// The system's wsprintfA writes at most 1024 characters.
int wsprintfA(LPSTR buffer, LPCSTR format, ...) {
    va_list arguments;
    va_start(arguments, format);
    // The limit counts the terminating zero, which leaves room for 1023 characters of text.
    const int written = std::vsnprintf(buffer, 1024, format, arguments);
    va_end(arguments);
    return written;
}
