// tlvctl's commands end to end over a card in memory.
#include "tool_fixture.h"

#include <algorithm>

#include "command_line.h"
#include "tool_text.h"

namespace tlv {
namespace {

TEST_F(TlvctlTest, BadArgumentsExitWithTwoAndAMessageBeforeTouchingTheCard) {
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"frobnicate"},
        {"send"},
        {"send", "0"},
        {"send", "0", "780"},
        {"send", "0", "780#R"},
        {"send", "0", "780##1"},
        {"send", "0", "780#010203040506070809"},
        {"send", "0", "780#01", "-b", "2M"},
        {"send", "0", "780#01", "extra"},
        {"gen", "0", "-g", "fast"},
        {"gen", "0", "-I", "zz"},
        {"gen", "0", "-D", "0A3C0B", "-L", "2"},
        {"gen", "0", "-q"},
        {"dump", "-x"},
        {"requests", "-s"},
        {"requests", "-x"},
        {"fault"},
        {"fault", "refuse-send", "0"},
        {"fault", "fail", "SEND"},
        {"fault", "channel-count", "many"},
        {"config", "devices", "0-32"},
        {"config", "bogus", "1"},
        {"config", "tx-queue", "0"},
        {"config", "ack-node", "maybe"},
        {"fault", "bit-errors", "0"},
        {"reset", "now"},
    };
    for (const std::vector<std::string>& args : cases) {
        std::string line;
        for (const std::string& word : args) line += word + " ";
        SCOPED_TRACE(line);
        EXPECT_EQ(run(args), kExitUsage);
        EXPECT_NE(err.find("tlvctl: "), std::string::npos);
    }
    EXPECT_EQ(connects, 0);
}

// The card checks the ranges; the tool says what it refused and changes nothing.
TEST_F(TlvctlTest, ValuesTheCardDoesNotTakeAreReportedAsItsRefusal) {
    const std::vector<std::vector<std::string>> cases = {
        {"send", "20", "780#01"},
        {"status", "20"},
        {"gen", "0", "-b", "125k", "-L", "9"},
        {"gen", "0", "-b", "125k", "-s", "4"},
        {"gen", "stop", "5"},
        {"fault", "refuse-send", "20", "1"},
        {"fault", "fail", "GET_MSG", "20"},
        {"fault", "short-counters", "0", "20"},
        {"fault", "add-errors", "TLVDEV_20", "1"},
        {"config", "devices", "0-20"},
        {"config", "channels", "0"},
        {"config", "channels", "21"},
        {"config", "queue", "0"},
        {"config", "queue", "513"},
        {"config", "tx-queue", "0", "0"},
        {"config", "tx-queue", "0", "257"},
        {"config", "tx-queue", "20", "1"},
        {"fault", "bit-errors", "20", "1"},
        {"config", "empty-getmsg", "8"},
    };
    for (const std::vector<std::string>& args : cases) {
        std::string line;
        for (const std::string& word : args) line += word + " ";
        SCOPED_TRACE(line);
        EXPECT_EQ(run(args), kExitFailed);
        EXPECT_EQ(err.find("tlvctl: the card refused "), 0u) << err;
    }
    ASSERT_EQ(run({"config"}), kExitOk);
    EXPECT_NE(out.find("card: devices=0,1 channels-per-card=2 queue=256 empty-getmsg=0xFF"), std::string::npos)
        << out;
}

TEST_F(TlvctlTest, HelpListsEveryCommandAndShowsExamples) {
    EXPECT_EQ(run({"--help"}), kExitOk);
    const std::string help = out;
    for (const char* command : {"status", "send", "gen", "dump", "play", "requests", "fault", "config", "reset"}) {
        EXPECT_NE(help.find("\n  " + std::string(command) + " "), std::string::npos) << command;
        run({command});  // dispatched, whatever it then says about its arguments
        EXPECT_EQ(err.find("unknown command"), std::string::npos) << command;
    }
    EXPECT_NE(help.find("tlvctl send 0 780#0A3C0B"), std::string::npos);
    EXPECT_NE(help.find("above 0x1FFFFFFF"), std::string::npos);
    EXPECT_NE(help.find("options may stand before, between or after its operands"), std::string::npos);
    EXPECT_NE(help.find("tlvctl --version"), std::string::npos);
}

// The figures written out here rather than taken from the facts table, so that a help text whose
// facts were not filled in, or a changed fact, fails.
TEST_F(TlvctlTest, HelpStatesTheCardsLimitsWithTheirValues) {
    ASSERT_EQ(run({"--help"}), kExitOk);
    EXPECT_NE(out.find("receive queue capacity in frames (1-512)"), std::string::npos) << out;
    EXPECT_NE(out.find("The card holds 1024 frames of a play"), std::string::npos) << out;
    EXPECT_NE(out.find("DEV is a device number or TLVDEV_n."), std::string::npos) << out;
    // The search is for a single character, so the help text cannot use @ for anything else
    // without failing here.
    EXPECT_EQ(out.find('@'), std::string::npos) << "a fact left unfilled: " << out;
}

