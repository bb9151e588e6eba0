#include "openers.h"

#include "card_engine.h"

namespace brenlo::sim {

bool openerValid(const Opener& opener, unsigned deviceCount) {
    return opener.pid > 0 && opener.device < deviceCount && opener.handle < TLV_CARD_MAX_HANDLES;
}

bool noteOpened(OpenerTable& table, const Process& process, unsigned device, std::uint32_t handle) {
    for (Opener& opener : table.entries) {
        if (opener.pid != 0) continue;
        // The pid goes in last: a process that dies before it leaves a free entry.
        opener.device = device;
        opener.handle = handle;
        opener.reserved = 0;
        opener.startTime = process.startTime;
        opener.pid = process.pid;
        return true;
    }
    return false;
}

bool noteClosed(OpenerTable& table, const Process& process, std::uint32_t handle) {
    for (Opener& opener : table.entries) {
        if (opener.pid != process.pid || opener.startTime != process.startTime || opener.handle != handle) continue;
        opener.pid = 0;
        return true;
    }
    return false;
}

void dropEnded(OpenerTable& table, unsigned deviceCount, const std::function<bool(const Process&)>& alive,
               const std::function<void(std::uint32_t handle)>& closed) {
    for (Opener& opener : table.entries) {
        if (opener.pid == 0) continue;
        if (!openerValid(opener, deviceCount)) {
            opener = Opener{};
        } else if (!alive(Process{opener.pid, opener.startTime})) {
            const Opener ended = opener;
            opener = Opener{};
            closed(ended.handle);
        }
    }
}

void forEachHeld(const OpenerTable& table, unsigned deviceCount,
                 const std::function<void(unsigned device, std::uint32_t handle)>& held) {
    for (const Opener& opener : table.entries)
        if (openerValid(opener, deviceCount)) held(opener.device, opener.handle);
}

}  // namespace brenlo::sim
