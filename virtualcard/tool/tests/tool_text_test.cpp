#include "tool_text.h"

#include <gtest/gtest.h>

#include "protocol.h"

namespace tlv {
namespace {

TEST(ToolText, Devices) {
    // No parse below should yield 99, so a parser that returned true without writing the number
    // would show.
    std::uint32_t device = 99;
    EXPECT_TRUE(parseDevice("19", device));
    EXPECT_EQ(device, 19u);
    EXPECT_TRUE(parseDevice("tlvdev_7", device));
    EXPECT_EQ(device, 7u);
    EXPECT_TRUE(parseDevice("TLVDEV_20", device));  // the card refuses it
    EXPECT_EQ(device, 20u);
    // The parser's limit is wider than the card's set of devices: 20 passes here and 256 does not.
    // Signs, hex and a base name without a number are refused too.
    for (const char* bad : {"256", "-1", "", "TLVDEV_", "x", "0x3"}) EXPECT_FALSE(parseDevice(bad, device)) << bad;

    std::uint32_t mask = 0;
    EXPECT_TRUE(parseDeviceList("0,1,4-7", mask));
    // Bit n stands for device n: 0 and 1 give 0x03, 4-7 gives 0xF0, together 0xF3.
    EXPECT_EQ(mask, 0xF3u);
    EXPECT_TRUE(parseDeviceList("all", mask));
    EXPECT_EQ(mask, 0xFFFFFu);
    EXPECT_TRUE(parseDeviceList("none", mask));
    EXPECT_EQ(mask, 0u);
    EXPECT_TRUE(parseDeviceList("0-20", mask));  // the card refuses it
    EXPECT_EQ(mask, 0x1FFFFFu);
    // The mask has 32 bits, so 31 is the highest number it can hold and 0-32 must fail rather than
    // lose its last device. A range written backwards is refused, not swapped.
    for (const char* bad : {"", "1,", "7-4", "0-32", "a"}) EXPECT_FALSE(parseDeviceList(bad, mask)) << bad;
}

struct RateCase {
    const char* text;
    bool ok;
    std::uint8_t timing0, timing1;
};

TEST(ToolText, BitRatesAndRegisterPairs) {
    // A plain rate is decimal with an optional k or M in either case; a pair with a colon is hex
    // and comes back as typed, 43:9c as 0x43 and 0x9C. 333333 is a well-formed number but still
    // refused, so being readable is not enough.
    const RateCase cases[] = {
        {"125000", true, 3, 0x1C}, {"125k", true, 3, 0x1C}, {"500K", true, 0, 0x1C}, {"1M", true, 0, 0x14},
        {"03:1C", true, 3, 0x1C},  {"43:9c", true, 0x43, 0x9C}, {"2M", false, 0, 0}, {"333333", false, 0, 0},
        {"00:00", false, 0, 0},  // beyond 1 Mbit/s
        {"fast", false, 0, 0},     {"", false, 0, 0},           {"0x10", false, 0, 0},
    };
    for (const RateCase& c : cases) {
        // All rows fail on the same source lines, so the trace puts the row's text into the
        // failure message.
        SCOPED_TRACE(c.text);
        std::uint8_t timing0 = 0xEE, timing1 = 0xEE;
        ASSERT_EQ(parseBitRate(c.text, timing0, timing1), c.ok);
        // A refused text promises nothing about the registers, so they are compared for accepted
        // rows only.
        if (c.ok) {
            EXPECT_EQ(timing0, c.timing0);
            EXPECT_EQ(timing1, c.timing1);
        }
    }
}

TEST(ToolText, MillisecondsAndNumbers) {
    // Results are whole microseconds, so three decimals are the finest that fit: 1.234 ms is 1234.
    // A fourth digit makes the word invalid instead of being rounded away.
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
    // This is 2^64, one more than the type holds. With the limit at the type's maximum, a
    // comparison after the conversion could not catch it, since the value would already have
    // wrapped to 0; the overflow has to be noticed while the digits are read.
    EXPECT_FALSE(parseNumber("18446744073709551616", ~std::uint64_t{0}, value));
}

TEST(ToolText, RequestCodesByName) {
    std::uint32_t code = 0;
    EXPECT_TRUE(parseRequestCode("send_msg", code));
    EXPECT_EQ(code, brenlo::IOCTL_CAN_SEND_MSG);
    EXPECT_TRUE(parseRequestCode("IOCTL_CAN_GET_CHANNEL_COUNT", code));
    EXPECT_EQ(code, brenlo::IOCTL_CAN_GET_CHANNEL_COUNT);
    EXPECT_TRUE(parseRequestCode("0x80002004", code));
    // The way back drops the IOCTL_CAN_ prefix, and a code without a name prints as eight hex
    // digits. A code given as a number therefore still shows by name when it has one.
    EXPECT_EQ(requestCodeName(code), "GET_MSG");
    EXPECT_EQ(requestCodeName(0x12), "0x00000012");
    // SEND is only the beginning of SEND_MSG: a name has to match whole.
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
    // Both fields are device masks: 0x6 has bits 1 and 2 and prints as "to 1,2", 0x8 has bit 3 and
    // prints as "bus-error 3". They and the bit rate appear in the verbose line only.
    entry.deliveredTo = 0x6;
    entry.busErrorAt = 0x8;
    EXPECT_EQ(formatBusEntry(entry, false), "(0000000012.345678) TLVDEV_0 780#0A3C0B");
    EXPECT_EQ(formatBusEntry(entry, true), "(0000000012.345678) TLVDEV_0 780#0A3C0B  125000 bit/s to 1,2 bus-error 3");
    EXPECT_EQ(originName(kOriginGenerator0 + 3), "GEN3");
    EXPECT_EQ(originName(kOriginRemote), "REMOTE");
    EXPECT_EQ(originName(kOriginPlayback), "PLAY");
    EXPECT_EQ(originName(19), "TLVDEV_19");
}

// Every field of status's device line, each with a value of its own, so that two swapped fields show.
TEST(ToolText, StatusLinesCarryEachFieldOfTheDevice) {
    CtlDeviceStateRecord state{};
    state.present = state.onBus = state.cardChannel = 1;
    state.openHandles = 2;
    state.bitRate = 125000, state.timing0 = 0x03, state.timing1 = 0x1C;
    state.code1 = 0x0123, state.mask1 = 0x4567, state.code2 = 0x89AB, state.mask2 = 0xCDEF;
    state.queueDepth = 3, state.busErrors = 4, state.overruns = 5;
    state.framesSent = 10, state.framesReceived = 11;
    state.commsLedCount = 6, state.commsLedLast = 7;
    state.errorLedCount = 8, state.errorLedLast = 9, state.status = 0x5A;
    state.refuseSendsLeft = 12;
    state.transmitQueued = 13, state.transmitDepth = 14;
    state.errorState = 1, state.transmitErrorCount = 15, state.receiveErrorCount = 16, state.bitErrorsLeft = 17;
    EXPECT_EQ(formatDeviceState(5, state),
              "TLVDEV_5 present channel=1 handles=2 on-bus rate=125000 (03:1C) filters=0123/4567,89AB/CDEF "
              "queue=3 errors=4 overruns=5 sent=10 received=11 comms-led=6(last 7) error-led=8(last 9) "
              "status=0x5A tx-queue=13/14 error-passive tec=15 rec=16 refuse-sends=12 bit-errors=17");
    state.present = state.onBus = 0;
    state.refuseSendsLeft = 0;
    EXPECT_EQ(formatDeviceState(5, state).rfind("TLVDEV_5 absent channel=1 handles=2 off-bus rate=", 0), 0u);
    EXPECT_EQ(formatDeviceState(5, state).find("refuse-sends"), std::string::npos);
}

// Every field of a handle's line under its device, each with a value of its own.
TEST(ToolText, HandleLinesCarryEachFieldOfTheHandle) {
    CtlHandleStateRecord handle{};
    handle.handle = 17, handle.device = 5, handle.onBus = 1, handle.status = 0x07;
    handle.code1 = 0x0123, handle.mask1 = 0x4567, handle.code2 = 0x89AB, handle.mask2 = 0xCDEF;
    handle.queueDepth = 3, handle.busErrors = 4, handle.overruns = 5, handle.framesReceived = 6;
    EXPECT_EQ(formatHandleState(handle),
              "  handle 17 on-bus filters=0123/4567,89AB/CDEF queue=3 errors=4 overruns=5 received=6 status=0x07");
    handle.onBus = 0;
    EXPECT_NE(formatHandleState(handle).find(" off-bus "), std::string::npos);
}

// Leaves length, data and identifier at zero; a test that uses a fixed mode sets them afterwards,
// because the line then prints their values in place of the mode's name.
GeneratorStateRecord activeGenerator(std::uint8_t timing0, GeneratorMode identifiers, GeneratorMode data,
                                     std::uint32_t gapMicros, std::uint32_t produced, std::uint32_t skipped,
                                     std::uint32_t remaining) {
    GeneratorStateRecord generator{};
    generator.active = 1;
    generator.timing0 = timing0, generator.timing1 = 0x1C;
    generator.identifierMode = identifiers, generator.dataMode = data;
    generator.gapMicros = gapMicros;
    generator.produced = produced, generator.skipped = skipped, generator.remaining = remaining;
    return generator;
}

TEST(ToolText, StatusHeadCarriesTheCardsConfigurationAndEachActiveGenerator) {
    CtlCardStateRecord state{};
    state.presentDevices = 0x30005;
    state.channelsPerCard = 4, state.queueCapacity = 100;
    state.emptyGetMsgMode = EmptyGetMsgAnswer::lengthByte, state.emptyGetMsgLength = 0x1F;
    state.channelCountMode = ChannelCountAnswer::value, state.channelCountValue = 7;
    state.nowMicros = 2000001, state.busLogNextSeq = 21, state.requestLogNextSeq = 34;
    state.generators[1] = activeGenerator(0x01, GeneratorMode::increment, GeneratorMode::fixed, 2500, 40, 3, 9);
    state.generators[3] = activeGenerator(0x00, GeneratorMode::fixed, GeneratorMode::random, 10, 6, 0, 0);
    state.generators[3].timing1 = 0x14;
    state.generators[1].length = 2, state.generators[1].data[0] = 0xAB, state.generators[1].data[1] = 0xCD;
    state.generators[3].identifier = 0x123;
    EXPECT_EQ(formatCardState(state),
              "card: devices=0,2,16,17 channels-per-card=4 queue=100 empty-getmsg=0x1F channel-count=7 ack-node=off "
              "time=(0000000002.000001) bus-log=21 request-log=34\n"
              "GEN1 rate=250000 gap=2500us id=increment data=ABCD produced=40 skipped=3 remaining=9\n"
              "GEN3 rate=1000000 gap=10us id=123 data=random produced=6 skipped=0\n");
    state.presentDevices = 0;
    state.emptyGetMsgMode = EmptyGetMsgAnswer::failure;
    state.channelCountMode = ChannelCountAnswer::failure;
    state.acknowledger = 1;
    EXPECT_EQ(formatCardState(state).rfind(
                  "card: devices=- channels-per-card=4 queue=100 empty-getmsg=fail channel-count=fail ack-node=on time=", 0),
              0u);
}

// The line appears only once the card has been rebuilt, so the status of a card that never was
// reads as it always did.
TEST(ToolText, StatusSaysWhenTheCardWasRebuilt) {
    CtlCardStateRecord state{};
    state.presentDevices = 0x3;
    state.recoveries = 2, state.lastRecoveryMicros = 7000123;
    const std::string text = formatCardState(state);
    EXPECT_NE(text.find("\nrecovered: the card was found inconsistent and rebuilt 2 times, its devices' settings "
                        "and counters kept, last at (0000000007.000123)\n"),
              std::string::npos)
        << text;
    state.recoveries = 0;
    EXPECT_EQ(formatCardState(state).find("recovered"), std::string::npos);
}

// out= is the bytes returned, then the size of the caller's buffer: a short answer shows as 4/20.
TEST(ToolText, RequestLinesCarryBothSizesAndTheBytesEachWay) {
    RequestLogEntryRecord entry{};
    entry.seq = 7, entry.micros = 2000001;
    entry.device = 3, entry.code = brenlo::IOCTL_CAN_GET_ERROR_COUNTERS;
    entry.inSize = 2, entry.input[0] = 0x01, entry.input[1] = 0xEE;
    entry.outSize = 20, entry.returned = 4;
    // All 20 bytes are filled although only 4 were returned: a formatter that went by outSize
    // would print A4 and the rest.
    for (std::uint8_t i = 0; i < 20; ++i) entry.output[i] = static_cast<std::uint8_t>(0xA0 + i);
    entry.succeeded = 1;
    EXPECT_EQ(formatRequestEntry(entry),
              "(0000000002.000001) #7 TLVDEV_3 GET_ERROR_COUNTERS in=2 01 EE out=4/20 A0 A1 A2 A3 ok");
    // 25 is no device of the card, so the line says DEVICE_25 rather than a device name. The input
    // bytes are still in the record, and inSize 0 must keep them out.
    entry.device = 25, entry.code = 0x12;
    entry.inSize = entry.returned = 0;
    entry.succeeded = 0;
    EXPECT_EQ(formatRequestEntry(entry), "(0000000002.000001) #7 DEVICE_25 0x00000012 in=0 out=0/20 failed");
}

}  // namespace
}  // namespace tlv
