// CanChannel against the scripted OS: the exact records on the wire and how answers are read.
#include <gtest/gtest.h>

#include <memory>

#include "can_channel.h"
#include "fake_os.h"

namespace {

using brenlo::CanChannel;
using Bytes = std::vector<std::uint8_t>;

// Starts each test from a fresh scripted OS. A CanChannel opens its device in the constructor, so
// a test that needs another set of devices or another channel count has to script it before making
// the object, while answers to later operations can be set afterwards.
class CanChannelTest : public ::testing::Test {
protected:
    void SetUp() override { fake::reset(); }

    // The only request of this code since the channel was made.
    fake::Request lastOf(std::uint32_t code) {
        // Expects a single request of the code, so a test that repeats an operation must clear the
        // log in between. The count check does not stop the test, hence the empty Request when
        // nothing was found: back() on an empty vector is undefined.
        auto found = fake::os().requestsOf(code);
        EXPECT_EQ(found.size(), 1u);
        return found.empty() ? fake::Request{} : found.back();
    }
};

TEST_F(CanChannelTest, OpensTheDeviceAndAsksForTheChannelCount) {
    CanChannel channel(1);
    EXPECT_TRUE(channel.isOpened());
    EXPECT_EQ(fake::os().openedPaths, std::vector<std::string>{"\\\\.\\TLVDEV_1"});
    // Stops the test here if the count is wrong, since the next line indexes the log.
    ASSERT_EQ(fake::os().requests.size(), 1u);
    const fake::Request& query = fake::os().requests[0];
    EXPECT_EQ(query.code, 0x80002038u);
    // The query carries 0 although this is device 1: the card channel is worked out from the
    // answer and is not known yet.
    EXPECT_EQ(query.input, Bytes{0});
    EXPECT_EQ(query.outSize, 1u);
    EXPECT_TRUE(fake::os().debugLines.empty());
}

TEST_F(CanChannelTest, DevicePathIsFormattedInDecimal) {
    for (unsigned n : {7u, 19u, 0u}) {
        fake::reset();
        // The object is destroyed at the end of each pass, so its close comes before the next
        // reset.
        CanChannel channel(n);
        EXPECT_EQ(fake::os().openedPaths.back(), "\\\\.\\TLVDEV_" + std::to_string(n));
    }
}

// One row of the card channel rule; an empty reportedCount makes the count query fail.
struct CardChannelCase {
    unsigned device;
    std::optional<std::uint8_t> reportedCount;
    std::uint8_t expected;
};

// The remainder picks the channel on the card: device 19 with 4 channels per card gives 3, device
// 5 with 1 gives 0, and device 17 with 255 stays 17. A zero or failed count still leaves the
// channel open.
TEST_F(CanChannelTest, CardChannelIsTheDeviceNumberModuloTheReportedCount) {
    const CardChannelCase cases[] = {
        {3, 2, 1}, {2, 2, 0}, {19, 4, 3}, {5, 1, 0}, {17, 255, 17},
        {3, 0, 0},             // a zero count never divides: channel 0
        {3, std::nullopt, 0},  // a failed count query: channel 0
    };
    for (const auto& c : cases) {
        fake::reset();
        fake::os().presentDevices = {c.device};
        fake::os().channelCount = c.reportedCount;
        CanChannel channel(c.device);
        EXPECT_TRUE(channel.isOpened()) << "device " << c.device;
        EXPECT_EQ(channel.channelOnCard(), c.expected) << "device " << c.device;
        // This request has the card channel as its only input, so it shows that the value reaches
        // the driver and not just the getter.
        channel.ResetMsgQue();
        EXPECT_EQ(lastOf(brenlo::IOCTL_CAN_RESET_QUEUE).input, Bytes{c.expected});
    }
}

// Goes through every operation on a channel whose device is absent. The outputs start with
// non-zero marks so that a stray write would show; only GetErrorCounters is expected to change its
// outputs.
TEST_F(CanChannelTest, FailedOpenWritesTheDebugLineAndEveryOperationFailsWithoutARequest) {
    fake::os().presentDevices = {};
    CanChannel channel(4);
    EXPECT_FALSE(channel.isOpened());
    EXPECT_EQ(fake::os().debugLines, std::vector<std::string>{"Unable to open Tolvane CAN Channel"});

    std::uint8_t data[8] = {9, 9, 9, 9, 9, 9, 9, 9};
    std::uint8_t length = 7, status = 5;
    std::uint32_t identifier = 77, busErrors = 1, reserved = 2, overruns = 3;
    EXPECT_EQ(channel.GetMsg(&identifier, data, &length), 0u);
    EXPECT_EQ(channel.SendMsg(1, data, 1), 0u);
    EXPECT_EQ(channel.ResetMsgQue(), 0u);
    EXPECT_EQ(channel.BlinkCommsLED(10), 0);
    EXPECT_EQ(channel.BlinkErrorLED(10), 0);
    EXPECT_EQ(channel.ReadStatusByte(&status), 0u);
    EXPECT_EQ(channel.SetBusParam(3, 28, 0, 2047, 0, 2047), 0u);
    EXPECT_EQ(channel.SetBusParamEx(3, 28, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF), 0u);
    EXPECT_EQ(channel.GetErrorCounters(&busErrors, &reserved, &overruns), 0u);
    EXPECT_EQ(channel.ResetErrorCounters(), 0u);
    EXPECT_EQ(channel.DisableCAN(), 0u);

    EXPECT_TRUE(fake::os().requests.empty());
    EXPECT_TRUE(fake::os().sleeps.empty());
    EXPECT_EQ(identifier, 77u);
    EXPECT_EQ(length, 7);
    EXPECT_EQ(data[0], 9);
    EXPECT_EQ(status, 5);
    // The counters are cleared even on a channel that did not open.
    EXPECT_EQ(busErrors, 0u);
    EXPECT_EQ(reserved, 0u);
    EXPECT_EQ(overruns, 0u);
}

TEST_F(CanChannelTest, DestroyClosesAnOpenDeviceOnly) {
    // Device 2 is absent, so its object has no handle to close and only device 1 may appear in the
    // closed list.
    fake::os().presentDevices = {1};
    { CanChannel open(1); }
    { CanChannel closed(2); }
    EXPECT_EQ(fake::os().closedDevices, std::vector<unsigned>{1});
}

// Fixes the 16-byte send record: card channel at byte 0, ten data bytes at 1 to 10, length at 11,
// and the identifier at 12 to 15 with the low byte first, so 0x780 becomes 80 07 00 00. The fourth
// source byte, 0x55, must not appear because the length is 3.
TEST_F(CanChannelTest, SendRecordCarriesChannelDataLengthAndIdentifier) {
    fake::os().presentDevices = {3};
    CanChannel channel(3);
    const std::uint8_t data[] = {0x0A, 0x3C, 0x0B, 0x55};
    EXPECT_EQ(channel.SendMsg(0x780, data, 3), 1u);
    const Bytes expected = {0x01, 0x0A, 0x3C, 0x0B, 0, 0, 0, 0, 0, 0, 0, 0x03, 0x80, 0x07, 0x00, 0x00};
    const fake::Request sent = lastOf(brenlo::IOCTL_CAN_SEND_MSG);
    EXPECT_EQ(sent.input, expected);
    EXPECT_EQ(sent.outSize, 0u);
}

// The upper four bits of the length are dropped before the check: 0x18 sends 8 bytes and the
// record holds 8. 0x09 keeps its 9, which is over the limit, and fails before a request is made.
TEST_F(CanChannelTest, SendLengthUsesItsLowFourBits) {
    CanChannel channel(0);
    const std::uint8_t data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(channel.SendMsg(0xDEADBEEF, data, 0x18), 1u);  // low nibble 8
    EXPECT_EQ(lastOf(brenlo::IOCTL_CAN_SEND_MSG).input,
              (Bytes{0, 1, 2, 3, 4, 5, 6, 7, 8, 0, 0, 8, 0xEF, 0xBE, 0xAD, 0xDE}));
    // Forgets the first send, so that the check for an empty log speaks of the second one alone.
    fake::os().requests.clear();
    EXPECT_EQ(channel.SendMsg(1, data, 0x09), 0u);
    EXPECT_TRUE(fake::os().requests.empty());
}

TEST_F(CanChannelTest, SendFailsWhenTheDriverRefusesAndDoesNotRetry) {
    CanChannel channel(0);
    // A single refusal means that a second attempt would succeed, so a retry hidden in SendMsg
    // would turn the expected 0 into 1. Retrying is the work of cpSendCANMsg.
    fake::os().refuseSends = 1;
    EXPECT_EQ(channel.SendMsg(1, nullptr, 0), 0u);
    EXPECT_EQ(fake::os().requestsOf(brenlo::IOCTL_CAN_SEND_MSG).size(), 1u);
    EXPECT_TRUE(fake::os().sleeps.empty());
}

// The length byte the driver answers with, and the result GetMsg must give for it.
struct GetMsgCase {
    std::uint8_t lengthByte;
    std::uint32_t expectedResult;
};

// The length decides the result only: 9 and 255 give 0, yet data, length and identifier are
// written just as for 8. A caller must therefore go by the result and not by changed outputs.
TEST_F(CanChannelTest, GetMsgWritesAllOutputsAndAcceptsLengthsUpToEight) {
    const GetMsgCase cases[] = {{0, 1}, {3, 1}, {8, 1}, {9, 0}, {0xFF, 0}};
    for (const auto& c : cases) {
        fake::reset();
        CanChannel channel(1);
        // Data is taken from bytes 1 to 8, the length from byte 11 and the identifier from bytes
        // 12 to 15, low byte first. The bytes 0xAA and 0xBB lie past the eight that fit the
        // caller's buffer and must not be copied. The top bit of the identifier is kept.
        fake::os().getMsgAnswer = {0xEE, 1, 2, 3, 4, 5, 6, 7, 8, 0xAA, 0xBB, c.lengthByte,
                                   0x80, 0x07, 0x00, 0x80};
        std::uint8_t data[8] = {};
        std::uint8_t length = 0;
        std::uint32_t identifier = 0;
        // The cast prints the length as a number; a std::uint8_t would be streamed as a character.
        EXPECT_EQ(channel.GetMsg(&identifier, data, &length), c.expectedResult) << int(c.lengthByte);
        EXPECT_EQ(Bytes(data, data + 8), (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
        EXPECT_EQ(length, c.lengthByte);
        EXPECT_EQ(identifier, 0x80000780u);
        const fake::Request asked = lastOf(brenlo::IOCTL_CAN_GET_MSG);
        EXPECT_EQ(asked.input, Bytes{1});
        EXPECT_EQ(asked.outSize, 16u);
    }
}

// A failed request differs from a bad length: here the outputs keep their old values.
TEST_F(CanChannelTest, GetMsgFailureWritesNothing) {
    CanChannel channel(0);
    fake::os().failingCodes = {brenlo::IOCTL_CAN_GET_MSG};
    std::uint8_t data[8] = {7, 7, 7, 7, 7, 7, 7, 7};
    std::uint8_t length = 5;
    std::uint32_t identifier = 99;
    EXPECT_EQ(channel.GetMsg(&identifier, data, &length), 0u);
    EXPECT_EQ(data[0], 7);
    EXPECT_EQ(length, 5);
    EXPECT_EQ(identifier, 99u);
}

// Bytes the driver did not deliver must read as zero. With two bytes back only data[0] is known,
// and the missing length byte counts as 0, which is in range, so the call still succeeds.
TEST_F(CanChannelTest, GetMsgShortAnswerNeverLeaksStackBytes) {
    CanChannel channel(0);
    fake::os().getMsgAnswer = {0, 0x11};  // only two bytes come back
    std::uint8_t data[8] = {7, 7, 7, 7, 7, 7, 7, 7};
    std::uint8_t length = 5;
    std::uint32_t identifier = 99;
    EXPECT_EQ(channel.GetMsg(&identifier, data, &length), 1u);
    EXPECT_EQ(Bytes(data, data + 8), (Bytes{0x11, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(length, 0);
    EXPECT_EQ(identifier, 0u);
}

// An 11-bit value is shifted left by five and stored high byte first: 0x123 becomes 0x2460, stored
// as 24 60. Masks also get the low five bits set, so 0x400 becomes 0x801F. The record holds both
// codes before both masks, unlike the argument order. One wait of 350 ms follows success.
TEST_F(CanChannelTest, BusParamRecordPacksIdentifiersAndWaitsAfterSuccess) {
    fake::os().presentDevices = {3};
    CanChannel channel(3);
    EXPECT_EQ(channel.SetBusParam(3, 28, 0x123, 2047, 0, 0x400), 1u);
    const Bytes expected = {0x01, 0, 0, 0,
                            0x24, 0x60, 0, 0,   // code1 0x123
                            0x00, 0x00, 0, 0,   // code2 0
                            0xFF, 0xFF, 0, 0,   // mask1 0x7FF
                            0x80, 0x1F, 0, 0,   // mask2 0x400, low five bits set
                            0x03, 0x1C, 0, 0};
    EXPECT_EQ(lastOf(brenlo::IOCTL_CAN_SET_BUS_PARAM).input, expected);
    EXPECT_EQ(fake::os().sleeps, std::vector<std::uint32_t>{350});
}

// Higher bits are cut off before the shift: 0xFFFFF923 leaves 0x123, and 0xFFFF0000 leaves 0,
// whose mask bytes are then 00 1F.
TEST_F(CanChannelTest, BusParamUsesOnlyTheLowElevenBits) {
    CanChannel channel(0);
    EXPECT_EQ(channel.SetBusParam(0, 0, 0xFFFFF923, 0xFFFF0000, 0, 0), 1u);
    const Bytes record = lastOf(brenlo::IOCTL_CAN_SET_BUS_PARAM).input;
    EXPECT_EQ(Bytes(record.begin() + 4, record.begin() + 6), (Bytes{0x24, 0x60}));
    EXPECT_EQ(Bytes(record.begin() + 12, record.begin() + 14), (Bytes{0x00, 0x1F}));
}

// Here the bytes are neither shifted nor filled with set bits. Each argument has a different
// value, so any two that changed places would show.
TEST_F(CanChannelTest, BusParamExPlacesTheFilterBytesUnchanged) {
    CanChannel channel(1);
    EXPECT_EQ(channel.SetBusParamEx(0x43, 0x2F, 0x11, 0x12, 0x21, 0x22, 0x31, 0x32, 0x41, 0x42), 1u);
    const Bytes expected = {0x01, 0, 0, 0, 0x11, 0x12, 0, 0, 0x21, 0x22, 0, 0,
                            0x31, 0x32, 0, 0, 0x41, 0x42, 0, 0, 0x43, 0x2F, 0, 0};
    EXPECT_EQ(lastOf(brenlo::IOCTL_CAN_SET_BUS_PARAM).input, expected);
    EXPECT_EQ(fake::os().sleeps, std::vector<std::uint32_t>{350});
}

// Both forms must skip the wait when the driver refuses, as it is tied to success.
TEST_F(CanChannelTest, RefusedBusParamsReturnZeroWithoutTheWait) {
    CanChannel channel(0);
    fake::os().failingCodes = {brenlo::IOCTL_CAN_SET_BUS_PARAM};
    EXPECT_EQ(channel.SetBusParam(3, 28, 0, 2047, 0, 2047), 0u);
    EXPECT_EQ(channel.SetBusParamEx(3, 28, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF), 0u);
    EXPECT_TRUE(fake::os().sleeps.empty());
}

// The driver's raw answer and what the caller must see; reserved is missing because it is 0 in
// every row.
struct CounterCase {
    Bytes answer;
    std::uint32_t result, busErrors, overruns;
};

// Each counter is four bytes, low byte first: 10 27 00 00 is 10000. An answer of seven bytes fails
// as a whole, even though its first counter is complete, and the outputs are cleared from 9 to 0.
// Reserved stays 0 even when all 20 bytes are 1.
TEST_F(CanChannelTest, ErrorCountersNeedEightBytes) {
    const CounterCase cases[] = {
        {{5, 0, 0, 0, 0x10, 0x27, 0, 0}, 1, 5, 10000},
        {Bytes(20, 0x01), 1, 0x01010101, 0x01010101},
        {{5, 0, 0, 0, 7, 0, 0}, 0, 0, 0},  // seven bytes
        {{5, 0, 0, 0}, 0, 0, 0},
        {{}, 0, 0, 0},
    };
    for (const auto& c : cases) {
        fake::reset();
        CanChannel channel(1);
        fake::os().counterAnswer = c.answer;
        std::uint32_t busErrors = 9, reserved = 9, overruns = 9;
        EXPECT_EQ(channel.GetErrorCounters(&busErrors, &reserved, &overruns), c.result)
            << c.answer.size() << " bytes";
        EXPECT_EQ(busErrors, c.busErrors);
        EXPECT_EQ(reserved, 0u);
        EXPECT_EQ(overruns, c.overruns);
        const fake::Request asked = lastOf(brenlo::IOCTL_CAN_GET_ERROR_COUNTERS);
        EXPECT_EQ(asked.input, Bytes{1});
        EXPECT_EQ(asked.outSize, 20u);
    }
}

// One operation with its code and exact input; call widens the one-byte results of the blink
// functions so that all rows share a signature.
struct SimpleRequestCase {
    const char* name;
    std::uint32_t code;
    Bytes input;
    std::function<std::uint32_t(CanChannel&)> call;
};

// Runs each row once with the driver accepting and once refusing. The blink record is card
// channel, value and a zero byte. ReadStatusByte sends 0 even on card channel 1 and is the only
// row that asks for a byte back.
TEST_F(CanChannelTest, SimpleRequestsSendTheirRecordAndReportTheDriversAnswer) {
    const SimpleRequestCase cases[] = {
        {"ResetMsgQue", 0x80002008, {1}, [](CanChannel& c) { return c.ResetMsgQue(); }},
        {"ResetErrorCounters", 0x80002030, {1}, [](CanChannel& c) { return c.ResetErrorCounters(); }},
        {"DisableCAN", 0x80002034, {1}, [](CanChannel& c) { return c.DisableCAN(); }},
        {"BlinkCommsLED", 0x80002014, {1, 10, 0},
         [](CanChannel& c) { return std::uint32_t{c.BlinkCommsLED(10)}; }},
        {"BlinkErrorLED", 0x80002018, {1, 200, 0},
         [](CanChannel& c) { return std::uint32_t{c.BlinkErrorLED(200)}; }},
        {"ReadStatusByte", 0x8000201C, {0}, [](CanChannel& c) {
             std::uint8_t status = 0;
             return c.ReadStatusByte(&status);
         }},
    };
    for (const auto& c : cases) {
        for (bool fails : {false, true}) {
            fake::reset();
            CanChannel channel(1);
            if (fails) fake::os().failingCodes = {c.code};
            EXPECT_EQ(c.call(channel), fails ? 0u : 1u) << c.name;
            const fake::Request sent = lastOf(c.code);
            EXPECT_EQ(sent.input, c.input) << c.name;
            EXPECT_EQ(sent.outSize, c.code == 0x8000201C ? 1u : 0u) << c.name;
        }
    }
}

}  // namespace
