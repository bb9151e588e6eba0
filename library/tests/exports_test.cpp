// The exported functions and the channel table, through the scripted OS.
#include <gtest/gtest.h>

#include "Brenlo.h"
#include "every_call.h"
#include "fake_os.h"
#include "linked_exports.h"
#include "protocol.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Runs the exports against the scripted OS. The channel table belongs to the process and outlives
// each test, while the fake is reset every time, so the two have to be brought back in step
// between tests.
class ExportsTest : public ::testing::Test {
protected:
    void SetUp() override { fake::reset(); }

    // Leave the table with no open device, so the next test starts from closed handles.
    void TearDown() override {
        // The order matters: with no device present, connecting closes what the test had open and
        // opens nothing new. The table then holds objects that are not open, rather than null
        // entries.
        fake::os().presentDevices.clear();
        cpConnectDriver();
        EXPECT_TRUE(fake::os().openDevices.empty());
    }

    // Connects with the given devices present and forgets what connecting did.
    std::uint32_t connect(std::set<unsigned> present) {
        fake::os().presentDevices = std::move(present);
        const std::uint32_t count = cpConnectDriver();
        // Cleared so that tests can count only the requests, waits and closes of their own calls.
        // The set of open devices is state and not a log, and is left alone.
        fake::os().requests.clear();
        fake::os().sleeps.clear();
        fake::os().debugLines.clear();
        fake::os().closedDevices.clear();
        return count;
    }
};

TEST_F(ExportsTest, ConnectTriesAllTwentyDevicesInOrderAndCountsThoseThatOpened) {
    // Calls cpConnectDriver directly, since connect() would wipe the logs this test examines.
    fake::os().presentDevices = {2, 5, 19};
    EXPECT_EQ(cpConnectDriver(), 3u);
    // The loop below indexes twenty paths, so a wrong count has to end the test.
    ASSERT_EQ(fake::os().openedPaths.size(), 20u);
    for (unsigned n = 0; n < 20; ++n) {
        EXPECT_EQ(fake::os().openedPaths[n], "\\\\.\\TLVDEV_" + std::to_string(n));
    }
    // One debug line per absent device, each exactly the same text with no number or line end.
    EXPECT_EQ(fake::os().debugLines,
              std::vector<std::string>(17, "Unable to open Tolvane CAN Channel"));
    // Only present devices are asked for their channel count.
    std::vector<unsigned> asked;
    for (const auto& r : fake::os().requestsOf(brenlo::IOCTL_CAN_GET_CHANNEL_COUNT)) asked.push_back(r.device);
    EXPECT_EQ(asked, (std::vector<unsigned>{2, 5, 19}));
    EXPECT_EQ(fake::os().requests.size(), 3u);
}

TEST_F(ExportsTest, ConnectAgainClosesEveryHandleItOpenedAndOpensThemAnew) {
    EXPECT_EQ(connect({0, 1}), 2u);
    // The second connect is direct, because connect() would clear the list of closed devices. Both
    // devices must be closed and then be open again.
    EXPECT_EQ(cpConnectDriver(), 2u);
    EXPECT_EQ(fake::os().closedDevices, (std::vector<unsigned>{0, 1}));
    EXPECT_EQ(fake::os().openDevices, (std::set<unsigned>{0, 1}));
}

TEST_F(ExportsTest, CountOfChannelsIsZeroWithNoDevice) { EXPECT_EQ(connect({}), 0u); }

TEST_F(ExportsTest, ChannelsOfTwentyOrMoreMakeNoRequestAndWriteNothing) {
    connect({0, 1});
    // The first channel past the table, one further on, and the largest value a byte can hold.
    for (std::uint32_t channel : {20u, 25u, 255u})
        expectEveryCallFails(LinkedExports{}, channel, FailedCounters::Untouched);
    EXPECT_TRUE(fake::os().requests.empty());
    EXPECT_TRUE(fake::os().sleeps.empty());
}

TEST_F(ExportsTest, SendWithLengthNineIsRefusedAtOnce) {
    connect({0});
    // The buffer really has nine bytes, so the length alone is the reason for the refusal.
    const std::uint8_t data[9] = {};
    EXPECT_EQ(cpSendCANMsg(0, data, 9, 1), 0u);
    EXPECT_TRUE(fake::os().requests.empty());
}

TEST_F(ExportsTest, SendWithLengthZeroSendsNoDataEvenWithoutABuffer) {
    connect({0});
    EXPECT_EQ(cpSendCANMsg(0, nullptr, 0, 0x123), 1u);
    const auto sent = fake::os().requestsOf(brenlo::IOCTL_CAN_SEND_MSG);
    ASSERT_EQ(sent.size(), 1u);
    // Data and length bytes are all zero; only the identifier 0x123 shows, low byte first at byte
    // 12.
    EXPECT_EQ(sent[0].input, (Bytes{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x23, 0x01, 0, 0}));
}

TEST_F(ExportsTest, SendWithDataButNoBufferFailsWithoutARequest) {
    connect({0});
    EXPECT_EQ(cpSendCANMsg(0, nullptr, 3, 1920), 0u);
    EXPECT_TRUE(fake::os().requests.empty());
}

