// BrenloReader.dll under Wine against the virtual card's driver, through the real Brenlo.dll: a
// stream the reader drains while nobody takes for longer than the card's queue lasts, bursts after
// quiet spells, and a stop that ends a blocked wait.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <vector>

#include "Brenlo.h"
#include "brenlo_reader.h"
#include "card_control.h"
#include "win32_transport.h"

namespace {

constexpr std::uint8_t kTiming125k[] = {0x03, 0x1C};
constexpr std::uint8_t kChannel = 1;

class ReaderOnTheCard : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(transport_.open()) << "the card's control device, error " << transport_.lastError();
        ASSERT_TRUE(card_.resetToDefaults());
        ASSERT_EQ(cpConnectDriver(), 2u);
        ASSERT_EQ(cpSetBusParam(kChannel, kTiming125k[0], kTiming125k[1], 0, 0x7FF, 0, 0x7FF), 1u);
        reader_ = brenloReaderStart(kChannel, 125000, 0.0002, 100000);
        ASSERT_NE(reader_, nullptr);
    }
    void TearDown() override {
        brenloReaderFree(reader_);
        cpDisableCAN(kChannel);
    }

    void generate(std::uint32_t count) {
        tlv::CtlGeneratorRecord generator{};
        generator.timing0 = kTiming125k[0];
        generator.timing1 = kTiming125k[1];
        generator.dataMode = tlv::GeneratorMode::increment;
        generator.length = 8;
        generator.identifier = 0x321;
        generator.count = count;  // back to back
        ASSERT_TRUE(card_.startGenerator(0, generator));
    }

    // Frame counters taken until a wait of `quiet` seconds comes back empty; losses counted apart.
    std::vector<std::uint32_t> takeUntilQuiet(double quiet, unsigned& losses) {
        std::vector<std::uint32_t> counters;
        std::vector<BrenloReaderEntry> batch(1024);
        std::int32_t count;
        while ((count = brenloReaderWait(reader_, batch.data(), 1024, quiet)) > 0) {
            for (std::int32_t n = 0; n < count; ++n) {
                if (batch[n].kind != BRENLO_READER_FRAME) {
                    ++losses;
                    continue;
                }
                std::uint32_t counter = 0;
                for (int byte = 3; byte >= 0; --byte) counter = counter << 8 | batch[n].data[byte];
                counters.push_back(counter);
            }
        }
        return counters;
    }

    tlv::CtlDeviceStateRecord device() {
        tlv::CtlDeviceStateRecord state{};
        EXPECT_TRUE(card_.deviceState(kChannel, state));
        return state;
    }

    tlv::Win32Transport transport_;
    tlv::CardControl card_{transport_};
    BrenloReader* reader_ = nullptr;
};

std::vector<std::uint32_t> upTo(std::uint32_t count) {
    std::vector<std::uint32_t> counters(count);
    for (std::uint32_t n = 0; n < count; ++n) counters[n] = n;
    return counters;
}

TEST_F(ReaderOnTheCard, KeepsAStreamWhileNobodyTakesForLongerThanTheCardsQueueLasts) {
    generate(1000);  // about a second of a saturated 125 kbit/s bus; its queue lasts 0.28 s
    Sleep(1500);
    unsigned losses = 0;
    EXPECT_EQ(takeUntilQuiet(0.3, losses), upTo(1000));
    EXPECT_EQ(losses, 0u);
    EXPECT_EQ(std::uint32_t{device().overruns}, 0u);
    EXPECT_EQ(std::uint32_t{device().framesReceived}, 1000u);
}

TEST_F(ReaderOnTheCard, BurstsAfterQuietSpellsNeverOverrunTheCardsQueue) {
    unsigned losses = 0;
    for (std::uint32_t spell = 1; spell <= 3; ++spell) {
        Sleep(500);  // the reader backs off to its longest wait meanwhile
        generate(400);
        Sleep(600);
        EXPECT_EQ(takeUntilQuiet(0.1, losses).size(), 400u) << "spell " << spell;
        EXPECT_EQ(std::uint32_t{device().overruns}, 0u) << "spell " << spell;
    }
    EXPECT_EQ(losses, 0u);
}

struct Wait {
    BrenloReader* reader;
    std::int32_t result = 0;
};

DWORD WINAPI waitForever(void* argument) {
    auto* wait = static_cast<Wait*>(argument);
    BrenloReaderEntry entry{};
    wait->result = brenloReaderWait(wait->reader, &entry, 1, -1);
    return 0;
}

TEST_F(ReaderOnTheCard, StopEndsAWaitThatBlocksForEver) {
    Wait wait{reader_};
    HANDLE waiter = CreateThread(nullptr, 0, waitForever, &wait, 0, nullptr);
    ASSERT_NE(waiter, nullptr);
    Sleep(100);
    brenloReaderStop(reader_);
    EXPECT_EQ(WaitForSingleObject(waiter, 5000), WAIT_OBJECT_0);
    CloseHandle(waiter);
    EXPECT_EQ(wait.result, -1);
}

}  // namespace
