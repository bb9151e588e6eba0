// The server's answers, byte for byte: a table of conversations, each from a new connection, and
// the behaviours that need more than one client or the card.
#include <gtest/gtest.h>

#include "protocol_text.h"
#include "test_server.h"

namespace tlvcand::test {
namespace {

struct Step {
    const char* in;   // bytes the client sends (one TCP segment)
    const char* out;  // what it reads after them
};

// One client's exchange from its connection on. The first step sends nothing and reads the
// greeting, which is queued by connecting.
struct Conversation {
    const char* name;
    std::vector<Step> steps;
};

// Answers to several commands in one segment come back in order with nothing between them. A
// refused command leaves the session usable: after a failed open another open succeeds. Names must
// still differ once their punctuation is replaced, because they become test names.
const Conversation kConversations[] = {
    {"greeting", {{"", "< hi >"}}},
    {"open known bus", {{"", "< hi >"}, {"< open can0 >", "< ok >"}}},
    {"open unknown bus", {{"", "< hi >"}, {"< open can7 >", "< error could not open bus >"}, {"< open can1 >", "< ok >"}}},
    {"open bad names", {{"", "< hi >"}, {"< open vcan0 >< open can >< open can01 >< open can20 >",
                                          "< error could not open bus >< error could not open bus >"
                                          "< error could not open bus >< error could not open bus >"}}},
    {"echo before and after open", {{"", "< hi >"}, {"< echo >", "< echo >"}, {"< open can0 >< echo >", "< ok >< echo >"}}},
    {"command before open", {{"", "< hi >"}, {"< rawmode >", "< error no bus is open >"}}},
    {"open twice", {{"", "< hi >"}, {"< open can0 >", "< ok >"}, {"< open can1 >", "< error a bus is open already >"}}},
    {"modes", {{"", "< hi >"}, {"< open can0 >< rawmode >< bcmmode >< controlmode >< rawmode >",
                                "< ok >< ok >< ok >< ok >< ok >"}}},
    {"isotp mode", {{"", "< hi >"}, {"< open can0 >< isotpmode >", "< ok >< error isotp mode is not offered >"}}},
    {"unknown command", {{"", "< hi >"}, {"< open can0 >< foo bar >", "< ok >< error unknown command >"}}},
    {"bcm command in raw mode", {{"", "< hi >"}, {"< open can0 >< rawmode >< subscribe 0 0 123 >",
                                                  "< ok >< ok >< error unknown command >"}}},
    {"split command", {{"", "< hi >"}, {"< op", ""}, {"en ca", ""}, {"n0 >", "< ok >"}}},
    {"split at every byte", {{"", "< hi >"}, {"<", ""}, {" ", ""}, {"e", ""}, {"cho", ""}, {" ", ""}, {">", "< echo >"}}},
    {"whitespace and newlines between", {{"", "< hi >"}, {"\r\n  < echo >\n\n\t< echo >\n", "< echo >< echo >"}}},
    {"words apart by any space", {{"", "< hi >"}, {"<open\tcan0\n>", "< ok >"}}},
    {"stray text", {{"", "< hi >"}, {"hello < echo > x", "< error text outside a command >< echo >< error text outside a command >"}}},
    {"empty command", {{"", "< hi >"}, {"<>< >", "< error unknown command >< error unknown command >"}}},
    {"send: dlc above 8", {{"", "< hi >"}, {"< open can0 >< rawmode >< send 123 9 0 0 0 0 0 0 0 0 0 >",
                                           "< ok >< ok >< error length above 8 >"}}},
    {"send: byte count differs", {{"", "< hi >"}, {"< open can0 >< rawmode >< send 123 2 11 >< send 123 1 11 22 >",
                                                   "< ok >< ok >< error the number of data bytes differs from the length >"
                                                   "< error the number of data bytes differs from the length >"}}},
    {"send: standard above 7FF", {{"", "< hi >"}, {"< open can0 >< rawmode >< send 800 0 >",
                                                   "< ok >< ok >< error standard identifier above 7FF (extended ones have 8 digits) >"}}},
    {"send: extended below 800", {{"", "< hi >"}, {"< open can0 >< rawmode >< send 00000123 0 >",
                                                   "< ok >< ok >< error extended identifier below 800: the card's frames carry no "
                                                   "format mark, it would go out standard >"}}},
    {"send: remote frame", {{"", "< hi >"}, {"< open can0 >< rawmode >< send 40000123 0 >",
                                             "< ok >< ok >< error the card sends no remote frames >"}}},
    {"send: bad byte", {{"", "< hi >"}, {"< open can0 >< rawmode >< send 123 1 1G >", "< ok >< ok >< error bad data byte >"}}},
    {"send: bad identifier", {{"", "< hi >"}, {"< open can0 >< rawmode >< send 12X 0 >", "< ok >< ok >< error bad identifier >"}}},
    {"send: missing length", {{"", "< hi >"}, {"< open can0 >< rawmode >< send 123 >",
                                               "< ok >< ok >< error missing identifier or length >"}}},
    {"send in control mode", {{"", "< hi >"}, {"< open can0 >< controlmode >< send 123 0 >", "< ok >< ok >< error unknown command >"}}},
    {"statistics needs a number", {{"", "< hi >"}, {"< open can0 >< controlmode >< statistics x >",
                                                    "< ok >< ok >< error statistics takes one interval in milliseconds >"}}},
    {"add needs a period", {{"", "< hi >"}, {"< open can0 >< add 0 0 123 0 >", "< ok >< error a cyclic frame needs an interval above 0 >"}}},
    {"update of nothing", {{"", "< hi >"}, {"< open can0 >< update 123 0 >", "< ok >< error no cyclic frame with that identifier >"}}},
    {"delete of nothing", {{"", "< hi >"}, {"< open can0 >< delete 123 >", "< ok >< error no cyclic frame with that identifier >"}}},
    {"unsubscribe of nothing", {{"", "< hi >"}, {"< open can0 >< unsubscribe 123 >", "< ok >< error no subscription of that identifier >"}}},
    {"subscribe bad interval", {{"", "< hi >"}, {"< open can0 >< subscribe x 0 123 >", "< ok >< error bad interval >"}}},
};

class ConversationTest : public ::testing::TestWithParam<Conversation> {};

TEST_P(ConversationTest, AnswersExactly) {
    ServerFixture f;
    const SessionId id = f.connect();
    for (const Step& step : GetParam().steps) {
        f.type(id, step.in);
        // Whatever is queued after the answer to rawmode is held back for the quiet time, later
        // answers included. Without moving the clock, "< ok >< ok >< error length above 8 >" would
        // stop after the second ok.
        f.advance(kRawModeQuietMicros);
        EXPECT_EQ(f.read(id), step.out) << "after '" << step.in << "'";
    }
    // Every send and cyclic frame in the table is malformed or refused, so none may have reached
    // the card.
    EXPECT_TRUE(f.card.sent.empty());
}

INSTANTIATE_TEST_SUITE_P(Table, ConversationTest, ::testing::ValuesIn(kConversations),
                         [](const auto& info) {
                             std::string name;
                             // GoogleTest allows only letters, digits and underscores in these
                             // names. The cast is needed because isalnum is undefined for a
                             // negative char.
                             for (const char* c = info.param.name; *c; ++c) name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name;
                         });

// Gives a session in raw mode whose quiet time is over and whose greeting and answers are read
// away, so a test sees only what comes later. It moves the shared clock on by 300 ms, which shows
// in the stamps tests expect.
SessionId rawSession(ServerFixture& f, const char* bus = "can0") {
    const SessionId id = f.connect();
    f.type(id, std::string{"< open "} + bus + " >< rawmode >");
    f.advance(kRawModeQuietMicros);
    f.read(id);
    return id;
}

struct RawFrameCase {
    std::uint32_t id;
    std::vector<std::uint8_t> data;
    EpochMicros stamp;
    const char* line;
};

TEST(ServerRaw, FramesOfTheCardInRawForm) {
    // Lines the bus brings start with a space, unlike answers. Without data the raw form keeps
    // both spaces around the empty field. 0x7FF is the last identifier written with three digits
    // and 0x800 the first with eight.
    const RawFrameCase cases[] = {
        {0x123, {}, 1700000000000001, " < frame 123 1700000000.000001  >"},
        {0x7FF, {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88}, 1700000000999999,
         " < frame 7FF 1700000000.999999 1122334455667788 >"},
        {0x800, {0xAB}, 1700000001000000, " < frame 00000800 1700000001.000000 AB >"},
        {0x1FFFFFFF, {0, 1, 2, 3, 4, 5, 6, 7}, 5, " < frame 1FFFFFFF 0.000005 0001020304050607 >"},
        {0x000, {0x0A}, 0, " < frame 000 0.000000 0A >"},
    };
    for (const RawFrameCase& c : cases) {
        ServerFixture f;
        const SessionId id = rawSession(f);
        f.server.received(0, frameOf(c.id, c.data), c.stamp, f.now.mono);
        EXPECT_EQ(f.read(id), c.line);
    }
}

TEST(ServerRaw, SendsTheParsedFrame) {
    struct Case {
        const char* command;
        std::uint32_t id;
        bool extended;
        std::vector<std::uint8_t> data;
    };
    // Identifiers and bytes may be short and in either case: "1" is 001 and "a" is 0A. Of 9aaaaaaa
    // only bit 31 is dropped, which leaves 1AAAAAAA.
    const Case cases[] = {
        {"< send 123 0 >", 0x123, false, {}},
        {"< send 1 2 a B >", 0x001, false, {0x0A, 0x0B}},
        {"< send 7ff 8 1 2 3 4 5 6 7 ff >", 0x7FF, false, {1, 2, 3, 4, 5, 6, 7, 0xFF}},
        {"< send 00000800 1 00 >", 0x800, true, {0}},
        {"< send 9aaaaaaa 1 01 >", 0x1AAAAAAA, true, {1}},  // bit 31 set, as SavvyCAN writes
        {"< send 1FFFFFFF 0 >", 0x1FFFFFFF, true, {}},
    };
    for (const Case& c : cases) {
        ServerFixture f;
        const SessionId id = rawSession(f, "can1");
        f.type(id, c.command);
        // An ASSERT, since the lines below read the first element.
        ASSERT_EQ(f.card.sent.size(), 1u) << c.command;
        const Submitted& s = f.card.sent[0];
        EXPECT_EQ(s.channel, 1);
        EXPECT_EQ(s.sender, id);
        EXPECT_EQ(s.frame.id, c.id) << c.command;
        EXPECT_EQ(s.frame.extended, c.extended) << c.command;
        ASSERT_EQ(s.frame.length, c.data.size()) << c.command;
        for (std::size_t i = 0; i < c.data.size(); ++i) EXPECT_EQ(s.frame.data[i], c.data[i]) << c.command;
        // An accepted send gets no answer.
        EXPECT_EQ(f.read(id), "") << c.command;
    }
}

TEST(ServerRaw, TheOkOfRawModeComesAloneBeforeAnyFrame) {
    ServerFixture f;
    const SessionId id = f.connect();
    f.type(id, "< open can0 >< rawmode >");
    // The frame arrives at the very moment of the answer to rawmode, so it is queued behind the
    // mark where the hold begins.
    f.server.received(0, frameOf(0x10, {1}), 7000000, f.now.mono);
    EXPECT_EQ(f.read(id), "< hi >< ok >< ok >");
    // The hold ends at exactly 300000 microseconds: one before that the frame is still hidden, and
    // the next step shows it with its original stamp.
    f.advance(kRawModeQuietMicros - 1);
    EXPECT_EQ(f.read(id), "");
    f.advance(1);
    EXPECT_EQ(f.read(id), " < frame 010 7.000000 01 >");
}

TEST(ServerRaw, AFrameSentReachesTheOtherClientsOfTheBusNotTheSender) {
    ServerFixture f;
    const SessionId sender = rawSession(f);
    const SessionId other = rawSession(f);
    const SessionId otherBus = rawSession(f, "can1");
    f.type(sender, "< send 321 2 01 02 >");
    EXPECT_EQ(f.read(other), "") << "nothing before the card took it";
    f.cardSendsAll();
    // The stamp is the time the card reported the send. Three calls of rawSession moved the clock
    // by 0.3 s each, hence .900000.
    EXPECT_EQ(f.read(other), " < frame 321 1700000000.900000 0102 >");
    EXPECT_EQ(f.read(sender), "");
    EXPECT_EQ(f.read(otherBus), "");
    // The counts rise once per frame the card sent, whatever the number of receivers, and the
    // bytes are data bytes only.
    EXPECT_EQ(f.server.counts(0).txPackets, 1u);
    EXPECT_EQ(f.server.counts(0).txBytes, 2u);
}

TEST(ServerRaw, ARefusedSendAnswersTheSenderAndKeepsTheSession) {
    ServerFixture f;
    const SessionId sender = rawSession(f);
    const SessionId other = rawSession(f);
    f.type(sender, "< send 321 0 >");
    // The card took the frame into its queue and failed it later, so the error reaches the sender
    // through sendDone, and the other session sees nothing.
    f.cardSendsAll(false);
    EXPECT_EQ(f.read(sender), "< error the card refused the frame >");
    EXPECT_EQ(f.read(other), "");
    f.type(sender, "< echo >");
    EXPECT_EQ(f.read(sender), "< echo >");
}

TEST(ServerRaw, AFullSendQueueHoldsTheRestOfTheInputUntilTheCardTakesMore) {
    ServerFixture f;
    const SessionId id = rawSession(f);
    f.card.full = true;
    f.type(id, "< send 001 0 >< send 002 0 >< echo >");
    // The first send waits in the session and everything behind it stays unread. The echo must not
    // be answered yet either, or commands would overtake each other.
    EXPECT_FALSE(f.server.wantsInput(id));
    EXPECT_EQ(f.read(id), "");
    f.card.full = false;
    // Any finished send on the card makes waiting sessions try again, not just one of their own.
    // Sender 999 is no session here, so this client receives frame 007 like any other member of
    // the bus.
    f.server.sendDone(0, frameOf(0x7, {}), 999, true, f.now);  // another sender's frame went out
    ASSERT_EQ(f.card.sent.size(), 2u);
    EXPECT_EQ(f.card.sent[0].frame.id, 1u);
    EXPECT_EQ(f.card.sent[1].frame.id, 2u);
    // The frame is delivered before the waiting input is taken up again, so its line comes ahead
    // of the echo.
    EXPECT_EQ(f.read(id), " < frame 007 1700000000.300000  >< echo >");
    EXPECT_TRUE(f.server.wantsInput(id));
}

TEST(ServerRaw, ErrorFramesReachRawSessionsOnly) {
    ServerFixture f;
    const SessionId raw = rawSession(f);
    const SessionId bcm = f.connect();
    f.type(bcm, "< open can0 >");
    f.read(bcm);
    f.server.errorFrame(0, text::kErrorClassBusError, 12000001);
    f.server.errorFrame(0, text::kErrorClassController, 12000002);
    // An error line carries the error class as three hex digits and the stamp, but no data.
    EXPECT_EQ(f.read(raw), " < error 080 12.000001 > < error 004 12.000002 >");
    EXPECT_EQ(f.read(bcm), "");
}

TEST(ServerQueues, ASlowClientLosesItsOwnFramesAndIsToldWhenItReadsAgain) {
    ServerFixture f;
    const SessionId slow = rawSession(f);
    const SessionId fast = rawSession(f);
    const CanFrame frame = frameOf(0x123, {1, 2, 3, 4, 5, 6, 7, 8});
    const std::string line = " < frame 123 1.000000 0102030405060708 >";
    // The line is 40 bytes, so 1048576 / 40 gives 26214 lines that fit, with 16 bytes left over.
    // The ten frames after them are lost, since none fits into the rest.
    const std::size_t fits = kSessionQueueBytes / line.size();
    std::size_t fastBytes = 0;
    for (std::size_t i = 0; i < fits + 10; ++i) {
        f.server.received(0, frame, 1000000, f.now.mono);
        // Reading after each frame keeps this queue short, which shows that the slow client costs
        // the fast one nothing.
        fastBytes += f.read(fast).size();
    }
    EXPECT_EQ(fastBytes, (fits + 10) * line.size());
    EXPECT_EQ(f.server.pending(slow, f.now.mono).size(), fits * line.size());
    const std::string got = f.read(slow);
    EXPECT_EQ(got.size(), fits * line.size());
    // The notice is added when the bytes before it are marked as written, so it comes with the
    // next read. The loss is logged at the same moment, as one line for all ten frames.
    EXPECT_EQ(f.read(slow), "< error 10 frames lost: the client read too slowly >");
    ASSERT_EQ(f.log.size(), 1u);
    EXPECT_EQ(f.log[0], "client: 10 frames lost, the client read too slowly");
}

TEST(ServerQueues, AClientThatDoesNotReadIsNotReadFrom) {
    ServerFixture f;
    const SessionId id = f.connect();
    std::string echoes;
    // Each echo is answered with 8 bytes, so 131073 of them make 1048584, which is 8 above the
    // limit even without the greeting. Answers are not dropped for lack of room; input stops
    // instead.
    for (std::size_t i = 0; i < kSessionQueueBytes / 8 + 1; ++i) echoes += "< echo >";
    f.type(id, echoes);
    EXPECT_FALSE(f.server.wantsInput(id));
    f.read(id);
    EXPECT_TRUE(f.server.wantsInput(id));
}

TEST(ServerQueues, AFloodOfGarbageIsAnsweredThenClosed) {
    ServerFixture f;
    const SessionId id = f.greeted();
    std::string flood;
    // One short of the limit: 63 bad commands leave the connection open.
    for (unsigned i = 0; i < kBadCommandLimit - 1; ++i) flood += "< nonsense >";
    f.type(id, flood);
    EXPECT_FALSE(f.server.finished(id));
    f.type(id, "< echo >");  // a good command starts the count again
    // 63 more after the good echo, which makes 126 bad inputs in all but not 64 in a row.
    f.type(id, flood);
    EXPECT_FALSE(f.server.finished(id));
    // Stray text counts like a bad command and is the 64th in a row.
    f.type(id, "x");
    const std::string answers = f.read(id);
    // finished() stays false while answers are unread, so this order of texts is what shows that
    // the closing came with the stray text and not before it.
    EXPECT_NE(answers.find(std::string{text::kStrayText} + text::kFloodClosing), std::string::npos);
    EXPECT_TRUE(f.server.finished(id));
    EXPECT_FALSE(f.server.wantsInput(id));
}

TEST(ServerQueues, AnEndlessCommandIsAnsweredAgainAndAgain) {
    ServerFixture f;
    const SessionId id = f.greeted();
    // The command has no closing bracket. Its 65 * kMaxCommandLength bytes give 64 reports, since
    // the first limit's worth is still allowed, and the 64th closes the session.
    f.type(id, "<" + std::string(kMaxCommandLength * (kBadCommandLimit + 1), 'a'));
    EXPECT_FALSE(f.server.wantsInput(id));
    EXPECT_EQ(f.read(id).size(), kBadCommandLimit * std::string{text::kTooLong}.size() +
                                      std::string{text::kFloodClosing}.size());
    EXPECT_TRUE(f.server.finished(id));
}

TEST(ServerEnd, EndAllTellsEverySessionAndClosesIt) {
    ServerFixture f;
    const SessionId a = f.connect(), b = f.connect();
    f.server.endAll();
    // The greeting was still unread: the last line goes behind it, and nothing queued is thrown
    // away.
    EXPECT_EQ(f.read(a), std::string{"< hi >"} + text::kServerEnding);
    EXPECT_TRUE(f.server.finished(a));
    f.read(b);
    EXPECT_TRUE(f.server.finished(b));
}

TEST(ServerBcm, CyclicFramesAtTheirExactPeriodUntilDeleted) {
    ServerFixture f;
    const SessionId id = f.connect();
    f.type(id, "< open can0 >< add 0 100000 123 2 AA BB >");
    f.read(id);
    // The period counts from the add, and the first frame goes out one period later, not at once.
    // The interval is given as seconds and microseconds, so "0 100000" is 100 ms.
    const MonoMicros start = f.now.mono;
    EXPECT_EQ(f.server.nextDeadline(), start + 100000);
    f.advance(99999);
    EXPECT_TRUE(f.card.sent.empty());
    f.advance(1);
    ASSERT_EQ(f.card.sent.size(), 1u);
    EXPECT_EQ(f.card.sent[0].frame.id, 0x123u);
    EXPECT_EQ(f.card.sent[0].frame.data[1], 0xBB);
    f.advance(150000);  // late: the next is still due at start + 200000, then 300000
    EXPECT_EQ(f.card.sent.size(), 2u);
    EXPECT_EQ(f.server.nextDeadline(), start + 300000);
    // The update comes at start + 250000 and changes only the data: the next frame is still due at
    // start + 300000, so 50000 more are enough.
    f.type(id, "< update 123 1 CC >");
    f.advance(50000);
    ASSERT_EQ(f.card.sent.size(), 3u);
    EXPECT_EQ(f.card.sent[2].frame.length, 1);
    EXPECT_EQ(f.card.sent[2].frame.data[0], 0xCC);
    f.type(id, "< delete 123 >");
    f.advance(1000000);
    EXPECT_EQ(f.card.sent.size(), 3u);
    // Neither update nor delete is answered when it succeeds.
    EXPECT_EQ(f.read(id), "");
}

TEST(ServerBcm, SubscriptionsInBcmForm) {
    ServerFixture f;
    const SessionId id = f.connect();
    // An interval of "0 0" lets every frame of the identifier through. Identifier 124 has no
    // subscription and must not show up.
    f.type(id, "< open can0 >< subscribe 0 0 123 >< subscribe 0 0 00000800 >");
    f.read(id);
    f.server.received(0, frameOf(0x123, {0x11, 0x22}), 2000000, f.now.mono);
    f.server.received(0, frameOf(0x124, {0x11}), 2000000, f.now.mono);
    f.server.received(0, frameOf(0x800, {}), 3000000, f.now.mono);
    EXPECT_EQ(f.read(id), " < frame 123 2.000000 11 22 > < frame 00000800 3.000000 >");
    f.type(id, "< unsubscribe 123 >");
    f.server.received(0, frameOf(0x123, {0x11, 0x22}), 2000000, f.now.mono);
    EXPECT_EQ(f.read(id), "");
}

TEST(ServerBcm, ASubscriptionWithAnIntervalPassesOneAFrameAndTheNewestAtItsEnd) {
    ServerFixture f;
    const SessionId id = f.connect();
    f.type(id, "< open can0 >< subscribe 1 0 123 >");
    f.read(id);
    // The first frame passes and starts the interval of one second. The second and third are held,
    // the third in place of the second.
    for (std::uint8_t i = 1; i <= 3; ++i) f.server.received(0, frameOf(0x123, {i}), i, f.now.mono);
    EXPECT_EQ(f.read(id), " < frame 123 0.000001 01 >");
    f.advance(999999);
    EXPECT_EQ(f.read(id), "");
    f.advance(1);
    // The held frame keeps its own stamp. Passing it starts a new interval, which is why the frame
    // after it waits again.
    EXPECT_EQ(f.read(id), " < frame 123 0.000003 03 >");
    f.server.received(0, frameOf(0x123, {4}), 4, f.now.mono);
    EXPECT_EQ(f.read(id), "") << "within the interval after the held frame";
}

TEST(ServerBcm, AFilterPassesChangesOfTheMaskedBitsOrOfTheLength) {
    ServerFixture f;
    const SessionId id = f.connect();
    f.type(id, "< open can0 >< filter 0 0 123 1 F0 >");
    f.read(id);
    // With mask F0, 1F equals 10 and is dropped, while 20 differs and passes. A second byte
    // changes the length and passes too, but its change from 00 to 01 lies outside the one-byte
    // mask and does not.
    const std::vector<std::vector<std::uint8_t>> frames = {{0x10}, {0x1F}, {0x20}, {0x20, 0}, {0x20, 1}};
    for (const auto& data : frames) f.server.received(0, frameOf(0x123, data), 0, f.now.mono);
    EXPECT_EQ(f.read(id), " < frame 123 0.000000 10 > < frame 123 0.000000 20 > < frame 123 0.000000 20 00 >");
}

TEST(ServerBcm, SendsOfBcmModeAreEchoedInBcmFormToSubscribers) {
    ServerFixture f;
    const SessionId sender = f.connect();
    const SessionId other = f.connect();
    f.type(sender, "< open can0 >< send 123 1 05 >");
    // The subscription is made after the send command but before the card has sent the frame, and
    // that is early enough to receive it.
    f.type(other, "< open can0 >< subscribe 0 0 123 >");
    f.read(sender);
    f.read(other);
    f.cardSendsAll();
    EXPECT_EQ(f.read(other), " < frame 123 1700000000.000000 05 >");
    EXPECT_EQ(f.read(sender), "");
}

TEST(ServerControl, StatisticsEveryIntervalUntilZero) {
    ServerFixture f;
    const SessionId id = f.connect();
    const SessionId sender = rawSession(f);
    // This interval is in milliseconds, so 500 means 500000 microseconds of the test's clock.
    f.type(id, "< open can0 >< controlmode >< statistics 500 >");
    f.read(id);
    f.server.received(0, frameOf(0x1, {1, 2, 3}), 0, f.now.mono);
    f.type(sender, "< send 2 2 0 0 >");
    f.cardSendsAll();
    f.advance(499999);
    // Frames went both ways on the bus by now, yet a session in control mode gets none of them.
    EXPECT_EQ(f.read(id), "");
    f.advance(1);
    // The order is received bytes, received packets, sent bytes, sent packets: 3 bytes in one
    // frame from the card, 2 bytes in one frame to it.
    EXPECT_EQ(f.read(id), " < stat 3 1 2 1 >");
    f.advance(500000);
    // The same numbers again: they are totals, not counts per interval.
    EXPECT_EQ(f.read(id), " < stat 3 1 2 1 >");
    f.type(id, "< statistics 0 >");
    f.advance(5000000);
    EXPECT_EQ(f.read(id), "");
}

}  // namespace
}  // namespace tlvcand::test
