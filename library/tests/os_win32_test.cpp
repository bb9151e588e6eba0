// The Windows layer, os_win32.cpp, compiled natively against a fake of the system calls it makes:
// each call gets the arguments the driver interface expects, and what comes back is what the
// system answered.
#include <gtest/gtest.h>

#include <cstdint>

#include "fake_kernel32.h"
#include "os_layer.h"

namespace brenlo::os {
namespace {

// Turns a plain number into a handle value that is easy to recognise; the tests only compare it,
// and it never stands for an open device.
HANDLE handleNumber(std::uintptr_t value) { return reinterpret_cast<HANDLE>(value); }

class Win32Layer : public ::testing::Test {
protected:
    // kernel32 outlives a single test, so a fresh fake replaces the answers and recorded arguments
    // left by the one before.
    void SetUp() override { kernel32 = Kernel32Fake{}; }
};

TEST_F(Win32Layer, DevicePathsAreNumberedInDecimal) {
    char path[kDevicePathSize];
    for (const auto& c : {std::pair<unsigned, const char*>{0, "\\\\.\\TLVDEV_0"}, {19, "\\\\.\\TLVDEV_19"}}) {
        formatDevicePath(path, c.first);
        EXPECT_STREQ(path, c.second);
    }
}

TEST_F(Win32Layer, OpenAsksForAnExistingDeviceToReadAndWriteSharedAndSynchronous) {
    kernel32.openAnswer = handleNumber(0x44);
    EXPECT_EQ(openDevice("\\\\.\\TLVDEV_3"), handleNumber(0x44));
    EXPECT_EQ(kernel32.openedName, "\\\\.\\TLVDEV_3");
    EXPECT_EQ(kernel32.access, GENERIC_READ | GENERIC_WRITE);
    EXPECT_EQ(kernel32.share, FILE_SHARE_READ | FILE_SHARE_WRITE);
    EXPECT_EQ(kernel32.creation, OPEN_EXISTING);
    EXPECT_EQ(kernel32.flags, 0u) << "no overlapped I/O: every request completes before the call returns";
    EXPECT_FALSE(kernel32.securityGiven);
    EXPECT_FALSE(kernel32.templateGiven);

    // The failure half: the system's INVALID_HANDLE_VALUE must come out equal to invalidHandle(),
    // the layer's own mark for a failed open.
    kernel32.openAnswer = INVALID_HANDLE_VALUE;
    EXPECT_EQ(openDevice("\\\\.\\TLVDEV_4"), invalidHandle());
}

// What the driver wrote and the size of the buffer differ: the layer reports the bytes written.
struct RequestCase {
    DWORD outSize;
    DWORD written;
    BOOL completed;
};

class Win32Request : public Win32Layer, public ::testing::WithParamInterface<RequestCase> {};

TEST_P(Win32Request, PassesTheBuffersUnchangedAndReportsTheBytesTheDriverWrote) {
    const RequestCase c = GetParam();
    kernel32.bytesAnswer = c.written;
    kernel32.completedAnswer = c.completed;
    const std::uint8_t in[3] = {1, 2, 3};
    // 20 bytes is the largest outSize among the cases, so no case claims more room than there is.
    std::uint8_t out[20] = {};
    // Preset to a value no case answers, so a count the layer did not store would show, even where
    // the driver wrote 0 bytes.
    std::uint32_t returned = 0xEEEEEEEE;
    EXPECT_EQ(deviceRequest(handleNumber(0x58), 0x80002008u, in, sizeof in, out, c.outSize, &returned),
              c.completed != FALSE);
    EXPECT_EQ(returned, c.written);
    EXPECT_EQ(kernel32.requestDevice, handleNumber(0x58));
    EXPECT_EQ(kernel32.code, 0x80002008u);
    // Compares addresses, not contents: the caller's buffer itself must reach the system call,
    // without a copy in between.
    EXPECT_EQ(kernel32.in, in);
    EXPECT_EQ(kernel32.inSize, 3u);
    EXPECT_EQ(kernel32.out, out);
    EXPECT_EQ(kernel32.outSize, c.outSize);
    EXPECT_FALSE(kernel32.overlappedGiven);
}

// A short answer of 4 bytes in 20, a full buffer of 16, a success that wrote nothing and a
// failure. The last two both report 0 bytes, so only the returned bool tells them apart.
INSTANTIATE_TEST_SUITE_P(Answers, Win32Request,
                         ::testing::Values(RequestCase{20, 4, TRUE}, RequestCase{16, 16, TRUE},
                                           RequestCase{20, 0, TRUE}, RequestCase{20, 0, FALSE}));

TEST_F(Win32Layer, CloseSleepAndDebugOutputPassTheirArgumentOn) {
    closeDevice(handleNumber(0x60));
    EXPECT_EQ(kernel32.closed, handleNumber(0x60));
    sleepMilliseconds(350);
    EXPECT_EQ(kernel32.slept, 350u);
    debugOutput("Unable to open Tolvane CAN Channel");
    EXPECT_EQ(kernel32.debugText, "Unable to open Tolvane CAN Channel");
}

}  // namespace
}  // namespace brenlo::os