// What the faults do to the frames and counters, how much of a log play reads, what lost output
// does: behaviour a reader cannot see from the usage lines alone.
TEST_F(TlvctlTest, HelpSaysWhatTheFaultsDoAndWhatPlayReads) {
    ASSERT_EQ(run({"--help"}), kExitOk);
    for (const char* said : {"above 8 as no message (the frame waits for the next)", "(they stop at 4294967295)",
                             "lines added while it plays are not played", "a read that fails",
                             "or the card's clock was moved ahead", "Output that cannot be written"})
        EXPECT_NE(out.find(said), std::string::npos) << said;
}

// The names are checked both ways: each code in the table below must be named in the help, and
// each name in the help must be taken by fault fail. A name missing on either side fails.
TEST_F(TlvctlTest, HelpAnswersEverySpellingAndNamesEveryRequestFaultFailTakes) {
    ASSERT_EQ(run({"--help"}), kExitOk);
    const std::string help = out;
    for (const char* spelling : {"-h", "/?", "help"}) {
        EXPECT_EQ(run({spelling}), kExitOk) << spelling;
        EXPECT_EQ(out, help) << spelling;
    }
    const std::string head = "CODE of fault fail, with or without IOCTL_CAN_: ";
    const std::size_t start = help.find(head);
    ASSERT_NE(start, std::string::npos) << help;
    // The list is what stands between head and the first full stop at a line end. It has to stay
    // on one line: only leading spaces are stripped from a name, so a line break after a comma
    // would stay in the name and the comparison below would miss it.
    std::istringstream names(help.substr(start + head.size(), help.find(".\n", start) - start - head.size()));
    std::vector<std::string> listed;
    // A name of nothing but spaces would make substr throw, as find_first_not_of then gives npos.
    for (std::string name; std::getline(names, name, ',');) listed.push_back(name.substr(name.find_first_not_of(' ')));
    // Written out by hand, so a new request code is checked only once it is added here.
    for (std::uint32_t code : {brenlo::IOCTL_CAN_SEND_MSG, brenlo::IOCTL_CAN_GET_MSG, brenlo::IOCTL_CAN_RESET_QUEUE,
                               brenlo::IOCTL_CAN_BLINK_COMMS_LED, brenlo::IOCTL_CAN_BLINK_ERROR_LED,
                               brenlo::IOCTL_CAN_READ_STATUS, brenlo::IOCTL_CAN_SET_BUS_PARAM,
                               brenlo::IOCTL_CAN_GET_ERROR_COUNTERS, brenlo::IOCTL_CAN_RESET_ERROR_COUNTERS,
                               brenlo::IOCTL_CAN_DISABLE, brenlo::IOCTL_CAN_GET_CHANNEL_COUNT}) {
        EXPECT_NE(std::find(listed.begin(), listed.end(), requestCodeName(code)), listed.end()) << code;
    }
    // No count is given, so each fault is set for one request. Nothing is sent to the device
    // afterwards: only the acceptance of the name matters.
    for (const std::string& name : listed) EXPECT_EQ(run({"fault", "fail", name, "0"}), kExitOk) << name << err;
}

TEST_F(TlvctlTest, SendPutsARemoteFrameOnTheBusAtTheDevicesBitRateAndDumpShowsIt) {
    // Gives device 0 the 125 kbit/s that the first send takes over, as it names no rate. The
    // second send overrides it with -b.
    busParam(0);
    EXPECT_EQ(run({"send", "TLVDEV_0", "780#0A3C0B"}), kExitOk) << err;
    EXPECT_EQ(run({"send", "0", "123#", "-b", "250k"}), kExitOk) << err;
    // A frame is logged when it has left the bus, so the clock must move before dump can show the
    // two.
    card.advance(5000);
    ASSERT_EQ(run({"dump"}), kExitOk);
    std::istringstream lines(out);
    std::string first, second;
    std::getline(lines, first);
    std::getline(lines, second);
    EXPECT_NE(first.find(") REMOTE 780#0A3C0B"), std::string::npos) << first;
    EXPECT_NE(second.find(") REMOTE 123#"), std::string::npos) << second;
    // Sequence numbers start at 0, so -s 1 skips 780# and shows 123# alone. It went out at 250
    // kbit/s while device 0 listens at 125 kbit/s: nobody received it, hence the dash, and device
    // 0 counted a bus error.
    ASSERT_EQ(run({"dump", "-s", "1", "-v"}), kExitOk);
    EXPECT_NE(out.find("REMOTE 123#  250000 bit/s to - bus-error 0"), std::string::npos) << out;
}

TEST_F(TlvctlTest, SendToADeviceOffTheBusNeedsABitRate) {
    // The arguments are well formed and only the state of the card shows that no rate is known, so
    // this is kExitFailed and not kExitUsage.
    EXPECT_EQ(run({"send", "1", "780#01"}), kExitFailed);
    EXPECT_NE(err.find("TLVDEV_1 is not on the bus"), std::string::npos);
}

