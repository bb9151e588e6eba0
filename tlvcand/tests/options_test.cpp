// The command line.
#include <gtest/gtest.h>

#include "beacon.h"
#include "options.h"

namespace tlvcand {
namespace {

// Without arguments the server is reachable from its own machine only, and neither beacon nor
// bridge runs.
TEST(Options, Defaults) {
    Options options;
    std::string error;
    ASSERT_TRUE(parseOptions({}, options, error));
    EXPECT_EQ(endpointText(options.listen), "127.0.0.1:29536");
    EXPECT_FALSE(options.beacon);
    EXPECT_FALSE(options.hasBridge);
}

TEST(Options, EachOption) {
    Options options;
    std::string error;
    // Port 0 is accepted for listening, --bitrate may be repeated, and a rate is written in full
    // or with k for thousands. --beacon stands without an address here, since the next word is an
    // option, and --bridge takes two words: host:port:bus and the local channel.
    ASSERT_TRUE(parseOptions({"--listen", "127.0.0.2:0", "--bitrate", "1=125k", "--bitrate", "19=1000000",
                              "--beacon", "--bridge", "localhost:29537:can3", "2"},
                             options, error))
        << error;
    EXPECT_EQ(endpointText(options.listen), "127.0.0.2:0");
    ASSERT_EQ(options.bitRates.size(), 2u);
    EXPECT_EQ(options.bitRates[0].channel, 1);
    EXPECT_EQ(options.bitRates[0].btr0, 0x03);
    EXPECT_EQ(options.bitRates[0].btr1, 0x1C);
    EXPECT_EQ(options.bitRates[1].channel, 19);
    EXPECT_EQ(options.bitRates[1].btr1, 0x14);
    EXPECT_TRUE(options.beacon);
    EXPECT_EQ(endpointText(options.beaconTarget), "255.255.255.255:42000");
    EXPECT_EQ(options.bridge.host, "localhost");
    EXPECT_EQ(options.bridge.port, 29537);
    EXPECT_EQ(options.bridge.bus, "can3");
    EXPECT_EQ(options.bridge.channel, 2);
}

TEST(Options, BeaconAddress) {
    Options options;
    std::string error;
    // The word after --beacon is taken as its address, while the port stays 42000.
    ASSERT_TRUE(parseOptions({"--beacon", "127.9.8.7", "--version"}, options, error));
    EXPECT_EQ(endpointText(options.beaconTarget), "127.9.8.7:42000");
    EXPECT_TRUE(options.version);
}

TEST(Options, Refused) {
    // Each row has one fault. A host name is refused for --listen though --bridge accepts one,
    // port 0 is refused for --bridge though --listen accepts it, and channel 20 is one past the
    // last, 19.
    const std::vector<std::vector<std::string>> cases = {
        {"--listen"}, {"--listen", "localhost:1"}, {"--listen", "127.0.0.1"}, {"--listen", "127.0.0.256:1"},
        {"--listen", "127.0.0.1:65536"}, {"--bitrate", "0=123456"}, {"--bitrate", "20=125k"}, {"--bitrate", "125k"},
        {"--bridge", "h:1:can0"}, {"--bridge", "h:can0", "0"}, {"--bridge", "h:0:can0", "0"}, {"--bridge", "h:1:", "0"},
        {"--beacon", "x.y"}, {"--frobnicate"}};
    for (const auto& arguments : cases) {
        Options options;
        std::string error;
        EXPECT_FALSE(parseOptions(arguments, options, error)) << arguments[0];
        // A refusal without a message would leave the user with no reason.
        EXPECT_FALSE(error.empty());
    }
}

TEST(Options, AWarningWhenListeningBeyondLoopback) {
    EXPECT_EQ(listenWarning(Endpoint{0x7F000001, 1}), "");
    // The whole block that begins with 127 is loopback, up to its last addresses, not just the
    // usual one.
    EXPECT_EQ(listenWarning(Endpoint{0x7FFFFFFE, 1}), "");
    // The first octet is the top byte: 0 stands for all interfaces, and 0x80000001 lies just above
    // the loopback block.
    for (std::uint32_t address : {0x00000000u, 0xC0A80001u, 0x80000001u}) {
        const std::string warning = listenWarning(Endpoint{address, 29536});
        EXPECT_NE(warning.find("anyone who reaches this port can send on the buses"), std::string::npos);
        EXPECT_NE(warning.find(endpointText(Endpoint{address, 29536})), std::string::npos);
    }
}

TEST(Beacon, Text) {
    // The channel list {0, 1} gives one Bus element per channel, named can0 and can1.
    EXPECT_EQ(beaconText("bench", Endpoint{0x7F000001, 29536}, {0, 1}),
              "<CANBeacon name=\"bench\" type=\"SocketCAN\" description=\"tlvcand\">\n"
              "<URL>can://127.0.0.1:29536</URL><Bus name=\"can0\"/><Bus name=\"can1\"/></CANBeacon>");
}

}  // namespace
}  // namespace tlvcand
