#include "candump_log.h"

#include "frame_syntax.h"

namespace tlv {

namespace {

constexpr std::size_t kMaxSecondsDigits = 12;
constexpr std::size_t kMicrosDigits = 6;
// Longer than the longest frame line with any interface name candump gives.
constexpr std::size_t kMaxLineLength = 256;

bool allDigits(const std::string& text) {
    if (text.empty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

// "(1453.171071)": microseconds.
bool parseTimeStamp(const std::string& text, std::uint64_t& micros) {
    if (text.size() < 4 || text.front() != '(' || text.back() != ')') return false;
    const std::string inside = text.substr(1, text.size() - 2);
    const std::size_t dot = inside.find('.');
    if (dot == std::string::npos) return false;
    const std::string seconds = inside.substr(0, dot), fraction = inside.substr(dot + 1);
    if (!allDigits(seconds) || seconds.size() > kMaxSecondsDigits || !allDigits(fraction) ||
        fraction.size() > kMicrosDigits)
        return false;
    std::uint64_t value = 0;
    for (char c : seconds) value = value * 10 + static_cast<std::uint64_t>(c - '0');
    std::uint64_t part = 0;
    for (std::size_t i = 0; i < kMicrosDigits; ++i)
        part = part * 10 + (i < fraction.size() ? static_cast<std::uint64_t>(fraction[i] - '0') : 0);
    micros = value * 1000000 + part;
    return true;
}

// A line, or as much of it as shows it is too long for a frame: a file without line ends (a
// device, a binary file) is never read whole.
bool readLine(std::istream& in, std::string& line) {
    line.clear();
    int c = in.get();
    if (c == std::char_traits<char>::eof()) return false;
    for (; c != std::char_traits<char>::eof() && c != '\n' && line.size() <= kMaxLineLength; c = in.get())
        line += static_cast<char>(c);
    return true;
}

std::vector<std::string> fields(const std::string& line) {
    std::vector<std::string> words;
    std::size_t start = 0;
    while (start <= line.size()) {
        const std::size_t space = line.find(' ', start);
        const std::size_t end = space == std::string::npos ? line.size() : space;
        words.push_back(line.substr(start, end - start));
        start = end + 1;
    }
    return words;
}

}  // namespace

bool parseCandumpLine(const std::string& line, LoggedFrame& frame, std::string& error) {
    if (line.empty()) return error = "an empty line, not a frame", false;
    if (line[0] == '#') return error = "a comment, not a frame", false;
    const std::vector<std::string> words = fields(line);
    const bool direction = words.size() == 4 && (words[3] == "R" || words[3] == "T");
    if (words.size() != 3 && !direction)
        return error = "not (SECONDS.MICROS) IFACE ID#DATA, single spaces between: '" + line + "'", false;
    LoggedFrame parsed{};
    if (!parseTimeStamp(words[0], parsed.micros))
        return error = "the time stamp is not (SECONDS.MICROS): '" + words[0] + "'", false;
    if (words[1].empty()) return error = "no interface name: '" + line + "'", false;
    parsed.interface = words[1];
    CtlRemoteFrameRecord record{};
    if (!parseFrame(words[2], record, error)) return false;
    if (!fitsCandumpLog(record.identifier))
        return error = "an error frame (its identifier carries candump's error flag): '" + words[2] + "'", false;
    parsed.identifier = record.identifier;
    parsed.length = record.length;
    for (unsigned i = 0; i < 8; ++i) parsed.data[i] = record.data[i];
    frame = parsed;
    return true;
}

bool readCandumpLog(std::istream& in, std::vector<LoggedFrame>& frames, std::string& error) {
    frames.clear();
    std::string line;
    for (std::uint64_t number = 1; readLine(in, line); ++number) {
        if (!line.empty() && line.back() == '\r') line.pop_back();  // a log written on Windows
        LoggedFrame frame;
        std::string reason;
        if (line.size() > kMaxLineLength) {
            error = "line " + std::to_string(number) + ": longer than any frame's line";
            return false;
        }
        if (!parseCandumpLine(line, frame, reason)) {
            error = "line " + std::to_string(number) + ": " + reason;
            return false;
        }
        frames.push_back(frame);
    }
    return true;
}

}  // namespace tlv
