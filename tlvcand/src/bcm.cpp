#include "bcm.h"

#include <algorithm>
#include <cstdint>

namespace tlvcand {

namespace {
constexpr MonoMicros kNever = INT64_MAX;
}

CyclicJobs::Job* CyclicJobs::find(std::uint32_t id) {
    for (Job& job : jobs_) {
        if (job.frame.id == id) return &job;
    }
    return nullptr;
}

void CyclicJobs::add(const CanFrame& frame, MonoMicros period, MonoMicros now) {
    Job* job = find(frame.id);
    if (job == nullptr) {
        jobs_.push_back(Job{});
        job = &jobs_.back();
    }
    *job = Job{frame, period, now + period};
}

bool CyclicJobs::update(const CanFrame& frame) {
    Job* job = find(frame.id);
    if (job == nullptr) return false;
    job->frame = frame;
    return true;
}

bool CyclicJobs::remove(std::uint32_t id) {
    const auto size = jobs_.size();
    jobs_.erase(std::remove_if(jobs_.begin(), jobs_.end(), [id](const Job& job) { return job.frame.id == id; }),
                jobs_.end());
    return jobs_.size() != size;
}

MonoMicros CyclicJobs::nextDue() const {
    MonoMicros next = kNever;
    for (const Job& job : jobs_) next = std::min(next, job.due);
    return next;
}

void Subscriptions::subscribe(std::uint32_t id, MonoMicros interval, const CanFrame* mask) {
    unsubscribe(id);
    Entry entry;
    entry.id = id;
    entry.interval = interval;
    entry.filtered = mask != nullptr;
    if (mask != nullptr) entry.mask = *mask;
    entries_.push_back(entry);
}

bool Subscriptions::unsubscribe(std::uint32_t id) {
    const auto size = entries_.size();
    entries_.erase(std::remove_if(entries_.begin(), entries_.end(), [id](const Entry& e) { return e.id == id; }),
                   entries_.end());
    return entries_.size() != size;
}

bool Subscriptions::changed(const Entry& entry, const CanFrame& frame) {
    if (!entry.seen || entry.last.length != frame.length) return true;
    for (std::uint8_t i = 0; i < entry.mask.length && i < frame.length; ++i) {
        if ((entry.last.data[i] ^ frame.data[i]) & entry.mask.data[i]) return true;
    }
    return false;
}

bool Subscriptions::admit(const CanFrame& frame, EpochMicros stamp, MonoMicros now) {
    for (Entry& entry : entries_) {
        if (entry.id != frame.id) continue;
        const bool passes = !entry.filtered || changed(entry, frame);
        entry.seen = true;
        entry.last = frame;
        if (!passes) return false;
        if (entry.interval == 0) return true;
        if (now >= entry.quietUntil && !entry.holding) {
            entry.quietUntil = now + entry.interval;
            return true;
        }
        entry.holding = true;
        entry.held = Delivery{frame, stamp};
        return false;
    }
    return false;
}

MonoMicros Subscriptions::nextRelease() const {
    MonoMicros next = kNever;
    for (const Entry& entry : entries_) {
        if (entry.holding) next = std::min(next, entry.quietUntil);
    }
    return next;
}

}  // namespace tlvcand
