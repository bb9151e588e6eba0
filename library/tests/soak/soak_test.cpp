// Long runs of the real library against the driver: reconnects, heavy traffic with and without
// room in the queue, and the driver stopped and started under open channels. BRENLO_SOAK=full
// gives the full counts (scripts/soak.sh); ctest runs a tenth of them.
#include <windows.h>

#include "card_fixture.h"
#include "driver_service.h"
#include "every_call.h"
#include "protocol.h"
#include "soak_size.h"
#include "win32_transport.h"

namespace {

constexpr std::uint8_t k1M0 = 0x00, k1M1 = 0x14;  // 1 Mbit/s

using Soak = CardTest;

TEST_F(Soak, TenThousandConnectsLeaveOneHandlePerPresentDevice) {
    // Bits 0, 1, 7 and 19 make four present devices, the 4 that every connect below must return.
    const std::uint32_t present = 1u << 0 | 1u << 1 | 1u << 7 | 1u << 19;
    ASSERT_TRUE(card().setPresentDevices(present));
    const unsigned connects = soakCount(10000);
    for (unsigned i = 0; i < connects; ++i) ASSERT_EQ(dll().cpConnectDriver(), 4u) << "connect " << i;
    // A connect that left the earlier handles open would push a present device's count up towards
    // the number of connects; absent devices must show 0.
    for (unsigned n = 0; n < brenlo::kDeviceCount; ++n)
        EXPECT_EQ(device(n).openHandles, (present >> n & 1u) ? 1u : 0u) << "TLVDEV_" << n;
}

// Sends `count` messages numbered from `first` on channel 0 to channel 1.
void sendNumbered(BrenloBinding& dll, std::uint32_t first, std::uint32_t count) {
    for (std::uint32_t i = first; i < first + count; ++i) {
        std::uint8_t data[4];
        brenlo::storeLe32(data, i);
        // The identifier runs from 0x100 to 0x4FF and then repeats: message 1024 has 0x100 again,
        // like message 0. The number in the data is what tells messages apart.
        ASSERT_EQ(dll.cpSendCANMsg(0, data, 4, 0x100 + (i & 0x3FF)), 1u) << "message " << i;
    }
}

TEST_F(Soak, AHundredThousandMessagesAtOneMegabitLoseNoneWithRoomAndCountEveryOverrun) {
    ASSERT_EQ(dll().cpConnectDriver(), 2u);
    configure(0, k1M0, k1M1);
    configure(1, k1M0, k1M1);
    tlv::CtlCardStateRecord state{};
    ASSERT_TRUE(card().cardState(state));
    // With a capacity of 256, for example, a normal round sends 192 messages and an overflowing
    // one 306, of which 50 are lost.
    const std::uint32_t capacity = state.queueCapacity, withRoom = capacity * 3 / 4, beyond = 50;
    const std::uint32_t total = soakCount(100000);
    std::uint32_t sent = 0, overruns = 0;
    for (unsigned round = 0; sent < total; ++round) {
        // Every fifth round sends more than the queue holds before anything is read.
        const bool overflow = round % 5 == 4;
        const std::uint32_t count = std::min(overflow ? capacity + beyond : withRoom, total - sent);
        sendNumbered(dll(), sent, count);
        waitForBus();
        const std::vector<Message> arrived = receiveAll(1);
        // The last round is cut to what is left of total, so even an overflow round may fit; kept
        // is then the whole count and no overrun is added.
        const std::uint32_t kept = std::min(count, capacity);
        ASSERT_EQ(arrived.size(), kept) << "round " << round;
        for (std::uint32_t i = 0; i < kept; ++i)
            ASSERT_EQ(brenlo::loadLe32(arrived[i].data.data()), sent + i) << "round " << round;
        overruns += count - kept;
        // The card's counter is not reset between rounds, so it is compared with the running sum.
        ASSERT_EQ(counters(1).overruns, overruns) << "round " << round;
        sent += count;
    }
    EXPECT_EQ(device(0).framesSent, total);
    EXPECT_EQ(device(1).framesReceived, total - overruns);
    EXPECT_EQ(counters(1), (Counters{1, 0, 0, overruns}));
}

TEST_F(Soak, TheDriverStoppedUnderOpenChannelsAndStartedAgain) {
    ASSERT_EQ(dll().cpConnectDriver(), 2u);
    configure(0);
    configure(1);
    ASSERT_TRUE(soak::stopDriver()) << "the driver did not stop";
    for (std::uint32_t channel : {0u, 1u}) expectEveryCallFails(dll(), channel, FailedCounters::Cleared);
    // Connecting while the driver is stopped opens no device and returns 0; the same loaded
    // library must still be able to connect again below.
    EXPECT_EQ(dll().cpConnectDriver(), 0u);

    ASSERT_TRUE(soak::startDriver()) << "the driver did not start again";
    tlv::Win32Transport transport;
    // The service reporting that it runs need not mean the control device opens yet, so opening is
    // retried for up to about 5 s.
    for (int attempt = 0; attempt < 50 && !transport.open(); ++attempt) Sleep(100);
    ASSERT_TRUE(transport.open()) << "the control device is not back, error " << transport.lastError();
    ASSERT_EQ(dll().cpConnectDriver(), 2u);
    configure(0);
    configure(1);
    ASSERT_EQ(send(0, 0x780, {1, 2, 3}), 1u);
    std::optional<Message> arrived;
    for (int attempt = 0; attempt < 100 && !arrived; ++attempt, Sleep(1)) arrived = receive(1);
    ASSERT_TRUE(arrived.has_value());
    EXPECT_EQ(arrived->identifier, 0x780u);
}

}  // namespace
