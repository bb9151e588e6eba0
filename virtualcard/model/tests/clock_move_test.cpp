// Moving the card's clock ahead (moveClock): at once with nothing to carry, a millisecond a tick
// while traffic runs, so that the traffic comes out as the same time really passing gives it;
// bounded; nothing but the clock changes.
#include <cstring>

#include "test_card.h"

namespace tlv::test {
namespace {

constexpr std::uint64_t kSecond = 1000000;

// Back-to-back 8-byte frames at 125 kbit/s (000#0000000000000000: 1016 us each) that device 0 takes.
void startNode(CardControl& control) {
    CtlGeneratorRecord config = generatorSettings();
    config.timing0 = k125k0;
    config.timing1 = k125k1;
    config.length = 8;
    config.gapMicros = 0;
    ASSERT_TRUE(control.startGenerator(0, config));
}

class ClockMove : public CardTest {
protected:
    void SetUp() override { ASSERT_TRUE(setBusParam(0)); }
    // Ticks as the driver's clock thread makes them (10 ms steps), at the same host time, until
    // the card is no longer behind; how many.
    unsigned tickUntilCaughtUp() {
        unsigned ticks = 1;
        while (card.tick(10000) == TLV_CARD_BEHIND) ++ticks;
        return ticks;
    }
};

TEST_F(ClockMove, TheAnswerAndWhatIsLeftToMove) {
    struct Case {
        const char* name;
        bool traffic;
        std::uint64_t movedBefore;  // a move before this one, not ticked yet
        std::uint64_t micros;
        bool accepted;
        std::uint64_t aheadAtOnce;  // of the card's time before the move
        std::uint64_t moving;
    };
    const Case cases[] = {
        {"nothing to carry: at once", false, 0, 5 * kSecond, true, 5 * kSecond, 0},
        {"a day, the most", false, 0, kMaxClockMoveMicros, true, kMaxClockMoveMicros, 0},
        {"more than a day", false, 0, kMaxClockMoveMicros + 1, false, 0, 0},
        {"0: a look only", false, 0, 0, true, 0, 0},
        {"traffic: left to the ticks", true, 0, 20000, true, 0, 20000},
        {"traffic: added to a move in progress", true, 7000, 20000, true, 0, 27000},
        {"traffic: with what is left, a day", true, 1000, kMaxClockMoveMicros - 1000, true, 0, kMaxClockMoveMicros},
        {"traffic: with what is left, past a day", true, 1000, kMaxClockMoveMicros - 999, false, 0, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InProcessCard fresh;
        CardControl& control = fresh.control();
        if (c.traffic) startNode(control);
        CtlClockRecord clock{};
        if (c.movedBefore != 0) {
            ASSERT_TRUE(control.moveClock(c.movedBefore, clock));
        }
        CtlCardStateRecord before{};
        ASSERT_TRUE(control.cardState(before));
        const bool accepted = control.moveClock(c.micros, clock);
        EXPECT_EQ(accepted, c.accepted);
        CtlCardStateRecord after{};
        ASSERT_TRUE(control.cardState(after));
        EXPECT_EQ(after.nowMicros - before.nowMicros, c.aheadAtOnce);
        if (accepted) {
            EXPECT_EQ(clock.nowMicros, after.nowMicros);
            EXPECT_EQ(clock.movingMicros, c.moving);
        }
        CtlClockRecord look{};
        ASSERT_TRUE(control.moveClock(0, look));
        EXPECT_EQ(look.movingMicros, c.moving) << "what is left to move after the request";
        // Nothing but the clock: the same traffic, a refused move included.
        after.nowMicros = before.nowMicros;
        EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
    }
}

// The input is exactly the record: 8 bytes of micros, neither fewer nor more.
TEST_F(ClockMove, OnlyARecordOfItsOwnSizeIsTaken) {
    struct Case {
        std::uint32_t inSize;
        bool taken;
    };
    for (const Case& c : {Case{7, false}, Case{8, true}, Case{9, false}}) {
        SCOPED_TRACE(c.inSize);
        InProcessCard fresh;
        CtlCardStateRecord before{};
        ASSERT_TRUE(fresh.control().cardState(before));
        std::uint8_t input[9] = {0x40, 0x42, 0x0F};  // a second, the rest 0
        CtlClockRecord clock{};
        std::uint32_t returned = 0;
        EXPECT_EQ(fresh.request(controlCode(ControlRequest::moveClock), input, c.inSize, &clock, sizeof clock, &returned),
                  c.taken);
        EXPECT_EQ(returned, c.taken ? sizeof clock : 0u);
        CtlCardStateRecord after{};
        ASSERT_TRUE(fresh.control().cardState(after));
        EXPECT_EQ(after.nowMicros - before.nowMicros, c.taken ? kSecond : 0u) << "the clock moves only for the record";
    }
}

// The strong claim: a card whose clock was moved 50 ms, ticked as the clock thread ticks it,
// shows exactly what a card where 50 ms really passed shows, and no request on the way finds
// more than a step left to carry.
TEST_F(ClockMove, MovedTrafficIsWhatRealTimeGives) {
    InProcessCard moved, waited;
    for (InProcessCard* each : {&moved, &waited}) {
        const brenlo::BusParamRecord record = busParamRecord(0, k125k0, k125k1, 0, 0xFFFF, 0, 0xFFFF);
        std::uint32_t returned = 0;
        ASSERT_TRUE(each->deviceRequest(0, brenlo::IOCTL_CAN_SET_BUS_PARAM, &record, sizeof record, nullptr, 0, &returned));
        startNode(each->control());
    }
    CtlClockRecord clock{};
    ASSERT_TRUE(moved.control().moveClock(50000, clock));
    EXPECT_EQ(clock.movingMicros, 50000u);
    unsigned ticks = 0;
    for (int result = TLV_CARD_BEHIND; result == TLV_CARD_BEHIND; ++ticks) {
        const std::uint64_t before = clock.nowMicros;
        result = moved.tick(10000);
        ASSERT_TRUE(moved.control().moveClock(0, clock));
        EXPECT_EQ(clock.nowMicros - before, kClockMoveStepMicros) << "the card's time goes on a step a tick";
    }
    EXPECT_EQ(ticks, 50u) << "a millisecond a tick";
    waited.advance(50000);
    for (InProcessCard* each : {&moved, &waited}) {
        CtlDeviceStateRecord device{};
        ASSERT_TRUE(each->control().deviceState(0, device));
        EXPECT_EQ(device.queueDepth, 49u) << "50 ms of 1016 us frames (000#0000000000000000, 127 bits)";
    }
    CtlCardStateRecord a{}, b{};
    ASSERT_TRUE(moved.control().cardState(a));
    ASSERT_TRUE(waited.control().cardState(b));
    EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
    LogRead<BusLogEntryRecord> x, y;
    ASSERT_TRUE(moved.control().readAllBusLog(0, x));
    ASSERT_TRUE(waited.control().readAllBusLog(0, y));
    ASSERT_EQ(x.entries.size(), y.entries.size());
    EXPECT_EQ(std::memcmp(x.entries.data(), y.entries.data(), x.entries.size() * sizeof x.entries[0]), 0);
}

TEST_F(ClockMove, RequestsAndResetsSeeTheMovedClock) {
    CtlClockRecord clock{};
    const std::uint64_t start = cardState().nowMicros;
    ASSERT_TRUE(control.moveClock(3 * kSecond, clock));
    EXPECT_EQ(clock.nowMicros, start + 3 * kSecond);
    card.advance(100);
    EXPECT_EQ(cardState().nowMicros, start + 3 * kSecond + 100) << "a control request's time is the card's";
    card.advance(50);
    ASSERT_TRUE(send(0, 0x123, {1}));
    LogRead<RequestLogEntryRecord> log;
    ASSERT_TRUE(control.readAllRequestLog(0, log));
    ASSERT_FALSE(log.entries.empty());
    EXPECT_EQ(log.entries.back().micros, start + 3 * kSecond + 150) << "a device request's time is the card's";
    ASSERT_TRUE(control.resetToDefaults());
    EXPECT_EQ(cardState().nowMicros, start + 3 * kSecond + 150) << "a reset keeps the card's time";
}

TEST_F(ClockMove, TrafficThatEndsLetsTheRestOfAMoveGoAtOnce) {
    startNode(control);
    CtlClockRecord clock{};
    ASSERT_TRUE(control.moveClock(kSecond, clock));
    EXPECT_EQ(card.tick(10000), TLV_CARD_BEHIND);
    ASSERT_TRUE(control.stopGenerator(0));
    const std::uint64_t stoppedAt = cardState().nowMicros;
    EXPECT_EQ(tickUntilCaughtUp(), 1u) << "the last frame leaves in the next tick, and the rest of the move with it";
    // No tick comes now; a request sees the whole move made.
    EXPECT_EQ(cardState().nowMicros, stoppedAt + kSecond - kClockMoveStepMicros);
    ASSERT_TRUE(control.moveClock(0, clock));
    EXPECT_EQ(clock.movingMicros, 0u);
}

}  // namespace
}  // namespace tlv::test
