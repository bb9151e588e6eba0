// A fake Brenlo.dll behind BRENLO_DLL.h that records every call in a log, which the fake view
// shares, so that a test sees the library calls and the window changes of a handler in order.
// cpSetBusParamEx is left out: no handler calls it, and the link would fail if one did.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "fake_view.h"
#include "tick_clock.h"

struct FakeMessage {
    std::int32_t identifier;
    std::uint8_t length;
    std::uint8_t data[8];
};

// What the fake library answers and what it has seen. The BRENLO_DLL functions serve the one
// instance that fakeLibrary() returns; a test takes it afresh with resetFakeLibrary.
struct FakeLibrary {
    EventLog* log = nullptr;

    std::optional<std::int32_t> connectCount = 0;  // nullopt: the call cannot be made
    std::int32_t sendResult = 1;
    std::deque<FakeMessage> queue;
    bool endlessQueue = false;  // every fetch delivers the message below
    FakeMessage endlessMessage{1, 1, {1}};
    // The n-th counter read (from 1) reports busErrors 100 + n and overruns 200 + n.
    int counterReads = 0;
    // The 11 bytes behind the data pointer of the last send.
    std::vector<std::uint8_t> lastSendBuffer;
    // Time passes only in the library: each call takes this long.
    std::uint64_t microsecondsPerCall = 0;
    std::uint64_t elapsedMicroseconds = 0;
};

FakeLibrary& fakeLibrary();
// A fresh fake library that logs to log.
FakeLibrary& resetFakeLibrary(EventLog& log);

// The handlers' clock, which shows the time the fake library's calls took.
class LibraryTimeClock : public TickClock {
public:
    std::uint64_t microseconds() override { return fakeLibrary().elapsedMicroseconds; }
};
