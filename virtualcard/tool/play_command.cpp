// tlvctl play: a candump log played onto the bus. The whole log is read and checked first; then
// the card gets it in chunks as its schedule has room, and serves it on its own clock.
#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>

#include "candump_log.h"
#include "play_schedule.h"
#include "tool_commands.h"
#include "tool_text.h"

namespace tlv {

namespace {

constexpr unsigned kLongestPauseMillis = 100;

struct PlayOptions {
    std::string file;
    std::string rate;
    std::uint64_t loops = 1;  // 0: for ever
    bool ignoreTimes = false;
    std::map<std::string, std::uint8_t> origins;  // interface: device
};

PlayOptions readOptions(Args& args) {
    PlayOptions options;
    bool fileGiven = false;
    while (!args.done()) {
        const std::string word = args.word("option");
        if (word == "-b") {
            options.rate = args.word("bit rate after -b");
        } else if (word == "-l") {
            if (args.take("i")) {
                options.loops = 0;
                continue;
            }
            options.loops = args.number("loops after -l (a number or i)");
            if (options.loops == 0) throw UsageError{"-l takes a count from 1, or i for ever"};
        } else if (word == "-t") {
            options.ignoreTimes = true;
        } else if (word == "-m") {
            const std::string mapping = args.word("IFACE=DEV after -m");
            const std::size_t equals = mapping.find('=');
            std::uint32_t device = 0;
            if (equals == std::string::npos || equals == 0 || !parseDevice(mapping.substr(equals + 1), device) ||
                device >= kDeviceCount)
                throw UsageError{"-m takes IFACE=DEV, DEV a device 0 to " + std::to_string(kDeviceCount - 1) + " or " TLV_DEVICE_BASE_NAME "n: '" + mapping + "'"};
            options.origins[mapping.substr(0, equals)] = static_cast<std::uint8_t>(device);
        } else if ((word == "-" || word[0] != '-') && !fileGiven) {
            options.file = word;
            fileGiven = true;
        } else {
            throw UsageError{"unknown play option '" + word + "'"};
        }
    }
    if (!fileGiven) throw UsageError{"missing log file (or - for standard input)"};
    return options;
}

// The whole log, or a refusal: a line that is no frame is the log's fault (a usage error), a read
// that failed is not (a failure), and neither plays a part of the log.
std::vector<LoggedFrame> readLogFrom(std::istream& in, const std::string& name) {
    std::vector<LoggedFrame> frames;
    std::string error;
    errno = 0;
    const bool read = readCandumpLog(in, frames, error);
    if (in.bad()) {
        const std::string reason = errno != 0 ? std::string(": ") + std::strerror(errno) : "";
        const std::string where = frames.empty() ? "" : " past its line " + std::to_string(frames.size());
        throw Failure{"cannot read " + name + where + reason + " (nothing played)"};
    }
    if (!read) throw UsageError{name + " " + error};
    return frames;
}

std::vector<LoggedFrame> readLog(ToolContext& tool, const std::string& file) {
    if (file == "-") return readLogFrom(*tool.environment.standardInput, "standard input");
    std::ifstream in(file, std::ios::binary);
    if (!in) throw UsageError{"cannot open the log '" + file + "'"};
    return readLogFrom(in, file);
}

// The registers of -b RATE, or else those of the lowest-numbered device on the bus.
void playTiming(ToolContext& tool, const std::string& rate, std::uint8_t& timing0, std::uint8_t& timing1) {
    if (registersOfRate(rate, timing0, timing1)) return;
    CtlCardStateRecord card{};
    tool.check(tool.control().cardState(card), "card state");
    for (std::uint32_t device = 0; device < kDeviceCount; ++device) {
        if ((card.presentDevices >> device & 1u) == 0) continue;
        CtlDeviceStateRecord state{};
        tool.check(tool.control().deviceState(device, state), "state of " + deviceName(device));
        if (!state.onBus) continue;
        timing0 = state.timing0;
        timing1 = state.timing1;
        return;
    }
    throw Failure{"no device is on the bus: give -b RATE"};
}

// The frames of every loop in turn; each loop starts as the one before ends.
class PlayFeed {
public:
    PlayFeed(std::vector<PlaybackFrameRecord> pass, std::uint64_t loops)
        : pass_(std::move(pass)), total_(loops == 0 ? ~std::uint64_t{0} : loops * pass_.size()) {}

    bool done() const { return fed_ == total_; }
    std::uint64_t total() const { return total_; }
    std::uint64_t lastEnd() const { return fed_ == 0 ? 0 : at(fed_ - 1).endMicros; }

