#include "tool_text.h"

#include <gtest/gtest.h>

#include "protocol.h"

namespace tlv {
namespace {

TEST(ToolText, Devices) {
    std::uint32_t device = 99;
    EXPECT_TRUE(parseDevice("19", device));
    EXPECT_EQ(device, 19u);
    EXPECT_TRUE(parseDevice("tlvdev_7", device));
    EXPECT_EQ(device, 7u);
    EXPECT_TRUE(parseDevice("TLVDEV_20", device));  // the card refuses it
    EXPECT_EQ(device, 20u);
    for (const char* bad : {"256", "-1", "", "TLVDEV_", "x", "0x3"}) EXPECT_FALSE(parseDevice(bad, device)) << bad;

    std::uint32_t mask = 0;
    EXPECT_TRUE(parseDeviceList("0,1,4-7", mask));
    EXPECT_EQ(mask, 0xF3u);
    EXPECT_TRUE(parseDeviceList("all", mask));
    EXPECT_EQ(mask, 0xFFFFFu);
    EXPECT_TRUE(parseDeviceList("none", mask));
    EXPECT_EQ(mask, 0u);
    EXPECT_TRUE(parseDeviceList("0-20", mask));  // the card refuses it
    EXPECT_EQ(mask, 0x1FFFFFu);
    for (const char* bad : {"", "1,", "7-4", "0-32", "a"}) EXPECT_FALSE(parseDeviceList(bad, mask)) << bad;
}

struct RateCase {
    const char* text;
    bool ok;
    std::uint8_t timing0, timing1;
};

TEST(ToolText, BitRatesAndRegisterPairs) {
    const RateCase cases[] = {
        {"125000", true, 3, 0x1C}, {"125k", true, 3, 0x1C}, {"500K", true, 0, 0x1C}, {"1M", true, 0, 0x14},
        {"03:1C", true, 3, 0x1C},  {"43:9c", true, 0x43, 0x9C}, {"2M", false, 0, 0}, {"333333", false, 0, 0},
        {"00:00", false, 0, 0},  // beyond 1 Mbit/s
        {"fast", false, 0, 0},     {"", false, 0, 0},           {"0x10", false, 0, 0},
    };
    for (const RateCase& c : cases) {
        SCOPED_TRACE(c.text);
        std::uint8_t timing0 = 0xEE, timing1 = 0xEE;
        ASSERT_EQ(parseBitRate(c.text, timing0, timing1), c.ok);
        if (c.ok) {
            EXPECT_EQ(timing0, c.timing0);
            EXPECT_EQ(timing1, c.timing1);
        }
    }
}

TEST(ToolText, MillisecondsAndNumbers) {
    std::uint32_t micros = 0;
    EXPECT_TRUE(parseMillis("10", micros));
    EXPECT_EQ(micros, 10000u);
    EXPECT_TRUE(parseMillis("0.5", micros));
    EXPECT_EQ(micros, 500u);
    EXPECT_TRUE(parseMillis("1.234", micros));
    EXPECT_EQ(micros, 1234u);
    for (const char* bad : {"", "1.", ".5", "1.2345", "-1", "1e3", "0x10"}) EXPECT_FALSE(parseMillis(bad, micros)) << bad;

    std::uint64_t value = 0;
    EXPECT_TRUE(parseNumber("0x1F", 255, value));
    EXPECT_EQ(value, 31u);
    EXPECT_FALSE(parseNumber("256", 255, value));
    EXPECT_FALSE(parseNumber("18446744073709551616", ~std::uint64_t{0}, value));
}

TEST(ToolText, RequestCodesByName) {
    std::uint32_t code = 0;
    EXPECT_TRUE(parseRequestCode("send_msg", code));
    EXPECT_EQ(code, brenlo::IOCTL_CAN_SEND_MSG);
    EXPECT_TRUE(parseRequestCode("IOCTL_CAN_GET_CHANNEL_COUNT", code));
    EXPECT_EQ(code, brenlo::IOCTL_CAN_GET_CHANNEL_COUNT);
    EXPECT_TRUE(parseRequestCode("0x80002004", code));
    EXPECT_EQ(requestCodeName(code), "GET_MSG");
    EXPECT_EQ(requestCodeName(0x12), "0x00000012");
    EXPECT_FALSE(parseRequestCode("SEND", code));
}

TEST(ToolText, DumpLines) {
    BusLogEntryRecord entry{};
    entry.endMicros = 12345678;
    entry.identifier = 0x780;
    entry.length = 3;
    entry.data[0] = 0x0A;
    entry.data[1] = 0x3C;
    entry.data[2] = 0x0B;
    entry.origin = 0;
    entry.bitRate = 125000;
    entry.deliveredTo = 0x6;
    entry.busErrorAt = 0x8;
    EXPECT_EQ(formatBusEntry(entry, false), "(0000000012.345678) TLVDEV_0 780#0A3C0B");
    EXPECT_EQ(formatBusEntry(entry, true), "(0000000012.345678) TLVDEV_0 780#0A3C0B  125000 bit/s to 1,2 bus-error 3");
    EXPECT_EQ(originName(kOriginGenerator0 + 3), "GEN3");
    EXPECT_EQ(originName(kOriginRemote), "REMOTE");
    EXPECT_EQ(originName(kOriginPlayback), "PLAY");
    EXPECT_EQ(originName(19), "TLVDEV_19");
}

}  // namespace
}  // namespace tlv
