// An IPv4 endpoint as the sockets of either platform take it, and the names they resolve.
#pragma once

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <unistd.h>
#endif

#include <string>

#include "options.h"

namespace tlvcand::os {

inline sockaddr_in socketAddress(const Endpoint& endpoint) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(endpoint.address);
    address.sin_port = htons(endpoint.port);
    return address;
}

inline Endpoint endpointOf(const sockaddr_in& address) {
    return Endpoint{ntohl(address.sin_addr.s_addr), ntohs(address.sin_port)};
}

// The calls that take an address, alike on both platforms but for the type of a length.
template <typename Handle>
bool bindTo(Handle socket, const Endpoint& where) {
    const sockaddr_in address = socketAddress(where);
    return bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

template <typename Handle>
bool connectTo(Handle socket, const Endpoint& where) {
    const sockaddr_in address = socketAddress(where);
    return connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
}

// Where the socket is bound (after bind or connect).
template <typename Handle>
bool localEndpoint(Handle socket, Endpoint& endpoint) {
    sockaddr_in address{};
#ifdef _WIN32
    int length = sizeof address;
#else
    socklen_t length = sizeof address;
#endif
    if (getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) return false;
    endpoint = endpointOf(address);
    return true;
}

// The first IPv4 address of host (a name or A.B.C.D).
inline bool resolve(const std::string& host, std::uint16_t port, Endpoint& endpoint, std::string& error) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) {
        error = "cannot resolve " + host;
        return false;
    }
    endpoint = endpointOf(*reinterpret_cast<const sockaddr_in*>(found->ai_addr));
    endpoint.port = port;
    freeaddrinfo(found);
    return true;
}

inline std::string hostName() {
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0) return "localhost";
    return name;
}

}  // namespace tlvcand::os
