/*
 * Runs the server on a single thread: it waits on the sockets, feeds what arrives into the Server
 * and writes out what the Server has pending. A round writes first and removes finished sessions,
 * then waits, then handles card results, client input, new connections, the bridge and the timers.
 * The bridge is one more session of the Server, with a BridgeLink translating between it and the
 * remote connection. A broken client stays in clients_ until closeFinished takes it out, so
 * reading and writing never erase from the map. A stop request starts a closing phase bounded by
 * kEndingMicros.
 */
#include "event_loop.h"

#include <algorithm>
#include <map>
#include <memory>

#include "beacon.h"
#include "bridge_link.h"
#include "socket_address.h"
#include "stop.h"

namespace tlvcand::os {

namespace {

constexpr std::size_t kReadChunk = 64 * 1024;
constexpr std::size_t kBridgeBacklogBytes = 1 << 20;  // sends waiting for the remote server
constexpr MonoMicros kEndingMicros = 1000000;          // at most this long to write the last lines
constexpr MonoMicros kBeaconMicros = kBeaconPeriodMilliseconds * 1000LL;

struct Client {
    Socket socket = kNoSocket;
    std::string peer;
};

// The bridge's connection to the other server and its session on the local channel.
struct Bridge {
    Socket socket = kNoSocket;
    SessionId local = 0;
    std::unique_ptr<BridgeLink> link;
    std::string toRemote;
};

class Loop {
public:
    Loop(const Options& options, Socket listener, const Endpoint& bound, const std::vector<std::uint8_t>& channels,
         CardLink& card, Waker& waker, const Server::LogLine& log)
        : options_(options), listener_(listener), bound_(bound), channels_(channels), card_(card), waker_(waker),
          log_(log), server_(card, channels, log) {}

    int run();

private:
    bool startBridge();
    bool startBeacon();
    void acceptClients();
    void readClient(SessionId id, Client& client, Now now);
    // Writes what the session may send now; false when the connection broke.
    bool writeSession(SessionId id, Socket socket, MonoMicros now);
    void serviceBridge(bool readable, Now now);
    void sendBeacon(MonoMicros now);
    void closeFinished();
    int timeoutMilliseconds(MonoMicros now) const;

