// Every open handle of a device is a listener of its own: its own queue, overruns and view of the
// counters; the device is on the bus while any of its handles holds it there, at one bit timing.
#include <algorithm>

#include "card_status.h"
#include "test_card.h"

namespace tlv::test {
namespace {

using namespace brenlo;

// Both counters of one handle, compared and printed as a pair, so that a single expectation covers
// bus errors and overruns together.
struct Counters {
    std::uint32_t busErrors, overruns;
    bool operator==(const Counters& other) const { return busErrors == other.busErrors && overruns == other.overruns; }
};

// The test library prints a failed comparison through this. It has to stay in the namespace of
// Counters, where argument-dependent lookup finds it.
std::ostream& operator<<(std::ostream& out, const Counters& c) {
    return out << "bus errors " << c.busErrors << ", overruns " << c.overruns;
}

// Adds requests made through one particular handle to the shared card fixture. A Through names a
// device and one of its open handles, so two handles of a device can be told apart.
class OpenHandlesTest : public CardTest {
protected:
    // Reads the first two little-endian words of the answer, bus errors and then overruns. An
    // answer too short for both gives all ones, a pair no test here expects, so the caller's
    // comparison fails too instead of reading past the end.
    Counters counters(Through from) {
        std::vector<std::uint8_t> answer;
        EXPECT_TRUE(request(from, IOCTL_CAN_GET_ERROR_COUNTERS, {cardChannel(from.device)}, 20, &answer));
        if (answer.size() < 8) return {~0u, ~0u};
        return {loadLe32(&answer[0]), loadLe32(&answer[4])};
    }
    // The channel byte is derived from the handle's own device, so a request cannot name one
    // device and go through a handle of the other.
    bool channelRequest(Through to, std::uint32_t code) { return request(to, code, {cardChannel(to.device)}); }
    bool onBus(Through to) { return (status(to) & kStatusOnBus) != 0; }
    // Finds the record by handle number, not by position, because the list covers the open handles
    // of both devices. An unlisted handle fails the test without stopping it and gives a zeroed
    // record.
    CtlHandleStateRecord handleState(Through of) {
        std::vector<CtlHandleStateRecord> handles;
        EXPECT_TRUE(control.handleStates(handles));
        for (const CtlHandleStateRecord& handle : handles)
            if (handle.handle == of.handle) return handle;
        ADD_FAILURE() << "handle " << of.handle << " not listed";
        return {};
    }
    // Opens the handles one after another and puts each on the bus at the default timing,
    // returning them in opening order. It uses EXPECT because the fatal ASSERT macros cannot be
    // used in a function that returns a value.
    std::vector<Through> openOnBus(unsigned device, unsigned count) {
        std::vector<Through> handles;
        for (unsigned n = 0; n < count; ++n) {
            handles.push_back(opened(device));
            EXPECT_TRUE(setBusParam(handles.back()));
        }
        return handles;
    }
};

TEST_F(OpenHandlesTest, EveryHandleOnTheBusGetsEveryFrameOnce) {
    for (const unsigned listeners : {1u, 2u, 8u}) {
        SCOPED_TRACE(std::to_string(listeners) + " handles on TLVDEV_1");
        // The reset clears counters and queues between rounds but leaves handles open, so those of
        // earlier rounds are still there, off the bus.
        ASSERT_TRUE(control.resetToDefaults());
        const std::vector<Through> handles = openOnBus(1, listeners);
        const Through offBus = opened(1);
        // This puts device 0 on the bus as the sender of 0x99 below.
        ASSERT_TRUE(setBusParam(0));
        // Another handle of the sending device shares its controller: it does not hear the device's frame.
        const Through besideSender = openOnBus(0, 1).front();
        // Taken before any traffic, so that the log read at the end holds just this round's six
        // frames.
        const std::uint64_t firstSeq = cardState().busLogNextSeq;
        for (std::uint32_t id = 1; id <= 5; ++id) ASSERT_TRUE(remote(id, 2));
        // Five frames of even eight bytes need less than 6 ms at 125 kbit/s, so the bus is idle
        // again before device 0 sends and 0x99 surely comes last.
        card.advance(10000);
        ASSERT_TRUE(send(0, 0x99, {1, 2}));
        card.advance(10000);

        for (const Through& handle : handles) {
            SCOPED_TRACE("handle " + std::to_string(handle.handle));
            EXPECT_EQ(drain(handle), (std::vector<std::uint32_t>{1, 2, 3, 4, 5, 0x99}));
            EXPECT_EQ(handleState(handle).framesReceived, 6u);
            EXPECT_EQ(counters(handle), (Counters{0, 0}));
        }
        EXPECT_TRUE(drain(offBus).empty()) << "a handle that never set bus parameters listens to nothing";
        EXPECT_EQ(drain(besideSender), (std::vector<std::uint32_t>{1, 2, 3, 4, 5}));
        // With eight listeners 48 frames are queued in all, yet the device still reports 6.
        EXPECT_EQ(state(1).framesReceived, 6u) << "the device counts each frame once";
        std::vector<CtlHandleStateRecord> listed;
        ASSERT_TRUE(control.handleStates(listed));
        // Counting by onBus as well as by device leaves out offBus and the handles that earlier
        // rounds left open.
        EXPECT_EQ(std::count_if(listed.begin(), listed.end(),
                                [](const CtlHandleStateRecord& h) { return h.device == 1 && h.onBus; }),
                  listeners);
        const std::vector<BusLogEntryRecord> log = busLog(firstSeq);
        ASSERT_EQ(log.size(), 6u);
        // Bit 1 is device 1's. The mask leaves the other bits out, since the first five frames
        // also reach device 0 and 0x99 does not.
        for (const BusLogEntryRecord& entry : log) EXPECT_EQ(entry.deliveredTo & 0x2u, 0x2u);
    }
}

// Two handles get the same frames; one is read after each frame and the other not until the end.
// With capacity 4 and 7 frames the reader gets all 7 without loss, while the idle handle keeps 1
// to 4 and counts 3 overruns.
TEST_F(OpenHandlesTest, AFullQueueOverrunsOnlyItsOwnHandle) {
    struct Case {
        std::uint32_t capacity, frames;
    };
    // The cases are a queue filled exactly, one frame too many, several too many, and the smallest
    // queue.
    for (const Case c : {Case{4, 4}, Case{4, 5}, Case{4, 7}, Case{1, 3}}) {
        SCOPED_TRACE(std::to_string(c.frames) + " frames into queues of " + std::to_string(c.capacity));
        ASSERT_TRUE(control.resetToDefaults());
        ASSERT_TRUE(control.setQueueCapacity(c.capacity));
        const std::vector<Through> handles = openOnBus(1, 2);
        const Through& reader = handles[0];
        const Through& idle = handles[1];
        std::vector<std::uint32_t> read, sent;
        for (std::uint32_t id = 1; id <= c.frames; ++id) {
            sent.push_back(id);
            ASSERT_TRUE(remote(id));
            card.advance(5000);
            // Draining after each frame means the reader's queue never holds more than one, so
            // even capacity 1 does not overrun it.
            for (std::uint32_t got : drain(reader)) read.push_back(got);
        }
        const std::uint32_t kept = c.frames < c.capacity ? c.frames : c.capacity;
        EXPECT_EQ(read, sent);
        EXPECT_EQ(counters(reader), (Counters{0, 0}));
        EXPECT_EQ(counters(idle), (Counters{0, c.frames - kept}));
        // A full queue drops the arriving frame, not the oldest, so what remains is the start of
        // the sequence.
        EXPECT_EQ(drain(idle), std::vector<std::uint32_t>(sent.begin(), sent.begin() + kept));
        // The device reports the idle handle's loss although its other handle lost nothing, and
        // its received count includes the frames that handle missed.
        EXPECT_EQ(state(1).overruns, c.frames - kept);
        EXPECT_EQ(state(1).framesReceived, c.frames);
    }
}

TEST_F(OpenHandlesTest, ACounterResetThroughOneHandleLeavesTheOthers) {
    for (const unsigned resetBy : {0u, 1u}) {
        SCOPED_TRACE("reset through handle " + std::to_string(resetBy) + " of two");
        ASSERT_TRUE(control.resetToDefaults());
        // With room for one frame, the four good frames below leave one queued and three overrun
        // in each handle.
        ASSERT_TRUE(control.setQueueCapacity(1));
        const std::vector<Through> handles = openOnBus(1, 2);
        for (std::uint32_t id = 1; id <= 3; ++id) ASSERT_TRUE(remote(id, 0, k250k0, k250k1));  // bus errors
        for (std::uint32_t id = 1; id <= 4; ++id) ASSERT_TRUE(remote(id));                      // 3 overruns each
        card.advance(20000);
        ASSERT_TRUE(control.addErrors(1, 10, 20));  // as if counted: every handle of the device sees them
        // 3 frames at the wrong bit rate plus 10 added make 13 bus errors; 3 overruns plus 20
        // added make 23.
        for (const Through& handle : handles) ASSERT_EQ(counters(handle), (Counters{13, 23}));

        ASSERT_TRUE(channelRequest(handles[resetBy], IOCTL_CAN_RESET_ERROR_COUNTERS));
        EXPECT_EQ(counters(handles[resetBy]), (Counters{0, 0}));
        EXPECT_EQ(counters(handles[1 - resetBy]), (Counters{13, 23}));
        // Resetting the counters does not empty the queue: both still hold frame 1, so frame 5
        // overruns in both. The reset handle goes from 0 to 1 and the other from 23 to 24.
        ASSERT_TRUE(remote(5));
        card.advance(5000);
        EXPECT_EQ(counters(handles[resetBy]), (Counters{0, 1})) << "counting goes on from the reset";
        EXPECT_EQ(counters(handles[1 - resetBy]), (Counters{13, 24}));
    }
}

TEST_F(OpenHandlesTest, ResetMsgQueEmptiesOnlyTheCallersQueue) {
    const std::vector<Through> handles = openOnBus(1, 2);
    for (std::uint32_t id = 1; id <= 3; ++id) ASSERT_TRUE(remote(id));
    card.advance(10000);
    ASSERT_TRUE(channelRequest(handles[0], IOCTL_CAN_RESET_QUEUE));
    // The status is checked before draining, because draining would clear the waiting bit of the
    // second handle as well.
    EXPECT_EQ(status(handles[0]) & kStatusReceiveDataWaiting, 0);
    EXPECT_EQ(status(handles[1]) & kStatusReceiveDataWaiting, kStatusReceiveDataWaiting);
    EXPECT_TRUE(drain(handles[0]).empty());
    EXPECT_EQ(drain(handles[1]), (std::vector<std::uint32_t>{1, 2, 3}));
}

// The device's transmit queue holds every program's frames: RESET_QUEUE drops those not yet on
// the bus only when the caller is the device's one handle.
TEST_F(OpenHandlesTest, ResetMsgQueDropsTheDevicesWaitingFramesOnlyThroughItsOneHandle) {
    // Keep the one-handle case first. Handles stay open across resetToDefaults, so in a later
    // round a single new handle would no longer be the device's only open one.
    const struct {
        unsigned handles;
        std::vector<std::uint32_t> heard;
    } cases[] = {{1, {0x200}}, {2, {0x200, 0x201, 0x202, 0x203, 0x204}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.handles) + " handles on TLVDEV_0");
        ASSERT_TRUE(control.resetToDefaults());
        const std::vector<Through> senders = openOnBus(0, c.handles);
        const Through listener = openOnBus(1, 1).front();
        for (std::uint32_t n = 0; n < 5; ++n) ASSERT_TRUE(send(senders.front(), 0x200 + n, {}));
        // All five frames go out through the first handle, while the reset below comes from the
        // last. In the two-handle case the caller is therefore not the one that sent them.
        card.advance(10);
        ASSERT_TRUE(channelRequest(senders.back(), IOCTL_CAN_RESET_QUEUE));
        // After only 10 us the first frame is still on the bus, as an empty one takes at least 47
        // bits of 8 us. It can no longer be dropped, so 0x200 arrives in both cases.
        card.advance(1000000);
        EXPECT_EQ(drain(listener), c.heard);
    }
}

// Errors on the bus count in the view of every handle on it: the sender's two and the receiver's.
TEST_F(OpenHandlesTest, BitErrorsCountInEveryHandlesViewOfTheCounters) {
    const std::vector<Through> senders = openOnBus(0, 2);
    const Through receiver = openOnBus(1, 1).front();
    // Three attempts fail before the frame gets through. The second sending handle asked for
    // nothing, yet it counts all three, since it shares the device's controller.
    ASSERT_TRUE(control.injectBitErrors(0, 3));
    ASSERT_TRUE(send(senders.front(), 0x123, {}));
    card.advance(1000000);
    EXPECT_EQ(drain(receiver), std::vector<std::uint32_t>{0x123}) << "sent again after its errors";
    for (const Through& handle : {senders[0], senders[1], receiver}) EXPECT_EQ(counters(handle), (Counters{3, 0}));
}

TEST_F(OpenHandlesTest, DisableTakesOnlyItsHandleOffAndTheDeviceLeavesWithTheLast) {
    struct Case {
        const char* name;
        unsigned handles;
        // Indexes into the handles, in the order they are disabled; {3, 0, 2} of four leaves
        // handle 1 to hold the device on the bus.
        std::vector<unsigned> disabled;
        bool deviceOnBus;
    };
    const Case cases[] = {
        {"one of two", 2, {0}, true},
        {"the second of two", 2, {1}, true},
        {"both of two", 2, {0, 1}, false},
        {"the only one", 1, {0}, false},
        {"three of four", 4, {3, 0, 2}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(control.resetToDefaults());
        const std::vector<Through> handles = openOnBus(1, c.handles);
        for (unsigned n : c.disabled) ASSERT_TRUE(channelRequest(handles[n], IOCTL_CAN_DISABLE));
        // Sent after the disabling, so only the handles still on the bus may queue it.
        ASSERT_TRUE(remote(7));
        card.advance(5000);
        EXPECT_EQ(state(1).onBus != 0, c.deviceOnBus);
        for (unsigned n = 0; n < c.handles; ++n) {
            SCOPED_TRACE("handle " + std::to_string(n));
            const bool disabled = std::find(c.disabled.begin(), c.disabled.end(), n) != c.disabled.end();
            EXPECT_EQ(onBus(handles[n]), !disabled);
            EXPECT_EQ(handleState(handles[n]).onBus != 0, !disabled);
            EXPECT_EQ(drain(handles[n]), disabled ? std::vector<std::uint32_t>{} : std::vector<std::uint32_t>{7});
            // Sending inside the loop does not disturb the handles checked later: they share the
            // sender's controller and do not hear its frame, so they still hold just 7.
            EXPECT_EQ(send(handles[n], 0x10 + n, {}), !disabled) << "a handle off the bus sends nothing";
            card.advance(5000);
        }
    }
}

// A handle off the bus hands over what its queue still holds, then fails GET_MSG: nothing more
// comes to it. On the bus an empty queue gets the configured answer, and a second handle of the
// device on the bus beside one that left it gets that answer too.
TEST_F(OpenHandlesTest, GetMsgOffTheBusDeliversWhatIsQueuedThenFails) {
    struct Case {
        const char* name;
        bool joins;           // its bus parameters set
        unsigned received;    // frames it received on the bus
        bool disabled;        // then taken off through DISABLE
        EmptyGetMsgAnswer empty;
        std::uint8_t emptyLength;
        bool emptyFails;      // once its queue is empty
    };
    const Case cases[] = {
        {"never on the bus", false, 0, false, EmptyGetMsgAnswer::lengthByte, 0xFF, true},
        {"never on the bus, empty answer length 9", false, 0, false, EmptyGetMsgAnswer::lengthByte, 9, true},
        {"disabled with an empty queue", true, 0, true, EmptyGetMsgAnswer::lengthByte, 0xFF, true},
        {"disabled with two frames queued", true, 2, true, EmptyGetMsgAnswer::lengthByte, 0xFF, true},
        {"on the bus", true, 0, false, EmptyGetMsgAnswer::lengthByte, 0xFF, false},
        {"on the bus with two frames queued, empty answer length 9", true, 2, false, EmptyGetMsgAnswer::lengthByte, 9,
         false},
        {"on the bus, empty answer failure", true, 1, false, EmptyGetMsgAnswer::failure, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(control.resetToDefaults());
        ASSERT_TRUE(control.setEmptyGetMsgAnswer(c.empty, c.emptyLength));
        // The control for each case: it stays on the bus and receives the same frames, so any
        // difference in the answers comes from the first handle's own state.
        const Through other = openOnBus(1, 1).front();
        const Through handle = c.joins ? openOnBus(1, 1).front() : opened(1);
        std::vector<std::uint32_t> sent;
        for (unsigned n = 0; n < c.received; ++n) {
            sent.push_back(0x100 + n);
            ASSERT_TRUE(remote(sent.back()));
        }
        card.advance(10000);
        // Disabled only once the frames have arrived, so that they are already in its queue when
        // it leaves the bus.
        if (c.disabled) {
            ASSERT_TRUE(channelRequest(handle, IOCTL_CAN_DISABLE));
        }
        for (const Through& listener : {handle, other}) {
            SCOPED_TRACE(listener.handle == other.handle ? "the other handle, on the bus" : "the handle");
            // The other handle fails only where failure is the configured empty answer. For
            // "disabled with two frames queued" the handle under test fails once drained, while
            // the other gets length 0xFF.
            const bool fails = listener.handle == other.handle ? c.empty == EmptyGetMsgAnswer::failure : c.emptyFails;
            Message message;
            for (std::uint32_t identifier : sent) {
                ASSERT_TRUE(getMsg(listener, message));
                // Length 0 tells a queued frame from the empty answers of length 9 or 0xFF, which
                // also count as successful reads.
                EXPECT_EQ(message.length, 0);
                EXPECT_EQ(message.identifier, identifier);
            }
            // Polled twice, since the answer of an empty queue must not change after it has been
            // given once.
            for (int poll = 0; poll < 2; ++poll) {
                EXPECT_EQ(getMsg(listener, message), !fails) << "poll " << poll << " of the empty queue";
                if (!fails) {
                    EXPECT_EQ(message.length, c.emptyLength);
                }
            }
        }
    }
}

TEST_F(OpenHandlesTest, ClosingAHandleTakesItOffTheBusAndTheDeviceWithTheLast) {
    const std::vector<Through> handles = openOnBus(1, 2);
    tlvCardHandleClosed(card.card(), handles[0].handle);
    EXPECT_TRUE(state(1).onBus);
    tlvCardHandleClosed(card.card(), handles[1].handle);
    EXPECT_FALSE(state(1).onBus) << "its last handle closed, the device is off the bus";
    const Through reopened = opened(1);
    // Both numbers are free by now. The reused one must not bring back its former holder's place
    // on the bus, queue or counters, which the checks below confirm.
    EXPECT_EQ(reopened.handle, handles[0].handle) << "the lowest free number";
    EXPECT_FALSE(onBus(reopened)) << "a new opener starts off the bus";
    ASSERT_TRUE(remote(5));
    card.advance(5000);
    EXPECT_TRUE(drain(reopened).empty());
    EXPECT_EQ(handleState(reopened).framesReceived, 0u);
}

TEST_F(OpenHandlesTest, BusParametersThatDifferFromAnotherHoldersAreRefused) {
    struct Case {
        const char* name;
        bool firstDisabled;
        std::uint8_t timing0, timing1;
        // An identifier sits above the low five bits, so code 0x0020 with mask 0x001F, whose set
        // bits are ignored, takes identifier 1 alone. Mask 0xFFFF takes every identifier.
        std::uint16_t code1, mask1;  // the second handle's first filter pair; the second takes nothing
        bool accepted;
    };
    const Case cases[] = {
        {"another bit rate", false, k250k0, k250k1, 0, 0xFFFF, false},
        {"the same bit rate", false, k125k0, k125k1, 0, 0xFFFF, true},
        {"the same bit rate and a filter of its own", false, k125k0, k125k1, 0x0020, 0x001F, true},
        {"another bit rate once the holder left the bus", true, k250k0, k250k1, 0, 0xFFFF, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(control.resetToDefaults());
        const Through holder = openOnBus(1, 1).front();
        if (c.firstDisabled) {
            ASSERT_TRUE(channelRequest(holder, IOCTL_CAN_DISABLE));
        }
        const Through second = opened(1);
        // The second filter pair, 0 and 0, matches only identifier 0, which is not sent here, so
        // the first pair alone decides what is heard.
        EXPECT_EQ(setBusParam(second, c.timing0, c.timing1, c.code1, c.mask1, 0, 0), c.accepted);
        EXPECT_EQ(onBus(second), c.accepted);
        const CtlDeviceStateRecord device = state(1);
        EXPECT_EQ(device.timing0, c.accepted ? c.timing0 : k125k0) << "a refusal leaves the holder's timing";
        EXPECT_EQ(device.timing1, c.accepted ? c.timing1 : k125k1);
        EXPECT_EQ(onBus(holder), !c.firstDisabled);
        // Each handle's filter is its own.
        ASSERT_TRUE(remote(1, 0, c.timing0, c.timing1));
        ASSERT_TRUE(remote(2, 0, c.timing0, c.timing1));
        card.advance(10000);
        // The frames go out at the timing the second handle asked for. After a refusal the holder
        // is still at 125 kbit/s and cannot receive them at 250, so neither handle hears anything.
        const bool holderHears = !c.firstDisabled && c.timing0 == k125k0;
        const std::vector<std::uint32_t> both{1, 2}, none;
        EXPECT_EQ(drain(holder), holderHears ? both : none);
        const std::vector<std::uint32_t> secondHears =
            !c.accepted ? none : c.mask1 == 0xFFFF ? both : std::vector<std::uint32_t>{1};
        EXPECT_EQ(drain(second), secondHears);
    }
    // A handle alone on the bus changes its own bit rate, as one program does today.
    ASSERT_TRUE(control.resetToDefaults());
    const Through alone = openOnBus(1, 1).front();
    // Handles from the cases above are still open but off the bus, so they do not hold the device
    // to a timing.
    EXPECT_TRUE(setBusParam(alone, k250k0, k250k1));
    EXPECT_EQ(state(1).bitRate, 250000u);
}

TEST_F(OpenHandlesTest, OpensBeyondTheCardsHandlesFailAndAClosedOneIsOpenedAgain) {
    std::vector<std::uint32_t> handles;
    // Numbers are shared by the whole card and the devices alternate, so even numbers belong to
    // device 0 and odd ones to device 1.
    for (unsigned n = 0; n < TLV_CARD_MAX_HANDLES; ++n) handles.push_back(card.openHandle(n % 2));
    for (unsigned n = 0; n < TLV_CARD_MAX_HANDLES; ++n) ASSERT_EQ(handles[n], n);
    EXPECT_EQ(card.openHandle(0), TLV_CARD_NO_HANDLE);
    EXPECT_EQ(state(0).openHandles + state(1).openHandles, std::uint32_t{TLV_CARD_MAX_HANDLES});
    tlvCardHandleClosed(card.card(), 100);
    EXPECT_FALSE(setBusParam(Through{0, 100})) << "a closed handle serves nothing";
    // Number 100 was device 0's. It is the only free one, and it now passes to device 1.
    EXPECT_EQ(card.openHandle(1), 100u);
    // Both are device 1's handles and ask for the same timing, so the second is not refused.
    EXPECT_TRUE(setBusParam(Through{1, 101}));
    EXPECT_TRUE(setBusParam(Through{1, 100}));
    std::vector<CtlHandleStateRecord> listed;
    ASSERT_TRUE(control.handleStates(listed));
    ASSERT_EQ(listed.size(), std::size_t{TLV_CARD_MAX_HANDLES});
    // With every number in use, the position in the list equals the handle number.
    EXPECT_EQ(listed[100].device, 1);
    EXPECT_EQ(listed[100].onBus, 1);
    EXPECT_EQ(listed[99].onBus, 0);
    EXPECT_FALSE(setBusParam(Through{0, TLV_CARD_NO_HANDLE - 1}));
    EXPECT_EQ(tlvCardHandleOpened(card.card(), kDeviceCount), TLV_CARD_NO_HANDLE);
}

TEST_F(OpenHandlesTest, AResetOfTheCardKeepsHandlesOpenOffTheBusWithEmptyQueuesAndCounters) {
    const std::vector<Through> handles = openOnBus(1, 2);
    ASSERT_TRUE(remote(1));
    card.advance(5000);
    // Together with the queued frame this gives the reset something to clear in queue and counters
    // alike.
    ASSERT_TRUE(control.addErrors(1, 2, 3));
    ASSERT_TRUE(control.resetToDefaults());
    EXPECT_EQ(state(1).openHandles, 2u);
    for (const Through& handle : handles) {
        EXPECT_FALSE(onBus(handle));
        Message message;
        // A frame left in the queue would still be handed over off the bus, so the failure shows
        // that the queue was emptied.
        EXPECT_FALSE(getMsg(handle, message)) << "off the bus with its queue emptied";
        EXPECT_EQ(counters(handle), (Counters{0, 0}));
        // The rate differs from the one before the reset, so the old timing no longer binds the
        // device. The second handle then asks for the same as the first and is accepted beside it.
        EXPECT_TRUE(setBusParam(handle, k250k0, k250k1)) << "the handle goes on serving";
    }
}

}  // namespace
}  // namespace tlv::test