TEST_F(TlvctlTest, GenStartsAGeneratorWithTheGivenModes) {
    busParam(1, 1);
    ASSERT_EQ(run({"gen", "1", "-s", "2", "-g", "10", "-I", "123", "-D", "0A0B", "-n", "3"}), kExitOk) << err;
    card.advance(100000);
    ASSERT_EQ(run({"dump"}), kExitOk);
    // 123#0A0B at 250 kbit/s: 63 bits with their stuff bits and 3 of interframe space, 264 us.
    EXPECT_EQ(out, "(0000000001.000264) GEN2 123#0A0B\n"
                   "(0000000001.010264) GEN2 123#0A0B\n"
                   "(0000000001.020264) GEN2 123#0A0B\n");
    ASSERT_EQ(run({"gen", "1", "-I", "i", "-D", "r", "-L", "r", "-b", "03:1C"}), kExitOk) << err;
    ASSERT_EQ(run({"status"}), kExitOk);
    EXPECT_NE(out.find("GEN0 rate=125000 gap=200000us id=increment data=random"), std::string::npos) << out;
    ASSERT_EQ(run({"gen", "1", "-s", "1", "-I", "1F334455", "-D", "11.22.33", "-n", "9"}), kExitOk) << err;
    ASSERT_EQ(run({"status"}), kExitOk);
    EXPECT_NE(out.find("GEN1 rate=250000 gap=200000us id=1F334455 data=112233 "), std::string::npos) << out;
    ASSERT_EQ(run({"gen", "stop"}), kExitOk);
    ASSERT_EQ(run({"status"}), kExitOk);
    EXPECT_EQ(out.find("GEN0"), std::string::npos);
}

TEST_F(TlvctlTest, DumpFollowsTheBusLog) {
    busParam(0);
    // The clock is not advanced before dump -f, so the frame has still to leave the bus when
    // following begins. A dump that read only once would miss it.
    ASSERT_EQ(run({"send", "0", "001#"}), kExitOk);
    ASSERT_EQ(run({"dump", "-f"}), kExitOk);  // three polls, 100 ms apart
    EXPECT_EQ(polls, 3);
    EXPECT_NE(out.find("REMOTE 001#"), std::string::npos);
}

TEST_F(TlvctlTest, FaultsAndConfigurationReachTheCard) {
    EXPECT_EQ(run({"fault", "refuse-send", "1", "749"}), kExitOk) << err;
    EXPECT_EQ(run({"fault", "fail", "get_msg", "any", "2"}), kExitOk) << err;
    EXPECT_EQ(run({"fault", "channel-count", "0"}), kExitOk) << err;
    EXPECT_EQ(run({"fault", "add-errors", "0", "5", "6"}), kExitOk) << err;
    EXPECT_EQ(run({"config", "devices", "0-3"}), kExitOk) << err;
    EXPECT_EQ(run({"config", "channels", "4"}), kExitOk) << err;
    EXPECT_EQ(run({"config", "empty-getmsg", "fail"}), kExitOk) << err;
    EXPECT_EQ(run({"config", "tx-queue", "1", "256"}), kExitOk) << err;
    EXPECT_EQ(run({"config", "ack-node", "off"}), kExitOk) << err;
    EXPECT_EQ(run({"fault", "bit-errors", "1", "32"}), kExitOk) << err;
    ASSERT_EQ(run({"status", "1"}), kExitOk);
    EXPECT_NE(out.find("tx-queue=0/256 error-active tec=0 rec=0"), std::string::npos) << out;
    EXPECT_NE(out.find("bit-errors=32"), std::string::npos) << out;
    EXPECT_NE(out.find(" ack-node=off "), std::string::npos) << out;
    EXPECT_NE(out.find("card: devices=0,1,2,3 channels-per-card=4 queue=256 empty-getmsg=fail channel-count=0"),
              std::string::npos) << out;
    EXPECT_NE(out.find("TLVDEV_1 present channel=1"), std::string::npos) << out;
    EXPECT_NE(out.find("refuse-sends=749"), std::string::npos) << out;
    ASSERT_EQ(run({"status"}), kExitOk);
    EXPECT_NE(out.find("TLVDEV_0 present channel=0 handles=0 off-bus rate=0 (00:00) filters=0000/0000,0000/0000 queue=0 errors=5 overruns=6"),
              std::string::npos) << out;
    EXPECT_NE(out.find("TLVDEV_3"), std::string::npos);
    EXPECT_NE(out.find("tx-queue=0/32"), std::string::npos) << "the others keep the default";
    EXPECT_EQ(run({"reset"}), kExitOk);
    ASSERT_EQ(run({"config"}), kExitOk);
    EXPECT_NE(out.find("devices=0,1 channels-per-card=2"), std::string::npos) << out;
    EXPECT_NE(out.find(" ack-node=on "), std::string::npos) << out;
}

TEST_F(TlvctlTest, RequestsListWhatReachedTheDevices) {
    const std::uint8_t led[3] = {1, 5, 0};
    std::uint32_t returned = 0;
    // Sent from the device side, not through the tool. No busParam comes first, because its own
    // request would be logged and take #0. With no output buffer the line ends in out=0/0.
    ASSERT_TRUE(card.deviceRequest(1, brenlo::IOCTL_CAN_BLINK_COMMS_LED, led, 3, nullptr, 0, &returned));
    ASSERT_EQ(run({"requests"}), kExitOk);
    EXPECT_EQ(out, "(0000000001.000000) #0 TLVDEV_1 BLINK_COMMS_LED in=3 01 05 00 out=0/0 ok\n");
}