    // The options, the card, the waker and the log function are held by reference, so they must
    // outlive the Loop.
    const Options& options_;
    Socket listener_;
    Endpoint bound_;
    std::vector<std::uint8_t> channels_;
    CardLink& card_;
    Waker& waker_;
    const Server::LogLine& log_;
    Server server_;
    std::map<SessionId, Client> clients_;
    Bridge bridge_;
    Socket beacon_ = kNoSocket;
    std::string beaconText_;
    MonoMicros beaconDue_ = INT64_MAX;
    char buffer_[kReadChunk];
};

bool Loop::startBridge() {
    std::string error;
    bridge_.socket = connectTcp(options_.bridge.host, options_.bridge.port, error);
    if (bridge_.socket == kNoSocket) {
        log_("bridge: " + error);
        return false;
    }
    bridge_.link = std::make_unique<BridgeLink>(options_.bridge.bus, options_.bridge.channel, log_);
    bridge_.local = server_.connect("bridge");
    const std::string greeting = bridge_.link->localGreeting();
    // The bridge speaks to the Server as a client would: its greeting goes in as input, and
    // whatever the session has to say comes out through pending.
    server_.input(bridge_.local, greeting.data(), greeting.size(), clockNow());
    return true;
}

bool Loop::startBeacon() {
    std::string error;
    Endpoint local;
    beacon_ = openBeacon(options_.beaconTarget, local, error);
    if (beacon_ == kNoSocket) {
        log_(error);
        return false;
    }
    Endpoint announced = bound_;
    if (announced.address == 0) announced.address = local.address;  // listening on every address
    beaconText_ = beaconText(hostName(), announced, channels_);
    // Due at once, so the first round of the loop sends a beacon. The initial INT64_MAX means that
    // none is ever due.
    beaconDue_ = clockNow().mono;
    return true;
}

void Loop::acceptClients() {
    // One readable event can stand for several waiting connections, so accepting goes on until
    // there is none.
    while (true) {
        std::string peer;
        const Socket socket = acceptTcp(listener_, peer);
        if (socket == kNoSocket) return;
        const SessionId id = server_.connect(peer);
        clients_[id] = Client{socket, peer};
        log_(peer + ": connected");
    }
}

void Loop::readClient(SessionId id, Client& client, Now now) {
    const long got = receiveSome(client.socket, buffer_, sizeof buffer_);
    if (got == kWouldBlock) return;
    if (got <= 0) {
        log_(client.peer + (got == 0 ? ": closed the connection" : ": the connection broke"));
        // Only the session is ended here; the socket and the map entry stay until closeFinished,
        // because run still holds a reference to this client.
        server_.disconnect(id);
        return;
    }
    server_.input(id, buffer_, static_cast<std::size_t>(got), now);
}

bool Loop::writeSession(SessionId id, Socket socket, MonoMicros now) {
    while (true) {
        // Asked again after each write, since a socket may take only part of the text; written
        // tells the Server how many bytes are done with.
        const std::string_view pending = server_.pending(id, now);
        if (pending.empty()) return true;
        const long sent = sendSome(socket, pending.data(), pending.size());
        if (sent == kWouldBlock) return true;
        if (sent == kBroken) return false;
        server_.written(id, static_cast<std::size_t>(sent));
    }
}

// Frames of the remote bus go to the local session as sends; what the local session hears goes to
// the remote bus while the backlog towards it has room (beyond, the session's own queue fills and
// counts its losses).
void Loop::serviceBridge(bool readable, Now now) {
    if (bridge_.socket == kNoSocket) return;
    std::string toLocal;
    bool broken = false;
    // While the session takes no input, the bytes stay in the socket, so TCP slows the remote
    // server down instead of a buffer growing here.
    if (readable && server_.wantsInput(bridge_.local)) {
        const long got = receiveSome(bridge_.socket, buffer_, sizeof buffer_);
        if (got > 0) {
            bridge_.link->fromRemote(buffer_, static_cast<std::size_t>(got), toLocal, bridge_.toRemote);
            server_.input(bridge_.local, toLocal.data(), toLocal.size(), now);
        } else if (got != kWouldBlock) {
            broken = true;
        }
    }
    // The limit is tested before each piece, so the backlog can pass it by the last piece
    // translated. A piece is always taken whole, hence written gets its full size.
    while (!broken && bridge_.toRemote.size() < kBridgeBacklogBytes) {
        const std::string_view pending = server_.pending(bridge_.local, now.mono);
        if (pending.empty()) break;
        bridge_.link->fromLocal(pending.data(), pending.size(), bridge_.toRemote);
        server_.written(bridge_.local, pending.size());
    }
    while (!broken && !bridge_.toRemote.empty()) {
        const long sent = sendSome(bridge_.socket, bridge_.toRemote.data(), bridge_.toRemote.size());
        if (sent == kWouldBlock) break;
        if (sent == kBroken) broken = true;
        if (sent > 0) bridge_.toRemote.erase(0, static_cast<std::size_t>(sent));
    }
    if (broken || bridge_.link->failed()) {
        log_("bridge: the connection to " + options_.bridge.host + ":" + std::to_string(options_.bridge.port) +
             " ended; the local channel is served on");
        closeSocket(bridge_.socket);
        bridge_.socket = kNoSocket;
        server_.disconnect(bridge_.local);
    }
}

void Loop::sendBeacon(MonoMicros now) {
    if (beacon_ == kNoSocket || now < beaconDue_) return;
    sendDatagram(beacon_, beaconText_);
    // Stepping from the due time rather than from now keeps the beat when a round runs a little
    // late. After a delay of a whole period or more the next line counts from now, so the missed
    // beacons do not go out in a burst.
    beaconDue_ += kBeaconMicros;
    if (beaconDue_ <= now) beaconDue_ = now + kBeaconMicros;
}

void Loop::closeFinished() {
    for (auto it = clients_.begin(); it != clients_.end();) {
        if (server_.finished(it->first)) {
            closeSocket(it->second.socket);
            server_.disconnect(it->first);
            it = clients_.erase(it);
        } else {
            ++it;
        }
    }
}

int Loop::timeoutMilliseconds(MonoMicros now) const {
    const MonoMicros next = std::min(server_.nextDeadline(), beaconDue_);
    if (next == INT64_MAX) return -1;
    if (next <= now) return 0;
    // Rounds up: 1 microsecond left gives 1 ms, and 1500 give 2 ms. Rounding down would give 0 for
    // the last fraction, and the loop would spin until the deadline. The cap of a minute also
    // keeps the value within an int.
    return static_cast<int>(std::min<MonoMicros>((next - now + 999) / 1000, 60000));
}

int Loop::run() {
    if (options_.hasBridge && !startBridge()) return 1;
    if (options_.beacon && !startBeacon()) return 1;
    std::vector<Watch> watches;
    std::vector<SessionId> watchedClients;
    MonoMicros endBy = INT64_MAX;
    while (true) {
        Now now = clockNow();
        // endBy doubles as the flag for the closing phase: once it is set, later rounds skip this
        // block.
        if (stopRequested() && endBy == INT64_MAX) {
            log_("ending: closing every connection");
            server_.endAll();
            closeSocket(listener_);
            listener_ = kNoSocket;
            endBy = now.mono + kEndingMicros;
        }
        for (auto& entry : clients_) {
            if (!writeSession(entry.first, entry.second.socket, now.mono)) {
                log_(entry.second.peer + ": the connection broke");
                server_.disconnect(entry.first);
            }
        }
        serviceBridge(false, now);
        closeFinished();
        if (endBy != INT64_MAX && (clients_.empty() || now.mono >= endBy)) break;

        watches.clear();
        watchedClients.clear();
        watches.push_back(Watch{waker_.socket(), true, false});
        // Position 0 is the waker. With the listener open it takes position 1 and the clients
        // start at 2; once it is closed they start at 1. The read loop below allows for this by
        // adding the comparison's 0 or 1.
        const std::size_t listenerAt = watches.size();
        if (listener_ != kNoSocket) watches.push_back(Watch{listener_, true, false});
        for (const auto& entry : clients_) {
            watchedClients.push_back(entry.first);
            // Writability is watched only while output is pending: an idle socket is usually
            // writable and would end the wait at once.
            watches.push_back(Watch{entry.second.socket, server_.wantsInput(entry.first),
                                    !server_.pending(entry.first, now.mono).empty()});
        }
        const std::size_t bridgeAt = watches.size();
        if (bridge_.socket != kNoSocket) {
            watches.push_back(Watch{bridge_.socket, server_.wantsInput(bridge_.local), !bridge_.toRemote.empty()});
        }
        // While ending, a short wait makes sure that endBy is noticed even when no socket stirs.
        const int timeout = endBy != INT64_MAX ? 10 : timeoutMilliseconds(now.mono);
        if (!waitForSockets(watches, timeout)) {
            log_("waiting for the sockets failed");
            return 1;
        }
        now = clockNow();
        if (watches[0].readable) {
            // Drained before delivering: a thread that wakes the loop during the delivery makes
            // the socket readable again, and the next round picks up its work.
            waker_.drain();
            card_.deliver(server_);
        }
        for (std::size_t i = 0; i < watchedClients.size(); ++i) {
            auto it = clients_.find(watchedClients[i]);
            if (it != clients_.end() && watches[listenerAt + (listener_ != kNoSocket) + i].readable) {
                readClient(it->first, it->second, now);
            }
        }
        if (listener_ != kNoSocket && watches[listenerAt].readable) acceptClients();
        // Called even when nothing is readable, because frames delivered just above may now be
        // pending for the remote side.
        if (bridge_.socket != kNoSocket) serviceBridge(bridgeAt < watches.size() && watches[bridgeAt].readable, now);
        server_.tick(now);
        sendBeacon(now.mono);
    }
    for (auto& entry : clients_) closeSocket(entry.second.socket);
    closeSocket(bridge_.socket);
    closeSocket(beacon_);
    return 0;
}

}  // namespace

int runLoop(const Options& options, Socket listener, const Endpoint& bound, const std::vector<std::uint8_t>& channels,
            CardLink& card, Waker& waker, const Server::LogLine& log) {
    Loop loop(options, listener, bound, channels, card, waker, log);
    return loop.run();
}

}  // namespace tlvcand::os
