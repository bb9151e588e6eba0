// A card in memory with helpers that build the library's request records.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "bit_timing.h"
#include "card_control.h"
#include "card_model.h"
#include "inprocess_card.h"
#include "protocol.h"

namespace tlv::test {

constexpr std::uint8_t k125k0 = 3, k125k1 = 0x1C;  // 125 kbit/s
// The second register is the same for both rates. The first holds the clock divider less one: 3
// divides by 4 and 1 by 2, which halves the bit time.
constexpr std::uint8_t k250k0 = 1, k250k1 = 0x1C;  // 250 kbit/s

// The timing registers of a standard bit rate.
struct Rate {
    std::uint8_t timing0, timing1;
};

// A rate without timing registers fails the test through EXPECT but still returns. ASSERT cannot
// be used here or in the other helpers that return a value, since it needs a function returning
// void.
inline Rate rate(std::uint32_t bitRate) {
    Rate r{};
    EXPECT_TRUE(timingForBitRate(bitRate, &r.timing0, &r.timing1));
    return r;
}

struct Message {
    std::uint32_t identifier = 0;
    std::uint8_t length = 0;
    std::vector<std::uint8_t> data;  // all 8 bytes of the answer
};

// Where a request goes: a device number, through the device's own handle (one program per device),
// or a handle the test opened on a device.
struct Through {
    Through(unsigned device) : device(device) {}  // NOLINT: every helper takes a device number too
    Through(unsigned device, std::uint32_t handle) : device(device), handle(handle) {}
    unsigned device;
    std::uint32_t handle = TLV_CARD_NO_HANDLE;  // TLV_CARD_NO_HANDLE: the device's own handle
};

class CardTest : public ::testing::Test {
protected:
    InProcessCard card;
    // Refers into card, so it must stay declared after it: members are initialised in the order of
    // declaration.
    CardControl& control = card.control();

    // The channel byte in a record counts within one card: with two channels per card, device 5 is
    // channel 1.
    std::uint8_t cardChannel(unsigned device, unsigned channelsPerCard = 2) {
        return static_cast<std::uint8_t>(device % channelsPerCard);
    }

    // A handle of the device for the test's own requests.
    Through opened(unsigned device) {
        const std::uint32_t handle = card.openHandle(device);
        EXPECT_NE(handle, TLV_CARD_NO_HANDLE);
        return {device, handle};
    }

    bool request(Through to, std::uint32_t code, const std::vector<std::uint8_t>& in,
                 std::uint32_t outSize = 0, std::vector<std::uint8_t>* out = nullptr) {
        std::vector<std::uint8_t> answer(outSize + 1, 0xAA);  // never an empty vector's data()
        std::uint32_t returned = 0;
        const auto inSize = static_cast<std::uint32_t>(in.size());
        const bool ok = to.handle == TLV_CARD_NO_HANDLE
                            ? card.deviceRequest(to.device, code, in.data(), inSize, answer.data(), outSize, &returned)
                            : card.handleRequest(to.handle, code, in.data(), inSize, answer.data(), outSize, &returned);
        answer.resize(returned);
        if (out != nullptr) *out = answer;
        return ok;
    }

    bool setBusParam(Through to, std::uint8_t timing0 = k125k0, std::uint8_t timing1 = k125k1,
                     std::uint16_t code1 = 0, std::uint16_t mask1 = 0xFFFF, std::uint16_t code2 = 0,
                     std::uint16_t mask2 = 0xFFFF) {
        const brenlo::BusParamRecord record =
            busParamRecord(cardChannel(to.device), timing0, timing1, code1, mask1, code2, mask2);
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(&record);
        return request(to, brenlo::IOCTL_CAN_SET_BUS_PARAM, {bytes, bytes + sizeof record});
    }

public:
    // SET_BUS_PARAM's record, for a card other than this one's too.
    static brenlo::BusParamRecord busParamRecord(std::uint8_t channel, std::uint8_t timing0,
                                                 std::uint8_t timing1, std::uint16_t code1,
                                                 std::uint16_t mask1, std::uint16_t code2,
                                                 std::uint16_t mask2) {
        brenlo::BusParamRecord record{};
        record.cardChannel = channel;
        // Filter words go high byte first, whatever the host's byte order: 0x1234 is stored as
        // 0x12, 0x34.
        const auto put = [](brenlo::FilterWordRecord& word, std::uint16_t value) {
            word.bytes[0] = static_cast<std::uint8_t>(value >> 8);
            word.bytes[1] = static_cast<std::uint8_t>(value);
        };
        put(record.code1, code1);
        put(record.mask1, mask1);
        put(record.code2, code2);
        put(record.mask2, mask2);
        record.timing0 = timing0;
        record.timing1 = timing1;
        return record;
    }

protected:
    bool send(Through to, std::uint32_t identifier, const std::vector<std::uint8_t>& data) {
        brenlo::CanMsgRecord record{};
        record.cardChannel = cardChannel(to.device);
        for (std::size_t i = 0; i < data.size() && i < 8; ++i) record.data[i] = data[i];
        record.length = static_cast<std::uint8_t>(data.size());
        record.identifier = identifier;
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(&record);
        return request(to, brenlo::IOCTL_CAN_SEND_MSG, {bytes, bytes + sizeof record});
    }

    // GET_MSG; false when the request failed.
    bool getMsg(Through from, Message& message) {
        std::vector<std::uint8_t> answer;
        if (!request(from, brenlo::IOCTL_CAN_GET_MSG, {cardChannel(from.device)}, 16, &answer)) return false;
        EXPECT_EQ(answer.size(), 16u);
        message.data.assign(answer.begin() + 1, answer.begin() + 9);
        message.length = answer[11];
        message.identifier = brenlo::loadLe32(&answer[12]);
        return true;
    }

    // GET_MSG until no message: the identifiers in order.
    std::vector<std::uint32_t> drain(Through from) {
        std::vector<std::uint32_t> identifiers;
        Message message;
        while (getMsg(from, message) && message.length <= 8) identifiers.push_back(message.identifier);
        return identifiers;
    }

    std::uint8_t status(Through to) {
        std::vector<std::uint8_t> answer;
        EXPECT_TRUE(request(to, brenlo::IOCTL_CAN_READ_STATUS, {0}, 1, &answer));
        return answer.empty() ? 0 : answer[0];
    }

    CtlDeviceStateRecord state(unsigned device) {
        CtlDeviceStateRecord result{};
        EXPECT_TRUE(control.deviceState(device, result));
        return result;
    }

    CtlCardStateRecord cardState() {
        CtlCardStateRecord result{};
        EXPECT_TRUE(control.cardState(result));
        return result;
    }

    std::vector<BusLogEntryRecord> busLog(std::uint64_t since = 0) {
        LogRead<BusLogEntryRecord> read;
        EXPECT_TRUE(control.readAllBusLog(since, read));
        return read.entries;
    }

    bool remote(std::uint32_t identifier, std::uint8_t length = 0, std::uint8_t timing0 = k125k0,
                std::uint8_t timing1 = k125k1) {
        CtlRemoteFrameRecord frame = remoteFrame(timing0, timing1, identifier);
        // Set without a check, and the card's verdict is returned rather than expected, so tests
        // can hand over length 9 and look for the refusal.
        frame.length = length;
        return control.sendRemoteFrame(frame);
    }
};

}  // namespace tlv::test
