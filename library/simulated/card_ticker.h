// The simulated card's own clock: a thread that moves one card on every period while it carries
// traffic, so that a request finds at most one period's traffic left to carry, and that sleeps
// without waking while the card has nothing to carry.
//
// The seam is narrow so that any card can use it: `advance` moves the card on towards the clock's
// now by one bounded step under the card's lock and returns a TLV_CARD_* result (card_engine.h);
// the ticker repeats it at once while the card is behind, releasing the lock in between. Whoever
// serves a request that may have started traffic calls wake().
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace tlv {

class CardTicker {
public:
    using Advance = std::function<int()>;
    static constexpr char kThreadName[] = "card clock";

    // The thread starts with the first wake().
    CardTicker(Advance advance, std::uint32_t periodMicros);
    ~CardTicker();  // stops the thread and waits for it
    CardTicker(const CardTicker&) = delete;
    CardTicker& operator=(const CardTicker&) = delete;

    // The card may carry traffic now: tick until it has nothing left.
    void wake();
    // Ticks so far, and whether the thread waits for a wake() (no timed wake-up pending).
    std::uint64_t ticks() const;
    bool asleep() const;

private:
    void run();

    const Advance advance_;
    const std::uint32_t periodMicros_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool woken_ = false, stopping_ = false, asleep_ = false;
    std::uint64_t ticks_ = 0;
    std::thread thread_;
};

}  // namespace tlv
