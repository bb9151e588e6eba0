#include "tlvctl.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "fact_values.h"
#include "ascii_arguments.h"
#include "stdio_input.h"
#include "tool_commands.h"
#include "tool_text.h"

namespace tlv {

namespace {

struct Command {
    const char* name;
    CommandFunction run;
    const char* usage;  // the lines --help shows for it
    const char* options = "";  // getopt's option string of its options, which may stand anywhere
};

// The commands: dispatch and --help both come from here.
constexpr Command kCommands[] = {
    {"status", statusCommand, "  status [DEV]                 configuration, generators and each present device (or DEV)\n"},
    {"send", sendCommand, "  send DEV FRAME [-b RATE]     put FRAME on the bus as another node, at DEV's bit rate\n", "b:"},
    {"gen", genCommand,
     "  gen DEV [OPTIONS]            periodic frames from another node (a generator slot)\n"
     "      -s SLOT  slot 0-3 (0)        -g MS    gap in ms, decimals allowed (200)\n"
     "      -I MODE  identifier: r random, i increment, or fixed hex (r)\n"
     "      -D MODE  data: r random, i increment, or fixed hex bytes (r)\n"
     "      -L LEN   length 0-8 or r random (r; fixed data sets it)\n"
     "      -b RATE  bit rate (125000, 125k, 1M) or registers T0:T1 in hex (DEV's)\n"
     "      -n COUNT frames, 0 until stopped (0)   -S SEED  of the random modes (1)\n"
     "  gen stop [SLOT|all]          stop generators (all)\n",
     "s:g:I:D:L:b:n:S:"},
    {"dump", dumpCommand,
     "  dump [FILTERS] [-s SEQ] [-f] [-v]  frames that left the bus since SEQ; -f follows, -v adds receivers\n"
     "      FILTERS  candump's: ID:MASK passes when id & MASK == ID & MASK, ID~MASK the others;\n"
     "               several comma-separated, a frame any one passes is shown: 123:7FF,400~700\n",
     "s:fv"},
    {"play", playCommand,
     "  play FILE|- [OPTIONS]        play a candump log (- standard input) onto the bus at its own times\n"
     "      -b RATE  bit rate of the frames (that of the lowest-numbered device on the bus)\n"
     "      -l N     play N times, each pass right after the one before (1); -l i for ever\n"
     "      -t       ignore the log's times: the frames back to back\n"
     "      -m IFACE=DEV  frames of the log's IFACE go out as DEV's own: DEV does not hear them\n"
     "  play stop                    end the play on the card (any tlvctl play then ends)\n",
     "b:l:tm:"},
    {"requests", requestsCommand, "  requests [-s SEQ]            requests that reached the card's devices since SEQ\n", "s:"},
    {"fault", faultCommand,
     "  fault refuse-send DEV N      refuse DEV's next N sends\n"
     "  fault bit-errors DEV N       a bit error in each of DEV's next N transmissions (32 put it bus off)\n"
     "  fault fail CODE [DEV|any] [N]  fail the next N (1) requests of CODE (a name below or a number)\n"
     "  fault channel-count N|fail|normal   the answer to GET_CHANNEL_COUNT\n"
     "  fault getmsg-length DEV LEN [N]     answer DEV's next N GET_MSG with length byte LEN: up to 8\n"
     "               with the waiting frame, above 8 as no message (the frame waits for the next)\n"
     "  fault short-counters DEV BYTES [N]  answer DEV's next N GET_ERROR_COUNTERS with BYTES bytes (0-19)\n"
     "  fault add-errors DEV BUS [OVERRUNS] add to DEV's error counters (they stop at 4294967295)\n"},
    {"config", configCommand,
     "  config                       show the configuration\n"
     "  config devices LIST          devices that exist: 0,1,4-7 or all or none\n"
     "  config channels N            channels per card (1-20)\n"
     "  config queue N               receive queue capacity in frames (1-@kMaxQueueCapacity@)\n"
     "  config tx-queue DEV N        DEV's transmit queue depth in frames (1-@kMaxTransmitDepth@, @kDefaultTransmitDepth@)\n"
     "  config ack-node on|off       the node that acknowledges every frame (on); off: a device alone\n"
     "                               on the bus gets no acknowledgement and turns error passive\n"
     "  config empty-getmsg fail|LEN GET_MSG on an empty queue fails, or answers length byte LEN (9-255)\n"},
    {"reset", resetCommand, "  reset                        everything back to the defaults, logs emptied\n"},
};

constexpr char kHelpHead[] =
    "usage: tlvctl COMMAND [ARGUMENTS]   (tlvctl --version: the version)\n"
    "The virtual Tolvane card, through its control device " TLV_CONTROL_DEVICE_PATH ".\n"
    "A command's options may stand before, between or after its operands, as getopt takes them:\n"
    "tlvctl send -b 125k 0 780#01 is tlvctl send 0 780#01 -b 125k.\n"
    "\n";

constexpr char kHelpTail[] =
    "\n"
    "DEV is a device number or " TLV_DEVICE_BASE_NAME "n. Exit status: 0 done, 1 the card refused, 2 bad arguments.\n"
    "Output that cannot be written (a full disk) is an error too: status 1, said on standard error.\n"
    "\n"
    "FRAME is a classic CAN frame as cansend writes it: ID#DATA, ID 3 hex digits (a standard\n"
    "identifier) or 8 (an extended one), DATA 0 to 8 bytes in hex, a dot allowed between bytes:\n"
    "780#0A3C0B, 123#, 1F334455#11.22.33. The card's identifier is a plain 32-bit number: both\n"
    "forms give the number they spell (123# and 00000123# are the same frame to the card). Remote\n"
    "requests (ID#R) and CAN FD frames (ID##...) are not carried by this card.\n"
    "\n"
    "dump writes candump's log format, (SECONDS.MICROS) ORIGIN ID#DATA, read as it is by log2asc,\n"
    "log2long and python-can: identifiers up to 0x7FF with 3 digits, larger ones with 8. A frame\n"
    "whose identifier is above 0x1FFFFFFF does not fit that format (its top bits would read as\n"
    "flags): it goes to standard error as a tlvctl: line. ORIGIN is " TLV_DEVICE_BASE_NAME "n, GENn (a generator)\n"
    "or REMOTE (send). Lines of dump -v are for reading, not candump's. Entries overwritten before\n"
    "dump or requests read them are counted on standard error: tlvctl: N frames (requests) lost.\n"
    "\n"
    "play reads candump's log format: the lines dump writes, candump -l writes and python-can's\n"
    "CanutilsLogWriter writes (with R or T after the frame), each ending in LF or CR LF, the last\n"
    "one too; standard input is read as bytes, like a file. The log is read to its end as it is\n"
    "then (lines added while it plays are not played), and a read that fails (a directory, a\n"
    "device's error) makes play exit 1 without sending anything. The whole log is checked first:\n"
    "any line that is no classic data frame (an empty line, a comment, an error frame, a remote\n"
    "request ID#R, a CAN FD frame ID##...), holds a byte that is no printable ASCII (shown as \\r,\n"
    "\\x00, U+FEFF) or was cut short makes play refuse the log with its line number, and nothing of\n"
    "it is sent. The first frame goes on the bus at once; every later one leaves the bus at its offset\n"
    "from the first on the card's clock (to the microsecond), or right behind the frame before when\n"
    "the gap is shorter than it lasts; a time earlier than the line before counts as no gap. The\n"
    "frames' origin in dump is PLAY, or DEV with -m. The card holds @kPlaybackCapacity@ frames of a play and play\n"
    "gives it more as they leave; frames that left the bus late because the card had them after\n"
    "their time (play was held up, or the card's clock was moved ahead) are counted, and play then\n"
    "exits with status 1 giving the worst delay and which of the two it was. play returns once the\n"
    "last frame has left the bus; a play stopped, ended by a reset or replaced by another exits 1\n"
    "with the count of its frames that left the bus (play -l i ended by play stop exits 0). Ctrl-C\n"
    "ends the feeding only: the card plays what it holds, until tlvctl play stop.\n"
    "\n"
    "Sequence numbers (-s SEQ, up to 18446744073709551615) go on across resets of the card; dump -f\n"
    "says on standard error when the card was reset, and any SEQ past a log's end is said there.\n"
    "\n"
    "examples:\n"
    "  tlvctl send 0 780#0A3C0B\n"
    "  tlvctl gen 1 -g 10 -I 123 -D i -L 4 -n 100\n"
    "  tlvctl gen 0 -s 2 -b 250k -I r -D r\n"
    "  tlvctl dump -f\n"
    "  tlvctl dump 123:7FF,400~700\n"
    "  tlvctl play -b 500k -l 3 recorded.log\n"
    "  tlvctl play -m can0=" TLV_DEVICE_BASE_NAME "1 recorded.log\n"
    "  tlvctl fault refuse-send 0 749\n"
    "  tlvctl fault fail GET_MSG 1\n"
    "  tlvctl config devices 0-3\n";

// Needs only the stream, not a ToolContext, so help can be shown when the card cannot be reached.
void help(std::ostream& out) {
    out << kHelpHead;
    for (const Command& command : kCommands) out << withFactValues(command.usage);
    out << "\nCODE of fault fail, with or without IOCTL_CAN_: " << requestCodeNames() << ".\n";
    out << withFactValues(kHelpTail);
}

}  // namespace

// The first call connects and later calls in the same run return the same object, so a command may
// call this wherever it needs the card. control_ is set only after connect has succeeded; after a
// failure it stays empty. The returned reference is valid as long as this ToolContext lives.
CardControl& ToolContext::control() {
    if (!control_) {
        std::string error;
        ControlTransport* transport = environment.connect(error);
        if (transport == nullptr) throw Failure{"cannot open the control device: " + error};
        // The transport is passed on by reference and not deleted here: it belongs to whoever
        // supplied connect. The test fixture, for one, returns the address of its own member.
        control_ = std::make_unique<CardControl>(*transport);
    }
    return *control_;
}

// what completes the sentence, so callers pass a noun phrase for the thing refused. The throw ends
// the command there, and steps after a refused request do not run.
void ToolContext::check(bool ok, const std::string& what) {
    if (!ok) throw Failure{"the card refused " + what};
}

void ToolContext::checkOutput() {
    out.flush();
    err.flush();
    if (!out) throw Failure{"cannot write standard output: what it holds is incomplete"};
    if (!err) throw Failure{"cannot write standard error"};
}

int runTool(const std::vector<std::string>& words, ToolEnvironment& environment, std::ostream& out,
            std::ostream& err) {
    Args args(words);
    ToolContext tool(environment, out, err);
    try {
        if (args.done()) throw UsageError{"missing command"};
        const std::string name = args.word("command");
        if (name == "--help" || name == "-h" || name == "/?" || name == "help") {
            help(out);
            tool.checkOutput();
            return kExitOk;
        }
        if (name == "--version") {
            args.end();
            out << "tlvctl " TLVCTL_VERSION "\n";
            tool.checkOutput();
            return kExitOk;
        }
        for (const Command& command : kCommands) {
            if (name != command.name) continue;
            const std::vector<std::string> arranged =
                operandsBeforeOptions(std::vector<std::string>(words.begin() + 1, words.end()), command.options);
            Args commandArgs(arranged);
            command.run(tool, commandArgs);
            tool.checkOutput();
            return kExitOk;
        }
        throw UsageError{"unknown command '" + name + "'"};
    } catch (const UsageError& error) {
        err << "tlvctl: " << error.message << "\n(tlvctl --help shows the commands)\n";
        return kExitUsage;
    } catch (const Failure& failure) {
        err << "tlvctl: " << failure.message << "\n";
        return kExitFailed;
    }
}

int runCommandLine(const std::vector<std::u16string>& arguments,
                   const std::function<ControlTransport*(std::string& error)>& connect,
                   const std::function<void(unsigned milliseconds)>& sleep) {
    std::vector<std::string> args;
    std::string error;
    if (!asciiArguments(arguments, args, error)) {
        std::cerr << "tlvctl: " << error << "\n";
        return kExitUsage;
    }
    ToolEnvironment environment;
    environment.connect = connect;
    environment.sleep = sleep;
    environment.keepFollowing = [] { return true; };  // until Ctrl-C
    StdioInput input(stdin);
    std::istream standardInput(&input);
    environment.standardInput = &standardInput;
    const int status = runTool(args, environment, std::cout, std::cerr);
    // The descriptor's close is where some file systems report a write that failed; the stream
    // itself stays open, empty, for the library's own flush at exit. A standard output that was
    // never open lost only what a write would have reported.
    if (std::fflush(stdout) != 0 || (close(fileno(stdout)) != 0 && errno != EBADF)) {
        if (status != kExitOk) return status;
        std::cerr << "tlvctl: cannot close standard output: " << std::strerror(errno) << "\n";
        return kExitFailed;
    }
    return status;
}

}  // namespace tlv
