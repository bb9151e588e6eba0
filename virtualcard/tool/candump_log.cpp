/*
 * Turns a candump text log into frames, giving up at the first line that does not fit. Each line
 * is read with a bounded length, checked for its line end and for printable characters, then split
 * at spaces and parsed into time stamp, interface and frame. The line parser gives a bare reason,
 * and the log reader puts the line number before it. Frames read before a bad line stay in the
 * output vector, so callers must go by the return value.
 */
#include "candump_log.h"

#include "frame_syntax.h"

namespace tlv {

namespace {

// Keeps the time stamp within 64 bits: twelve digits of seconds times 1000000 stay below 10^18.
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
    // A second dot ends up in the fraction, where the digit check refuses it.
    const std::string seconds = inside.substr(0, dot), fraction = inside.substr(dot + 1);
    if (!allDigits(seconds) || seconds.size() > kMaxSecondsDigits || !allDigits(fraction) ||
        fraction.size() > kMicrosDigits)
        return false;
    std::uint64_t value = 0;
    for (char c : seconds) value = value * 10 + static_cast<std::uint64_t>(c - '0');
    // Missing digits count as zeros on the right, so "(1453.5)" has a part of 500000 and gives
    // 1453500000.
    std::uint64_t part = 0;
    for (std::size_t i = 0; i < kMicrosDigits; ++i)
        part = part * 10 + (i < fraction.size() ? static_cast<std::uint64_t>(fraction[i] - '0') : 0);
    micros = value * 1000000 + part;
    return true;
}

// A line, or as much of it as shows it is too long for a frame: a file without line ends (a
// device, a binary file) is never read whole. `ended`: its line end was there.
bool readLine(std::istream& in, std::string& line, bool& ended) {
    // Returns false only when the stream has nothing more. Reading stops once the line holds 257
    // characters, with `ended` still false; by then one further character may have been taken from
    // the stream, so the caller cannot go on with the next line.
    line.clear();
    ended = false;
    int c = in.get();
    if (c == std::char_traits<char>::eof()) return false;
    for (; c != std::char_traits<char>::eof() && line.size() <= kMaxLineLength; c = in.get()) {
        if (c == '\n') return ended = true;
        line += static_cast<char>(c);
    }
    return true;
}

// Where a line holds anything but printable ASCII: its index, or npos.
std::size_t firstUnprintable(const std::string& line) {
    // Bytes from 0x80 up are caught whether char is signed or not: as negative values they are
    // below 0x20, otherwise above 0x7E.
    for (std::size_t i = 0; i < line.size(); ++i)
        if (line[i] < 0x20 || line[i] > 0x7E) return i;
    return std::string::npos;
}

// The code point of a well-formed UTF-8 sequence at text[at] (its length in `size`), or -1.
long utf8At(const std::string& text, std::size_t at, std::size_t& size) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned lead = byte(at);
    size = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 && lead <= 0xDF ? 2 : 0;
    if (size == 0 || at + size > text.size()) return -1;
    // Keeps the lead byte's payload, to which each following byte adds six bits: E2 82 AC gives 2,
    // then 0x82, then 0x20AC.
    long point = static_cast<long>(lead & (0x7F >> size));
    for (std::size_t i = 1; i < size; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) return -1;
        point = point << 6 | (byte(at + i) & 0x3F);
    }
    // The smallest code point that needs each size. It refuses overlong forms: E0 80 AF would give
    // 0x2F, below the 0x800 of three bytes.
    const long least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (point < least[size] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return -1;
    return point;
}

}  // namespace

std::string visibleText(const std::string& text) {
    static const char hex[] = "0123456789ABCDEF";
    std::string shown;
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        std::size_t size = 1;
        const long point = c >= 0x80 ? utf8At(text, i, size) : -1;
        if (c == '\r') shown += "\\r";
        else if (c == '\t') shown += "\\t";
        else if (c == '\\') shown += "\\\\";
        else if (c >= 0x20 && c <= 0x7E) shown += static_cast<char>(c);
        else if (point >= 0) {
            shown += "U+";
            // Four hex digits up to U+FFFF and six beyond, so U+1F600 is shown as U+01F600.
            for (int shift = point > 0xFFFF ? 20 : 12; shift >= 0; shift -= 4) shown += hex[point >> shift & 15];
        } else {
            // A failed utf8At may have left 0 or a longer length here. With 0 the loop would not
            // move on, and with more it would swallow bytes not yet shown.
            size = 1;
            shown += std::string("\\x") + hex[c >> 4] + hex[c & 15];
        }
        i += size;
    }
    return shown;
}

namespace {

// Splits at every single space, so two spaces in a row give an empty word between them and a
// trailing space an empty last one. That is how wrong spacing shows up in the word count or as an
// empty field.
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
    // Filled in completely before it is copied to the caller's frame, which stays untouched when a
    // line is refused.
    LoggedFrame parsed{};
    if (!parseTimeStamp(words[0], parsed.micros))
        return error = "the time stamp is not (SECONDS.MICROS): '" + words[0] + "'", false;
    // Reached by a line such as "(1.5)  100#", whose doubled space makes three words with an empty
    // second one.
    if (words[1].empty()) return error = "no interface name: '" + line + "'", false;
    parsed.interface = words[1];
    CtlRemoteFrameRecord record{};
    // On failure parseFrame's own reason is passed on in error.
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
    bool ended = false;
    for (std::uint64_t number = 1; readLine(in, line, ended); ++number) {
        const std::string where = "line " + std::to_string(number) + ": ";
        // Must come before the next check: a line that is too long also has no line end, and would
        // be reported as cut short.
        if (line.size() > kMaxLineLength) return error = where + "longer than any frame's line", false;
        if (!ended) return error = where + "cut short: the log ends before its line end: '" + visibleText(line) + "'", false;
        if (!line.empty() && line.back() == '\r') line.pop_back();  // a log written on Windows
        // Checked before parsing because the parser's messages quote the line as it is. The index
        // counts from 0, the message from 1.
        const std::size_t odd = firstUnprintable(line);
        if (odd != std::string::npos)
            return error = where + "character " + std::to_string(odd + 1) + " is not printable ASCII: '" +
                           visibleText(line) + "'",
                   false;
        LoggedFrame frame;
        std::string reason;
        if (!parseCandumpLine(line, frame, reason)) {
            error = "line " + std::to_string(number) + ": " + reason;
            return false;
        }
        frames.push_back(frame);
    }
    return true;
}

}  // namespace tlv
