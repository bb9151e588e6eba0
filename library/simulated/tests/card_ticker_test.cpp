// The simulated card's clock thread: it ticks while the card carries traffic, repeats at once
// while the card is behind, sleeps without waking once the card is idle, wakes again on wake(),
// and never ticks after it was destroyed. Last, on a real card: frames are carried with no request.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <new>
#include <thread>

#include "card_engine.h"
#include "card_ticker.h"
#include "card_control.h"

namespace tlv {
namespace {

using namespace std::chrono_literals;

constexpr std::uint32_t kPeriodMicros = 1000;

// A card double: answers `carrying` for its next `carryingTicks` ticks, then idle; `behind` first.
struct ScriptedCard {
    std::mutex lock;
    int behindTicks = 0, carryingTicks = 0;
    std::atomic<std::uint64_t> advanced{0};

    int advance() {
        std::lock_guard<std::mutex> hold(lock);
        ++advanced;
        if (behindTicks > 0) return --behindTicks, TLV_CARD_BEHIND;
        if (carryingTicks > 0) return --carryingTicks, TLV_CARD_CARRYING;
        return TLV_CARD_IDLE;
    }
    bool done() {
        std::lock_guard<std::mutex> hold(lock);
        return behindTicks == 0 && carryingTicks == 0;
    }
    void script(int behind, int carrying) {
        std::lock_guard<std::mutex> hold(lock);
        behindTicks = behind;
        carryingTicks = carrying;
    }
};

// Waits up to 5 s for the condition, polling.
template <typename Condition>
bool within5s(Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

TEST(CardTicker, NoThreadAndNoTickBeforeTheFirstWake) {
    ScriptedCard card;
    CardTicker ticker([&] { return card.advance(); }, kPeriodMicros);
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(card.advanced, 0u);
    EXPECT_EQ(ticker.ticks(), 0u);
}

TEST(CardTicker, TicksWhileCarryingThenSleepsWithoutWakingUntilWoken) {
    ScriptedCard card;
    CardTicker ticker([&] { return card.advance(); }, kPeriodMicros);
    card.script(0, 20);
    ticker.wake();
    ASSERT_TRUE(within5s([&] { return ticker.asleep(); }));
    EXPECT_EQ(card.advanced, 21u) << "20 ticks carrying, one idle";
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(card.advanced, 21u) << "an idle card is not ticked";
    EXPECT_TRUE(ticker.asleep());

    card.script(0, 3);
    ticker.wake();
    ASSERT_TRUE(within5s([&] { return card.advanced == 25u && ticker.asleep(); }));
    EXPECT_EQ(ticker.ticks(), 25u);
}

TEST(CardTicker, ABehindCardIsTickedAgainAtOnce) {
    ScriptedCard card;
    CardTicker ticker([&] { return card.advance(); }, 1000000);  // a period of a second
    card.script(500, 0);
    const auto start = std::chrono::steady_clock::now();
    ticker.wake();
    ASSERT_TRUE(within5s([&] { return ticker.asleep(); }));
    EXPECT_EQ(card.advanced, 501u);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 900ms) << "no period waited between steps";
}

// A request that starts traffic just after a tick found the card idle, while that tick is still
// on its way back, is not lost: the thread ticks again instead of sleeping.
TEST(CardTicker, AWakeWhileATickFindsTheCardIdleIsNotLost) {
    ScriptedCard card;
    int calls = 0;
    std::unique_ptr<CardTicker> ticker;
    ticker = std::make_unique<CardTicker>(
        [&] {
            const int result = card.advance();
            if (++calls == 1) {
                card.script(0, 1);
                ticker->wake();
            }
            return result;
        },
        kPeriodMicros);
    ticker->wake();
    ASSERT_TRUE(within5s([&] { return card.advanced == 3u && ticker->asleep(); }))
        << "idle, then the traffic started meanwhile, then idle: " << card.advanced << " ticks";
}

// The same at random points: a wake() that lands while the thread decides to sleep is not lost.
TEST(CardTicker, AWakeDuringTheLastIdleTickIsNotLost) {
    for (int round = 0; round < 200; ++round) {
        ScriptedCard card;
        CardTicker ticker([&] { return card.advance(); }, 50);
        ticker.wake();
        std::this_thread::sleep_for(std::chrono::microseconds(round % 7 * 20));
        card.script(0, 1);
        ticker.wake();
        ASSERT_TRUE(within5s([&] { return card.done() && ticker.asleep(); })) << round;
    }
}

TEST(CardTicker, NoTickAfterItIsDestroyed) {
    for (int round = 0; round < 2; ++round) {
        ScriptedCard card;
        card.script(0, 1 << 30);
        {
            CardTicker ticker([&] { return card.advance(); }, 100);
            ticker.wake();
            ASSERT_TRUE(within5s([&] { return card.advanced > 10u; }));
        }
        const std::uint64_t atStop = card.advanced;
        std::this_thread::sleep_for(20ms);
        EXPECT_EQ(card.advanced, atStop) << round;
    }
}

std::uint64_t monotonicMicros() {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
}

// What the card holds, read without moving it on: a request at time 0 carries nothing, since the
// card's time never runs backwards.
CtlCardStateRecord heldState(TlvCard* card) {
    CtlCardStateRecord state{};
    std::uint32_t returned = 0;
    EXPECT_EQ(tlvCardControlRequest(card, controlCode(ControlRequest::cardState), nullptr, 0, &state, sizeof state, &returned, 0), 1);
    return state;
}

TEST(CardTicker, ARealCardCarriesItsGeneratorWithNoRequest) {
    struct Free {
        void operator()(void* memory) const { ::operator delete(memory, std::align_val_t(tlvCardAlignment())); }
    };
    std::unique_ptr<void, Free> memory(::operator new(tlvCardSize(), std::align_val_t(tlvCardAlignment())));
    TlvCard* card = tlvCardInit(memory.get());
    std::mutex lock;
    CardTicker ticker(
        [&] {
            std::lock_guard<std::mutex> hold(lock);
            return tlvCardAdvance(card, monotonicMicros(), 10000);
        },
        kPeriodMicros);
    CtlGeneratorRecord generator = generatorSettings();
    generator.gapMicros = 2000;
    generator.count = 20;
    std::uint32_t returned = 0;
    {
        std::lock_guard<std::mutex> hold(lock);
        ASSERT_EQ(tlvCardControlRequest(card, controlCode(ControlRequest::startGenerator), &generator, sizeof generator,
                                        nullptr, 0, &returned, monotonicMicros()),
                  1);
        ASSERT_TRUE(tlvCardCarrying(card));
        ticker.wake();
    }
    const std::uint64_t started = heldState(card).nowMicros;
    // Twenty frames 2 ms apart: the last leaves about 39 ms after the first; then the card is idle.
    ASSERT_TRUE(within5s([&] {
        std::lock_guard<std::mutex> hold(lock);
        return ticker.asleep();
    }));
    const CtlCardStateRecord after = heldState(card);
    EXPECT_EQ(after.busLogNextSeq, 20u) << "every frame left the bus with no request";
    EXPECT_EQ(after.generators[0].active, 0u);
    EXPECT_GE(after.nowMicros - started, 38000u);
    EXPECT_FALSE(tlvCardCarrying(card));
}

}  // namespace
}  // namespace tlv