// Where the two sides of a field differ: what one device sent is what the other received.
TEST_F(TlvctlTest, StatusShowsWhatEachDeviceSentAndReceived) {
    busParam(0);
    busParam(1);
    brenlo::CanMsgRecord frame{};
    frame.cardChannel = 0;
    frame.length = 1;
    frame.identifier = 0x123;
    std::uint32_t returned = 0;
    ASSERT_TRUE(card.deviceRequest(0, brenlo::IOCTL_CAN_SEND_MSG, &frame, sizeof frame, nullptr, 0, &returned));
    card.advance(1000);
    ASSERT_EQ(run({"status"}), kExitOk);
    EXPECT_NE(out.find("TLVDEV_0 present channel=0 handles=1 on-bus rate=125000 (03:1C) filters=0000/FFFF,0000/FFFF "
                       "queue=0 errors=0 overruns=0 sent=1 received=0 "),
              std::string::npos) << out;
    EXPECT_NE(out.find("TLVDEV_1 present channel=1 handles=1 on-bus rate=125000 (03:1C) filters=0000/FFFF,0000/FFFF "
                       "queue=1 errors=0 overruns=0 sent=0 received=1 "),
              std::string::npos) << out;
}

// Each handle of a device on a line of its own under the device: its own queue and counters.
TEST_F(TlvctlTest, StatusShowsEachHandleUnderItsDevice) {
    busParam(1);
    const std::uint32_t second = card.openHandle(1);
    const std::uint32_t offBus = card.openHandle(1);
    ASSERT_TRUE(card.control().setQueueCapacity(1));
    busParam(1, 3, second);
    ASSERT_TRUE(card.control().sendRemoteFrame(remoteFrame(0x03, 0x1C, 0x10)));
    ASSERT_TRUE(card.control().sendRemoteFrame(remoteFrame(0x03, 0x1C, 0x11)));
    card.advance(5000);
    const std::uint8_t channel = 1;
    std::uint8_t message[16] = {};
    std::uint32_t returned = 0;
    ASSERT_TRUE(card.handleRequest(second, brenlo::IOCTL_CAN_GET_MSG, &channel, 1, message, sizeof message, &returned));
    ASSERT_EQ(run({"status", "1"}), kExitOk);
    const std::string device = out.substr(out.find("TLVDEV_1 "));
    EXPECT_NE(device.find("\n  handle 0 on-bus filters=0000/FFFF,0000/FFFF queue=1 errors=0 overruns=1 received=1 status=0x07\n"
                          "  handle " + std::to_string(second) +
                          " on-bus filters=0000/FFFF,0000/FFFF queue=0 errors=0 overruns=1 received=1 status=0x06\n"
                          "  handle " + std::to_string(offBus) +
                          " off-bus filters=0000/0000,0000/0000 queue=0 errors=0 overruns=0 received=0 status=0x02\n"),
              std::string::npos)
        << out;
}

// A short answer into a larger buffer: out= gives the bytes returned first, then the buffer's size.
TEST_F(TlvctlTest, RequestsShowAShortAnswerAsReturnedOverSize) {
    ASSERT_EQ(run({"fault", "short-counters", "0", "4"}), kExitOk) << err;
    const std::uint8_t channel = 0;
    std::uint8_t answer[20] = {};
    std::uint32_t returned = 0;
    // A short answer is still a success: the call returns true with 4 of the 20 bytes, and the log
    // line ends in ok.
    ASSERT_TRUE(card.deviceRequest(0, brenlo::IOCTL_CAN_GET_ERROR_COUNTERS, &channel, 1, answer, sizeof answer, &returned));
    ASSERT_EQ(returned, 4u);
    ASSERT_EQ(run({"requests"}), kExitOk);
    EXPECT_NE(out.find(" #0 TLVDEV_0 GET_ERROR_COUNTERS in=1 00 out=4/20 00 00 00 00 ok\n"), std::string::npos) << out;
}

// After a reset nothing of what ran before goes on: no generator, no frame on the bus.
TEST_F(TlvctlTest, ResetStopsTheGeneratorsAndTheBusStaysQuietAfterIt) {
    busParam(0);
    ASSERT_EQ(run({"gen", "0", "-g", "1"}), kExitOk) << err;
    ASSERT_EQ(run({"gen", "0", "-s", "3", "-g", "0.5"}), kExitOk) << err;
    // Nothing advances the clock before the reset, so this frame is still under way when the reset
    // comes.
    ASSERT_EQ(run({"send", "0", "780#01"}), kExitOk) << err;
    ASSERT_EQ(run({"reset"}), kExitOk);
    // One second is far longer than the 1 ms and 0.5 ms gaps, so a generator that survived the
    // reset would have filled the log.
    card.advance(1000000);
    ASSERT_EQ(run({"status"}), kExitOk);
    EXPECT_EQ(out.find("GEN"), std::string::npos) << out;
    EXPECT_NE(out.find(" bus-log=0 "), std::string::npos) << out;
    ASSERT_EQ(run({"dump"}), kExitOk);
    EXPECT_EQ(out, "");
}

