// Two programs on one channel, through the real library against the driver: a second copy of
// Brenlo.dll, loaded under another name, is a second program with channel table and handles of its
// own. Each handle is a listener of its own; the device is on the bus while either holds it there.
#include <windows.h>

#include <algorithm>
#include <string>

#include "card_fixture.h"
#include "protocol.h"

namespace {

using Messages = std::vector<Message>;

// Keeps the order of arrival, so one comparison checks which frames came, how many and in what
// sequence.
std::vector<std::uint32_t> identifiers(const Messages& messages) {
    std::vector<std::uint32_t> ids;
    for (const Message& message : messages) ids.push_back(message.identifier);
    return ids;
}

class TwoPrograms : public CardTest {
protected:
    static void SetUpTestSuite() {
        // This static function hides the base version and GoogleTest calls only this one, so the
        // shared set-up has to be invoked explicitly.
        CardTest::SetUpTestSuite();
        char directory[MAX_PATH] = {};
        ASSERT_NE(GetTempPathA(MAX_PATH, directory), 0u);
        // The process id keeps test programs running at the same time from using each other's
        // copy.
        copy_ = std::string(directory) + "BrenloSecond-" + std::to_string(GetCurrentProcessId()) + ".dll";
        const char* original = std::getenv("BRENLO_DLL");
        ASSERT_NE(original, nullptr);
        // FALSE lets the copy replace a file left under the same name by an earlier run.
        ASSERT_TRUE(CopyFileA(original, copy_.c_str(), FALSE)) << GetLastError();
        const char* failure = "";
        ASSERT_TRUE(second_.load(copy_.c_str(), &failure)) << failure;
        module_ = GetModuleHandleA(copy_.c_str());
        ASSERT_NE(module_, nullptr);
        // Equal handles would mean both bindings share one set of globals, and the tests would
        // then exercise a single program.
        ASSERT_NE(module_, GetModuleHandleA(original)) << "the copy is a library of its own";
    }
    static void TearDownTestSuite() {
        // The pointer is still null if set-up stopped before the load.
        if (second_.cpConnectDriver != nullptr) second_.cpConnectDriver();  // reopened, then freed: closed
        if (module_ != nullptr) FreeLibrary(module_);
        // Deleted after FreeLibrary because Windows does not delete a DLL file while it is mapped.
        DeleteFileA(copy_.c_str());
    }
    void SetUp() override {
        // The card goes back to its defaults first, so both connects that follow find devices 0
        // and 1 and return 2.
        CardTest::SetUp();
        ASSERT_EQ(dll().cpConnectDriver(), 2u);
        ASSERT_EQ(second().cpConnectDriver(), 2u);
    }
    static BrenloBinding& second() { return second_; }

