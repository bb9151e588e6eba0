// candump's log format read back: "(SECONDS.MICROS) IFACE ID#DATA", the lines dump and candump -l
// write, and python-can's with a direction after them (" R" or " T"). Only classic data frames
// are frames here: any other line (empty, comment, error frame, remote request, CAN FD) is refused
// with its line number, so nothing of such a log is ever sent.
#pragma once

#include <cstdint>
#include <istream>
#include <string>
#include <vector>

namespace tlv {

struct LoggedFrame {
    std::uint64_t micros;  // the log's time stamp
    std::string interface;
    std::uint32_t identifier;
    std::uint8_t length;
    std::uint8_t data[8];
};

// One line (without its end of line); false with the reason in error.
bool parseCandumpLine(const std::string& line, LoggedFrame& frame, std::string& error);

// Every line of a log, each ending in LF (or CR LF), the last one too; false with "line N: reason"
// in error at the first one that is no frame (or was cut short). The stream is read as bytes: give
// standard input in binary mode, or a Ctrl-Z or CR would be read otherwise than from a file.
// The log is read to its end as it is then: lines added later are not part of it. A read that
// fails (a directory, a device's error) ends the lines as the log's end would, with in.bad() set:
// the caller tells the two apart, since what was read is then only part of the log.
bool readCandumpLog(std::istream& in, std::vector<LoggedFrame>& frames, std::string& error);

// Text as a reader can see it in a message: printable ASCII as it is, \r, \t, \\, well-formed
// UTF-8 as U+XXXX (a byte-order mark is U+FEFF), any other byte as \xNN.
std::string visibleText(const std::string& text);

}  // namespace tlv