// --help: a fault's count N is 1 unless given.
TEST_F(TlvctlTest, AFaultWithoutACountLastsForOneRequest) {
    busParam(0);
    const struct {
        std::vector<std::string> args;
        std::uint32_t code;
        std::uint32_t outSize;
        bool faultOk;
        std::uint32_t faultReturned;
        std::uint32_t normalReturned;
    } cases[] = {
        {{"fault", "fail", "GET_MSG", "0"}, brenlo::IOCTL_CAN_GET_MSG, 16, false, 0, 16},
        {{"fault", "getmsg-length", "0", "12"}, brenlo::IOCTL_CAN_GET_MSG, 16, true, 16, 16},
        {{"fault", "short-counters", "0", "4"}, brenlo::IOCTL_CAN_GET_ERROR_COUNTERS, 20, true, 4, 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[1]);
        ASSERT_EQ(run(c.args), kExitOk) << err;
        const std::uint8_t channel = 0;
        // The same request goes out twice: the first must meet the fault, the second the normal
        // answer. A fault that lasted longer than one request would show in the second.
        for (const bool faulted : {true, false}) {
            std::uint8_t answer[20] = {};
            std::uint32_t returned = 0;
            const bool ok = card.deviceRequest(0, c.code, &channel, 1, answer, c.outSize, &returned);
            EXPECT_EQ(ok, faulted ? c.faultOk : true) << (faulted ? "first" : "second");
            EXPECT_EQ(returned, faulted ? c.faultReturned : c.normalReturned) << (faulted ? "first" : "second");
            // Byte 11 of the answer holds the length. The getmsg-length row gives 12 first and
            // then 0xFF, the card's default answer for an empty queue. In the fail row the first
            // request has no answer to look at, which is why ok is tested.
            if (c.code == brenlo::IOCTL_CAN_GET_MSG && ok) EXPECT_EQ(answer[11], faulted && c.faultOk ? 12 : 0xFF);
        }
    }
}

// --help: a generator's seed is 1 and its count 0 (until stopped) unless given.
TEST_F(TlvctlTest, AGeneratorsSeedIsOneAndItRunsUntilStoppedUnlessGiven) {
    const auto framesOf = [this](const std::vector<std::string>& options) {
        run({"reset"});
        busParam(0);
        std::vector<std::string> args = {"gen", "0", "-g", "1", "-I", "r", "-D", "r", "-L", "r"};
        args.insert(args.end(), options.begin(), options.end());
        EXPECT_EQ(run(args), kExitOk) << err;
        card.advance(10500);
        EXPECT_EQ(run({"dump"}), kExitOk);
        std::string frames;
        std::istringstream lines(out);
        for (std::string line; std::getline(lines, line);) frames += line.substr(line.find(" GEN0 ")) + "\n";
        return frames;
    };
    const std::string unseeded = framesOf({});
    ASSERT_EQ(std::count(unseeded.begin(), unseeded.end(), '\n'), 11) << unseeded;  // due each ms from 0, left by 10.5 ms
    EXPECT_EQ(framesOf({"-S", "1"}), unseeded);
    EXPECT_NE(framesOf({"-S", "2"}), unseeded);

    framesOf({});
    card.advance(60000000);
    ASSERT_EQ(run({"status"}), kExitOk);
    EXPECT_NE(out.find("GEN0 rate=125000 gap=1000us"), std::string::npos) << out;
    EXPECT_EQ(out.find("remaining="), std::string::npos) << out;
}

TEST_F(TlvctlTest, EntriesLostFromALogAreCountedOnStandardErrorByDumpAndRequests) {
    // More than a log holds: 5000 frames on the bus, each with a request for its bus parameters.
    busParam(0);
    ASSERT_EQ(run({"gen", "0", "-g", "0", "-n", "5000"}), kExitOk) << err;
    CtlCardStateRecord state{};
    // Moves on in steps of 100 ms until 5000 frames are logged, giving up after 100 steps, which
    // is 10 s on the card's clock. The assertion on busLogNextSeq below catches a loop that gave
    // up.
    for (int step = 0; step < 100 && state.busLogNextSeq < 5000; ++step) {
        card.advance(100000);
        ASSERT_TRUE(card.control().cardState(state));
    }
    // With the busParam at the top this makes 5001 requests. The gen command adds none to the
    // request log, so 5001 - 4096 = 905 are lost there, against 5000 - 4096 = 904 frames if the
    // bus log stands at 5000.
    for (int i = 0; i < 5000; ++i) busParam(0);
    ASSERT_GE(static_cast<std::uint64_t>(state.busLogNextSeq), 5000u);

    const struct {
        std::vector<std::string> args;
        std::string notice;
    } cases[] = {
        {{"dump"}, "tlvctl: " + std::to_string(state.busLogNextSeq - 4096) + " frames lost before sequence "},
        {{"requests"}, "tlvctl: " + std::to_string(5001 - 4096) + " requests lost before sequence "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0]);
        ASSERT_EQ(run(c.args), kExitOk);
        // rfind from position 0 matches only at the very start, so the notice must come first. The
        // sequence number that ends it is left open.
        EXPECT_EQ(err.rfind(c.notice, 0), 0u) << err;
        EXPECT_EQ(out.find("lost"), std::string::npos) << "standard output holds only entries";
    }
}