// Channel 0 has an object here but no open device, which is a different path from an empty table
// entry. Both must return at once.
TEST_F(ExportsTest, SendOnAChannelThatDidNotOpenNeitherRetriesNorSleeps) {
    connect({1});
    const std::uint8_t data[3] = {10, 60, 11};
    EXPECT_EQ(cpSendCANMsg(0, data, 3, 1920), 0u);
    EXPECT_TRUE(fake::os().requests.empty());
    EXPECT_TRUE(fake::os().sleeps.empty());
}

// How many sends the driver refuses before accepting, and the result, attempts and sleeps that
// must follow.
struct RetryCase {
    unsigned refusals;
    std::uint32_t result;
    std::size_t attempts;
    std::size_t sleeps;
};

// Each refusal costs one sleep, up to the limit. After 749 refusals the 750th attempt succeeds
// with 749 sleeps; after 750 the call fails, having slept after the last attempt too. Far more
// refusals change nothing.
TEST_F(ExportsTest, RefusedSendsAreRetriedEveryMillisecondUpTo750Attempts) {
    const RetryCase cases[] = {{0, 1, 1, 0}, {2, 1, 3, 2}, {749, 1, 750, 749}, {750, 0, 750, 750},
                               {100000, 0, 750, 750}};
    for (const auto& c : cases) {
        // Connecting again in each pass empties the request and sleep logs, so the counts do not
        // add up across rows.
        connect({0, 1});
        fake::os().refuseSends = c.refusals;
        const std::uint8_t data[3] = {10, 60, 11};
        EXPECT_EQ(cpSendCANMsg(1, data, 3, 1920), c.result) << c.refusals;
        const auto sent = fake::os().requestsOf(brenlo::IOCTL_CAN_SEND_MSG);
        EXPECT_EQ(sent.size(), c.attempts) << c.refusals;
        EXPECT_EQ(fake::os().requests.size(), c.attempts) << "nothing but sends";
        EXPECT_EQ(fake::os().sleeps, std::vector<std::uint32_t>(c.sleeps, 1)) << c.refusals;
        // The retries must repeat the first record byte for byte.
        for (const auto& attempt : sent) EXPECT_EQ(attempt.input, sent.front().input);
    }
}

// The record is built anew for each attempt. The hook changes the caller's buffer during the
// first, refused request, so that one carries 1 and the retry carries 42. A caller must not alter
// the buffer during the call if it wants one fixed message.
TEST_F(ExportsTest, EachAttemptReadsTheDataAfresh) {
    connect({0});
    std::uint8_t data[3] = {1, 2, 3};
    fake::os().refuseSends = 1;
    fake::os().onRequest = [&data](const fake::Request&) { data[0] = 42; };
    EXPECT_EQ(cpSendCANMsg(0, data, 3, 5), 1u);
    const auto sent = fake::os().requestsOf(brenlo::IOCTL_CAN_SEND_MSG);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].input[1], 1);
    EXPECT_EQ(sent[1].input[1], 42);
}

TEST_F(ExportsTest, ReceiveReturnsTheChannelsAnswer) {
    connect({0, 1});
    // Byte 11 is the length, and bytes 12 to 15 give 0x780, which is 1920.
    fake::os().getMsgAnswer = {0, 10, 60, 11, 0, 0, 0, 0, 0, 0, 0, 3, 0x80, 0x07, 0, 0};
    std::uint8_t data[8] = {};
    std::uint8_t length = 0;
    std::uint32_t identifier = 0;
    EXPECT_EQ(cpGetCANMsg(1, data, &length, &identifier), 1u);
    EXPECT_EQ(identifier, 1920u);
    EXPECT_EQ(length, 3);
    EXPECT_EQ(Bytes(data, data + 3), (Bytes{10, 60, 11}));
    // Only the length byte changes. The call now fails, yet the 9 is still handed to the caller.
    fake::os().getMsgAnswer[11] = 9;
    EXPECT_EQ(cpGetCANMsg(1, data, &length, &identifier), 0u);
    EXPECT_EQ(length, 9);
}

// Passes null for each output in turn. The other outputs must keep their values, which shows that
// the check covers all pointers before any write.
TEST_F(ExportsTest, NullOutputsFailWithoutARequestOrAWrite) {
    connect({0});
    std::uint8_t data[8] = {7};
    std::uint8_t length = 5;
    std::uint32_t identifier = 99, a = 1, b = 2, c = 3;
    EXPECT_EQ(cpGetCANMsg(0, nullptr, &length, &identifier), 0u);
    EXPECT_EQ(cpGetCANMsg(0, data, nullptr, &identifier), 0u);
    EXPECT_EQ(cpGetCANMsg(0, data, &length, nullptr), 0u);
    EXPECT_EQ(cpGetErrorCounters(0, nullptr, &b, &c), 0u);
    EXPECT_EQ(cpGetErrorCounters(0, &a, nullptr, &c), 0u);
    EXPECT_EQ(cpGetErrorCounters(0, &a, &b, nullptr), 0u);
    EXPECT_TRUE(fake::os().requests.empty());
    EXPECT_EQ(data[0], 7);
    EXPECT_EQ(length, 5);
    EXPECT_EQ(identifier, 99u);
    EXPECT_EQ(a, 1u);
    EXPECT_EQ(b, 2u);
    EXPECT_EQ(c, 3u);
}

