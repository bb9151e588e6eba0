// A server over a card in memory, driven by bytes and a clock the test moves.
#pragma once

#include <string>
#include <vector>

#include "server.h"

namespace tlvcand::test {

struct Submitted {
    std::uint8_t channel;
    CanFrame frame;
    SessionId sender;
};

class FakeCard : public CardPort {
public:
    bool submit(std::uint8_t channel, const CanFrame& frame, SessionId sender) override {
        if (full) return false;
        sent.push_back({channel, frame, sender});
        return true;
    }
    bool full = false;
    std::vector<Submitted> sent;
};

class ServerFixture {
public:
    explicit ServerFixture(std::vector<std::uint8_t> channels = {0, 1})
        : server(card, channels, [this](const std::string& line) { log.push_back(line); }) {}

    SessionId connect() { return server.connect("client"); }
    // A session whose greeting was read.
    SessionId greeted() {
        const SessionId id = connect();
        read(id);
        return id;
    }
    void type(SessionId id, const std::string& bytes) { server.input(id, bytes.data(), bytes.size(), now); }
    // Everything the session may read now, taken.
    std::string read(SessionId id) {
        const std::string text{server.pending(id, now.mono)};
        server.written(id, text.size());
        return text;
    }
    void advance(MonoMicros micros) {
        now.mono += micros;
        now.wall += micros;
        server.tick(now);
    }
    // The card sent everything submitted, in turn.
    void cardSendsAll(bool sent = true) {
        std::vector<Submitted> batch;
        batch.swap(card.sent);
        for (const Submitted& s : batch) server.sendDone(s.channel, s.frame, s.sender, sent, now);
    }

    FakeCard card;
    std::vector<std::string> log;
    Now now{1000000, 1700000000000000};
    Server server;
};

inline CanFrame frameOf(std::uint32_t id, std::vector<std::uint8_t> data) {
    return cardFrame(id, static_cast<std::uint8_t>(data.size()), data.data());
}

}  // namespace tlvcand::test
