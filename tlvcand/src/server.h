// The socketcand protocol over the card's channels, without sockets: sessions come and go, bytes
// come in, lines go out, frames come from the card and sends go to it through CardPort. The event
// loop (os/) feeds it and writes what it queues; the tests feed it tables of bytes.
//
// A frame a session sends reaches the bus through the card; once the card took it, every other
// session of the bus receives it (as a Linux raw socket's loopback does), never the sender.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "can_frame.h"
#include "session.h"

namespace tlvcand {

constexpr unsigned kChannelCount = 20;
constexpr unsigned kBadCommandLimit = 64;  // bad inputs in a row before the connection closes

using SessionId = std::uint64_t;

// The card's sending side: a bounded queue per channel in front of cpSendCANMsg.
class CardPort {
public:
    virtual ~CardPort() = default;
    // false when the channel's queue is full; the frame then waits in the session.
    virtual bool submit(std::uint8_t channel, const CanFrame& frame, SessionId sender) = 0;
};

struct BusCounts {
    std::uint64_t rxBytes = 0, rxPackets = 0, txBytes = 0, txPackets = 0;
};

class Server {
public:
    using LogLine = std::function<void(const std::string&)>;
    Server(CardPort& card, const std::vector<std::uint8_t>& channels, LogLine log);

    SessionId connect(std::string name);
    void input(SessionId id, const char* data, std::size_t size, Now now);
    void disconnect(SessionId id);
    // Every session gets a last line and closes once it is written.
    void endAll();

    std::string_view pending(SessionId id, MonoMicros now) const;
    void written(SessionId id, std::size_t bytes);
    bool wantsInput(SessionId id) const;
    bool finished(SessionId id) const;  // closing, and everything written

    // The card's side.
    void received(std::uint8_t channel, const CanFrame& frame, EpochMicros stamp, MonoMicros now);
    void errorFrame(std::uint8_t channel, unsigned errorClass, EpochMicros stamp);
    void sendDone(std::uint8_t channel, const CanFrame& frame, SessionId sender, bool sent, Now now);

    void tick(Now now);
    MonoMicros nextDeadline() const;  // INT64_MAX when no timer runs

    const BusCounts& counts(std::uint8_t channel) const { return buses_[channel].counts; }
    std::vector<SessionId> sessions() const;

private:
    struct Bus {
        bool open = false;
        BusCounts counts;
    };
    Session* find(SessionId id);
    const Session* find(SessionId id) const;
    void run(SessionId id, Session& session, Now now);
    bool command(SessionId id, Session& session, std::string_view text, Now now);  // false: bad
    bool busCommand(SessionId id, Session& session, const std::string_view* words, std::size_t count,
                    Now now, std::string& error);
    bool bcmCommand(Session& session, const std::string_view* words, std::size_t count, Now now,
                    std::string& error);
    bool sendFrame(SessionId id, Session& session, const CanFrame& frame);
    void deliver(Session& session, const CanFrame& frame, EpochMicros stamp, MonoMicros now);
    void badInput(Session& session, std::string_view answer);
    void resumeWaiting(Now now);

    CardPort& card_;
    Bus buses_[kChannelCount];
    LogLine log_;
    std::map<SessionId, Session> sessions_;
    SessionId nextId_ = 1;
};

}  // namespace tlvcand
