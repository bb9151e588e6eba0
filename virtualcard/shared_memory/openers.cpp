#include "openers.h"

namespace brenlo::sim {

bool openerValid(const Opener& opener, unsigned deviceCount) {
    return opener.pid > 0 && opener.device < deviceCount && opener.handles > 0 &&
           opener.handles <= kMaxHandlesPerOpener;
}

bool noteOpened(OpenerTable& table, const Process& process, unsigned device) {
    Opener* free = nullptr;
    for (Opener& opener : table.entries) {
        if (opener.pid == process.pid && opener.startTime == process.startTime && opener.device == device &&
            opener.handles < kMaxHandlesPerOpener) {
            ++opener.handles;
            return true;
        }
        if (free == nullptr && opener.pid == 0) free = &opener;
    }
    if (free == nullptr) return false;
    // The pid goes in last: a process that dies before it leaves a free entry.
    free->device = device;
    free->handles = 1;
    free->reserved = 0;
    free->startTime = process.startTime;
    free->pid = process.pid;
    return true;
}

bool noteClosed(OpenerTable& table, const Process& process, unsigned device) {
    for (Opener& opener : table.entries) {
        if (opener.pid != process.pid || opener.startTime != process.startTime || opener.device != device ||
            opener.handles == 0)
            continue;
        if (--opener.handles == 0) opener.pid = 0;
        return true;
    }
    return false;
}

void dropEnded(OpenerTable& table, unsigned deviceCount, const std::function<bool(const Process&)>& alive,
               const std::function<void(unsigned device, std::uint32_t handles)>& closed) {
    for (Opener& opener : table.entries) {
        if (opener.pid == 0) continue;
        if (!openerValid(opener, deviceCount)) {
            opener = Opener{};
        } else if (!alive(Process{opener.pid, opener.startTime})) {
            const Opener ended = opener;
            opener = Opener{};
            closed(ended.device, ended.handles);
        }
    }
}

void forEachHeld(const OpenerTable& table, unsigned deviceCount,
                 const std::function<void(unsigned device, std::uint32_t handles)>& held) {
    for (const Opener& opener : table.entries)
        if (openerValid(opener, deviceCount)) held(opener.device, opener.handles);
}

}  // namespace brenlo::sim