// Contrasts with null pointers and channels outside the table, where the counters stay as they
// were: this channel has an object, and that object clears them before failing.
TEST_F(ExportsTest, CountersOfAChannelThatDidNotOpenAreClearedAndFail) {
    connect({1});
    std::uint32_t busErrors = 1, reserved = 2, overruns = 3;
    EXPECT_EQ(cpGetErrorCounters(0, &busErrors, &reserved, &overruns), 0u);
    EXPECT_EQ(busErrors, 0u);
    EXPECT_EQ(reserved, 0u);
    EXPECT_EQ(overruns, 0u);
    EXPECT_TRUE(fake::os().requests.empty());
}

// Calls the forwarding exports on channel 1 while device 0 is open too, so a call sent to the
// wrong table entry would show in the device number. The arguments are then checked in the
// recorded inputs.
TEST_F(ExportsTest, ForwardedCallsReachTheRightDeviceWithTheirArguments) {
    connect({0, 1});
    EXPECT_EQ(cpSetBusParam(1, 3, 28, 0, 2047, 0, 2047), 1u);
    EXPECT_EQ(cpSetBusParamEx(1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10), 1u);
    EXPECT_EQ(cpResetMsgQue(1), 1u);
    EXPECT_EQ(cpResetErrorCounters(1), 1u);
    EXPECT_EQ(cpDisableCAN(1), 1u);
    EXPECT_EQ(cpBlinkCommsLED(1, 10), 1);
    EXPECT_EQ(cpBlinkErrorLED(1, 11), 1);
    fake::os().counterAnswer = {4, 0, 0, 0, 2, 0, 0, 0};
    std::uint32_t busErrors = 0, reserved = 7, overruns = 0;
    EXPECT_EQ(cpGetErrorCounters(1, &busErrors, &reserved, &overruns), 1u);
    EXPECT_EQ(busErrors, 4u);
    EXPECT_EQ(reserved, 0u);
    EXPECT_EQ(overruns, 2u);

    const auto& requests = fake::os().requests;
    ASSERT_EQ(requests.size(), 8u);
    // The codes in the order of the calls above; both bus parameter functions use the same one.
    const std::uint32_t codes[] = {0x80002028, 0x80002028, 0x80002008, 0x80002030,
                                   0x80002034, 0x80002014, 0x80002018, 0x8000202C};
    for (std::size_t i = 0; i < requests.size(); ++i) {
        EXPECT_EQ(requests[i].device, 1u);
        EXPECT_EQ(requests[i].code, codes[i]);
        EXPECT_EQ(requests[i].input.at(0), 1) << "cardChannel of device 1";
    }
    // The timing bytes come last in the record although they are the first arguments after the
    // channel. A mask of 2047 fills both of its bytes with 0xFF.
    EXPECT_EQ(requests[0].input, (Bytes{1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0,
                                        0xFF, 0xFF, 0, 0, 3, 28, 0, 0}));
    // The arguments 1 to 10 are all different, so the record shows where each one went: timing 1
    // and 2 at the end, codes 3 to 6, then masks 7 to 10.
    EXPECT_EQ(requests[1].input, (Bytes{1, 0, 0, 0, 3, 4, 0, 0, 5, 6, 0, 0, 7, 8, 0, 0,
                                        9, 10, 0, 0, 1, 2, 0, 0}));
    EXPECT_EQ(requests[6].input, (Bytes{1, 11, 0}));
    // One wait for each of the two bus parameter calls and none for the others.
    EXPECT_EQ(fake::os().sleeps, (std::vector<std::uint32_t>{350, 350}));
}

TEST_F(ExportsTest, FailedRequestsAreReportedAsZero) {
    connect({0});
    // Set after connecting, so the device is open and the zeros come from refused requests.
    fake::os().failingCodes = {0x80002008, 0x80002030, 0x80002034, 0x80002014, 0x80002018};
    EXPECT_EQ(cpResetMsgQue(0), 0u);
    EXPECT_EQ(cpResetErrorCounters(0), 0u);
    EXPECT_EQ(cpDisableCAN(0), 0u);
    EXPECT_EQ(cpBlinkCommsLED(0, 10), 0);
    EXPECT_EQ(cpBlinkErrorLED(0, 10), 0);
}

TEST_F(ExportsTest, DisablingKeepsTheChannelOpen) {
    connect({0});
    EXPECT_EQ(cpDisableCAN(0), 1u);
    // A later request still succeeds, so disabling must neither close the device nor mark the
    // object as closed.
    EXPECT_EQ(cpResetMsgQue(0), 1u);
    EXPECT_TRUE(fake::os().closedDevices.empty());
}

}  // namespace
