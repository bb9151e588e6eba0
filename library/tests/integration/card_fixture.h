// The real Brenlo.dll against the virtual card's driver: each test starts from the card's defaults
// (devices 0 and 1, two channels per card) and reads what reached the card from its control device.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <vector>

#include "brenlo_binding.h"
#include "card_control.h"
#include "win32_transport.h"

// What cpGetErrorCounters answered; every output starts at kUntouched, so a skipped write shows.
struct Counters {
    static constexpr std::uint32_t kUntouched = 9;
    std::uint32_t result;
    std::uint32_t busErrors = kUntouched, reserved = kUntouched, overruns = kUntouched;
    bool operator==(const Counters& o) const {
        return result == o.result && busErrors == o.busErrors && reserved == o.reserved && overruns == o.overruns;
    }
};

inline std::ostream& operator<<(std::ostream& out, const Counters& c) {
    return out << "result " << c.result << ", bus errors " << c.busErrors << ", reserved " << c.reserved
               << ", overruns " << c.overruns;
}

struct Message {
    std::uint32_t identifier;
    std::uint8_t length;
    std::vector<std::uint8_t> data;  // all eight bytes the library wrote
};

class CardTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    void SetUp() override;

    static BrenloBinding& dll() { return binding_; }
    static tlv::CardControl& card() { return *control_; }

    // Bus parameters with open filters (code 0, mask 2047) unless given. The helpers act through
    // this process's library unless given another copy of it (another program on the card).
    void configure(std::uint32_t channel, std::uint8_t timing0 = 3, std::uint8_t timing1 = 28,
                   std::uint32_t code = 0, std::uint32_t mask = 2047, BrenloBinding& program = dll());
    std::uint32_t send(std::uint32_t channel, std::uint32_t identifier, std::vector<std::uint8_t> data);
    std::optional<Message> receive(std::uint32_t channel, BrenloBinding& program = dll());
    std::vector<Message> receiveAll(std::uint32_t channel, BrenloBinding& program = dll());
    Counters counters(std::uint32_t channel, BrenloBinding& program = dll());
    // Waits until the bus has carried the frames sent so far.
    void waitForBus();

    tlv::CtlDeviceStateRecord device(unsigned n);
    std::uint64_t requestLogMark();
    std::vector<tlv::RequestLogEntryRecord> requestsSince(std::uint64_t mark);
    std::vector<tlv::RequestLogEntryRecord> requestsSince(std::uint64_t mark, std::uint32_t code);
    std::uint64_t busLogMark();
    std::vector<tlv::BusLogEntryRecord> framesSince(std::uint64_t mark);

private:
    static BrenloBinding binding_;
    static tlv::Win32Transport transport_;
    static tlv::CardControl* control_;
};
