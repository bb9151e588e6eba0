// The system calls of os_win32.cpp, recorded: each call's arguments, and the answers a test sets.
#pragma once

#include <string>

#include <windows.h>

struct Kernel32Fake {
    // CreateFileA
    std::string openedName;
    DWORD access = 0, share = 0, creation = 0, flags = 0;
    bool securityGiven = false, templateGiven = false;
    HANDLE openAnswer = nullptr;
    // DeviceIoControl
    HANDLE requestDevice = nullptr;
    DWORD code = 0, inSize = 0, outSize = 0;
    const void* in = nullptr;
    void* out = nullptr;
    bool overlappedGiven = false;
    DWORD bytesAnswer = 0;  // what the driver wrote, given back through `returned`
    BOOL completedAnswer = TRUE;
    // The rest
    HANDLE closed = nullptr;
    DWORD slept = 0;
    std::string debugText;
};

extern Kernel32Fake kernel32;
