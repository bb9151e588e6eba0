#include "bridge_link.h"

#include "frame_text.h"
#include "words.h"

namespace tlvcand {

namespace {

// "frame ID S.US [DATA]" as RAW mode writes it; false for any other line.
bool parseFrameLine(const std::string_view* words, std::size_t count, CanFrame& frame) {
    if (count < 3 || count > 4 || words[0] != "frame") return false;
    std::uint32_t id = 0;
    if (!parseHex(words[1], 8, id)) return false;
    frame = CanFrame{};
    frame.id = id;
    frame.extended = words[1].size() == 8;
    const std::string_view data = count == 4 ? words[3] : std::string_view{};
    if (data.size() % 2 != 0 || data.size() > 2 * kMaxDataLength) return false;
    frame.length = static_cast<std::uint8_t>(data.size() / 2);
    for (std::uint8_t i = 0; i < frame.length; ++i) {
        std::uint32_t byte = 0;
        if (!parseHex(data.substr(2 * i, 2), 2, byte)) return false;
        frame.data[i] = static_cast<std::uint8_t>(byte);
    }
    return true;
}

template <typename Line>
void eachCommand(CommandStream& stream, const char* data, std::size_t size, Line&& line) {
    std::size_t taken = 0;
    while (taken < size) {
        CommandStream::Item item;
        taken += stream.next(data + taken, size - taken, item);
        if (item.kind == CommandStream::Kind::command) line(item.text);
    }
}

}  // namespace

BridgeLink::BridgeLink(std::string remoteBus, std::uint8_t localChannel, LogLine log)
    : remoteBus_(std::move(remoteBus)), localChannel_(localChannel), log_(std::move(log)) {}

std::string BridgeLink::localGreeting() const {
    return "< open can" + std::to_string(localChannel_) + " >< rawmode >";
}

void BridgeLink::fromRemote(const char* data, std::size_t size, std::string& toLocal, std::string& toRemote) {
    eachCommand(remote_, data, size, [&](std::string_view text) { remoteLine(text, toLocal, toRemote); });
}

void BridgeLink::fromLocal(const char* data, std::size_t size, std::string& toRemote) {
    eachCommand(local_, data, size, [&](std::string_view text) { localLine(text, toRemote); });
}

void BridgeLink::remoteLine(std::string_view text, std::string& toLocal, std::string& toRemote) {
    std::string_view words[kMaxWords];
    const std::size_t count = splitWords(text, words);
    const bool ok = count == 1 && words[0] == "ok";
    switch (state_) {
    case State::greeting:
        if (count == 1 && words[0] == "hi") {
            toRemote += "< open " + remoteBus_ + " >";
            state_ = State::opening;
            return;
        }
        break;
    case State::opening:
        if (ok) {
            toRemote += "< rawmode >";
            state_ = State::switching;
            return;
        }
        break;
    case State::switching:
        if (ok) {
            state_ = State::joined;
            log_("bridge: joined " + remoteBus_ + " of the remote server");
            return;
        }
        break;
    case State::joined: {
        CanFrame frame;
        if (parseFrameLine(words, count, frame)) {
            if (frame.extended && frame.id <= kMaxStandardId) {
                log_("bridge: a remote extended frame " + std::string{words[1]} + " was dropped: the card would send it standard");
                return;
            }
            appendSendCommand(toLocal, frame);
            ++toLocal_;
            return;
        }
        log_("bridge: the remote server said <" + std::string{text} + ">");
        return;
    }
    case State::failed:
        return;
    }
    log_("bridge: the remote server answered <" + std::string{text} + "> while joining " + remoteBus_);
    state_ = State::failed;
}

void BridgeLink::localLine(std::string_view text, std::string& toRemote) {
    std::string_view words[kMaxWords];
    const std::size_t count = splitWords(text, words);
    CanFrame frame;
    if (parseFrameLine(words, count, frame)) {
        if (state_ != State::joined) return;  // the local session hears the bus only once joined
        appendSendCommand(toRemote, frame);
        ++toRemote_;
    } else if (count > 0 && words[0] == "error") {
        log_("bridge: channel " + std::to_string(localChannel_) + ": <" + std::string{text} + ">");
    }
}

}  // namespace tlvcand
