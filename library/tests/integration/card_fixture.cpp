/*
 * Connects tests to the library under test and to the virtual card's control device, and supplies
 * the helpers that drive both. The binding, the transport and the control object are static, so
 * suites in one process share them, while the card's state is put back before each test. Sends and
 * receives go through the library; bus timing, device state and logs are read from the card
 * itself, which lets a test check the library's answer against what the card saw. The log helpers
 * work in pairs: take a mark, act, then read the entries since that mark.
 */
#include "card_fixture.h"

#include <windows.h>

BrenloBinding CardTest::binding_{};
tlv::Win32Transport CardTest::transport_;
tlv::CardControl* CardTest::control_ = nullptr;

void CardTest::SetUpTestSuite() {
    // GoogleTest calls this once per suite, so a later suite finds the control object already set
    // and keeps it.
    if (control_ != nullptr) return;
    const char* failure = "";
    if (!binding_.load(&failure)) {
        ADD_FAILURE() << "cannot bind Brenlo.dll: " << failure;
        // Returning here leaves control_ null, which SetUp turns into a failure of each test
        // before card() can dereference it.
        return;
    }
    if (!transport_.open()) {
        ADD_FAILURE() << "cannot open the card's control device, error " << transport_.lastError();
        return;
    }
    // Built only once the transport is open, and static so that control_ stays valid after this
    // function returns.
    static tlv::CardControl control(transport_);
    control_ = &control;
}

void CardTest::SetUp() {
    ASSERT_NE(control_, nullptr);
    ASSERT_TRUE(card().resetToDefaults());
}

void CardTest::configure(std::uint32_t channel, std::uint8_t timing0, std::uint8_t timing1,
                         std::uint32_t code, std::uint32_t mask, BrenloBinding& program) {
    // The same code and mask fill both filter pairs. A failed assertion leaves only this helper;
    // the calling test runs on.
    ASSERT_EQ(program.cpSetBusParam(channel, timing0, timing1, code, mask, code, mask), 1u)
        << "channel " << channel;
}

std::uint32_t CardTest::send(std::uint32_t channel, std::uint32_t identifier, std::vector<std::uint8_t> data) {
    return dll().cpSendCANMsg(channel, data.data(), static_cast<std::uint32_t>(data.size()), identifier);
}

std::optional<Message> CardTest::receive(std::uint32_t channel, BrenloBinding& program) {
    std::uint8_t data[8] = {};
    std::uint8_t length = 0;
    std::uint32_t identifier = 0;
    if (program.cpGetCANMsg(channel, data, &length, &identifier) == 0) return std::nullopt;
    return Message{identifier, length, std::vector<std::uint8_t>(data, data + 8)};
}

std::vector<Message> CardTest::receiveAll(std::uint32_t channel, BrenloBinding& program) {
    std::vector<Message> messages;
    while (auto message = receive(channel, program)) messages.push_back(*message);
    return messages;
}

Counters CardTest::counters(std::uint32_t channel, BrenloBinding& program) {
    // The braces set result to 0, while the three counters take their kUntouched defaults.
    Counters read{};
    read.result = program.cpGetErrorCounters(channel, &read.busErrors, &read.reserved, &read.overruns);
    return read;
}

void CardTest::waitForBus() {
    tlv::CtlCardStateRecord state{};
    for (int i = 0; i < 200; ++i) {
        ASSERT_TRUE(card().cardState(state));
        // Both times come from the card, so the host's clock plays no part. The loop gives up
        // after 200 one-millisecond sleeps.
        if (state.busFreeAt <= state.nowMicros) return;
        Sleep(1);
    }
    FAIL() << "the bus never became free";
}

tlv::CtlDeviceStateRecord CardTest::device(unsigned n) {
    tlv::CtlDeviceStateRecord state{};
    // ASSERT macros need a void function, so a failed read is recorded with EXPECT and the zeroed
    // record is returned.
    EXPECT_TRUE(card().deviceState(n, state));
    return state;
}

std::uint64_t CardTest::requestLogMark() {
    tlv::CtlCardStateRecord state{};
    EXPECT_TRUE(card().cardState(state));
    return state.requestLogNextSeq;
}

std::vector<tlv::RequestLogEntryRecord> CardTest::requestsSince(std::uint64_t mark) {
    tlv::LogRead<tlv::RequestLogEntryRecord> read;
    EXPECT_TRUE(card().readAllRequestLog(mark, read));
    // Lost entries would make any count taken from the result too low.
    EXPECT_EQ(read.lost, 0u);
    return read.entries;
}

std::vector<tlv::RequestLogEntryRecord> CardTest::requestsSince(std::uint64_t mark, std::uint32_t code) {
    std::vector<tlv::RequestLogEntryRecord> found;
    for (const auto& entry : requestsSince(mark)) {
        if (entry.code == code) found.push_back(entry);
    }
    return found;
}

std::uint64_t CardTest::busLogMark() {
    tlv::CtlCardStateRecord state{};
    EXPECT_TRUE(card().cardState(state));
    return state.busLogNextSeq;
}

std::vector<tlv::BusLogEntryRecord> CardTest::framesSince(std::uint64_t mark) {
    tlv::LogRead<tlv::BusLogEntryRecord> read;
    EXPECT_TRUE(card().readAllBusLog(mark, read));
    EXPECT_EQ(read.lost, 0u);
    return read.entries;
}
