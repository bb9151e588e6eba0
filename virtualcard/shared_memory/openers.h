// Who holds the card's devices open: one entry per handle, naming the model's handle number and
// the process that holds it, with the process's start time beside its pid so that a pid used
// again by a new process is not taken for the old one.
// The table lives in the card's memory; every entry is checked before it is used, since another
// process may have died halfway through writing it.
#pragma once

#include <cstdint>
#include <functional>

namespace brenlo::sim {

struct Opener {
    std::int32_t pid;  // 0: a free entry
    std::uint32_t device;
    std::uint32_t handle;  // the model's number of it, below TLV_CARD_MAX_HANDLES
    std::uint32_t reserved;
    std::uint64_t startTime;  // the process's start, in clock ticks after boot
};

// More entries than the model has handles, so the model's bound is the one an opener meets.
constexpr std::uint32_t kMaxOpeners = 1024;

struct OpenerTable {
    Opener entries[kMaxOpeners];
};

struct Process {
    std::int32_t pid;
    std::uint64_t startTime;
};

// True when the entry is one this library could have written.
bool openerValid(const Opener& opener, unsigned deviceCount);

// Notes handle `handle` of device as process's; false when the table is full.
bool noteOpened(OpenerTable& table, const Process& process, unsigned device, std::uint32_t handle);
// Takes handle `handle` of process off the table; false when the process does not hold it.
bool noteClosed(OpenerTable& table, const Process& process, std::uint32_t handle);

// Drops every entry that is not valid or whose process has ended, calling closed(handle) for each
// handle of an ended process (not for invalid entries, which held nothing).
void dropEnded(OpenerTable& table, unsigned deviceCount, const std::function<bool(const Process&)>& alive,
               const std::function<void(std::uint32_t handle)>& closed);

// Calls held(device, handle) for every valid entry: what the live processes hold.
void forEachHeld(const OpenerTable& table, unsigned deviceCount,
                 const std::function<void(unsigned device, std::uint32_t handle)>& held);

}  // namespace brenlo::sim
