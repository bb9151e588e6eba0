/*
 * Keeps the client's output queue moving: pending() gives the bytes that may go now, written()
 * retires them, and holdBusLines() holds back what is queued after it.
 */
#include "session.h"

namespace tlvcand {

std::string_view Session::pending(MonoMicros now) const {
    std::size_t end = output_.size();
    if (holding_ && now < heldUntil_) end = heldFrom_;
    return std::string_view{output_}.substr(written_, end - written_);
}

std::uint64_t Session::written(std::size_t bytes) {
    written_ += bytes;
    if (written_ == output_.size()) {
        output_.clear();
        written_ = 0;
        holding_ = false;
    } else if (written_ >= kSessionQueueBytes / 4) {
        // Erasing waits for a quarter of the queue limit, so small writes do not shift the string
        // each time; heldFrom_ moves with it.
        output_.erase(0, written_);
        heldFrom_ = heldFrom_ > written_ ? heldFrom_ - written_ : 0;
        written_ = 0;
    }
    // The loss is told once half the queue is free, then counted from 0 again.
    if (lost_ == 0 || queued() > kSessionQueueBytes / 2) return 0;
    const std::uint64_t told = lost_;
    lost_ = 0;
    output_ += "< error " + std::to_string(told) + " frames lost: the client read too slowly >";
    return told;
}

void Session::holdBusLines(MonoMicros until) {
    holding_ = true;
    heldFrom_ = output_.size();
    heldUntil_ = until;
}

}  // namespace tlvcand
