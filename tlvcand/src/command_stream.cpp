#include "command_stream.h"

#include "words.h"

namespace tlvcand {

// Garbage is reported once per kMaxCommandLength bytes of it, so an endless run of it is reported
// again and again rather than once.
std::size_t CommandStream::next(const char* data, std::size_t size, Item& item) {
    item = Item{};
    for (std::size_t i = 0; i < size; ++i) {
        const char c = data[i];
        if (!inCommand_) {
            if (c == '<') {
                inCommand_ = true;
                garbage_ = 0;
                command_.clear();
            } else if (isProtocolSpace(c)) {
                garbage_ = 0;
            } else if (garbage_++ % kMaxCommandLength == 0) {
                item.kind = Kind::strayText;
                return i + 1;
            }
            continue;
        }
        if (c == '>') {
            inCommand_ = false;
            if (garbage_ != 0) continue;  // the end of a command already reported too long
            item.kind = Kind::command;
            item.text = command_;
            return i + 1;
        }
        if (command_.size() < kMaxCommandLength) {
            command_ += c;
        } else if (garbage_++ % kMaxCommandLength == 0) {
            item.kind = Kind::tooLong;
            return i + 1;
        }
    }
    return size;
}

}  // namespace tlvcand
