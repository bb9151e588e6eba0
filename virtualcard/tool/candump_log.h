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

// Every line of a log; false with "line N: reason" in error at the first one that is no frame.
bool readCandumpLog(std::istream& in, std::vector<LoggedFrame>& frames, std::string& error);

}  // namespace tlv
