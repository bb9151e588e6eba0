// What tlvcand needs of the network: TCP listening, accepting, connecting, non-blocking reads and
// writes, a UDP beacon, one wait over many sockets (poll on Linux, WSAPoll on Windows) and a
// waker the card's threads and the stop signals use to end that wait. One backend a platform
// (net_posix.cpp, net_win32.cpp).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "options.h"

namespace tlvcand::os {

#ifdef _WIN32
using Socket = std::uintptr_t;
#else
using Socket = int;
#endif
constexpr Socket kNoSocket = static_cast<Socket>(-1);

constexpr long kWouldBlock = -1;
constexpr long kBroken = -2;

bool startNetworking(std::string& error);
// Listens at where (port 0: a free one); bound is where it listens.
Socket listenTcp(const Endpoint& where, Endpoint& bound, std::string& error);
// The next waiting connection, non-blocking, or kNoSocket; peer names it.
Socket acceptTcp(Socket listener, std::string& peer);
// Connects (blocking), then makes the socket non-blocking.
Socket connectTcp(const std::string& host, std::uint16_t port, std::string& error);
// Bytes read (0: the peer closed), or kWouldBlock, or kBroken.
long receiveSome(Socket socket, char* buffer, std::size_t size);
// Bytes written, or kWouldBlock, or kBroken.
long sendSome(Socket socket, const char* data, std::size_t size);
void closeSocket(Socket socket);

// A UDP socket that may broadcast, aimed at target; local is the address it sends from.
Socket openBeacon(const Endpoint& target, Endpoint& local, std::string& error);
bool sendDatagram(Socket socket, const std::string& data);

struct Watch {
    Socket socket = kNoSocket;
    bool read = false, write = false;    // what to wait for
    bool readable = false, writable = false;  // what came (a closed or failed socket is readable)
};
// Waits until one of the sockets is ready or timeoutMilliseconds pass (negative: no limit).
bool waitForSockets(std::vector<Watch>& watches, int timeoutMilliseconds);

// Ends the wait of the loop thread from any thread (and from a signal handler on Linux): its
// socket becomes readable until drained.
class Waker {
public:
    bool open(std::string& error);
    void close();
    Socket socket() const { return readEnd_; }
    void wake();
    void drain();

private:
    Socket readEnd_ = kNoSocket;
    Socket writeEnd_ = kNoSocket;
    std::atomic<bool> pending_{false};  // a wake not yet drained: one byte in flight is enough
};

}  // namespace tlvcand::os
