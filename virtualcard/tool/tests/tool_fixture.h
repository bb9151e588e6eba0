// tlvctl run over a card in memory whose clock moves only when the tool sleeps.
#pragma once

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "inprocess_card.h"
#include "protocol.h"
#include "tlvctl.h"

namespace tlv {

class TlvctlTest : public ::testing::Test {
protected:
    InProcessCard card;
    // Counts calls of connect rather than of run(): a ToolContext keeps its connection for one
    // run, so a run that reaches the card adds 1 and a run that only prints help adds 0.
    int connects = 0;
    int polls = 0;
    // keepFollowing answers true twice and false from the third call on. polls is not reset by
    // run(), so a second run in one test goes on from the count the first one left.
    ToolEnvironment environment{
        [this](std::string&) -> ControlTransport* {
            ++connects;
            return &card;
        },
        [this](unsigned milliseconds) { card.advance(milliseconds * 1000ull); },
        [this] { return ++polls < 3; }};
    std::string out, err;
    std::istringstream standardInput;

    int run(const std::vector<std::string>& args) {
        std::ostringstream outStream, errStream;
        environment.standardInput = &standardInput;
        const int status = runTool(args, environment, outStream, errStream);
        out = outStream.str();
        err = errStream.str();
        return status;
    }
    // Through the device's own handle, or through `handle` of the test's.
    void busParam(unsigned device, std::uint8_t timing0 = 3, std::uint32_t handle = TLV_CARD_NO_HANDLE) {
        brenlo::BusParamRecord record{};
        record.cardChannel = static_cast<std::uint8_t>(device % 2);
        record.mask1 = record.mask2 = {{0xFF, 0xFF}, {0, 0}};
        record.timing0 = timing0;
        record.timing1 = 0x1C;
        std::uint32_t returned = 0;
        ASSERT_TRUE(handle == TLV_CARD_NO_HANDLE
                        ? card.deviceRequest(device, brenlo::IOCTL_CAN_SET_BUS_PARAM, &record, sizeof record, nullptr, 0, &returned)
                        : card.handleRequest(handle, brenlo::IOCTL_CAN_SET_BUS_PARAM, &record, sizeof record, nullptr, 0, &returned));
    }
};

}  // namespace tlv
