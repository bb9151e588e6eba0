// tlvctl's commands on the bus: remote frames, generators, and the two logs.
#include "frame_filter.h"
#include "frame_syntax.h"
#include "tool_commands.h"
#include "tool_text.h"

namespace tlv {

// Has three outcomes: an empty rate returns false and leaves the registers alone, so the caller
// can pick a fallback; a good one fills them and returns true; a bad one throws UsageError.
bool registersOfRate(const std::string& rate, std::uint8_t& timing0, std::uint8_t& timing1) {
    if (rate.empty()) return false;
    if (!parseBitRate(rate, timing0, timing1))
        throw UsageError{"not a bit rate up to 1M or register pair T0:T1: '" + rate + "'"};
    return true;
}

namespace {

// The bit timing registers a remote node uses: those of -b RATE, or else the device's.
void timingOf(ToolContext& tool, std::uint32_t device, const std::string& rate, std::uint8_t& timing0,
              std::uint8_t& timing1) {
    // With a rate given the device is not asked at all, so the command also works while the device
    // is off the bus.
    if (registersOfRate(rate, timing0, timing1)) return;
    CtlDeviceStateRecord state{};
    tool.check(tool.control().deviceState(device, state), "state of " + deviceName(device));
    // The registers of a device that is off the bus are not used as a fallback; the user has to
    // name the rate.
    if (!state.onBus) throw Failure{deviceName(device) + " is not on the bus: give -b RATE"};
    timing0 = state.timing0;
    timing1 = state.timing1;
}

void stopGenerators(ToolContext& tool, Args& args) {
    // Without a slot, "gen stop" means the same as "gen stop all". The arguments are finished with
    // args.end() before the card is asked to stop anything.
    std::uint64_t slot = kAllGenerators;
    if (!args.take("all") && !args.done()) slot = args.number("slot", 0xFF);
    args.end();
    tool.check(tool.control().stopGenerator(static_cast<std::uint32_t>(slot)), "generator stop");
}

// Entries overwritten before they were read: a tlvctl: line on standard error, so that standard
// output holds only entries (dump's stays a candump log).
void reportLost(ToolContext& tool, std::uint64_t lost, const char* entry, const char* entries, std::uint64_t since) {
    // since + lost is the first sequence number still held: reading from 10 with 5 lost means 10
    // to 14 are gone, reported as lost before sequence 15.
    if (lost != 0) tool.err << "tlvctl: " << counted(lost, entry, entries) << " lost before sequence " << (since + lost) << "\n";
}

// A sequence number past the log's end: the log reads from its end, said on standard error.
void reportPastTheEnd(ToolContext& tool, const char* log, std::uint64_t since, std::uint64_t end) {
    tool.err << "tlvctl: sequence " << since << " is past the end of the " << log << " (its next entry is " << end
             << "): from " << end << " on\n";
}

// Any word but "r" and "i" counts as fixed, so the caller must still parse the same text as a
// value and refuse it if that fails.
GeneratorMode modeOrFixed(const std::string& text) {
    return text == "r" ? GeneratorMode::random : text == "i" ? GeneratorMode::increment : GeneratorMode::fixed;
}

}  // namespace

void sendCommand(ToolContext& tool, Args& args) {
    const std::uint32_t device = args.device();
    CtlRemoteFrameRecord frame{};
    std::string error;
    // The frame's own fields are filled here and its timing registers only after the options are
    // read, since -b may follow.
    if (!parseFrame(args.word("frame ID#DATA"), frame, error)) throw UsageError{error};
    // Empty stands for no -b; when -b is repeated the last one counts.
    std::string rate;
    while (!args.done()) {
        const std::string option = args.word("option");
        if (option == "-b") rate = args.word("bit rate after -b");
        else throw UsageError{"unknown send option '" + option + "'"};
    }
    timingOf(tool, device, rate, frame.timing0, frame.timing1);
    tool.check(tool.control().sendRemoteFrame(frame), "remote frame (more than 32 waiting?)");
}

void genCommand(ToolContext& tool, Args& args) {
    // Tested before args.device(), because "stop" stands where the device would.
    if (args.take("stop")) {
        stopGenerators(tool, args);
        return;
    }
    const std::uint32_t device = args.device();
    CtlGeneratorRecord settings = generatorSettings();
    // With no options the identifier, data and length are all random; -I, -D and -L each pin down
    // one of them.
    settings.identifierMode = settings.dataMode = GeneratorMode::random;
    settings.length = kRandomLength;
    // Slot 0 is used unless -s names another, so two generators side by side need different slots.
    std::uint32_t slot = 0;
    bool lengthGiven = false;
    std::string rate;
    while (!args.done()) {
        const std::string option = args.word("option");
        if (option == "-s") {
            slot = static_cast<std::uint32_t>(args.number("slot after -s", 0xFF));
        } else if (option == "-g") {
            const std::string text = args.word("gap after -g");
            std::uint32_t gap = 0;
            if (!parseMillis(text, gap)) throw UsageError{"-g takes milliseconds, such as 10 or 0.5: '" + text + "'"};
            settings.gapMicros = gap;
        } else if (option == "-I") {
            const std::string text = args.word("identifier mode after -I");
            settings.identifierMode = modeOrFixed(text);
            std::uint64_t identifier = 0;
            if (settings.identifierMode == GeneratorMode::fixed) {
                // The identifier is hex without a prefix, so "123" means 0x123, or 291 in decimal.
                // Any 32-bit value is accepted.
                if (text.find_first_of("xX") != std::string::npos || !parseNumber("0x" + text, 0xFFFFFFFFu, identifier))
                    throw UsageError{"-I takes r, i or a hex identifier: '" + text + "'"};
                settings.identifier = static_cast<std::uint32_t>(identifier);
            }
        } else if (option == "-D") {
            const std::string text = args.word("data mode after -D");
            settings.dataMode = modeOrFixed(text);
            // Fixed data sets the length too, through parseHexBytes, while -D r and -D i leave it
            // open for -L.
            if (settings.dataMode == GeneratorMode::fixed) {
                std::string error;
                if (text.empty() || !parseHexBytes(text, settings.data, settings.length, error))
                    throw UsageError{"-D takes r, i or hex data bytes: '" + text + "'"};
                // lengthGiven is tested here and under -L so that the clash is found in either
                // order. It also refuses a second -L or a second fixed -D.
                if (lengthGiven) throw UsageError{"give either -L or fixed data after -D, not both"};
                lengthGiven = true;  // the data's own length
            }
        } else if (option == "-L") {
            if (lengthGiven) throw UsageError{"give either -L or fixed data after -D, not both"};
            lengthGiven = true;
            // "-L r" asks for the random length, which is also the default; otherwise the next
            // word must be a number.
            settings.length = args.take("r") ? kRandomLength
                                             : static_cast<std::uint8_t>(args.number("length after -L", 0xFE));
        } else if (option == "-b") {
            rate = args.word("bit rate after -b");
        } else if (option == "-n") {
            settings.count = static_cast<std::uint32_t>(args.number("count after -n"));
        } else if (option == "-S") {
            settings.seed = static_cast<std::uint32_t>(args.number("seed after -S"));
        } else {
            throw UsageError{"unknown gen option '" + option + "'"};
        }
    }
    // Done after the loop so that -b works wherever it stands. With no -b this asks the device for
    // its registers.
    timingOf(tool, device, rate, settings.timing0, settings.timing1);
    tool.check(tool.control().startGenerator(slot, settings), "generator start in slot " + std::to_string(slot));
}

void dumpCommand(ToolContext& tool, Args& args) {
    std::uint64_t since = 0;
    bool follow = false, verbose = false;
    std::vector<FrameFilter> filters;
    while (!args.done()) {
        const std::string option = args.word("option");
        std::string error;
        if (option == "-s") since = args.number("sequence number after -s", ~std::uint64_t{0});
        else if (option == "-f") follow = true;
        else if (option == "-v") verbose = true;
        else if (option[0] == '-' || !filters.empty()) throw UsageError{"unknown dump option '" + option + "'"};
        else if (!parseFrameFilters(option, filters, error)) throw UsageError{error};
    }
    bool first = true;
    std::uint32_t epoch = 0;
    do {
        LogRead<BusLogEntryRecord> read;
        tool.check(tool.control().readAllBusLog(since, read), "bus log");
        // Standard output stays a candump log: what it cannot carry goes to standard error.
        const bool restarted = read.nextSeq < since && !first;
        if (read.nextSeq < since && first) {
            reportPastTheEnd(tool, "bus log", since, read.nextSeq);
        } else if (restarted) {
            // Numbers the card gave before are gone: its driver started afresh.
            tool.err << "tlvctl: the bus log's numbers went back from " << since << " to " << read.nextSeq
                     << " (the card started afresh): from its oldest frame on\n";
            since = 0;
            tool.check(tool.control().readAllBusLog(since, read), "bus log");
        }
        if (!first && !restarted && read.epoch != epoch)
            tool.err << "tlvctl: the card was reset after sequence " << since << " (its logs emptied)\n";
        first = false;
        epoch = read.epoch;
        reportLost(tool, read.lost, "frame", "frames", since);
        for (const BusLogEntryRecord& entry : read.entries) {
            if (!passesFilters(filters, entry.identifier)) continue;
            if (verbose || fitsCandumpLog(entry.identifier)) tool.out << formatBusEntry(entry, verbose) << "\n";
            else tool.err << "tlvctl: identifier beyond 29 bits: " << formatBusEntry(entry, false) << "\n";
        }
        tool.checkOutput();  // a follower whose output is lost stops
        since = read.nextSeq;
        if (follow) tool.environment.sleep(100);
    } while (follow && tool.environment.keepFollowing());
}

void requestsCommand(ToolContext& tool, Args& args) {
    std::uint64_t since = 0;
    while (!args.done()) {
        const std::string option = args.word("option");
        if (option == "-s") since = args.number("sequence number after -s", ~std::uint64_t{0});
        else throw UsageError{"unknown requests option '" + option + "'"};
    }
    // The log is read once; there is no follow mode here, so the epoch and restart checks of
    // dumpCommand are not needed.
    LogRead<RequestLogEntryRecord> read;
    tool.check(tool.control().readAllRequestLog(since, read), "request log");
    // Equal numbers are not an error: since is then the next entry to come, and nothing is
    // printed.
    if (read.nextSeq < since) reportPastTheEnd(tool, "request log", since, read.nextSeq);
    reportLost(tool, read.lost, "request", "requests", since);
    for (const RequestLogEntryRecord& entry : read.entries) tool.out << formatRequestEntry(entry) << "\n";
}

}  // namespace tlv