    // The next frames into chunk (count and the last-chunk flag); taken() then says what the card took.
    void fill(CtlPlaybackChunkRecord& chunk) const {
        const std::uint64_t left = total_ - fed_;
        chunk.count = static_cast<std::uint8_t>(left < kPlaybackChunk ? left : kPlaybackChunk);
        for (unsigned i = 0; i < chunk.count; ++i) chunk.frames[i] = at(fed_ + i);
        if (chunk.count == left) chunk.flags |= kPlaybackLast;
    }
    void taken(unsigned count) { fed_ += count; }

private:
    PlaybackFrameRecord at(std::uint64_t n) const {
        PlaybackFrameRecord record = pass_[n % pass_.size()];
        record.endMicros = record.endMicros + (n / pass_.size()) * pass_.back().endMicros;
        return record;
    }

    std::vector<PlaybackFrameRecord> pass_;
    std::uint64_t total_;
    std::uint64_t fed_ = 0;
};

// Half the time the card's schedule still holds, within 1 ms and kLongestPauseMillis.
unsigned pauseMillis(const CtlPlaybackStateRecord& state, std::uint64_t lastEnd) {
    const std::uint64_t until = state.startMicros + lastEnd;
    const std::uint64_t half = until > state.nowMicros ? (until - state.nowMicros) / 2000 : 0;
    return half < 1 ? 1 : half > kLongestPauseMillis ? kLongestPauseMillis : static_cast<unsigned>(half);
}

// How the play ended, from the card's count of its frames: a play that did not put all of its log
// on the bus, or put some of it there late, fails. A play for ever ends only by play stop: that
// is its end, said on standard error, but no failure.
void reportOutcome(ToolContext& tool, const PlayFeed& feed, const PlayOptions& options,
                   const CtlPlaybackStateRecord& state, std::uint32_t play, bool stoppedHere) {
    const std::string sent = state.known ? counted(state.sent, "frame", "frames") : "an unknown number of frames";
    const std::string ofLog = options.loops == 0 ? "" : " of its " + std::to_string(feed.total());
    std::string ended;
    if (state.play != play)
        ended = "the play was replaced by another one (or the card restarted): " + sent + ofLog + " left the bus";
    else if (stoppedHere || state.sent != feed.total())
        ended = "the play was stopped (play stop, or a reset of the card): " + sent + ofLog + " left the bus";
    // A clock moved ahead leaves every frame behind its time, however promptly play fed it.
    const char* cause = state.clockMoved ? " (the card's clock was moved ahead during the play)"
                                         : " (the card got frames of the play after their time: play was held up)";
    const std::string late = state.known && state.late != 0
                                 ? counted(state.late, "frame", "frames") + " left the bus late, the worst by " +
                                       formatDelay(state.worstLateMicros) + cause
                                 : "";
    if (!ended.empty() && options.loops == 0 && state.play == play) {
        tool.err << "tlvctl: " << ended << "\n";
        ended.clear();
    }
    if (ended.empty() && late.empty()) return;
    throw Failure{ended.empty() ? late : late.empty() ? ended : ended + "; " + late};
}

void stopCommand(ToolContext& tool, Args& args) {
    args.end();
    tool.check(tool.control().stopPlayback(), "play stop");
}

}  // namespace

void playCommand(ToolContext& tool, Args& args) {
    if (args.take("stop")) return stopCommand(tool, args);
    const PlayOptions options = readOptions(args);
    const std::vector<LoggedFrame> log = readLog(tool, options.file);
    if (log.empty()) {
        tool.err << "tlvctl: the log holds no frames: nothing played\n";
        return;
    }
    CtlPlaybackChunkRecord chunk{};
    playTiming(tool, options.rate, chunk.timing0, chunk.timing1);
    PlayFeed feed(playSchedule(log, options.ignoreTimes, options.origins), options.loops);
    chunk.flags = kPlaybackStart;
    feed.fill(chunk);
    CtlPlaybackStateRecord state{};
    tool.check(tool.control().feedPlayback(chunk, state), "the play");
    const std::uint32_t play = state.play;
    feed.taken(state.accepted);
    bool stoppedHere = false;
    while (state.play == play && state.open) {
        // A chunk taken whole is followed at once by the next; otherwise the card needs time.
        if (feed.done() || state.accepted < chunk.count) {
            if (options.loops == 0 && !tool.environment.keepFollowing()) {
                tool.check(tool.control().stopPlayback(), "play stop");
                stoppedHere = true;
                break;
            }
            tool.environment.sleep(pauseMillis(state, feed.lastEnd()));
        }
        chunk = CtlPlaybackChunkRecord{};
        chunk.play = play;
        if (!feed.done()) feed.fill(chunk);
        tool.check(tool.control().feedPlayback(chunk, state), "the play's next frames");
        if (state.play == play) feed.taken(state.accepted);
    }
    if (stoppedHere) {  // the counts as the stop left them
        chunk = CtlPlaybackChunkRecord{};
        chunk.play = play;
        tool.check(tool.control().feedPlayback(chunk, state), "the play's state");
    }
    reportOutcome(tool, feed, options, state, play, stoppedHere);
}

}  // namespace tlv