// dump -f while another client resets the card: the frames after the reset are shown, the reset
// and the frames it emptied from the log before dump read them are said on standard error.
TEST_F(TlvctlTest, DumpFollowingTheCardAcrossAResetShowsTheResetAndEveryFrameAfterIt) {
    int step = 0;
    environment.sleep = [this, &step](unsigned) {
        card.advance(100000);
        CtlRemoteFrameRecord frame = remoteFrame(3, 0x1C, static_cast<std::uint32_t>(0x100 + step), {});
        if (step == 0) {
            ASSERT_TRUE(card.control().sendRemoteFrame(frame));  // sent, then emptied by the reset
            // Lets frame 100# reach the log as sequence 1 before the reset empties it; otherwise
            // no frame would be lost. Numbering goes on across the reset, so 200# becomes sequence
            // 2.
            card.advance(10000);
            ASSERT_TRUE(card.control().resetToDefaults());
        }
        frame.identifier = static_cast<std::uint32_t>(0x200 + step);
        // The reset took device 0 off the bus, but this record carries its own bit timing and
        // needs no device's rate.
        ASSERT_TRUE(card.control().sendRemoteFrame(frame));
        card.advance(10000);
        ++step;
    };
    // Following ends after the third sleep, so frame 202#, sent in that sleep, is not among those
    // expected below.
    environment.keepFollowing = [&step] { return step < 3; };
    busParam(0);
    ASSERT_EQ(run({"send", "0", "001#"}), kExitOk);
    card.advance(10000);
    ASSERT_EQ(run({"dump", "-f"}), kExitOk);  // reads before each of the three sleeps
    EXPECT_EQ(out.find("100#"), std::string::npos) << out;
    for (const char* frame : {"REMOTE 001#", "REMOTE 200#", "REMOTE 201#"})
        EXPECT_NE(out.find(frame), std::string::npos) << frame << " in\n" << out;
    EXPECT_EQ(err, "tlvctl: the card was reset after sequence 1 (its logs emptied)\n"
                   "tlvctl: 1 frame lost before sequence 2\n");
}

// A card started afresh under dump -f (its driver restarted): its numbers went back, which dump
// says, and it shows the new card's frames from the first.
TEST_F(TlvctlTest, DumpFollowingACardStartedAfreshShowsItsFramesFromTheFirst) {
    // Passes each request to the card that to points at. Changing the pointer swaps the card while
    // dump keeps the transport it connected to.
    struct Switch : ControlTransport {
        // Not owned and without an initial value: it has to be set before the first request.
        ControlTransport* to;
        bool request(std::uint32_t code, const void* in, std::uint32_t inSize, void* out, std::uint32_t outSize,
                     std::uint32_t* returned) override {
            return to->request(code, in, inSize, out, outSize, returned);
        }
    };
    InProcessCard fresh;
    Switch transport;
    transport.to = &card;
    environment.connect = [&transport](std::string&) -> ControlTransport* { return &transport; };
    bool switched = false;
    environment.sleep = [&](unsigned) {
        // The swap happens in the first sleep only; later polls go on reading the same new card.
        if (switched) return;
        switched = true;
        transport.to = &fresh;
        ASSERT_TRUE(fresh.control().sendRemoteFrame(remoteFrame(3, 0x1C, 0x321, {})));
        fresh.advance(10000);
    };
    busParam(0);
    // Two frames on the old card bring dump to sequence 2, while the new card logs one and stands
    // at 1. The number going back is what shows the new start, so the new card needs fewer frames
    // than the old.
    for (const char* frame : {"001#", "002#"}) {
        ASSERT_EQ(run({"send", "0", frame}), kExitOk);
        card.advance(10000);
    }
    ASSERT_EQ(run({"dump", "-f"}), kExitOk);
    EXPECT_NE(out.find("REMOTE 002#"), std::string::npos) << out;
    EXPECT_NE(out.find("REMOTE 321#"), std::string::npos) << out;
    EXPECT_EQ(err, "tlvctl: the bus log's numbers went back from 2 to 1 (the card started afresh): from its oldest frame on\n");
}

// A sequence number past the end of a log is said, and reading goes on from the end.
TEST_F(TlvctlTest, ASequencePastTheEndOfALogIsReported) {
    busParam(0);
    ASSERT_EQ(run({"send", "0", "001#"}), kExitOk);
    card.advance(10000);
    ASSERT_EQ(run({"dump", "-s", "5"}), kExitOk);
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, "tlvctl: sequence 5 is past the end of the bus log (its next entry is 1): from 1 on\n");
    // The largest 64-bit number must be reported like any other. The next entry is 1 because only
    // the busParam reached the request log; the send did not.
    ASSERT_EQ(run({"requests", "-s", "18446744073709551615"}), kExitOk);
    EXPECT_EQ(err, "tlvctl: sequence 18446744073709551615 is past the end of the request log (its next entry is 1): from 1 on\n");
}

