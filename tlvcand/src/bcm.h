// A BCM-mode session's own jobs: frames the server sends on its timer (add, update, delete) and
// the identifiers whose frames reach the client (subscribe, filter, unsubscribe), at most one per
// interval when the interval is not zero; the newest frame held back in an interval follows at
// its end.
#pragma once

#include <cstdint>
#include <vector>

#include "can_frame.h"

namespace tlvcand {

class CyclicJobs {
public:
    struct Job {
        CanFrame frame;
        MonoMicros period = 0;
        MonoMicros due = 0;
    };
    // add: the first frame one period from now, then every period exactly.
    void add(const CanFrame& frame, MonoMicros period, MonoMicros now);
    bool update(const CanFrame& frame);  // false when no job has the identifier
    bool remove(std::uint32_t id);
    // The frames due at now, each job moved on by whole periods (a job far behind skips ahead
    // rather than bursting).
    template <typename Send>
    void runDue(MonoMicros now, Send&& send);
    MonoMicros nextDue() const;  // INT64_MAX when none
    bool empty() const { return jobs_.empty(); }

private:
    Job* find(std::uint32_t id);
    std::vector<Job> jobs_;
};

class Subscriptions {
public:
    struct Delivery {
        CanFrame frame;
        EpochMicros stamp = 0;
    };
    // subscribe (no mask) or filter (mask of length bytes: a frame passes when those bits, or
    // its length, differ from the last frame's of the identifier).
    void subscribe(std::uint32_t id, MonoMicros interval, const CanFrame* mask);
    bool unsubscribe(std::uint32_t id);
    // Whether the frame reaches the client now; a frame throttled is held until release.
    bool admit(const CanFrame& frame, EpochMicros stamp, MonoMicros now);
    // Held frames whose interval has ended.
    template <typename Deliver>
    void releaseDue(MonoMicros now, Deliver&& deliver);
    MonoMicros nextRelease() const;  // INT64_MAX when none

private:
    struct Entry {
        std::uint32_t id = 0;
        MonoMicros interval = 0;
        bool filtered = false;
        CanFrame mask;
        bool seen = false;
        CanFrame last;
        MonoMicros quietUntil = 0;
        bool holding = false;
        Delivery held;
    };
    static bool changed(const Entry& entry, const CanFrame& frame);
    std::vector<Entry> entries_;
};

template <typename Send>
void CyclicJobs::runDue(MonoMicros now, Send&& send) {
    for (Job& job : jobs_) {
        if (job.due > now) continue;
        send(job.frame);
        job.due += job.period;
        if (job.due <= now) job.due = now + job.period;
    }
}

template <typename Deliver>
void Subscriptions::releaseDue(MonoMicros now, Deliver&& deliver) {
    for (Entry& entry : entries_) {
        if (!entry.holding || entry.quietUntil > now) continue;
        entry.holding = false;
        entry.quietUntil = now + entry.interval;
        deliver(entry.held);
    }
}

}  // namespace tlvcand
