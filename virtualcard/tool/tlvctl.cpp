#include "tlvctl.h"

#include <memory>

#include "card_control.h"
#include "frame_syntax.h"
#include "tool_text.h"

namespace tlv {

namespace {

constexpr char kUsage[] =
    "usage: tlvctl COMMAND [ARGUMENTS]\n"
    "The virtual Tolvane card, through its control device \\\\.\\TLVCTL.\n"
    "\n"
    "  status [DEV]                 configuration, generators and each present device\n"
    "  send DEV ID#DATA [-b RATE]   put a frame on the bus as another node, at DEV's bit rate\n"
    "  gen DEV [OPTIONS]            periodic frames from another node (a generator slot)\n"
    "      -s SLOT  slot 0-3 (0)        -g MS    gap in ms, decimals allowed (200)\n"
    "      -I MODE  identifier: r random, i increment, or fixed hex (r)\n"
    "      -D MODE  data: r random, i increment, or fixed hex bytes (r)\n"
    "      -L LEN   length 0-8 or r random (r; fixed data sets it)\n"
    "      -b RATE  bit rate (125000, 125k, 1M) or registers T0:T1 in hex (DEV's)\n"
    "      -n COUNT frames, 0 until stopped (0)   -S SEED  of the random modes (1)\n"
    "  gen stop [SLOT|all]          stop generators (all)\n"
    "  dump [-s SEQ] [-f] [-v]      frames that left the bus since SEQ; -f follows, -v adds receivers\n"
    "  requests [-s SEQ]            requests that reached the card's devices since SEQ\n"
    "  fault refuse-send DEV N      refuse DEV's next N sends\n"
    "  fault fail CODE [DEV|any] [N]  fail the next N (1) requests of CODE (SEND_MSG, GET_MSG, ...)\n"
    "  fault channel-count N|fail|normal   the answer to GET_CHANNEL_COUNT\n"
    "  fault getmsg-length DEV LEN [N]     answer DEV's next N GET_MSG with length byte LEN\n"
    "  fault short-counters DEV BYTES [N]  answer DEV's next N GET_ERROR_COUNTERS with BYTES bytes\n"
    "  fault add-errors DEV BUS [OVERRUNS] add to DEV's error counters\n"
    "  config                       show the configuration\n"
    "  config devices LIST          devices that exist: 0,1,4-7 or all or none\n"
    "  config channels N            channels per card (1-20)\n"
    "  config queue N               receive queue capacity in frames (1-512)\n"
    "  config empty-getmsg fail|LEN GET_MSG on an empty queue fails, or answers length byte LEN (9-255)\n"
    "  reset                        everything back to the defaults, logs emptied\n"
    "\n"
    "DEV is a device number or TLVDEV_n. Exit status: 0 done, 1 the card refused, 2 bad arguments.\n"
    "\n"
    "examples:\n"
    "  tlvctl send 0 780#0A3C0B\n"
    "  tlvctl gen 1 -g 10 -I 123 -D i -L 4 -n 100\n"
    "  tlvctl gen 0 -s 2 -b 250k -I r -D r\n"
    "  tlvctl dump -f\n"
    "  tlvctl fault refuse-send 0 749\n"
    "  tlvctl fault fail GET_MSG 1\n"
    "  tlvctl config devices 0-3\n";

struct UsageError {
    std::string message;
};

// The command line as a queue of words; every read reports what it wanted when it fails.
class Args {
public:
    explicit Args(const std::vector<std::string>& words) : words_(words) {}
    bool done() const { return next_ == words_.size(); }
    bool peekIs(const std::string& word) const { return !done() && words_[next_] == word; }
    bool peekIsOption() const { return !done() && words_[next_].size() > 1 && words_[next_][0] == '-'; }
    std::string word(const char* what) {
        if (done()) throw UsageError{std::string("missing ") + what};
        return words_[next_++];
    }
    std::uint64_t number(const char* what, std::uint64_t max) {
        const std::string text = word(what);
        std::uint64_t value = 0;
        if (!parseNumber(text, max, value))
            throw UsageError{std::string(what) + " must be a number up to " + std::to_string(max) + ": '" + text + "'"};
        return value;
    }
    std::uint64_t optionalNumber(const char* what, std::uint64_t max, std::uint64_t otherwise) {
        return done() ? otherwise : number(what, max);
    }
    unsigned device() {
        const std::string text = word("device");
        unsigned device = 0;
        if (!parseDevice(text, device)) throw UsageError{"not a device (0-19 or TLVDEV_n): '" + text + "'"};
        return device;
    }
    void end() {
        if (!done()) throw UsageError{"unexpected argument '" + words_[next_] + "'"};
    }

private:
    const std::vector<std::string>& words_;
    std::size_t next_ = 0;
};

class Tool {
public:
    Tool(ToolEnvironment& environment, std::ostream& out, std::ostream& err)
        : environment_(environment), out_(out), err_(err) {}