// Every number a command reads takes the largest value it names, written any way, and refuses
// the next one with the largest in the message.
TEST_F(TlvctlTest, NumberReadersTakeTheirLargestValueAndRefuseTheNext) {
    // Puts device 0 on the bus so that the gen rows, which give no -b, have a rate and can
    // succeed.
    busParam(0);
    // The limits are 2^64 - 1 for sequence numbers and 2^32 - 1 for counts and seeds. Hexadecimal
    // and a long run of leading zeros must not change what is accepted: the value counts, not the
    // number of digits.
    const struct {
        std::vector<std::string> largest;
        std::vector<std::string> above;
        const char* refusal;
    } cases[] = {
        {{"dump", "-s", "18446744073709551615"}, {"dump", "-s", "18446744073709551616"},
         "sequence number after -s must be a number up to 18446744073709551615: '18446744073709551616'"},
        {{"dump", "-s", "0xFFFFFFFFFFFFFFFF"}, {"dump", "-s", "0x10000000000000000"}, "up to 18446744073709551615"},
        {{"dump", "-s", "000000000000000000000018446744073709551615"}, {"dump", "-s", "99999999999999999999"},
         "up to 18446744073709551615"},
        {{"requests", "-s", "18446744073709551615"}, {"requests", "-s", "18446744073709551616"}, "up to 18446744073709551615"},
        {{"gen", "0", "-n", "4294967295"}, {"gen", "0", "-n", "4294967296"}, "count after -n must be a number up to 4294967295"},
        {{"gen", "0", "-S", "0xFFFFFFFF"}, {"gen", "0", "-S", "0x100000000"}, "seed after -S must be a number up to 4294967295"},
        {{"fault", "refuse-send", "0", "4294967295"}, {"fault", "refuse-send", "0", "4294967296"}, "up to 4294967295"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.largest.back());
        EXPECT_EQ(run(c.largest), kExitOk) << err;
        // A sequence number this large lies past the end of the log, which dump and requests
        // report on standard error while still succeeding. So err may hold text, and only the
        // parsing message is ruled out.
        EXPECT_EQ(err.find("must be a number"), std::string::npos) << err;
        EXPECT_EQ(run(c.above), kExitUsage);
        EXPECT_NE(err.find(c.refusal), std::string::npos) << err;
    }
}

// Options stand anywhere among the operands, as getopt takes them: every order puts the same
// frame on the bus at the rate of its -b, and the generator gets the same settings.
TEST_F(TlvctlTest, OptionsAreTakenBeforeBetweenAndAfterTheOperands) {
    const std::vector<std::vector<std::string>> sends = {
        {"send", "0", "100#01", "-b", "250k"},
        {"send", "-b", "250k", "0", "100#01"},
        {"send", "0", "-b", "250k", "100#01"},
    };
    for (const std::vector<std::string>& order : sends) {
        SCOPED_TRACE(order[1] + " " + order[2]);
        ASSERT_EQ(run({"reset"}), kExitOk);
        ASSERT_EQ(run(order), kExitOk) << err;
        card.advance(5000);
        ASSERT_EQ(run({"dump", "-v"}), kExitOk);
        EXPECT_NE(out.find("REMOTE 100#01  250000 bit/s"), std::string::npos) << out;
    }
    const std::vector<std::vector<std::string>> gens = {
        {"gen", "1", "-s", "2", "-I", "123", "-b", "250k"},
        {"gen", "-s", "2", "1", "-I", "123", "-b", "250k"},
        {"gen", "-s", "2", "-I", "123", "-b", "250k", "1"},
    };
    for (const std::vector<std::string>& order : gens) {
        SCOPED_TRACE(order[1]);
        ASSERT_EQ(run({"reset"}), kExitOk);
        ASSERT_EQ(run(order), kExitOk) << err;
        ASSERT_EQ(run({"status"}), kExitOk);
        EXPECT_NE(out.find("GEN2 rate=250000 gap=200000us id=123 "), std::string::npos) << out;
    }
    busParam(0);
    ASSERT_EQ(run({"send", "0", "123#"}), kExitOk);
    ASSERT_EQ(run({"send", "0", "456#"}), kExitOk);
    card.advance(5000);
    for (const std::vector<std::string>& order :
         {std::vector<std::string>{"dump", "-s", "1", "456:7FF"}, {"dump", "456:7FF", "-s", "1"}}) {
        ASSERT_EQ(run(order), kExitOk) << err;
        EXPECT_EQ(out.find("123#"), std::string::npos) << out;
        EXPECT_NE(out.find("REMOTE 456#"), std::string::npos) << out;
    }
}

TEST_F(TlvctlTest, VersionNamesTheToolAndItsVersion) {
    ASSERT_EQ(run({"--version"}), kExitOk);
    EXPECT_EQ(out, "tlvctl " TLVCTL_VERSION "\n");
    EXPECT_EQ(run({"--version", "now"}), kExitUsage);
    EXPECT_EQ(connects, 0);
}

