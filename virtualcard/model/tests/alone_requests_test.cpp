// Requests answered alone (tlvCardDeviceRequestAlone): on a quiet card each is answered exactly as
// the whole card answers it, its request log entry taking its place in the given order at the
// card's next call; whatever may change more than its handle and device is left to the whole card,
// with nothing changed.
#include <functional>
#include <string>

#include "test_card.h"

namespace tlv::test {
namespace {

using namespace brenlo;

struct AloneAnswer {
    int result = TLV_CARD_NOT_ALONE;
    std::vector<std::uint8_t> answer;
};

AloneAnswer askAlone(InProcessCard& card, std::uint32_t handle, std::uint32_t code, const std::vector<std::uint8_t>& in,
                     std::uint32_t outSize, std::uint64_t order) {
    AloneAnswer got;
    got.answer.assign(outSize + 1, 0xAA);
    std::uint32_t returned = 0;
    got.result = tlvCardDeviceRequestAlone(card.card(), handle, code, in.data(), static_cast<std::uint32_t>(in.size()),
                                           got.answer.data(), outSize, &returned, card.now(), order);
    got.answer.resize(returned);
    return got;
}

std::vector<RequestLogEntryRecord> requestLog(CardControl& control) {
    LogRead<RequestLogEntryRecord> read;
    EXPECT_TRUE(control.readAllRequestLog(0, read));
    return read.entries;
}

std::vector<std::uint8_t> bytes(const RequestLogEntryRecord& entry) {
    const auto* at = reinterpret_cast<const std::uint8_t*>(&entry);
    return {at, at + sizeof entry};
}

// Two cards set up alike: device 0 on the bus at 125 kbit/s with two frames from device 1 in the
// queue of the handle the test holds, and an error counted; quiet once the frames are delivered.
class AloneRequests : public ::testing::Test {
protected:
    struct Twin : CardTest {
        void TestBody() override {}
        using CardTest::card;
        using CardTest::cardState;
        using CardTest::control;
        using CardTest::request;
        using CardTest::state;
        std::uint32_t listener = TLV_CARD_NO_HANDLE;
        void build() {
            const Through handle = opened(0);
            listener = handle.handle;
            ASSERT_TRUE(setBusParam(handle));
            ASSERT_TRUE(setBusParam(1));
            ASSERT_TRUE(send(1, 0x120, {1, 2}));
            ASSERT_TRUE(send(1, 0x121, {3}));
            card.advance(5000);
            ASSERT_EQ(card.tick(), TLV_CARD_IDLE);
            ASSERT_TRUE(control.addErrors(0, 3, 1));
        }
    };
    void SetUp() override {
        whole.build();
        alone.build();
        ASSERT_EQ(whole.listener, alone.listener);
    }
    Twin whole, alone;
};

struct Asked {
    const char* what;
    std::uint32_t code;
    std::vector<std::uint8_t> in;
    std::uint32_t outSize;
};

TEST_F(AloneRequests, AQuietCardAnswersAloneAsTheWholeCardAnswers) {
    const Asked asked[] = {
        {"take a frame", IOCTL_CAN_GET_MSG, {0}, sizeof(CanMsgRecord)},
        {"take from another channel number", IOCTL_CAN_GET_MSG, {1}, sizeof(CanMsgRecord)},
        {"take into too short an answer", IOCTL_CAN_GET_MSG, {0}, 8},
        {"read the status", IOCTL_CAN_READ_STATUS, {0}, 1},
        {"read the counters", IOCTL_CAN_GET_ERROR_COUNTERS, {0}, sizeof(ErrorCounterRecord)},
        {"reset the counters", IOCTL_CAN_RESET_ERROR_COUNTERS, {0}, 0},
        {"empty the queue", IOCTL_CAN_RESET_QUEUE, {0}, 0},
        {"blink", IOCTL_CAN_BLINK_ERROR_LED, {0, 9, 0}, 0},
        {"count the channels", IOCTL_CAN_GET_CHANNEL_COUNT, {0}, 1},
    };
    std::uint64_t order = 1;
    for (const Asked& a : asked) {
        SCOPED_TRACE(a.what);
        whole.card.advance(100);
        alone.card.advance(100);
        std::vector<std::uint8_t> expected;
        const bool succeeded = whole.request({0, whole.listener}, a.code, a.in, a.outSize, &expected);
        const AloneAnswer got = askAlone(alone.card, alone.listener, a.code, a.in, a.outSize, order++);
        EXPECT_EQ(got.result, succeeded ? 1 : 0);
        EXPECT_EQ(got.answer, expected);
    }
    // Then, read through the control device (a call that takes the waiting entries in): the same
    // log entry by entry, the same device and handles.
    const std::vector<RequestLogEntryRecord> wholeLog = requestLog(whole.control), aloneLog = requestLog(alone.control);
    ASSERT_EQ(aloneLog.size(), wholeLog.size());
    for (std::size_t n = 0; n < wholeLog.size(); ++n) EXPECT_EQ(bytes(aloneLog[n]), bytes(wholeLog[n])) << "entry " << n;
    const CtlDeviceStateRecord wholeState = whole.state(0), aloneState = alone.state(0);
    const auto* w = reinterpret_cast<const std::uint8_t*>(&wholeState);
    const auto* l = reinterpret_cast<const std::uint8_t*>(&aloneState);
    EXPECT_EQ(std::vector<std::uint8_t>(l, l + sizeof aloneState), std::vector<std::uint8_t>(w, w + sizeof wholeState));
    std::vector<CtlHandleStateRecord> wholeHandles, aloneHandles;
    ASSERT_TRUE(whole.control.handleStates(wholeHandles));
    ASSERT_TRUE(alone.control.handleStates(aloneHandles));
    ASSERT_EQ(aloneHandles.size(), wholeHandles.size());
    for (std::size_t n = 0; n < wholeHandles.size(); ++n) {
        EXPECT_EQ(aloneHandles[n].queueDepth, wholeHandles[n].queueDepth);
        EXPECT_EQ(aloneHandles[n].busErrors, wholeHandles[n].busErrors);
        EXPECT_EQ(aloneHandles[n].overruns, wholeHandles[n].overruns);
    }
}

struct NotAlone {
    const char* what;
    std::function<void(CardControl&, InProcessCard&)> make;  // the card made not quiet, or nothing
    std::uint32_t code;
    std::vector<std::uint8_t> in;
    bool throughClosedHandle;
};

TEST_F(AloneRequests, WhatMayChangeMoreIsLeftToTheWholeCardWithNothingChanged) {
    const auto nothing = [](CardControl&, InProcessCard&) {};
    CanMsgRecord frame{};
    frame.length = 1;
    const auto* frameBytes = reinterpret_cast<const std::uint8_t*>(&frame);
    // Device 1 bus off after 32 failed attempts (some 15 ms), until its recovery 11 ms later.
    const auto busOff = [](CardControl& control, InProcessCard& card) {
        ASSERT_TRUE(control.injectBitErrors(1, 32));
        CanMsgRecord record{};
        record.cardChannel = 1;
        std::uint32_t returned = 0;
        ASSERT_TRUE(card.deviceRequest(1, IOCTL_CAN_SEND_MSG, &record, sizeof record, nullptr, 0, &returned));
        CtlDeviceStateRecord state{};
        for (int ms = 0; ms < 40 && state.errorState != 2; ++ms) {
            card.advance(1000);
            ASSERT_TRUE(control.deviceState(1, state));
        }
        ASSERT_EQ(state.errorState, 2);
    };
    const NotAlone cases[] = {
        {"send", nothing, IOCTL_CAN_SEND_MSG, {frameBytes, frameBytes + sizeof frame}, false},
        {"set bus parameters", nothing, IOCTL_CAN_SET_BUS_PARAM, std::vector<std::uint8_t>(sizeof(BusParamRecord)), false},
        {"leave the bus", nothing, IOCTL_CAN_DISABLE, {0}, false},
        {"a code the card does not know", nothing, 0x80002FFC, {0}, false},
        {"a handle not open", nothing, IOCTL_CAN_GET_MSG, {0}, true},
        {"a frame on the bus", [](CardControl& control, InProcessCard&) {
             ASSERT_TRUE(control.sendRemoteFrame(remoteFrame(k125k0, k125k1, 0x300)));
         }, IOCTL_CAN_GET_MSG, {0}, false},
        {"a generator running", [](CardControl& control, InProcessCard&) {
             ASSERT_TRUE(control.startGenerator(0, generatorSettings()));
         }, IOCTL_CAN_READ_STATUS, {0}, false},
        {"injected failures to count", [](CardControl& control, InProcessCard&) {
             ASSERT_TRUE(control.failNextRequests(IOCTL_CAN_GET_ERROR_COUNTERS, 1, 5));
         }, IOCTL_CAN_GET_MSG, {0}, false},
        {"a device bus off until it recovers", busOff, IOCTL_CAN_GET_MSG, {0}, false},
        {"a device bus off with its frames emptied", [&](CardControl& control, InProcessCard& card) {
             busOff(control, card);
             std::uint8_t channel = 1;
             std::uint32_t returned = 0;
             ASSERT_TRUE(card.deviceRequest(1, IOCTL_CAN_RESET_QUEUE, &channel, 1, nullptr, 0, &returned));
         }, IOCTL_CAN_READ_STATUS, {0}, false},
    };
    for (const NotAlone& c : cases) {
        SCOPED_TRACE(c.what);
        AloneRequests::Twin card;
        card.build();
        c.make(card.control, card.card);
        const std::uint64_t nextSeq = card.cardState().requestLogNextSeq;
        const std::uint32_t queued = card.state(0).queueDepth;
        const AloneAnswer got = askAlone(card.card, c.throughClosedHandle ? TLV_CARD_MAX_HANDLES - 1 : card.listener, c.code, c.in,
                                         sizeof(CanMsgRecord), 1);
        EXPECT_EQ(got.result, TLV_CARD_NOT_ALONE);
        EXPECT_TRUE(got.answer.empty());
        EXPECT_EQ(card.cardState().requestLogNextSeq, nextSeq + 0) << "nothing logged";
        EXPECT_EQ(card.state(0).queueDepth, queued) << "nothing taken";
    }
}

TEST_F(AloneRequests, WaitingEntriesAreNumberedInTheirOrderBeforeTheCardsNextCall) {
    const std::uint32_t second = alone.card.openHandle(1);
    ASSERT_NE(second, TLV_CARD_NO_HANDLE);
    // Answered at later times than the card's next call is given: its time does not run backwards.
    alone.card.advance(1000);
    ASSERT_EQ(askAlone(alone.card, second, IOCTL_CAN_READ_STATUS, {1}, 1, 15).result, 1);
    ASSERT_EQ(askAlone(alone.card, alone.listener, IOCTL_CAN_GET_MSG, {0}, 16, 10).result, 1);
    ASSERT_EQ(askAlone(alone.card, second, IOCTL_CAN_GET_CHANNEL_COUNT, {0}, 1, 30).result, 1);
    ASSERT_EQ(askAlone(alone.card, alone.listener, IOCTL_CAN_GET_ERROR_COUNTERS, {0}, 8, 20).result, 1);
    const std::uint64_t answeredAt = alone.card.now();
    const std::uint64_t before = alone.cardState().requestLogNextSeq;  // a call: takes them in
    const std::vector<RequestLogEntryRecord> log = requestLog(alone.control);
    ASSERT_GE(log.size(), 4u);
    const std::vector<RequestLogEntryRecord> last(log.end() - 4, log.end());
    const std::uint32_t codes[] = {IOCTL_CAN_GET_MSG, IOCTL_CAN_READ_STATUS, IOCTL_CAN_GET_ERROR_COUNTERS,
                                   IOCTL_CAN_GET_CHANNEL_COUNT};
    for (unsigned n = 0; n < 4; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(last[n].code, codes[n]);
        EXPECT_EQ(last[n].device, n % 2);
        EXPECT_EQ(last[n].seq, before - 4 + n);
        EXPECT_EQ(last[n].micros, answeredAt);
    }
    // A request of the whole card at an earlier time comes after them, at their time.
    std::uint32_t returned = 0;
    std::uint8_t status = 0, channel = 0;
    ASSERT_TRUE(tlvCardDeviceRequest(alone.card.card(), alone.listener, IOCTL_CAN_READ_STATUS, &channel, 1, &status, 1,
                                     &returned, answeredAt - 500));
    const std::vector<RequestLogEntryRecord> after = requestLog(alone.control);
    EXPECT_EQ(after.back().seq, before);
    EXPECT_EQ(after.back().micros, answeredAt);
}

TEST_F(AloneRequests, ADeviceWhoseEntriesFillTheirRoomIsLeftToTheWholeCardUntilTheyAreTakenIn) {
    for (std::uint32_t n = 0; n < kAloneLogEntries; ++n)
        ASSERT_EQ(askAlone(alone.card, alone.listener, IOCTL_CAN_READ_STATUS, {0}, 1, n).result, 1) << n;
    EXPECT_EQ(askAlone(alone.card, alone.listener, IOCTL_CAN_READ_STATUS, {0}, 1, kAloneLogEntries).result,
              TLV_CARD_NOT_ALONE);
    const std::uint64_t nextSeq = alone.cardState().requestLogNextSeq;
    EXPECT_EQ(askAlone(alone.card, alone.listener, IOCTL_CAN_READ_STATUS, {0}, 1, kAloneLogEntries + 1).result, 1);
    EXPECT_EQ(alone.cardState().requestLogNextSeq, nextSeq + 1);
}

}  // namespace
}  // namespace tlv::test
