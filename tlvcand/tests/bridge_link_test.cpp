// The bridge's translation between the remote server and the local session.
#include <gtest/gtest.h>

#include "bridge_link.h"

namespace tlvcand {
namespace {

// Drives one BridgeLink and collects its output. toLocal and toRemote grow from call to call until
// a test clears them, so an expectation sees everything sent so far.
struct Bridge {
    std::vector<std::string> log;
    BridgeLink link{"vcan0", 1, [this](const std::string& line) { log.push_back(line); }};
    std::string toLocal, toRemote;
    void remote(const std::string& bytes) { link.fromRemote(bytes.data(), bytes.size(), toLocal, toRemote); }
    void local(const std::string& bytes) { link.fromLocal(bytes.data(), bytes.size(), toRemote); }
};

TEST(BridgeLink, JoinsTheRemoteBusThenCarriesFramesBothWays) {
    Bridge b;
    EXPECT_EQ(b.link.localGreeting(), "< open can1 >< rawmode >");
    b.remote("< h");
    // Half a greeting has no effect; the open goes out when its last bytes arrive.
    EXPECT_EQ(b.toRemote, "");
    b.remote("i >");
    EXPECT_EQ(b.toRemote, "< open vcan0 >");
    b.local("< hi >< ok >< ok > < frame 100 1.000000 01 >");  // before the remote bus is joined
    // The local server's answers and frames are dropped here, not kept for after the join.
    EXPECT_EQ(b.toRemote, "< open vcan0 >");
    b.remote("< ok >");
    EXPECT_EQ(b.toRemote, "< open vcan0 >< rawmode >");
    // This second ok answers rawmode and completes the join, so the frames behind it in the same
    // bytes are already carried. Length and spaced bytes are made from the run of digits: 1122
    // becomes "2 11 22".
    b.remote("< ok >< frame 123 5.000000 1122 >< frame 00000800 5.000001  > < frame 1FFFFFFF 5.1 0102030405060708 >");
    EXPECT_TRUE(b.link.joined());
    EXPECT_EQ(b.toLocal, "< send 123 2 11 22 >< send 00000800 0 >< send 1FFFFFFF 8 01 02 03 04 05 06 07 08 >");
    b.toRemote.clear();
    b.local(" < frame 7FF 1.000000 AB > < frame 1ABCDEF0 1.000000  >");
    EXPECT_EQ(b.toRemote, "< send 7FF 1 AB >< send 1ABCDEF0 0 >");
    EXPECT_EQ(b.link.framesToLocal(), 3u);
    EXPECT_EQ(b.link.framesToRemote(), 2u);
}

TEST(BridgeLink, ARemoteExtendedFrameTheCardCannotCarryIsDroppedAndLogged) {
    Bridge b;
    // Eight digits make the identifier extended though its value is below 800, so the frame is not
    // turned into standard 123.
    b.remote("< hi >< ok >< ok >< frame 00000123 1.000000 01 >");
    EXPECT_EQ(b.toLocal, "");
    ASSERT_EQ(b.log.size(), 2u);
    EXPECT_NE(b.log[1].find("00000123"), std::string::npos);
}

TEST(BridgeLink, ARefusedOpenFailsTheBridge) {
    Bridge b;
    b.remote("< hi >< error could not open bus >");
    EXPECT_TRUE(b.link.failed());
    EXPECT_FALSE(b.log.empty());
}

}  // namespace
}  // namespace tlvcand