    int run(const std::vector<std::string>& words);

private:
    // Connects on first use; throws Failure when the control device cannot be reached.
    CardControl& control() {
        if (!control_) {
            std::string error;
            ControlTransport* transport = environment_.connect(error);
            if (transport == nullptr) throw Failure{"cannot open the control device: " + error};
            control_ = std::make_unique<CardControl>(*transport);
        }
        return *control_;
    }
    struct Failure {
        std::string message;
    };
    void check(bool ok, const std::string& what) {
        if (!ok) throw Failure{"the card refused: " + what};
    }
    void timingOfDevice(unsigned device, std::uint8_t& timing0, std::uint8_t& timing1) {
        DeviceState state{};
        check(control().deviceState(device, state), "device state");
        if (!state.onBus) throw Failure{"TLVDEV_" + std::to_string(device) + " is not on the bus: give -b RATE"};
        timing0 = state.timing0;
        timing1 = state.timing1;
    }
    static void bitRate(const std::string& text, std::uint8_t& timing0, std::uint8_t& timing1) {
        if (!parseBitRate(text, timing0, timing1))
            throw UsageError{"not a bit rate up to 1M or register pair T0:T1: '" + text + "'"};
    }

    void status(Args& args);
    void send(Args& args);
    void gen(Args& args);
    void dump(Args& args);
    void requests(Args& args);
    void fault(Args& args);
    void config(Args& args);

