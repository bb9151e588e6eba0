// Arbitration when the bus becomes free: the frames waiting at the heads of the nodes' queues
// contend, the lowest identifier wins, a standard frame beats an extended one of the same base
// identifier, and the losers wait for the next free bus.
#include "test_card.h"

namespace tlv::test {
namespace {

constexpr std::uint64_t kSecond = 1000000;

// The arbitration fields compared as the bus compares them, written out bit by bit here: the base
// identifier, then RTR (standard) or SRR (extended, recessive), IDE, and the extension.
std::string fieldOf(std::uint32_t identifier) {
    std::string bits;
    const auto put = [&bits](std::uint32_t value, unsigned width) {
        for (unsigned bit = width; bit > 0; --bit) bits += (value >> (bit - 1) & 1u) != 0 ? '1' : '0';
    };
    if (identifier <= 0x7FF) {
        put(identifier, 11);
        bits += "00";
    } else {
        put(identifier >> 18, 11);
        bits += "11";
        put(identifier & 0x3FFFF, 18);
        bits += "0";
    }
    return bits;
}

// The first bit where the two differ decides; a 0 wins. A standard field ends where it has won.
bool firstWins(std::uint32_t a, std::uint32_t b) {
    const std::string fa = fieldOf(a), fb = fieldOf(b);
    for (std::size_t i = 0; i < fa.size() && i < fb.size(); ++i)
        if (fa[i] != fb[i]) return fa[i] == '0';
    return false;
}

class Arbitration : public CardTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(control.setPresentDevices(0x1F));
        for (unsigned device = 0; device < 5; ++device) ASSERT_TRUE(setBusParam(device));
    }
    // Device 4 holds the bus with one frame while devices 0 to 3 queue theirs: they contend when it
    // leaves. Returns the identifiers in the order they left the bus after it.
    std::vector<std::uint32_t> contend(const std::vector<std::uint32_t>& identifiers) {
        EXPECT_TRUE(send(4, 0x7FF, {1}));
        for (std::size_t n = 0; n < identifiers.size(); ++n) EXPECT_TRUE(send(static_cast<unsigned>(n), identifiers[n], {}));
        card.advance(kSecond);
        std::vector<std::uint32_t> order;
        for (const BusLogEntryRecord& entry : busLog()) order.push_back(entry.identifier);
        order.erase(order.begin());
        return order;
    }
};

TEST_F(Arbitration, TheLowestIdentifierWinsWhateverTheOrderTheFramesWereSent) {
    struct Case {
        const char* what;
        std::vector<std::uint32_t> sent, left;
    };
    const Case cases[] = {
        {"standard, sent high first", {0x700, 0x300, 0x100, 0x500}, {0x100, 0x300, 0x500, 0x700}},
        {"one bit apart", {0x124, 0x123}, {0x123, 0x124}},
        {"standard beats extended of the same base", {0x12340001, 0x48D}, {0x48D, 0x12340001}},  // base 0x48D,
        {"a lower base wins over a standard one", {0x7FF, 0x00040000}, {0x00040000, 0x7FF}},
        {"extended by their extension", {0x1ABCDEF1, 0x1ABCDEF0}, {0x1ABCDEF0, 0x1ABCDEF1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(control.resetToDefaults());
        SetUp();
        EXPECT_EQ(contend(c.sent), c.left);
        for (std::size_t n = 1; n < c.left.size(); ++n) EXPECT_TRUE(firstWins(c.left[n - 1], c.left[n]));
    }
}

TEST_F(Arbitration, TheLogNamesTheNodesThatLostAndTheyGoAtTheNextFreeBus) {
    ASSERT_TRUE(send(4, 0x7FF, {1}));
    ASSERT_TRUE(send(0, 0x300, {}));
    ASSERT_TRUE(send(1, 0x100, {}));
    ASSERT_TRUE(send(2, 0x200, {}));
    card.advance(kSecond);
    const std::vector<BusLogEntryRecord> log = busLog();
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[0].lostBy, 0u);
    EXPECT_EQ(log[1].identifier, 0x100u);
    EXPECT_EQ(log[1].lostBy, 0x5u);  // devices 0 and 2
    EXPECT_EQ(log[2].identifier, 0x200u);
    EXPECT_EQ(log[2].lostBy, 0x1u);
    EXPECT_EQ(log[3].lostBy, 0u);
    for (std::size_t n = 1; n < log.size(); ++n) EXPECT_EQ(log[n].startMicros, log[n - 1].endMicros);
}

TEST_F(Arbitration, TheSameIdentifierFromTwoNodesGoesOneAfterTheOtherLowerNodeFirst) {
    ASSERT_TRUE(send(4, 0x7FF, {1}));
    ASSERT_TRUE(send(3, 0x222, {3}));
    ASSERT_TRUE(send(1, 0x222, {1}));
    card.advance(kSecond);
    const std::vector<BusLogEntryRecord> log = busLog();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[1].origin, 1);
    EXPECT_EQ(log[1].lostBy, 1u << 3);
    EXPECT_EQ(log[2].origin, 3);
}

TEST_F(Arbitration, AFrameWaitingInAQueueDoesNotHoldBackALowerOneBehindIt) {
    // Only each queue's head contends: device 0's 0x050 waits behind its own 0x600.
    ASSERT_TRUE(send(4, 0x7FF, {1}));
    ASSERT_TRUE(send(0, 0x600, {}));
    ASSERT_TRUE(send(0, 0x050, {}));
    ASSERT_TRUE(send(1, 0x400, {}));
    card.advance(kSecond);
    std::vector<std::uint32_t> order;
    for (const BusLogEntryRecord& entry : busLog()) order.push_back(entry.identifier);
    EXPECT_EQ(order, (std::vector<std::uint32_t>{0x7FF, 0x400, 0x600, 0x050}));
}

TEST_F(Arbitration, RemoteFramesGeneratorsAndAPlayContendWithTheDevices) {
    ASSERT_TRUE(send(4, 0x7FF, {1}));
    ASSERT_TRUE(remote(0x090));
    CtlGeneratorRecord generator = generatorSettings();
    generator.identifier = 0x080;
    generator.count = 1;
    ASSERT_TRUE(control.startGenerator(2, generator));
    ASSERT_TRUE(send(0, 0x0A0, {}));
    CtlPlaybackChunkRecord chunk{};
    chunk.timing0 = k125k0;
    chunk.timing1 = k125k1;
    chunk.flags = kPlaybackStart | kPlaybackLast;
    chunk.count = 1;
    chunk.frames[0].identifier = 0x070;
    chunk.frames[0].origin = kOriginPlayback;
    CtlPlaybackStateRecord played{};
    ASSERT_TRUE(control.feedPlayback(chunk, played));
    card.advance(kSecond);
    const std::vector<BusLogEntryRecord> log = busLog();
    ASSERT_EQ(log.size(), 5u);
    std::vector<std::uint32_t> order;
    for (const BusLogEntryRecord& entry : log) order.push_back(entry.identifier);
    EXPECT_EQ(order, (std::vector<std::uint32_t>{0x7FF, 0x070, 0x080, 0x090, 0x0A0}));
    EXPECT_EQ(log[1].origin, kOriginPlayback);
    EXPECT_EQ(log[1].lostBy, 1u << kLostByRemoteBit | 1u << (kLostByGenerator0Bit + 2) | 1u);
    EXPECT_EQ(log[2].origin, kOriginGenerator0 + 2);
    EXPECT_EQ(log[3].origin, kOriginRemote);
}

}  // namespace
}  // namespace tlv::test
