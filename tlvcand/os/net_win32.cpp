#include <winsock2.h>

#include "net.h"
#include "socket_address.h"

namespace tlvcand::os {

namespace {

bool makeNonBlocking(SOCKET socket) {
    u_long on = 1;
    return ioctlsocket(socket, FIONBIO, &on) == 0;
}

void noDelay(SOCKET socket) {
    const BOOL on = TRUE;
    setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
}

std::string failure(const std::string& what) { return what + ": Winsock error " + std::to_string(WSAGetLastError()); }

long outcome(int result) {
    if (result != SOCKET_ERROR) return result;
    return WSAGetLastError() == WSAEWOULDBLOCK ? kWouldBlock : kBroken;
}

}  // namespace

bool startNetworking(std::string& error) {
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) == 0) return true;
    error = "Winsock 2.2 did not start";
    return false;
}

Socket listenTcp(const Endpoint& where, Endpoint& bound, std::string& error) {
    const SOCKET listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (listener == INVALID_SOCKET) {
        error = failure("socket");
        return kNoSocket;
    }
    // Another program may not take the port while this one listens.
    const BOOL on = TRUE;
    setsockopt(listener, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&on), sizeof on);
    if (!bindTo(listener, where) || listen(listener, 64) != 0 || !localEndpoint(listener, bound) ||
        !makeNonBlocking(listener)) {
        error = failure("cannot listen on " + endpointText(where));
        closesocket(listener);
        return kNoSocket;
    }
    return listener;
}

Socket acceptTcp(Socket listener, std::string& peer) {
    sockaddr_in address{};
    int length = sizeof address;
    const SOCKET client = accept(listener, reinterpret_cast<sockaddr*>(&address), &length);
    if (client == INVALID_SOCKET) return kNoSocket;
    if (!makeNonBlocking(client)) {
        closesocket(client);
        return kNoSocket;
    }
    noDelay(client);
    peer = endpointText(endpointOf(address));
    return client;
}

Socket connectTcp(const std::string& host, std::uint16_t port, std::string& error) {
    Endpoint remote;
    if (!resolve(host, port, remote, error)) return kNoSocket;
    const SOCKET connection = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    const bool connected = connection != INVALID_SOCKET && connectTo(connection, remote);
    if (!connected || !makeNonBlocking(connection)) {
        error = failure("cannot connect to " + host + ":" + std::to_string(port));
        if (connection != INVALID_SOCKET) closesocket(connection);
        return kNoSocket;
    }
    noDelay(connection);
    return connection;
}

long receiveSome(Socket socket, char* buffer, std::size_t size) {
    return outcome(recv(socket, buffer, static_cast<int>(size), 0));
}

long sendSome(Socket socket, const char* data, std::size_t size) {
    return outcome(send(socket, data, static_cast<int>(size), 0));
}

void closeSocket(Socket socket) {
    if (socket != kNoSocket) closesocket(socket);
}

Socket openBeacon(const Endpoint& target, Endpoint& local, std::string& error) {
    const SOCKET beacon = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    const BOOL on = TRUE;
    if (beacon == INVALID_SOCKET ||
        setsockopt(beacon, SOL_SOCKET, SO_BROADCAST, reinterpret_cast<const char*>(&on), sizeof on) != 0 ||
        !connectTo(beacon, target) || !localEndpoint(beacon, local) || !makeNonBlocking(beacon)) {
        error = failure("cannot send the beacon to " + endpointText(target));
        if (beacon != INVALID_SOCKET) closesocket(beacon);
        return kNoSocket;
    }
    return beacon;
}

bool sendDatagram(Socket socket, const std::string& data) {
    return send(socket, data.data(), static_cast<int>(data.size()), 0) == static_cast<int>(data.size());
}

bool waitForSockets(std::vector<Watch>& watches, int timeoutMilliseconds) {
    std::vector<WSAPOLLFD> fds(watches.size());
    for (std::size_t i = 0; i < watches.size(); ++i) {
        fds[i].fd = watches[i].socket;
        fds[i].events = static_cast<short>((watches[i].read ? POLLRDNORM : 0) | (watches[i].write ? POLLWRNORM : 0));
    }
    const int ready = WSAPoll(fds.data(), static_cast<ULONG>(fds.size()), timeoutMilliseconds);
    if (ready == SOCKET_ERROR) return false;
    for (std::size_t i = 0; i < watches.size(); ++i) {
        const short got = ready > 0 ? fds[i].revents : 0;
        watches[i].readable = (got & (POLLRDNORM | POLLHUP | POLLERR)) != 0;
        watches[i].writable = (got & (POLLWRNORM | POLLERR)) != 0;
    }
    return true;
}

// Windows waits on sockets only: the waker is a UDP socket on the loopback address that sends to
// itself.
bool Waker::open(std::string& error) {
    const SOCKET self = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    Endpoint itself;
    if (self == INVALID_SOCKET || !bindTo(self, Endpoint{0x7F000001, 0}) || !localEndpoint(self, itself) ||
        !connectTo(self, itself) || !makeNonBlocking(self)) {
        error = failure("the loop's waker");
        if (self != INVALID_SOCKET) closesocket(self);
        return false;
    }
    readEnd_ = writeEnd_ = self;
    return true;
}

void Waker::close() {
    closeSocket(readEnd_);
    readEnd_ = writeEnd_ = kNoSocket;
}

void Waker::wake() {
    if (pending_.exchange(true)) return;
    const char byte = 1;
    send(writeEnd_, &byte, 1, 0);
}

// The byte goes first, the mark after (as on Linux): what a wake in between announces is
// collected by the caller next.
void Waker::drain() {
    char bytes[64];
    while (recv(readEnd_, bytes, sizeof bytes, 0) > 0) {
    }
    pending_.store(false);
}

}  // namespace tlvcand::os
