// Standard input as a stream that tells a failed read from the end: std::cin on the C library's
// stdin ends either way with only eofbit, so a device's error would read as a shorter log.
#pragma once

#include <cstdio>
#include <streambuf>

namespace tlv {

// Reads `file` in blocks; a read that fails throws from underflow(), which the istream reading
// it turns into badbit, as a file stream does.
class StdioInput : public std::streambuf {
public:
    explicit StdioInput(std::FILE* file) : file_(file) {}

protected:
    int_type underflow() override;

private:
    std::FILE* file_;
    char buffer_[4096];
};

}  // namespace tlv
