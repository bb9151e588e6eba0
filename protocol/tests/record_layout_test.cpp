// The wire layout of every record: fields set to known values, the bytes compared with a written
// table of (offset, bytes); every byte the table leaves out is 0.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

#include "control_protocol.h"
#include "protocol.h"

namespace {

using namespace brenlo;
using namespace tlv;

// One written piece of the expected record: consecutive bytes from an offset counted from the
// record's start. A multi-byte number is listed lowest byte first, as little-endian memory holds
// it.
struct At {
    std::size_t offset;
    std::vector<std::uint8_t> bytes;
};

// Copies the object's memory as it stands, gaps between fields included, which is why the tests
// start from a zeroed record: a stray value in a gap would show up as a difference. The copy owns
// its bytes, so a temporary record can be passed.
template <typename Record>
std::vector<std::uint8_t> bytesOf(const Record& record) {
    const auto* at = reinterpret_cast<const std::uint8_t*>(&record);
    return {at, at + sizeof record};
}

// Starts from all zeros and lays the entries over them, so gaps and unset fields need no entry.
std::vector<std::uint8_t> table(std::size_t size, std::initializer_list<At> entries) {
    std::vector<std::uint8_t> bytes(size, 0);
    for (const At& entry : entries) {
        EXPECT_LE(entry.offset + entry.bytes.size(), size) << "table entry past the record";
        std::copy(entry.bytes.begin(), entry.bytes.end(), bytes.begin() + entry.offset);
    }
    return bytes;
}

// The size comes from the record itself, so a table names offsets alone. Comparing whole vectors
// also catches a field that moved: its old offset then reads 0, and its new one holds a byte the
// table leaves out.
template <typename Record>
void expectLayout(const Record& record, std::initializer_list<At> entries) {
    EXPECT_EQ(bytesOf(record), table(sizeof record, entries));
}

// The data bytes start at offset 1, directly behind the channel, and the length sits at 11, so
// bytes 9 and 10 must stay 0. The identifier's four different bytes prove its order: 0x1A2B3C4D is
// stored as 4D 3C 2B 1A.
TEST(RecordLayout, CanMsgRecord) {
    CanMsgRecord record{};
    record.cardChannel = 0x01;
    for (std::uint8_t i = 0; i < 8; ++i) record.data[i] = static_cast<std::uint8_t>(0xD0 + i);
    record.length = 0x08;
    record.identifier = 0x1A2B3C4Du;
    expectLayout(record, {{0, {0x01}}, {1, {0xD0, 0xD1, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7}}, {11, {0x08}},
                          {12, {0x4D, 0x3C, 0x2B, 0x1A}}});
}

// Both codes come before both masks here, each two-byte value in a four-byte slot: code1 at 4,
// code2 at 8, mask1 at 12, mask2 at 16. The values all differ, so two swapped fields would show.
TEST(RecordLayout, BusParamRecord) {
    BusParamRecord record{};
    record.cardChannel = 0x01;
    record.code1.bytes[0] = 0xC1, record.code1.bytes[1] = 0xC2;
    record.code2.bytes[0] = 0xC3, record.code2.bytes[1] = 0xC4;
    record.mask1.bytes[0] = 0xA1, record.mask1.bytes[1] = 0xA2;
    record.mask2.bytes[0] = 0xA3, record.mask2.bytes[1] = 0xA4;
    record.timing0 = 0x03;
    record.timing1 = 0x1C;
    expectLayout(record, {{0, {0x01}}, {4, {0xC1, 0xC2}}, {8, {0xC3, 0xC4}}, {12, {0xA1, 0xA2}}, {16, {0xA3, 0xA4}},
                          {20, {0x03, 0x1C}}});
}

TEST(RecordLayout, LedRecord) {
    LedRecord record{0x01, 0xB1, 0};
    expectLayout(record, {{0, {0x01, 0xB1}}});
}

TEST(RecordLayout, ErrorCounterRecord) {
    ErrorCounterRecord record{};
    record.busErrors = 0x01020304u;
    record.overruns = 0x05060708u;
    expectLayout(record, {{0, {0x04, 0x03, 0x02, 0x01}}, {4, {0x08, 0x07, 0x06, 0x05}}});
}

// Comparing with a one-element vector fixes the size as well as the value: padding or a second
// field would make the vectors unequal. ZeroByteRecord still occupies one byte.
TEST(RecordLayout, OneByteRecords) {
    EXPECT_EQ(bytesOf(ChannelRecord{0x11}), std::vector<std::uint8_t>{0x11});
    EXPECT_EQ(bytesOf(ZeroByteRecord{}), std::vector<std::uint8_t>{0x00});
    EXPECT_EQ(bytesOf(StatusRecord{0x22}), std::vector<std::uint8_t>{0x22});
    EXPECT_EQ(bytesOf(ChannelCountRecord{0x33}), std::vector<std::uint8_t>{0x33});
}

TEST(RecordLayout, ValueAndMaskRecords) {
    CtlValueRecord value{};
    value.value = 0x11223344u;
    expectLayout(value, {{0, {0x44, 0x33, 0x22, 0x11}}});
    CtlDeviceMaskRecord mask{};
    mask.mask = 0x000F0001u;
    expectLayout(mask, {{0, {0x01, 0x00, 0x0F, 0x00}}});
}

TEST(RecordLayout, CtlDeviceFaultRecord) {
    CtlDeviceFaultRecord record{};
    record.device = 0x13;
    record.value = 0x0B;
    record.count = 0x01020304u;
    expectLayout(record, {{0, {0x13, 0x0B}}, {4, {0x04, 0x03, 0x02, 0x01}}});
}

// The request code is written out as bytes, which fixes its number too: IOCTL_CAN_SEND_MSG must be
// 0x80002000. In the same way kAnyDevice must be 0xFF, followed by three zero bytes up to the
// count at 8.
TEST(RecordLayout, CtlFailRequestRecord) {
    CtlFailRequestRecord record{};
    record.code = IOCTL_CAN_SEND_MSG;
    record.device = kAnyDevice;
    record.count = 0x0A0B0C0Du;
    expectLayout(record, {{0, {0x00, 0x20, 0x00, 0x80}}, {4, {0xFF}}, {8, {0x0D, 0x0C, 0x0B, 0x0A}}});
}

// The enums' numbers are part of the wire format: failure is 1 in EmptyGetMsgAnswer but 2 in
// ChannelCountAnswer, so renumbering either one would fail here.
TEST(RecordLayout, AnswerModeRecords) {
    CtlEmptyGetMsgRecord emptyGetMsg{};
    emptyGetMsg.mode = EmptyGetMsgAnswer::failure;
    emptyGetMsg.lengthByte = 0x99;
    expectLayout(emptyGetMsg, {{0, {0x01, 0x99}}});
    CtlChannelCountRecord channelCount{};
    channelCount.mode = ChannelCountAnswer::failure;
    channelCount.value = 0x07;
    expectLayout(channelCount, {{0, {0x02, 0x07}}});
}

TEST(RecordLayout, CtlAddErrorsRecord) {
    CtlAddErrorsRecord record{};
    record.device = 0x05;
    record.busErrors = 0x11121314u;
    record.overruns = 0x21222324u;
    expectLayout(record, {{0, {0x05}}, {4, {0x14, 0x13, 0x12, 0x11}}, {8, {0x24, 0x23, 0x22, 0x21}}});
}

TEST(RecordLayout, CtlRemoteFrameRecord) {
    CtlRemoteFrameRecord record{};
    record.timing0 = 0x03;
    record.timing1 = 0x1C;
    record.length = 0x02;
    record.identifier = 0x00000321u;
    record.data[0] = 0xE0, record.data[7] = 0xE7;
    expectLayout(record, {{0, {0x03, 0x1C, 0x02}}, {4, {0x21, 0x03, 0x00, 0x00}}, {8, {0xE0}}, {15, {0xE7}}});
}

// Besides the offsets this fixes increment as 1, random as 2 and kRandomLength as 0xFF. Six single
// bytes lead, so offsets 6 and 7 stay 0 before the identifier at 8.
TEST(RecordLayout, CtlGeneratorRecord) {
    CtlGeneratorRecord record{};
    record.slot = 0x03;
    record.timing0 = 0x05;
    record.timing1 = 0x1C;
    record.identifierMode = GeneratorMode::increment;
    record.dataMode = GeneratorMode::random;
    record.length = kRandomLength;
    record.identifier = 0x01020304u;
    record.data[0] = 0xD0, record.data[7] = 0xD7;
    record.gapMicros = 0x11121314u;
    record.count = 0x21222324u;
    record.seed = 0x31323334u;
    expectLayout(record, {{0, {0x03, 0x05, 0x1C, 0x01, 0x02, 0xFF}}, {8, {0x04, 0x03, 0x02, 0x01}}, {12, {0xD0}},
                          {19, {0xD7}}, {20, {0x14, 0x13, 0x12, 0x11}}, {24, {0x24, 0x23, 0x22, 0x21}},
                          {28, {0x34, 0x33, 0x32, 0x31}}});
}

// An 8-byte head is followed by frames of 24 bytes. Frame 0 spans offsets 8 to 31: its origin is
// at 21, and two zero bytes separate it from the data at 24.
TEST(RecordLayout, CtlPlaybackChunkRecord) {
    CtlPlaybackChunkRecord record{};
    record.play = 0x01020304u;
    record.timing0 = 0x05;
    record.timing1 = 0x1C;
    record.flags = kPlaybackStart | kPlaybackLast;
    record.count = 0x10;
    record.frames[0].endMicros = 0x1112131415161718ull;
    record.frames[0].identifier = 0x21222324u;
    record.frames[0].length = 0x08;
    record.frames[0].origin = kOriginPlayback;
    record.frames[0].data[0] = 0xD0, record.frames[0].data[7] = 0xD7;
    // The last frame checks the stride: its identifier lands at 8 + 15 * 24 + 8 = 376, and one
    // byte more per frame would move it by 15.
    record.frames[15].identifier = 0x31u;
    expectLayout(record, {{0, {0x04, 0x03, 0x02, 0x01, 0x05, 0x1C, 0x03, 0x10}},
                          {8, {0x18, 0x17, 0x16, 0x15, 0x14, 0x13, 0x12, 0x11}}, {16, {0x24, 0x23, 0x22, 0x21}},
                          {20, {0x08, 0x81}}, {24, {0xD0}}, {31, {0xD7}}, {8 + 15 * 24 + 8, {0x31}}});
}

// Several wide fields get a value in both their top and bottom byte, so that their width shows:
// late, 0x07000007, must fill offsets 20 to 23, and startMicros 24 to 31.
TEST(RecordLayout, CtlPlaybackStateRecord) {
    CtlPlaybackStateRecord record{};
    record.play = 0x01;
    record.open = 0x02;
    record.accepted = 0x03;
    record.known = 0x0A;
    record.clockMoved = 0x0C;
    record.waiting = 0x04;
    record.room = 0x05;
    record.sent = 0x06;
    record.late = 0x07000007u;
    record.startMicros = 0x0800000000000008ull;
    record.nowMicros = 0x09;
    record.worstLateMicros = 0x0B0000000000000Bull;
    expectLayout(record, {{0, {0x01}}, {4, {0x02, 0x03, 0x0A, 0x0C}}, {8, {0x04}}, {12, {0x05}}, {16, {0x06}},
                          {20, {0x07, 0, 0, 0x07}}, {24, {0x08, 0, 0, 0, 0, 0, 0, 0x08}}, {32, {0x09}},
                          {40, {0x0B, 0, 0, 0, 0, 0, 0, 0x0B}}});
}

TEST(RecordLayout, CtlLogQueryRecord) {
    CtlLogQueryRecord record{};
    record.sinceSeq = 0x0102030405060708ull;
    expectLayout(record, {{0, {0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01}}});
}

TEST(RecordLayout, CtlLogHeaderRecord) {
    CtlLogHeaderRecord record{};
    record.firstSeq = 0x11;
    record.nextSeq = 0x2200000000000022ull;
    record.lost = 0x33;
    record.count = 0x44000044u;
    record.epoch = 0x55000055u;
    expectLayout(record, {{0, {0x11}}, {8, {0x22, 0, 0, 0, 0, 0, 0, 0x22}}, {16, {0x33}}, {24, {0x44, 0, 0, 0x44}},
                          {28, {0x55, 0, 0, 0x55}}});
}

// The last byte set is the origin at 53, yet an entry takes 64 bytes in a batch, as the log answer
// test at the end shows; the bytes from 54 on must be 0.
TEST(RecordLayout, BusLogEntryRecord) {
    BusLogEntryRecord record{};
    record.seq = 0x01;
    record.startMicros = 0x02;
    record.endMicros = 0x0300000000000003ull;
    record.identifier = 0x04000004u;
    record.bitRate = 0x05;
    record.deliveredTo = 0x06;
    record.busErrorAt = 0x07;
    record.overrunAt = 0x08000008u;
    record.data[0] = 0xD0, record.data[7] = 0xD7;
    record.length = 0x08;
    record.origin = kOriginRemote;
    expectLayout(record, {{0, {0x01}}, {8, {0x02}}, {16, {0x03, 0, 0, 0, 0, 0, 0, 0x03}}, {24, {0x04, 0, 0, 0x04}},
                          {28, {0x05}}, {32, {0x06}}, {36, {0x07}}, {40, {0x08, 0, 0, 0x08}}, {44, {0xD0}},
                          {51, {0xD7}}, {52, {0x08, 0x80}}});
}

// Writing the last byte through the constants ties them to the layout: the input runs from 36 to
// 59, so kLoggedInputBytes is 24, and the output from 60 to 79, so kLoggedOutputBytes is 20.
TEST(RecordLayout, RequestLogEntryRecord) {
    RequestLogEntryRecord record{};
    record.seq = 0x01;
    record.micros = 0x0200000000000002ull;
    record.code = IOCTL_CAN_GET_MSG;
    record.inSize = 0x03;
    record.outSize = 0x04;
    record.returned = 0x05000005u;
    record.device = 0x13;
    record.succeeded = 0x01;
    record.input[0] = 0xA0, record.input[kLoggedInputBytes - 1] = 0xA1;
    record.output[0] = 0xB0, record.output[kLoggedOutputBytes - 1] = 0xB1;
    expectLayout(record, {{0, {0x01}}, {8, {0x02, 0, 0, 0, 0, 0, 0, 0x02}}, {16, {0x04, 0x20, 0x00, 0x80}},
                          {20, {0x03}}, {24, {0x04}}, {28, {0x05, 0, 0, 0x05}}, {32, {0x13, 0x01}}, {36, {0xA0}},
                          {59, {0xA1}}, {60, {0xB0}}, {79, {0xB1}}});
}

// Unlike BusParamRecord, this record pairs each code with its mask and packs them without gaps
// from offset 16: code1, mask1, code2, mask2. 0x0B0C is stored as 0C 0B.
TEST(RecordLayout, CtlDeviceStateRecord) {
    CtlDeviceStateRecord record{};
    record.present = 0x01, record.onBus = 0x02;
    record.cardChannel = 0x03, record.status = 0x04;
    record.timing0 = 0x05, record.timing1 = 0x06;
    record.commsLedLast = 0x07, record.errorLedLast = 0x08;
    record.openHandles = 0x09000009u;
    record.bitRate = 0x0A;
    record.code1 = 0x0B0C, record.mask1 = 0x0D0E;
    record.code2 = 0x0F10, record.mask2 = 0x1112;
    record.queueDepth = 0x13;
    record.busErrors = 0x14, record.overruns = 0x15;
    record.commsLedCount = 0x16, record.errorLedCount = 0x17;
    record.framesSent = 0x18, record.framesReceived = 0x19;
    record.refuseSendsLeft = 0x1A00001Au;
    expectLayout(record, {{0, {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08}}, {8, {0x09, 0, 0, 0x09}},
                          {12, {0x0A}}, {16, {0x0C, 0x0B, 0x0E, 0x0D, 0x10, 0x0F, 0x12, 0x11}}, {24, {0x13}},
                          {28, {0x14}}, {32, {0x15}}, {36, {0x16}}, {40, {0x17}}, {44, {0x18}}, {48, {0x19}},
                          {52, {0x1A, 0, 0, 0x1A}}});
}

TEST(RecordLayout, CtlCardStateRecordWithGeneratorStates) {
    CtlCardStateRecord record{};
    record.presentDevices = 0x01000001u;
    record.queueCapacity = 0x02;
    record.channelsPerCard = 0x03;
    record.emptyGetMsgMode = EmptyGetMsgAnswer::failure, record.emptyGetMsgLength = 0x04;
    record.channelCountMode = ChannelCountAnswer::value, record.channelCountValue = 0x05;
    record.nowMicros = 0x0600000000000006ull;
    record.busFreeAt = 0x07;
    record.busLogNextSeq = 0x08;
    record.requestLogNextSeq = 0x09;
    GeneratorStateRecord& last = record.generators[kGeneratorCount - 1];
    last.active = 0x01;
    last.timing0 = 0x03, last.timing1 = 0x1C;
    last.identifierMode = GeneratorMode::random, last.dataMode = GeneratorMode::increment;
    last.length = 0x08;
    last.identifier = 0x0A00000Au;
    last.gapMicros = 0x0B;
    last.remaining = 0x0C;
    last.produced = 0x0D;
    last.skipped = 0x0E00000Eu;
    last.data[0] = 0x0F, last.data[7] = 0x10;
    record.recoveries = 0x11000011u;
    record.lastRecoveryMicros = 0x1200000000000012ull;
    // A head of 48 bytes and three states of 36 bytes put this one at 156. After it, recoveries is
    // at 192 and lastRecoveryMicros at 200, the next multiple of eight once four bytes are taken.
    constexpr std::size_t g = 48 + 3 * 36;  // the last generator's state
    expectLayout(record, {{0, {0x01, 0, 0, 0x01}}, {4, {0x02}}, {8, {0x03, 0x01, 0x04, 0x01, 0x05}},
                          {16, {0x06, 0, 0, 0, 0, 0, 0, 0x06}}, {24, {0x07}}, {32, {0x08}}, {40, {0x09}},
                          {g, {0x01, 0x03, 0x1C, 0x02, 0x01, 0x08}}, {g + 8, {0x0A, 0, 0, 0x0A}}, {g + 12, {0x0B}},
                          {g + 16, {0x0C}}, {g + 20, {0x0D}}, {g + 24, {0x0E, 0, 0, 0x0E}},
                          {g + 28, {0x0F, 0, 0, 0, 0, 0, 0, 0x10}}, {g + 36, {0x11, 0, 0, 0x11}},
                          {g + 44, {0x12, 0, 0, 0, 0, 0, 0, 0x12}}});
}

TEST(RecordLayout, LogAnswersAreAHeaderAndABatchOfEntries) {
    auto answer = std::make_unique<CtlRequestLogRecord>();
    // The last entry's seq lies behind the 32-byte header and kLogBatch - 1 entries of 80 bytes,
    // so a wrong header size or entry size would miss it.
    answer->entries[kLogBatch - 1].seq = 0x77;
    const std::vector<std::uint8_t> bytes = bytesOf(*answer);
    EXPECT_EQ(bytes[32 + (kLogBatch - 1) * 80], 0x77);
    auto busLog = std::make_unique<CtlBusLogRecord>();
    busLog->entries[1].seq = 0x66;
    EXPECT_EQ(bytesOf(*busLog)[32 + 64], 0x66);
}

}  // namespace