TEST(OperandsBeforeOptions, MovesEachOptionWithItsValueBehindTheOperandsInTheirOrder) {
    const struct {
        std::vector<std::string> words;
        const char* options;
        std::vector<std::string> arranged;
    } cases[] = {
        {{"0", "100#01", "-b", "125k"}, "b:", {"0", "100#01", "-b", "125k"}},
        {{"-b", "125k", "0", "100#01"}, "b:", {"0", "100#01", "-b", "125k"}},
        {{"0", "-b", "125k", "100#01"}, "b:", {"0", "100#01", "-b", "125k"}},
        {{"-f", "123:7FF", "-s", "4", "-v"}, "s:fv", {"123:7FF", "-f", "-s", "4", "-v"}},
        {{"-v", "-s", "-f"}, "s:fv", {"-v", "-s", "-f"}},            // -s takes -f as its value
        {{"-t", "-", "-l", "i"}, "b:l:tm:", {"-", "-t", "-l", "i"}},  // "-" is an operand
        {{"1", "-x", "2"}, "s:", {"1", "2", "-x"}},                   // unknown: no value taken
        {{"1", "-s"}, "s:", {"1", "-s"}},                             // value missing at the end
        {{"1", "-:", "2"}, "s:", {"1", "2", "-:"}},                   // ':' is no option letter
        {{"-sx", "2"}, "s:", {"2", "-sx"}},
        {{std::string("-\0", 2), "2"}, "s:", {"2", std::string("-\0", 2)}},  // NUL is no letter
        {{"-b", "1", "2"}, "sb:", {"2", "-b", "1"}},                  // the last letter takes one too
        {{"-b", "1", "2"}, "s:b", {"1", "2", "-b"}},                  // or is a flag
    };
    for (const auto& c : cases) {
        std::string line;
        for (const std::string& word : c.words) line += word + " ";
        SCOPED_TRACE(line + "with " + c.options);
        EXPECT_EQ(operandsBeforeOptions(c.words, c.options), c.arranged);
    }
}

TEST_F(TlvctlTest, AnUnreachableCardExitsWithOne) {
    // A null transport means the connection failed, and the text put into error is what the tool
    // shows after its own words. The failure is not a usage mistake, so the exit code is
    // kExitFailed.
    environment.connect = [](std::string& error) -> ControlTransport* {
        error = "Windows error 2";
        return nullptr;
    };
    EXPECT_EQ(run({"status"}), kExitFailed);
    EXPECT_EQ(err, "tlvctl: cannot open the control device: Windows error 2\n");
}

}  // namespace
}  // namespace tlv

namespace tlv {
namespace {

// A stream that loses what is written to it, as a full disk does: at once (unbuffered), or when
// its buffer is flushed (buffered, as standard output redirected to a file is).
class LosingOutput : public std::streambuf {
public:
    explicit LosingOutput(bool buffered) {
        if (buffered) setp(buffer_, buffer_ + sizeof buffer_);
    }

protected:
    int_type overflow(int_type) override { return traits_type::eof(); }
    int sync() override { return pptr() != pbase() ? -1 : 0; }  // an empty buffer writes nothing

private:
    char buffer_[1 << 16];
};

// Every command that writes exits 1 when its output is lost, saying so, with the output lost at
// once or at the flush; one that writes nothing has lost nothing.
TEST_F(TlvctlTest, OutputThatCannotBeWrittenExitsWithOne) {
    busParam(0);
    ASSERT_EQ(run({"send", "0", "780#0A3C0B"}), kExitOk) << err;
    card.advance(5000);
    const std::vector<std::vector<std::string>> writers = {
        {"--help"}, {"help"}, {"status"}, {"status", "0"}, {"config"}, {"dump"}, {"dump", "-v"}, {"dump", "-f"},
        {"dump", "780:7FF"}, {"requests"},
    };
    for (const bool buffered : {false, true}) {
        for (const std::vector<std::string>& args : writers) {
            std::string line;
            for (const std::string& word : args) line += word + " ";
            SCOPED_TRACE(line + (buffered ? "(buffered)" : "(unbuffered)"));
            LosingOutput lost(buffered);
            std::ostream out(&lost);
            std::ostringstream errStream;
            polls = 0;
            EXPECT_EQ(runTool(args, environment, out, errStream), kExitFailed);
            EXPECT_EQ(errStream.str(), "tlvctl: cannot write standard output: what it holds is incomplete\n");
            EXPECT_EQ(polls, 0) << "a follower stops at its first lost batch";
        }
    }
    for (const std::vector<std::string>& args : {std::vector<std::string>{"reset"}, {"send", "0", "123#", "-b", "125k"}}) {
        SCOPED_TRACE(args[0]);
        LosingOutput lost(true);
        std::ostream out(&lost);
        std::ostringstream errStream;
        EXPECT_EQ(runTool(args, environment, out, errStream), kExitOk) << errStream.str();
    }
}

// What goes to standard error is output too: dump's lines that candump's format cannot carry.
TEST_F(TlvctlTest, StandardErrorThatCannotBeWrittenExitsWithOne) {
    busParam(0);
    ASSERT_EQ(run({"send", "0", "FFFFFFFF#", "-b", "125k"}), kExitOk) << err;
    card.advance(5000);
    ASSERT_EQ(run({"dump"}), kExitOk);
    ASSERT_NE(err.find("identifier beyond 29 bits"), std::string::npos) << err;
    LosingOutput lost(false);
    std::ostream errStream(&lost);
    std::ostringstream outStream;
    EXPECT_EQ(runTool({"dump"}, environment, outStream, errStream), kExitFailed);
}

}  // namespace
}  // namespace tlv
