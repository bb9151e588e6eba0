#include "card_ticker.h"

#include <pthread.h>

#include <chrono>

#include "card_engine.h"

namespace tlv {

CardTicker::CardTicker(Advance advance, std::uint32_t periodMicros)
    : advance_(std::move(advance)), periodMicros_(periodMicros) {}

CardTicker::~CardTicker() {
    {
        std::lock_guard<std::mutex> hold(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void CardTicker::wake() {
    std::lock_guard<std::mutex> hold(mutex_);
    // Set even while the thread ticks: it may be about to sleep on the card's last idle answer.
    woken_ = true;
    if (!thread_.joinable()) thread_ = std::thread(&CardTicker::run, this);
    if (asleep_) changed_.notify_one();
}

std::uint64_t CardTicker::ticks() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return ticks_;
}

bool CardTicker::asleep() const {
    std::lock_guard<std::mutex> hold(mutex_);
    return asleep_;
}

void CardTicker::run() {
    // Named so that the thread can be told apart in ps, top and /proc.
    pthread_setname_np(pthread_self(), kThreadName);
    const auto period = std::chrono::microseconds(periodMicros_);
    auto due = std::chrono::steady_clock::now();
    for (;;) {
        {
            std::lock_guard<std::mutex> hold(mutex_);
            woken_ = false;
        }
        int result = TLV_CARD_BEHIND;
        while (result == TLV_CARD_BEHIND) {
            result = advance_();
            std::lock_guard<std::mutex> hold(mutex_);
            ++ticks_;
            if (stopping_) return;
        }
        std::unique_lock<std::mutex> hold(mutex_);
        if (result == TLV_CARD_IDLE) {
            // A wake() since the tick began (woken_ set) may come from a request that started
            // traffic after it: then the wait returns at once.
            asleep_ = true;
            changed_.wait(hold, [this] { return woken_ || stopping_; });
            asleep_ = false;
            due = std::chrono::steady_clock::now();
        } else {
            // Due times a period apart, so that late wake-ups do not slow the clock down.
            due += period;
            const auto now = std::chrono::steady_clock::now();
            if (due < now) due = now;
            changed_.wait_until(hold, due, [this] { return stopping_; });
        }
        if (stopping_) return;
    }
}

}  // namespace tlv
