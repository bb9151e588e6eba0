// libBrenlo.so through its plain exported names, as the Python and .NET bindings use it: the
// library's own channel table and CanChannel on the virtual card's model in this process. Every
// test starts from a reset card; the sleeps are real (350 ms after each accepted bus parameter set).
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "Brenlo.h"
#include "control_protocol.h"
#include "simulated_card.h"

namespace {

constexpr std::uint8_t kTiming125k[] = {0x03, 0x1C};

// For requests that only take a record: it goes in whole, no output buffer is given, and the
// returned size is dropped.
template <typename Record>
bool control(std::uint32_t code, const Record& record) {
    std::uint32_t returned = 0;
    return tlvSimControlRequest(code, &record, sizeof record, nullptr, 0, &returned) != 0;
}

tlv::CtlDeviceStateRecord deviceState(unsigned device) {
    tlv::CtlValueRecord query{};
    query.value = device;
    tlv::CtlDeviceStateRecord state{};
    std::uint32_t returned = 0;
    EXPECT_EQ(tlvSimControlRequest(tlv::controlCode(tlv::ControlRequest::deviceState), &query, sizeof query, &state, sizeof state,
                                   &returned),
              1u);
    EXPECT_EQ(returned, sizeof state);
    return state;
}

// Gives both filters code 0 and mask 0x7FF. The tests count on this letting through standard
// identifiers as well as the 29-bit one sent to channel 19.
bool openAll125k(std::uint8_t channel) {
    return cpSetBusParam(channel, kTiming125k[0], kTiming125k[1], 0, 0x7FF, 0, 0x7FF) == 1;
}

// Room for eight data bytes whatever the frame's length, since CanChannel::GetMsg copies the
// record's whole data field.
struct Received {
    std::uint8_t data[8];
    std::uint8_t length;
    std::uint32_t identifier;
};

// Polls the channel for up to a second, as a caller of cpGetCANMsg does.
bool receiveWithin1s(std::uint8_t channel, Received& message) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (std::chrono::steady_clock::now() < deadline) {
        if (cpGetCANMsg(channel, message.data, &message.length, &message.identifier) == 1) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// The card's model lives in this process and outlasts a test, so without the reset the devices,
// faults and handles set by one test would reach the next.
class SimulatedLibrary : public testing::Test {
protected:
    void SetUp() override {
        std::uint32_t returned = 0;
        ASSERT_EQ(tlvSimControlRequest(tlv::controlCode(tlv::ControlRequest::resetToDefaults), nullptr, 0, nullptr, 0, &returned), 1u);
    }
};

TEST_F(SimulatedLibrary, SendOnChannel0ArrivesOnChannel1) {
    ASSERT_EQ(cpConnectDriver(), 2u);
    ASSERT_TRUE(openAll125k(0));
    ASSERT_TRUE(openAll125k(1));
    const std::uint8_t data[] = {0x0A, 0x3C, 0x0B};
    ASSERT_EQ(cpSendCANMsg(0, data, 3, 0x780), 1u);

    Received message{};
    ASSERT_TRUE(receiveWithin1s(1, message));
    EXPECT_EQ(message.identifier, 0x780u);
    ASSERT_EQ(message.length, 3);
    EXPECT_EQ(std::memcmp(message.data, data, 3), 0);
    // Asked only after channel 1 has the frame, so an empty answer here does not just mean that
    // the frame was still on its way.
    EXPECT_EQ(cpGetCANMsg(0, message.data, &message.length, &message.identifier), 0u)
        << "the sender does not receive its own frame";
}

TEST_F(SimulatedLibrary, ControlEntryDrivesTheCardTheLibraryOpens) {
    tlv::CtlDeviceMaskRecord devices{};
    // Bit n stands for device n: 0x80000 is bit 19, 0x4 bit 2 and 0x1 bit 0, so three devices are
    // present and cpConnectDriver returns 3.
    devices.mask = 0x80005;  // TLVDEV_0, TLVDEV_2, TLVDEV_19
    ASSERT_TRUE(control(tlv::controlCode(tlv::ControlRequest::setPresentDevices), devices));
    ASSERT_EQ(cpConnectDriver(), 3u);
    ASSERT_EQ(cpConnectDriver(), 3u);
    // Reconnecting closed the first handles: one each, none on the absent TLVDEV_1.
    EXPECT_EQ(std::uint32_t{deviceState(0).openHandles}, 1u);
    EXPECT_EQ(std::uint32_t{deviceState(1).openHandles}, 0u);
    EXPECT_EQ(std::uint32_t{deviceState(19).openHandles}, 1u);
    EXPECT_FALSE(openAll125k(1));

    // Channels go by device number, not by position among the present devices: the third one is
    // still channel 19.
    ASSERT_TRUE(openAll125k(19));
    tlv::CtlRemoteFrameRecord frame{};
    frame.timing0 = kTiming125k[0];
    frame.timing1 = kTiming125k[1];
    frame.length = 2;
    // The largest 29-bit identifier, 2^29 - 1, so a loss of any upper bit on the way would show.
    frame.identifier = 0x1FFFFFFF;
    frame.data[0] = 0xBE;
    frame.data[1] = 0xEF;
    ASSERT_TRUE(control(tlv::controlCode(tlv::ControlRequest::sendRemoteFrame), frame));
    Received message{};
    ASSERT_TRUE(receiveWithin1s(19, message));
    EXPECT_EQ(message.identifier, 0x1FFFFFFFu);
    EXPECT_EQ(message.length, 2);
    EXPECT_EQ(message.data[1], 0xEF);
}

// A failed request returns 0 and also clears the returned size: the 99 set beforehand must have
// become 0. An answer buffer one byte too small fails as well.
TEST_F(SimulatedLibrary, ControlEntryFailsUnknownCodesAndShortBuffers) {
    std::uint32_t returned = 99;
    EXPECT_EQ(tlvSimControlRequest(tlv::controlCode(tlv::ControlRequest::count), nullptr, 0, nullptr, 0, &returned), 0u);
    EXPECT_EQ(returned, 0u);
    tlv::CtlCardStateRecord state{};
    EXPECT_EQ(tlvSimControlRequest(tlv::controlCode(tlv::ControlRequest::cardState), nullptr, 0, &state, sizeof state - 1, &returned), 0u);
}

TEST_F(SimulatedLibrary, RefusedSendsAreRetriedWithRealSleeps) {
    ASSERT_EQ(cpConnectDriver(), 2u);
    ASSERT_TRUE(openAll125k(0));
    tlv::CtlDeviceFaultRecord refuse{};
    refuse.device = 0;
    // The card refuses the next 20 sends on device 0, yet the single cpSendCANMsg below must still
    // return 1, so the retries happen inside that call.
    refuse.count = 20;
    ASSERT_TRUE(control(tlv::controlCode(tlv::ControlRequest::refuseSends), refuse));
    const auto start = std::chrono::steady_clock::now();
    // A null data pointer is accepted here because the length is 0 and nothing is copied.
    ASSERT_EQ(cpSendCANMsg(0, nullptr, 0, 0x100), 1u);
    // Only a lower bound is checked, 20 ms for 20 refusals or 1 ms each on average, since sleeps
    // may last longer on a busy machine.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(20));
}

}  // namespace
