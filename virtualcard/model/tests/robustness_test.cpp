// Any request of any code and size with any bytes is answered and leaves the card sound
// (run under AddressSanitizer and UndefinedBehaviorSanitizer).
#include <cstring>
#include <random>

#include "test_card.h"

namespace tlv::test {
namespace {

using namespace brenlo;

std::vector<std::uint32_t> allCodes() {
    std::vector<std::uint32_t> codes;
    for (std::uint32_t function = 0x7FF; function <= 0x80F; ++function) codes.push_back(requestCode(function));
    for (std::uint32_t function = kFirstControlFunction - 1; function <= kFirstControlFunction + kControlRequestCount; ++function) codes.push_back(requestCode(function));
    codes.push_back(0);
    codes.push_back(0xFFFFFFFFu);
    return codes;
}

// The answer invariants of one request, with buffers exactly the sizes given.
void checkRequest(InProcessCard& card, bool control, unsigned device, std::uint32_t code,
                  const std::vector<std::uint8_t>& in, std::uint32_t outSize, bool sameBuffer) {
    std::vector<std::uint8_t> buffer(in);
    buffer.resize(std::max<std::size_t>(in.size(), outSize));
    std::vector<std::uint8_t> out(outSize);
    std::uint8_t* outPtr = sameBuffer ? buffer.data() : out.data();
    std::uint32_t returned = 0xDEAD;
    const int ok = control ? tlvCardControlRequest(card.card(), code, buffer.data(),
                                                   static_cast<std::uint32_t>(in.size()), outPtr,
                                                   outSize, &returned, card.now())
                           : card.deviceRequest(device, code, buffer.data(), static_cast<std::uint32_t>(in.size()),
                                                outPtr, outSize, &returned);
    ASSERT_TRUE(ok == 0 || ok == 1);
    ASSERT_LE(returned, outSize);
    if (ok == 0) {
        ASSERT_EQ(returned, 0u);
    }
}

TEST(Robustness, EveryCodeWithEverySizeIsAnswered) {
    InProcessCard card;
    std::mt19937 random(1234);
    ASSERT_TRUE(card.control().setPresentDevices(0xFFFFF));
    for (std::uint32_t code : allCodes()) {
        if (code == controlCode(ControlRequest::resetToDefaults)) continue;  // would undo the setup; covered by the fuzz loop
        for (std::uint32_t size = 0; size <= 64; ++size) {
            std::vector<std::uint8_t> in(size);
            for (std::uint8_t& byte : in) byte = static_cast<std::uint8_t>(random());
            const unsigned device = random() % 22;
            for (bool sameBuffer : {false, true}) {
                checkRequest(card, false, device, code, in, size, sameBuffer);
                checkRequest(card, true, device, code, in, size, sameBuffer);
            }
            card.advance(random() % 5000);
        }
    }
    // Large answers too, and missing buffers.
    checkRequest(card, true, 0, controlCode(ControlRequest::readBusLog), std::vector<std::uint8_t>(8), sizeof(CtlBusLogRecord), true);
    checkRequest(card, true, 0, controlCode(ControlRequest::readRequestLog), std::vector<std::uint8_t>(8), sizeof(CtlRequestLogRecord), false);
    std::uint32_t returned = 0;
    EXPECT_EQ(tlvCardDeviceRequest(card.card(), 0, IOCTL_CAN_GET_MSG, nullptr, 5, nullptr, 16, &returned, 0), 0);
    EXPECT_EQ(tlvCardControlRequest(card.card(), controlCode(ControlRequest::cardState), nullptr, 0, nullptr, 500, nullptr, 0), 0);
    EXPECT_EQ(tlvCardDeviceRequest(nullptr, 0, IOCTL_CAN_GET_MSG, nullptr, 0, nullptr, 0, &returned, 0), 0);
}

TEST(Robustness, ARandomMixOfRequestsKeepsTheCardSound) {
    InProcessCard card;
    std::mt19937 random(42), more(7);
    std::vector<std::uint32_t> extra;
    const std::vector<std::uint32_t> codes = allCodes();
    const std::uint32_t bigOut = sizeof(CtlRequestLogRecord);
    for (int i = 0; i < 40000; ++i) {
        const std::uint32_t code = codes[random() % codes.size()];
        std::vector<std::uint8_t> in(random() % 40);
        for (std::uint8_t& byte : in) byte = static_cast<std::uint8_t>(random() % 4 == 0 ? 0 : random());
        if (!in.empty() && random() % 2 == 0) in[0] = static_cast<std::uint8_t>(random() % 2);  // often a valid channel
        const std::uint32_t outSize = random() % 8 == 0 ? bigOut : random() % 32;
        const bool control = random() % 3 == 0;
        checkRequest(card, control, random() % 21, code, in, outSize, random() % 2 == 0);
        // Handles of the test's own come and go beside the devices' own, each listening on its own.
        if (i % 200 == 0) {
            const std::uint32_t handle = card.openHandle(more() % 21);
            const BusParamRecord record = CardTest::busParamRecord(static_cast<std::uint8_t>(more() % 2), k125k0, k125k1, 0, 0xFFFF, 0, 0xFFFF);
            std::uint32_t returned = 0;
            card.handleRequest(handle, IOCTL_CAN_SET_BUS_PARAM, &record, sizeof record, nullptr, 0, &returned);
            if (handle != TLV_CARD_NO_HANDLE) extra.push_back(handle);
        }
        if (i % 300 == 0 && !extra.empty()) {
            const std::size_t which = more() % extra.size();
            tlvCardHandleClosed(card.card(), extra[which]);
            extra.erase(extra.begin() + static_cast<std::ptrdiff_t>(which));
        }
        // Mostly small steps, sometimes a long idle time.
        card.advance(random() % 100 == 0 ? std::uint64_t{random()} * 1000 : random() % 3000);
        // What requests leave, the check of a card written by other processes takes.
        if (i % 500 == 0) ASSERT_EQ(tlvCardConsistent(card.card()), 1) << "after request " << i;
    }
    CtlCardStateRecord state{};
    EXPECT_TRUE(card.control().cardState(state));
    for (unsigned device = 0; device < kDeviceCount; ++device) {
        CtlDeviceStateRecord device_state{};
        ASSERT_TRUE(card.control().deviceState(device, device_state));
        EXPECT_LE(device_state.queueDepth, kMaxQueueCapacity);
    }
}

// Rings filled to their last slot are what requests leave too: a queue of the largest capacity,
// full, and a play whose schedule holds every frame it can.
class FullCard : public CardTest {};

TEST_F(FullCard, IsStillOneTheCheckTakes) {
    ASSERT_TRUE(control.setQueueCapacity(kMaxQueueCapacity));
    ASSERT_TRUE(setBusParam(1));
    CtlGeneratorRecord flood = generatorSettings();
    flood.gapMicros = 0;
    ASSERT_TRUE(control.startGenerator(0, flood));
    card.advance(2000000);  // far more frames than a queue holds
    ASSERT_EQ(std::uint32_t{state(1).queueDepth}, kMaxQueueCapacity);
    ASSERT_TRUE(control.stopGenerator(kAllGenerators));
    CtlPlaybackChunkRecord chunk{};
    chunk.timing0 = k125k0, chunk.timing1 = k125k1;
    CtlPlaybackStateRecord played{};
    // The first frame goes on the bus at once: one chunk more than the schedule holds.
    for (unsigned fed = 0; fed <= kPlaybackCapacity; fed += kPlaybackChunk) {
        chunk.flags = fed == 0 ? kPlaybackStart : 0;
        chunk.play = played.play;
        chunk.count = kPlaybackChunk;
        for (unsigned n = 0; n < kPlaybackChunk; ++n) {
            chunk.frames[n] = PlaybackFrameRecord{};
            chunk.frames[n].endMicros = 1000000000ull + (fed + n) * 1000ull - (fed + n == 0 ? 1000000000ull : 0);
            chunk.frames[n].origin = kOriginPlayback;
        }
        ASSERT_TRUE(control.feedPlayback(chunk, played));
    }
    ASSERT_EQ(std::uint32_t{played.room}, 0u);
    ASSERT_EQ(std::uint32_t{played.waiting}, kPlaybackCapacity);
    EXPECT_EQ(tlvCardConsistent(card.card()), 1);
}

// Memory no request could have left: the whole card as bytes of one value.
TEST(Robustness, ACardOverwrittenIsNotTakenForOne) {
    InProcessCard card;
    ASSERT_EQ(tlvCardConsistent(card.card()), 1);
    for (const std::uint8_t fill : {std::uint8_t{0x00}, std::uint8_t{0xA5}, std::uint8_t{0xFF}}) {
        InProcessCard spoilt;
        std::memset(static_cast<void*>(spoilt.card()), fill, tlvCardSize());
        EXPECT_EQ(tlvCardConsistent(spoilt.card()), 0) << int{fill};
        tlvCardInit(spoilt.card());
    }
    EXPECT_EQ(tlvCardConsistent(nullptr), 0);
}

}  // namespace
}  // namespace tlv::test
