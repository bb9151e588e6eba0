#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "net.h"
#include "socket_address.h"

namespace tlvcand::os {

namespace {

bool makeNonBlocking(int socket) {
    const int flags = fcntl(socket, F_GETFL, 0);
    return flags >= 0 && fcntl(socket, F_SETFL, flags | O_NONBLOCK) == 0;
}

void noDelay(int socket) {
    const int on = 1;
    setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

std::string failure(const char* what) { return std::string{what} + ": " + std::strerror(errno); }

}  // namespace

bool startNetworking(std::string&) { return true; }

Socket listenTcp(const Endpoint& where, Endpoint& bound, std::string& error) {
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0) {
        error = failure("socket");
        return kNoSocket;
    }
    const int on = 1;
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (!bindTo(listener, where) || listen(listener, 64) != 0 || !localEndpoint(listener, bound) ||
        !makeNonBlocking(listener)) {
        error = failure(("cannot listen on " + endpointText(where)).c_str());
        close(listener);
        return kNoSocket;
    }
    return listener;
}

Socket acceptTcp(Socket listener, std::string& peer) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    const int client = accept4(listener, reinterpret_cast<sockaddr*>(&address), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (client < 0) return kNoSocket;
    noDelay(client);
    peer = endpointText(endpointOf(address));
    return client;
}

Socket connectTcp(const std::string& host, std::uint16_t port, std::string& error) {
    Endpoint remote;
    if (!resolve(host, port, remote, error)) return kNoSocket;
    const int connection = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const bool connected = connection >= 0 && connectTo(connection, remote);
    if (!connected || !makeNonBlocking(connection)) {
        error = failure(("cannot connect to " + host + ":" + std::to_string(port)).c_str());
        if (connection >= 0) close(connection);
        return kNoSocket;
    }
    noDelay(connection);
    return connection;
}

long receiveSome(Socket socket, char* buffer, std::size_t size) {
    const ssize_t got = recv(socket, buffer, size, 0);
    if (got >= 0) return static_cast<long>(got);
    return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? kWouldBlock : kBroken;
}

long sendSome(Socket socket, const char* data, std::size_t size) {
    const ssize_t sent = send(socket, data, size, MSG_NOSIGNAL);
    if (sent >= 0) return static_cast<long>(sent);
    return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? kWouldBlock : kBroken;
}

void closeSocket(Socket socket) {
    if (socket != kNoSocket) close(socket);
}

Socket openBeacon(const Endpoint& target, Endpoint& local, std::string& error) {
    const int beacon = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    if (beacon < 0 || setsockopt(beacon, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0 || !connectTo(beacon, target) ||
        !localEndpoint(beacon, local) || !makeNonBlocking(beacon)) {
        error = failure(("cannot send the beacon to " + endpointText(target)).c_str());
        if (beacon >= 0) close(beacon);
        return kNoSocket;
    }
    return beacon;
}

bool sendDatagram(Socket socket, const std::string& data) {
    return send(socket, data.data(), data.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(data.size());
}

bool waitForSockets(std::vector<Watch>& watches, int timeoutMilliseconds) {
    std::vector<pollfd> fds(watches.size());
    for (std::size_t i = 0; i < watches.size(); ++i) {
        fds[i].fd = watches[i].socket;
        fds[i].events = static_cast<short>((watches[i].read ? POLLIN : 0) | (watches[i].write ? POLLOUT : 0));
    }
    const int ready = poll(fds.data(), fds.size(), timeoutMilliseconds);
    if (ready < 0 && errno != EINTR) return false;
    for (std::size_t i = 0; i < watches.size(); ++i) {
        const short got = ready > 0 ? fds[i].revents : 0;
        watches[i].readable = (got & (POLLIN | POLLHUP | POLLERR)) != 0;
        watches[i].writable = (got & (POLLOUT | POLLERR)) != 0;
    }
    return true;
}

bool Waker::open(std::string& error) {
    int ends[2];
    if (pipe2(ends, O_NONBLOCK | O_CLOEXEC) != 0) {
        error = failure("pipe");
        return false;
    }
    readEnd_ = ends[0];
    writeEnd_ = ends[1];
    return true;
}

void Waker::close() {
    closeSocket(readEnd_);
    closeSocket(writeEnd_);
    readEnd_ = writeEnd_ = kNoSocket;
}

// Safe in a signal handler: a lock-free exchange and write(2).
void Waker::wake() {
    if (pending_.exchange(true)) return;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = write(writeEnd_, &byte, 1);
}

// The byte goes first, the mark after: a wake in between finds the mark still set and writes
// nothing, but what it announces was posted before it, so the caller's collecting, which follows,
// finds it.
void Waker::drain() {
    char bytes[64];
    while (read(readEnd_, bytes, sizeof bytes) > 0) {
    }
    pending_.store(false);
}

}  // namespace tlvcand::os