    ToolEnvironment& environment_;
    std::ostream& out_;
    std::ostream& err_;
    std::unique_ptr<CardControl> control_;
};

int Tool::run(const std::vector<std::string>& words) {
    Args args(words);
    try {
        if (args.done()) throw UsageError{"missing command"};
        const std::string command = args.word("command");
        if (command == "--help" || command == "-h" || command == "help") {
            out_ << kUsage;
            return kExitOk;
        }
        if (command == "status") status(args);
        else if (command == "send") send(args);
        else if (command == "gen") gen(args);
        else if (command == "dump") dump(args);
        else if (command == "requests") requests(args);
        else if (command == "fault") fault(args);
        else if (command == "config") config(args);
        else if (command == "reset") {
            args.end();
            check(control().resetToDefaults(), "reset");
        } else {
            throw UsageError{"unknown command '" + command + "'"};
        }
        return kExitOk;
    } catch (const UsageError& error) {
        err_ << "tlvctl: " << error.message << "\n(tlvctl --help shows the commands)\n";
        return kExitUsage;
    } catch (const Failure& failure) {
        err_ << "tlvctl: " << failure.message << "\n";
        return kExitFailed;
    }
}

void Tool::status(Args& args) {
    const bool one = !args.done();
    const unsigned only = one ? args.device() : 0;
    args.end();
    CardState card{};
    check(control().cardState(card), "card state");
    out_ << formatCardState(card);
    for (unsigned device = 0; device < kDeviceCount; ++device) {
        if (one ? device != only : (card.presentDevices >> device & 1u) == 0) continue;
        DeviceState state{};
        check(control().deviceState(device, state), "device state");
        out_ << formatDeviceState(device, state) << "\n";
    }
}

void Tool::send(Args& args) {
    const unsigned device = args.device();
    RemoteFrame frame;
    std::string error;
    if (!parseFrame(args.word("frame ID#DATA"), frame, error)) throw UsageError{error};
    std::string rate;
    if (args.peekIs("-b")) {
        args.word("-b");
        rate = args.word("bit rate after -b");
    }
    args.end();
    std::uint8_t timing0 = 0, timing1 = 0;
    if (!rate.empty()) bitRate(rate, timing0, timing1);
    else timingOfDevice(device, timing0, timing1);
    check(control().sendRemoteFrame(timing0, timing1, frame), "remote frame (more than 32 waiting?)");
}

void Tool::gen(Args& args) {
    if (args.peekIs("stop")) {
        args.word("stop");
        std::uint64_t slot = kAllGenerators;
        if (!args.done() && !args.peekIs("all")) slot = args.number("slot", kGeneratorCount - 1);
        else if (!args.done()) args.word("all");
        args.end();
        check(control().stopGenerator(static_cast<unsigned>(slot)), "generator stop");
        return;
    }
    const unsigned device = args.device();
    GeneratorConfig config;
    config.identifierMode = config.dataMode = GeneratorMode::random;
    config.length = kRandomLength;
    unsigned slot = 0;
    bool lengthGiven = false;
    std::string rate;
    while (!args.done()) {
        const std::string option = args.word("option");
        if (option == "-s") {
            slot = static_cast<unsigned>(args.number("slot after -s", kGeneratorCount - 1));
        } else if (option == "-g") {
            const std::string text = args.word("gap after -g");
            if (!parseMillis(text, config.gapMicros)) throw UsageError{"-g takes milliseconds, such as 10 or 0.5: '" + text + "'"};
        } else if (option == "-I") {
            const std::string text = args.word("identifier mode after -I");
            std::uint64_t identifier = 0;
            if (text == "r") config.identifierMode = GeneratorMode::random;
            else if (text == "i") config.identifierMode = GeneratorMode::increment;
            else if (parseNumber("0x" + text, 0xFFFFFFFFu, identifier) && text.find('x') == std::string::npos) {
                config.identifierMode = GeneratorMode::fixed;
                config.identifier = static_cast<std::uint32_t>(identifier);
            } else {
                throw UsageError{"-I takes r, i or a hex identifier: '" + text + "'"};
            }
        } else if (option == "-D") {
            const std::string text = args.word("data mode after -D");
            std::string error;
            if (text == "r") config.dataMode = GeneratorMode::random;
            else if (text == "i") config.dataMode = GeneratorMode::increment;
            else if (parseHexBytes(text, config.data, config.length, error) && !text.empty()) {
                if (lengthGiven) throw UsageError{"give either -L or fixed data after -D, not both"};
                config.dataMode = GeneratorMode::fixed;
                lengthGiven = true;  // the data's own length
            } else {
                throw UsageError{"-D takes r, i or hex data bytes: '" + text + "'"};
            }
        } else if (option == "-L") {
            if (lengthGiven) throw UsageError{"give either -L or fixed data after -D, not both"};
            lengthGiven = true;
            if (args.peekIs("r")) {
                args.word("r");
                config.length = kRandomLength;
            } else {
                config.length = static_cast<std::uint8_t>(args.number("length after -L", 8));
            }
        } else if (option == "-b") {
            rate = args.word("bit rate after -b");
        } else if (option == "-n") {
            config.count = static_cast<std::uint32_t>(args.number("count after -n", 0xFFFFFFFFu));
        } else if (option == "-S") {
            config.seed = static_cast<std::uint32_t>(args.number("seed after -S", 0xFFFFFFFFu));
        } else {
            throw UsageError{"unknown gen option '" + option + "'"};
        }
    }
    if (!rate.empty()) bitRate(rate, config.timing0, config.timing1);
    else timingOfDevice(device, config.timing0, config.timing1);
    check(control().startGenerator(slot, config), "generator start");
}

void Tool::dump(Args& args) {
    std::uint64_t since = 0;
    bool follow = false, verbose = false;
    while (!args.done()) {
        const std::string option = args.word("option");
        if (option == "-s") since = args.number("sequence number after -s", ~std::uint64_t{0});
        else if (option == "-f") follow = true;
        else if (option == "-v") verbose = true;
        else throw UsageError{"unknown dump option '" + option + "'"};
    }
    do {
        LogRead<BusLogEntry> read;
        check(control().readAllBusLog(since, read), "bus log");
        if (read.lost != 0) out_ << "(" << read.lost << " frames lost before sequence " << (since + read.lost) << ")\n";
        for (const BusLogEntry& entry : read.entries) out_ << formatBusEntry(entry, verbose) << "\n";
        out_.flush();
        since = read.nextSeq;
        if (follow) environment_.sleep(100);
    } while (follow && environment_.keepFollowing());
}

void Tool::requests(Args& args) {
    std::uint64_t since = 0;
    if (args.peekIs("-s")) {
        args.word("-s");
        since = args.number("sequence number after -s", ~std::uint64_t{0});
    }
    args.end();
    LogRead<RequestLogEntry> read;
    check(control().readAllRequestLog(since, read), "request log");
    if (read.lost != 0) out_ << "(" << read.lost << " requests lost before sequence " << (since + read.lost) << ")\n";
    for (const RequestLogEntry& entry : read.entries) out_ << formatRequestEntry(entry) << "\n";
}

void Tool::fault(Args& args) {
    const std::string kind = args.word("fault kind");
    if (kind == "refuse-send") {
        const unsigned device = args.device();
        const auto count = static_cast<std::uint32_t>(args.number("count", 0xFFFFFFFFu));
        args.end();
        check(control().refuseSends(device, count), "refuse-send");
    } else if (kind == "fail") {
        const std::string text = args.word("request code");
        std::uint32_t code = 0;
        if (!parseRequestCode(text, code)) throw UsageError{"not a request code (SEND_MSG, GET_MSG, ... or a number): '" + text + "'"};
        std::uint8_t device = kAnyDevice;
        if (args.peekIs("any")) args.word("any");
        else if (!args.done()) device = static_cast<std::uint8_t>(args.device());
        const auto count = static_cast<std::uint32_t>(args.optionalNumber("count", 0xFFFFFFFFu, 1));
        args.end();
        check(control().failNextRequests(code, count, device), "fail");
    } else if (kind == "channel-count") {
        const std::string text = args.word("answer (a number, fail or normal)");
        args.end();
        std::uint64_t value = 0;
        if (text == "fail") check(control().setChannelCountAnswer(ChannelCountAnswer::failure), "channel-count");
        else if (text == "normal") check(control().setChannelCountAnswer(ChannelCountAnswer::configured), "channel-count");
        else if (parseNumber(text, 0xFF, value))
            check(control().setChannelCountAnswer(ChannelCountAnswer::value, static_cast<std::uint8_t>(value)), "channel-count");
        else throw UsageError{"channel-count takes a number up to 255, fail or normal: '" + text + "'"};
    } else if (kind == "getmsg-length" || kind == "short-counters") {
        const unsigned device = args.device();
        const bool lengths = kind == "getmsg-length";
        const auto value = static_cast<std::uint8_t>(args.number(lengths ? "length byte" : "bytes", lengths ? 0xFF : 19));
        const auto count = static_cast<std::uint32_t>(args.optionalNumber("count", 0xFFFFFFFFu, 1));
        args.end();
        check(lengths ? control().overrideGetMsgLength(device, value, count)
                      : control().shortErrorCounters(device, value, count),
              kind);
    } else if (kind == "add-errors") {
        const unsigned device = args.device();
        const auto busErrors = static_cast<std::uint32_t>(args.number("bus errors", 0xFFFFFFFFu));
        const auto overruns = static_cast<std::uint32_t>(args.optionalNumber("overruns", 0xFFFFFFFFu, 0));
        args.end();
        check(control().addErrors(device, busErrors, overruns), "add-errors");
    } else {
        throw UsageError{"unknown fault '" + kind + "'"};
    }
}

void Tool::config(Args& args) {
    if (args.done()) {
        CardState card{};
        check(control().cardState(card), "card state");
        out_ << formatCardState(card);
        return;
    }
    const std::string setting = args.word("setting");
    if (setting == "devices") {
        const std::string text = args.word("device list");
        args.end();
        std::uint32_t mask = 0;
        if (!parseDeviceList(text, mask)) throw UsageError{"not a device list (0,1,4-7, all or none): '" + text + "'"};
        check(control().setPresentDevices(mask), "devices");
    } else if (setting == "channels") {
        const auto count = static_cast<unsigned>(args.number("channels per card", kDeviceCount));
        args.end();
        if (count == 0) throw UsageError{"channels per card must be 1 to 20"};
        check(control().setChannelsPerCard(count), "channels");
    } else if (setting == "queue") {
        const auto frames = static_cast<std::uint32_t>(args.number("queue capacity", kMaxQueueCapacity));
        args.end();
        if (frames == 0) throw UsageError{"the queue capacity must be 1 to 512"};
        check(control().setQueueCapacity(frames), "queue");
    } else if (setting == "empty-getmsg") {
        if (args.peekIs("fail")) {
            args.word("fail");
            args.end();
            check(control().setEmptyGetMsgAnswer(EmptyGetMsgAnswer::failure), "empty-getmsg");
            return;
        }
        const auto length = static_cast<std::uint8_t>(args.number("length byte (9-255) or fail", 0xFF));
        args.end();
        if (length <= 8) throw UsageError{"a length byte of 8 or less would read as a message: use 9 to 255"};
        check(control().setEmptyGetMsgAnswer(EmptyGetMsgAnswer::lengthByte, length), "empty-getmsg");
    } else {
        throw UsageError{"unknown setting '" + setting + "'"};
    }
}

}  // namespace

int runTool(const std::vector<std::string>& args, ToolEnvironment& environment, std::ostream& out,
            std::ostream& err) {
    Tool tool(environment, out, err);
    return tool.run(args);
}

}  // namespace tlv
