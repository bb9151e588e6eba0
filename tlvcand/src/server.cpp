#include "server.h"

#include <algorithm>
#include <cstdio>

#include "frame_text.h"
#include "protocol_text.h"
#include "words.h"

namespace tlvcand {

namespace {

bool parseDecimal(std::string_view word, std::uint64_t limit, std::uint64_t& value) {
    if (word.empty() || word.size() > 19) return false;
    std::uint64_t result = 0;
    for (char c : word) {
        if (c < '0' || c > '9') return false;
        result = result * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (result > limit) return false;
    value = result;
    return true;
}

// "S US" of add, subscribe and filter, in microseconds.
bool parseInterval(std::string_view seconds, std::string_view micros, MonoMicros& interval) {
    std::uint64_t s = 0, us = 0;
    if (!parseDecimal(seconds, 86400u * 365, s) || !parseDecimal(micros, 999999999, us)) return false;
    interval = static_cast<MonoMicros>(s * 1000000 + us);
    return true;
}

std::string errorLine(const std::string& what) { return "< error " + what + " >"; }

}  // namespace

Server::Server(CardPort& card, const std::vector<std::uint8_t>& channels, LogLine log)
    : card_(card), log_(std::move(log)) {
    for (std::uint8_t channel : channels) {
        if (channel < kChannelCount) buses_[channel].open = true;
    }
}

Session* Server::find(SessionId id) {
    auto it = sessions_.find(id);
    return it == sessions_.end() ? nullptr : &it->second;
}

const Session* Server::find(SessionId id) const {
    auto it = sessions_.find(id);
    return it == sessions_.end() ? nullptr : &it->second;
}

std::vector<SessionId> Server::sessions() const {
    std::vector<SessionId> ids;
    for (const auto& entry : sessions_) ids.push_back(entry.first);
    return ids;
}

SessionId Server::connect(std::string name) {
    const SessionId id = nextId_++;
    Session& session = sessions_.emplace(id, Session{std::move(name)}).first->second;
    session.answer(text::kHi);
    return id;
}

void Server::disconnect(SessionId id) { sessions_.erase(id); }

void Server::endAll() {
    for (auto& entry : sessions_) {
        entry.second.answer(text::kServerEnding);
        entry.second.closing = true;
    }
}

std::string_view Server::pending(SessionId id, MonoMicros now) const {
    const Session* session = find(id);
    return session == nullptr ? std::string_view{} : session->pending(now);
}

void Server::written(SessionId id, std::size_t bytes) {
    Session* session = find(id);
    if (session == nullptr) return;
    if (const std::uint64_t lost = session->written(bytes)) {
        log_(session->name() + ": " + std::to_string(lost) + " frames lost, the client read too slowly");
    }
}

bool Server::wantsInput(SessionId id) const {
    const Session* session = find(id);
    return session != nullptr && !session->closing && !session->hasWaitingSend &&
           session->queued() <= kSessionQueueBytes;
}

bool Server::finished(SessionId id) const {
    const Session* session = find(id);
    return session == nullptr || (session->closing && session->queued() == 0);
}

void Server::input(SessionId id, const char* data, std::size_t size, Now now) {
    Session* session = find(id);
    if (session == nullptr) return;
    session->input.append(data, size);
    run(id, *session, now);
}

// Takes the session's input command by command, until it runs out, the session closes, or a send
// finds the card's queue full (the rest waits for resumeWaiting).
void Server::run(SessionId id, Session& session, Now now) {
    std::size_t taken = 0;
    while (!session.closing && !session.hasWaitingSend && taken < session.input.size()) {
        CommandStream::Item item;
        taken += session.stream.next(session.input.data() + taken, session.input.size() - taken, item);
        switch (item.kind) {
        case CommandStream::Kind::none:
            break;
        case CommandStream::Kind::tooLong:
            badInput(session, text::kTooLong);
            break;
        case CommandStream::Kind::strayText:
            badInput(session, text::kStrayText);
            break;
        case CommandStream::Kind::command:
            if (command(id, session, item.text, now)) session.badInARow = 0;
            break;
        }
    }
    session.input.erase(0, taken);
}

void Server::badInput(Session& session, std::string_view answer) {
    session.answer(answer);
    if (++session.badInARow < kBadCommandLimit) return;
    session.answer(text::kFloodClosing);
    session.closing = true;
    log_(session.name() + ": closed after " + std::to_string(kBadCommandLimit) + " bad commands in a row");
}

bool Server::command(SessionId id, Session& session, std::string_view text, Now now) {
    std::string_view words[kMaxWords];
    const std::size_t count = splitWords(text, words);
    if (count == 0 || count > kMaxWords) {
        badInput(session, text::kUnknownCommand);
        return false;
    }
    const std::string_view name = words[0];
    if (name == "echo") {
        session.answer(text::kEcho);
        return true;
    }
    if (session.mode == Mode::noBus) {
        if (name != "open") {
            badInput(session, text::kNoBusOpen);
            return false;
        }
        unsigned channel = 0;
        std::uint64_t number = 0;
        const bool named = count == 2 && words[1].size() > 3 && words[1].substr(0, 3) == "can" &&
                           parseDecimal(words[1].substr(3), kChannelCount - 1, number);
        channel = static_cast<unsigned>(number);
        if (!named || !buses_[channel].open || (words[1].size() > 4 && words[1][3] == '0')) {
            badInput(session, text::kCouldNotOpenBus);
            return false;
        }
        session.channel = static_cast<int>(channel);
        session.mode = Mode::bcm;
        session.answer(text::kOk);
        return true;
    }
    std::string error;
    if (busCommand(id, session, words, count, now, error)) return true;
    badInput(session, error.empty() ? std::string_view{text::kUnknownCommand} : std::string_view{errorLine(error)});
    return false;
}

bool Server::busCommand(SessionId id, Session& session, const std::string_view* words, std::size_t count,
                        Now now, std::string& error) {
    const std::string_view name = words[0];
    const Mode modes[] = {Mode::raw, Mode::bcm, Mode::control};
    const char* modeNames[] = {"rawmode", "bcmmode", "controlmode"};
    for (std::size_t i = 0; i < 3; ++i) {
        if (name != modeNames[i]) continue;
        if (count != 1) return false;
        session.mode = modes[i];
        session.answer(text::kOk);
        if (modes[i] == Mode::raw) session.holdBusLines(now.mono + kRawModeQuietMicros);
        return true;
    }
    if (name == "isotpmode") {
        error = "isotp mode is not offered";
        return false;
    }
    if (name == "open") {
        error = "a bus is open already";
        return false;
    }
    if (name == "send" && (session.mode == Mode::raw || session.mode == Mode::bcm)) {
        const CanFrame frame = parseFrameFields(words + 1, count - 1, error);
        return error.empty() && sendFrame(id, session, frame);
    }
    if (session.mode == Mode::bcm) return bcmCommand(session, words, count, now, error);
    if (session.mode == Mode::control && name == "statistics") {
        std::uint64_t milliseconds = 0;
        if (count != 2 || !parseDecimal(words[1], 86400000, milliseconds)) {
            error = "statistics takes one interval in milliseconds";
            return false;
        }
        session.statisticsInterval = static_cast<MonoMicros>(milliseconds) * 1000;
        session.statisticsDue = now.mono + session.statisticsInterval;
        return true;
    }
    return false;
}

bool Server::bcmCommand(Session& session, const std::string_view* words, std::size_t count, Now now,
                        std::string& error) {
    const std::string_view name = words[0];
    MonoMicros interval = 0;
    if (name == "add" || name == "subscribe" || name == "filter") {
        if (count < 4 || !parseInterval(words[1], words[2], interval)) {
            error = "bad interval";
            return false;
        }
    }
    if (name == "add") {
        const CanFrame frame = parseFrameFields(words + 3, count - 3, error);
        if (!error.empty()) return false;
        if (interval == 0) {
            error = "a cyclic frame needs an interval above 0";
            return false;
        }
        session.jobs.add(frame, interval, now.mono);
        return true;
    }
    if (name == "update") {
        const CanFrame frame = parseFrameFields(words + 1, count - 1, error);
        if (!error.empty()) return false;
        if (!session.jobs.update(frame)) error = "no cyclic frame with that identifier";
        return error.empty();
    }
    if (name == "subscribe" || name == "filter") {
        const bool filter = name == "filter";
        const CanFrame frame = filter ? parseFrameFields(words + 3, count - 3, error)
                                      : (count == 4 ? parseIdentifier(words[3], error) : CanFrame{});
        if (!filter && count != 4) error = "subscribe takes S US ID";
        if (!error.empty()) return false;
        session.subscriptions.subscribe(frame.id, interval, filter ? &frame : nullptr);
        return true;
    }
    if (name == "delete" || name == "unsubscribe") {
        const CanFrame frame = count == 2 ? parseIdentifier(words[1], error) : CanFrame{};
        if (count != 2) error = "takes one identifier";
        if (!error.empty()) return false;
        const bool known = name == "delete" ? session.jobs.remove(frame.id)
                                            : session.subscriptions.unsubscribe(frame.id);
        if (!known) error = name == "delete" ? "no cyclic frame with that identifier" : "no subscription of that identifier";
        return known;
    }
    return false;
}

bool Server::sendFrame(SessionId id, Session& session, const CanFrame& frame) {
    if (!card_.submit(static_cast<std::uint8_t>(session.channel), frame, id)) {
        session.hasWaitingSend = true;
        session.waitingSend = frame;
    }
    return true;
}

void Server::deliver(Session& session, const CanFrame& frame, EpochMicros stamp, MonoMicros now) {
    if (session.mode == Mode::raw) {
        session.busLine([&](std::string& out) { appendFrameLine(out, frame, stamp, FrameStyle::raw); });
    } else if (session.mode == Mode::bcm && session.subscriptions.admit(frame, stamp, now)) {
        session.busLine([&](std::string& out) { appendFrameLine(out, frame, stamp, FrameStyle::bcm); });
    }
}

void Server::received(std::uint8_t channel, const CanFrame& frame, EpochMicros stamp, MonoMicros now) {
    if (channel >= kChannelCount) return;
    BusCounts& counts = buses_[channel].counts;
    ++counts.rxPackets;
    counts.rxBytes += frame.length;
    for (auto& entry : sessions_) {
        if (entry.second.channel == channel) deliver(entry.second, frame, stamp, now);
    }
}

void Server::errorFrame(std::uint8_t channel, unsigned errorClass, EpochMicros stamp) {
    for (auto& entry : sessions_) {
        Session& session = entry.second;
        if (session.channel != channel || session.mode != Mode::raw) continue;
        session.busLine([&](std::string& out) { appendErrorFrameLine(out, errorClass, stamp); });
    }
}

void Server::sendDone(std::uint8_t channel, const CanFrame& frame, SessionId sender, bool sent, Now now) {
    if (channel < kChannelCount && sent) {
        BusCounts& counts = buses_[channel].counts;
        ++counts.txPackets;
        counts.txBytes += frame.length;
        for (auto& entry : sessions_) {
            if (entry.first != sender && entry.second.channel == channel) deliver(entry.second, frame, now.wall, now.mono);
        }
    } else if (Session* session = find(sender)) {
        session->answer(text::kCardRefused);
    }
    resumeWaiting(now);
}

// The card's queue has room again: the sessions whose send waited go on, in turn.
void Server::resumeWaiting(Now now) {
    for (auto& entry : sessions_) {
        Session& session = entry.second;
        if (!session.hasWaitingSend) continue;
        if (!card_.submit(static_cast<std::uint8_t>(session.channel), session.waitingSend, entry.first)) continue;
        session.hasWaitingSend = false;
        run(entry.first, session, now);
    }
}

void Server::tick(Now now) {
    for (auto& entry : sessions_) {
        Session& session = entry.second;
        session.endHoldIfDue(now.mono);
        session.jobs.runDue(now.mono, [&](const CanFrame& frame) {
            if (!card_.submit(static_cast<std::uint8_t>(session.channel), frame, entry.first)) {
                log_(session.name() + ": a cyclic frame was skipped, the card's send queue was full");
            }
        });
        if (session.mode == Mode::bcm) {
            session.subscriptions.releaseDue(now.mono, [&](const Subscriptions::Delivery& held) {
                session.busLine([&](std::string& out) { appendFrameLine(out, held.frame, held.stamp, FrameStyle::bcm); });
            });
        }
        if (session.mode == Mode::control && session.statisticsInterval > 0 && session.statisticsDue <= now.mono) {
            const BusCounts& c = buses_[session.channel].counts;
            char line[128];
            std::snprintf(line, sizeof line, "< stat %llu %llu %llu %llu >", static_cast<unsigned long long>(c.rxBytes),
                          static_cast<unsigned long long>(c.rxPackets), static_cast<unsigned long long>(c.txBytes),
                          static_cast<unsigned long long>(c.txPackets));
            session.busLine([&](std::string& out) { out += line; });
            session.statisticsDue += session.statisticsInterval;
            if (session.statisticsDue <= now.mono) session.statisticsDue = now.mono + session.statisticsInterval;
        }
    }
}

MonoMicros Server::nextDeadline() const {
    MonoMicros next = INT64_MAX;
    for (const auto& entry : sessions_) {
        const Session& session = entry.second;
        next = std::min({next, session.heldUntil(), session.jobs.nextDue()});
        if (session.mode == Mode::bcm) next = std::min(next, session.subscriptions.nextRelease());
        if (session.mode == Mode::control && session.statisticsInterval > 0) next = std::min(next, session.statisticsDue);
    }
    return next;
}

}  // namespace tlvcand
