// Who holds the card's devices open: one entry per process and device, with the process's start
// time beside its pid so that a pid used again by a new process is not taken for the old one.
// The table lives in the card's memory; every entry is checked before it is used, since another
// process may have died halfway through writing it.
#pragma once

#include <cstdint>
#include <functional>

namespace brenlo::sim {

struct Opener {
    std::int32_t pid;  // 0: a free entry
    std::uint32_t device;
    std::uint32_t handles;
    std::uint32_t reserved;
    std::uint64_t startTime;  // the process's start, in clock ticks after boot
};

constexpr std::uint32_t kMaxOpeners = 1024;
// More handles than any process holds on one device: an entry above it is not one we wrote.
constexpr std::uint32_t kMaxHandlesPerOpener = 1u << 20;

struct OpenerTable {
    Opener entries[kMaxOpeners];
};

struct Process {
    std::int32_t pid;
    std::uint64_t startTime;
};

// True when the entry is one this library could have written.
bool openerValid(const Opener& opener, unsigned deviceCount);

// Counts a handle of process on device; false when the table is full.
bool noteOpened(OpenerTable& table, const Process& process, unsigned device);
// Takes one handle of process on device off the table; false when it held none there.
bool noteClosed(OpenerTable& table, const Process& process, unsigned device);

// Drops every entry that is not valid or whose process has ended, calling closed(device, handles)
// for the handles of each ended process (not for invalid entries, which counted nothing).
void dropEnded(OpenerTable& table, unsigned deviceCount, const std::function<bool(const Process&)>& alive,
               const std::function<void(unsigned device, std::uint32_t handles)>& closed);

// Calls held(device, handles) for every valid entry: what the live processes hold.
void forEachHeld(const OpenerTable& table, unsigned deviceCount,
                 const std::function<void(unsigned device, std::uint32_t handles)>& held);

}  // namespace brenlo::sim
