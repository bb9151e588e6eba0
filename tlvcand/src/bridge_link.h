// The bridge's two conversations, as text: with another socketcand server, whose bus it joins in
// RAW mode as a client, and with a session of this server on the local channel. Frames of the
// remote bus become sends of the local session and frames of the local session become sends on
// the remote bus; neither server echoes a frame to its sender, so nothing comes back where it
// came from.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "command_stream.h"

namespace tlvcand {

class BridgeLink {
public:
    using LogLine = std::function<void(const std::string&)>;
    BridgeLink(std::string remoteBus, std::uint8_t localChannel, LogLine log);

    // What the local session is told first.
    std::string localGreeting() const;
    // Bytes from the remote server: the handshake's next command goes to toRemote, its frames to
    // toLocal as sends.
    void fromRemote(const char* data, std::size_t size, std::string& toLocal, std::string& toRemote);
    // Bytes the local session wrote: its frames go to toRemote once the remote bus is joined.
    void fromLocal(const char* data, std::size_t size, std::string& toRemote);

    bool joined() const { return state_ == State::joined; }
    bool failed() const { return state_ == State::failed; }
    std::uint64_t framesToRemote() const { return toRemote_; }
    std::uint64_t framesToLocal() const { return toLocal_; }

private:
    enum class State { greeting, opening, switching, joined, failed };
    void remoteLine(std::string_view text, std::string& toLocal, std::string& toRemote);
    void localLine(std::string_view text, std::string& toRemote);

    std::string remoteBus_;
    std::uint8_t localChannel_;
    LogLine log_;
    State state_ = State::greeting;
    CommandStream remote_, local_;
    std::uint64_t toRemote_ = 0, toLocal_ = 0;
};

}  // namespace tlvcand