    // One remote frame at 125 kbit/s, carried to the end.
    void remote(std::uint32_t identifier) {
        // Timing 3 and 0x1C equals the defaults of configure (28 is 0x1C), so a channel configured
        // that way hears the frame.
        ASSERT_TRUE(card().sendRemoteFrame(tlv::remoteFrame(3, 0x1C, identifier)));
        waitForBus();
    }

private:
    static BrenloBinding second_;
    static std::string copy_;
    static HMODULE module_;
};

BrenloBinding TwoPrograms::second_{};
std::string TwoPrograms::copy_;
HMODULE TwoPrograms::module_ = nullptr;

TEST_F(TwoPrograms, EachGetsEveryFrameAndTheDeviceShowsTwoHandlesOnTheBus) {
    configure(0);
    configure(0, 3, 0x1C, 0, 2047, second());
    for (std::uint32_t id = 0x101; id <= 0x105; ++id) remote(id);
    const std::vector<std::uint32_t> all{0x101, 0x102, 0x103, 0x104, 0x105};
    EXPECT_EQ(identifiers(receiveAll(0)), all);
    EXPECT_EQ(identifiers(receiveAll(0, second())), all);
    // Two listeners must not double the device's count: it is 5 here, not 10.
    EXPECT_EQ(device(0).framesReceived, 5u) << "the device counts each frame once";
    std::vector<tlv::CtlHandleStateRecord> handles;
    ASSERT_TRUE(card().handleStates(handles));
    unsigned onDeviceZero = 0;
    // Matching on the handle's own frame count picks out the two listening handles from any others
    // open on the device.
    for (const auto& handle : handles)
        if (handle.device == 0 && handle.onBus && handle.framesReceived == 5) ++onDeviceZero;
    EXPECT_EQ(onDeviceZero, 2u);
}

// With room for four, the first program reads after each frame and never has more than one
// waiting. The second reads nothing until the end: it keeps 1 to 4, and frames 5 and 6 become its
// two overruns.
TEST_F(TwoPrograms, OneFullQueueOverrunsOnlyItsOwnCount) {
    ASSERT_TRUE(card().setQueueCapacity(4));
    configure(0);
    configure(0, 3, 0x1C, 0, 2047, second());
    Messages readAlong;
    for (std::uint32_t id = 1; id <= 6; ++id) {
        remote(id);
        for (const Message& message : receiveAll(0)) readAlong.push_back(message);
    }
    EXPECT_EQ(identifiers(readAlong), (std::vector<std::uint32_t>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(counters(0), (Counters{1, 0, 0, 0}));
    EXPECT_EQ(counters(0, second()), (Counters{1, 0, 0, 2}));
    EXPECT_EQ(identifiers(receiveAll(0, second())), (std::vector<std::uint32_t>{1, 2, 3, 4}));
}

TEST_F(TwoPrograms, ACounterResetThroughOneLeavesTheOthers) {
    configure(0);
    configure(0, 3, 0x1C, 0, 2047, second());
    ASSERT_TRUE(card().sendRemoteFrame(tlv::remoteFrame(1, 0x1C, 0x7)));  // 250 kbit/s: a bus error each
    waitForBus();
    // Adds 4 bus errors and 6 overruns for both listeners. With the one bus error from the
    // mismatched frame, each program should read 5 and 6.
    ASSERT_TRUE(card().addErrors(0, 4, 6));
    EXPECT_EQ(counters(0), (Counters{1, 5, 0, 6}));
    EXPECT_EQ(second().cpResetErrorCounters(0), 1u);
    EXPECT_EQ(counters(0, second()), (Counters{1, 0, 0, 0}));
    // The first program still reads its old values, so the reset reached only the handle it was
    // made through.
    EXPECT_EQ(counters(0), (Counters{1, 5, 0, 6}));
    EXPECT_EQ(second().cpResetMsgQue(0), 1u);
}

TEST_F(TwoPrograms, DisablingTakesOnlyTheCallerOffAndTheDeviceLeavesWithTheLast) {
    configure(0);
    configure(0, 3, 0x1C, 0, 2047, second());
    EXPECT_EQ(second().cpDisableCAN(0), 1u);
    EXPECT_TRUE(device(0).onBus) << "the first program holds it there";
    remote(0x21);
    EXPECT_EQ(identifiers(receiveAll(0)), (std::vector<std::uint32_t>{0x21}));
    EXPECT_TRUE(receiveAll(0, second()).empty());
    EXPECT_EQ(second().cpSendCANMsg(0, nullptr, 0, 0x22), 0u) << "off the bus, its sends are refused";
    EXPECT_EQ(dll().cpDisableCAN(0), 1u);
    EXPECT_FALSE(device(0).onBus);
    // With both programs off, the frame still crosses the bus but reaches nobody.
    remote(0x23);
    EXPECT_TRUE(receiveAll(0).empty());
}

TEST_F(TwoPrograms, BusParametersThatDifferFromTheHoldersAreRefusedAndEqualOnesAccepted) {
    struct Case {
        const char* name;
        std::uint8_t timing0, timing1;
        std::uint32_t accepted;
    };
    for (const Case& c : {Case{"250 kbit/s beside 125 kbit/s", 1, 0x1C, 0}, Case{"1 Mbit/s beside 125 kbit/s", 0, 0x14, 0},
                          Case{"125 kbit/s beside 125 kbit/s", 3, 0x1C, 1}}) {
        SCOPED_TRACE(c.name);
        configure(0);
        EXPECT_EQ(second().cpSetBusParam(0, c.timing0, c.timing1, 0, 2047, 0, 2047), c.accepted);
        EXPECT_EQ(device(0).bitRate, 125000u) << "the first program's bus stays as it set it";
        // Takes the second program off before the next round, so configure(0) starts with the
        // first program as the only holder. The call is expected to return 1 even when the
        // parameters were refused.
        ASSERT_EQ(second().cpDisableCAN(0), 1u);
    }
    ASSERT_EQ(dll().cpDisableCAN(0), 1u);
    // The same 250 kbit/s that was refused in the first case is accepted now, so the refusal
    // depended on the other holder and not on the values.
    EXPECT_EQ(second().cpSetBusParam(0, 1, 0x1C, 0, 2047, 0, 2047), 1u) << "nobody else holds the device";
    EXPECT_EQ(device(0).bitRate, 250000u);
}

// The card's handles are bounded: past them the driver refuses the open (Wine's driver host opens
// the file all the same, and every request through it fails), and a handle closed lets one more in.
HANDLE openDeviceZero() {
    return CreateFileA("\\\\.\\TLVDEV_0", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_EXISTING, 0, nullptr);
}

// A handle counts as served if a request through it succeeds; the channel count it returns is
// ignored. This is what tells a working handle from one that opened but has no driver behind it.
bool answers(HANDLE device) {
    std::uint8_t in = 0, out = 0;
    DWORD returned = 0;
    return DeviceIoControl(device, brenlo::IOCTL_CAN_GET_CHANNEL_COUNT, &in, 1, &out, 1, &returned, nullptr) != 0;
}

TEST_F(TwoPrograms, OpensPastTheCardsHandlesServeNothingUntilOneIsClosed) {
    std::vector<HANDLE> opened;
    std::vector<bool> served;
    // 600 attempts go beyond the upper bound of 508 checked below, so the limit is reached within
    // the loop.
    for (int n = 0; n < 600; ++n) {
        const HANDLE handle = openDeviceZero();
        if (handle == INVALID_HANDLE_VALUE) break;  // as Windows refuses it
        opened.push_back(handle);
        served.push_back(answers(handle));
    }
    // Gives the number of handles served in either case: the index of the first false where opens
    // go on succeeding, or the full size of the list where the loop stopped at a refused open.
    const auto firstRefused = std::find(served.begin(), served.end(), false) - served.begin();
    EXPECT_GT(firstRefused, 400) << "the handles the programs hold count too";
    EXPECT_LE(firstRefused, 508);
    // Where the loop stopped at a refused open this range is empty and the check holds trivially;
    // otherwise it covers each later handle.
    EXPECT_TRUE(std::find(served.begin() + firstRefused, served.end(), true) == served.end())
        << "no handle is served once the card's are all taken";
    // Ensures that opened[0] exists and was served before it is given up.
    ASSERT_GT(firstRefused, 0);
    CloseHandle(opened[0]);
    const HANDLE again = openDeviceZero();
    ASSERT_NE(again, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(answers(again)) << "the closed handle's number serves the next opener";
    // The new handle takes the closed one's place, so the loop below closes each handle exactly
    // once.
    opened[0] = again;
    for (const HANDLE handle : opened) CloseHandle(handle);
    // The programs' own handles were open throughout, so a frame still arriving shows that
    // exhausting the rest did not disturb them.
    configure(0);
    remote(0x31);
    EXPECT_EQ(identifiers(receiveAll(0)), (std::vector<std::uint32_t>{0x31})) << "the programs go on";
}

}  // namespace
