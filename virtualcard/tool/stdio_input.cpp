#include "stdio_input.h"

#include <ios>

namespace tlv {

StdioInput::int_type StdioInput::underflow() {
    const std::size_t got = std::fread(buffer_, 1, sizeof buffer_, file_);
    if (got == 0) {
        if (std::ferror(file_)) throw std::ios_base::failure("read error");
        return traits_type::eof();
    }
    setg(buffer_, buffer_, buffer_ + got);
    return traits_type::to_int_type(buffer_[0]);
}

}  // namespace tlv
