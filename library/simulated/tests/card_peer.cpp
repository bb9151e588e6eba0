// A process of the cross-process tests, on the card that BRENLO_CARD names, through libBrenlo.so
// as a program of the user reaches it:
//   card_peer receive DEV   puts DEV on the bus at 125 kbit/s, says "ready", prints the first frame
//                           that arrives as ID#DATA (exit 0) or nothing within 5 s (exit 1)
//   card_peer send DEV ID   puts DEV on the bus at 125 kbit/s and sends ID#0A3C0B (exit 0 sent)
//   card_peer hold          opens every device, says "ready" with the count, and waits to be killed
//   card_peer connect       prints how many devices opened
//   card_peer stop-in-lock  takes the card's lock, says "locked" and stops itself in it (SIGSTOP)
//   card_peer reconnect     prints how many devices opened, and again at each SIGUSR1 until some did
//   card_peer flood DEV     puts DEV on the bus, says "ready", then sends and receives without end,
//                           saying "failed" at the first request that fails
//   card_peer listen DEV     opens the devices, says "ready", then answers each line of its input
//                           with one line: "params T0 T1" (hex registers, open filters) and
//                           "disable", "reset-counters", "reset-queue" the call's result; "take"
//                           the identifiers queued (hex, space-separated); "counters" BUS OVERRUNS
//   card_peer die-in-lock   takes the card's lock, scribbles over the card halfway through an
//                           operation and kills itself there (SIGKILL)
//   card_peer poll DEV N START  puts DEV on the bus at 125 kbit/s and, from START (card clock, us),
//                           asks for a frame N times, then prints the frames it took
//   card_peer crowd DEV START STOP   from START to STOP (card clock, us) sends frames 100+DEV#SEQ on
//                           DEV at 125 kbit/s while it receives the others', drains until 1.5 s
//                           after STOP, and prints: DEV sent overruns bus-errors disorder, then
//                           the frames received from each device 0 to 19
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "Brenlo.h"
#include "simulated_card_access.h"

namespace {

bool onBus125k(std::uint8_t channel) {
    return cpConnectDriver() > channel && cpSetBusParam(channel, 0x03, 0x1C, 0, 0x7FF, 0, 0x7FF) == 1;
}

int receive(std::uint8_t channel) {
    if (!onBus125k(channel)) return 2;
    std::printf("ready\n");
    std::fflush(stdout);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
        std::uint8_t data[8], length = 0;
        std::uint32_t identifier = 0;
        if (cpGetCANMsg(channel, data, &length, &identifier) == 1) {
            std::printf("%03X#", identifier);
            for (unsigned n = 0; n < length && n < 8; ++n) std::printf("%02X", data[n]);
            std::printf("\n");
            return 0;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return 1;
}

int send(std::uint8_t channel, std::uint32_t identifier) {
    static const std::uint8_t data[] = {0x0A, 0x3C, 0x0B};
    return onBus125k(channel) && cpSendCANMsg(channel, data, sizeof data, identifier) == 1 ? 0 : 1;
}

int hold() {
    std::printf("ready %u\n", cpConnectDriver());
    std::fflush(stdout);
    for (;;) pause();
}

// One program on DEV among others: each of its requests as the test asks for it.
int listenAsProgram(std::uint8_t channel) {
    if (cpConnectDriver() <= channel) return 2;
    std::printf("ready\n");
    std::fflush(stdout);
    for (std::string line; std::getline(std::cin, line);) {
        unsigned timing0 = 0, timing1 = 0;
        if (std::sscanf(line.c_str(), "params %x %x", &timing0, &timing1) == 2) {
            std::printf("%u\n", cpSetBusParam(channel, static_cast<std::uint8_t>(timing0), static_cast<std::uint8_t>(timing1),
                                              0, 0x7FF, 0, 0x7FF));
        } else if (line == "disable") {
            std::printf("%u\n", cpDisableCAN(channel));
        } else if (line == "reset-counters") {
            std::printf("%u\n", cpResetErrorCounters(channel));
        } else if (line == "reset-queue") {
            std::printf("%u\n", cpResetMsgQue(channel));
        } else if (line == "take") {
            std::uint8_t data[8], length = 0;
            std::uint32_t identifier = 0;
            const char* separator = "";
            while (cpGetCANMsg(channel, data, &length, &identifier) == 1) {
                std::printf("%s%X", separator, identifier);
                separator = " ";
            }
            std::printf("\n");
        } else if (line == "counters") {
            std::uint32_t busErrors = 0, reserved = 0, overruns = 0;
            if (cpGetErrorCounters(channel, &busErrors, &reserved, &overruns) != 1) return 3;
            std::printf("%u %u\n", busErrors, overruns);
        } else {
            return 4;
        }
        std::fflush(stdout);
    }
    return 0;
}

// The card's own code, linked here as in the library: one operation of the card, with `hook` at
// each step of it, which stops or kills its holder there, inside the lock.
int operationInLock(brenlo::sim::JournalHook hook) {
    brenlo::sim::Card* card = brenlo::sim::attachedCard();
    if (card == nullptr) return 2;
    brenlo::sim::setJournalHook(hook);
    card->run([](brenlo::sim::Card& held) {
        brenlo::sim::Operation op{};
        op.kind = brenlo::sim::OperationKind::advance;
        op.nowMicros = brenlo::sim::cardMicros();
        held.apply(op);
    });
    return 1;
}

// Stopped (SIGSTOP) before the operation changed anything, for as long as the test keeps it so.
int stopInLock() {
    return operationInLock([](brenlo::sim::JournalStep step, void*, std::size_t) {
        if (step != brenlo::sim::JournalStep::entryWritten) return;
        std::printf("locked\n");
        std::fflush(stdout);
        kill(getpid(), SIGSTOP);
    });
}

// Killed (SIGKILL) halfway through the operation, the live card half overwritten.
int dieInLock() {
    return operationInLock([](brenlo::sim::JournalStep step, void* model, std::size_t modelBytes) {
        if (step != brenlo::sim::JournalStep::applied) return;
        std::memset(model, 0xA5, modelBytes / 2);
        kill(getpid(), SIGKILL);
    });
}

// Connects, prints how many devices opened, and again after each SIGUSR1 until one opened.
int reconnect() {
    sigset_t usr1;
    sigemptyset(&usr1);
    sigaddset(&usr1, SIGUSR1);
    sigprocmask(SIG_BLOCK, &usr1, nullptr);
    for (;;) {
        const unsigned count = cpConnectDriver();
        std::printf("%u\n", count);
        std::fflush(stdout);
        if (count != 0) return 0;
        int signal = 0;
        sigwait(&usr1, &signal);
    }
}

// Floods DEV with requests until a signal ends it, and says each failed one once it failed.
int flood(std::uint8_t channel) {
    if (!onBus125k(channel)) return 2;
    std::printf("ready\n");
    std::fflush(stdout);
    bool failed = false;
    for (std::uint32_t n = 0;; ++n) {
        std::uint8_t data[8] = {static_cast<std::uint8_t>(n)}, length = 0;
        std::uint32_t identifier = 0;
        const bool sent = cpSendCANMsg(channel, data, 1, 0x100) == 1;
        cpGetCANMsg(channel, data, &length, &identifier);
        if (!sent && !failed) {
            failed = true;
            std::printf("failed\n");
            std::fflush(stdout);
        }
    }
}

int poll(std::uint8_t channel, std::uint32_t polls, std::uint64_t start) {
    if (!onBus125k(channel)) return 2;
    while (brenlo::sim::cardMicros() < start) std::this_thread::sleep_for(std::chrono::microseconds(200));
    std::uint32_t taken = 0;
    for (std::uint32_t n = 0; n < polls; ++n) {
        std::uint8_t data[8], length = 0;
        std::uint32_t identifier = 0;
        taken += cpGetCANMsg(channel, data, &length, &identifier) == 1 ? 1 : 0;
    }
    std::printf("%u\n", taken);
    return 0;
}

int crowd(std::uint8_t channel, std::uint64_t start, std::uint64_t stop) {
    if (!onBus125k(channel)) return 2;
    const auto now = [] { return brenlo::sim::cardMicros(); };
    if (now() >= start) return 3;  // it must be on the bus before anyone sends
    while (now() < start) std::this_thread::sleep_for(std::chrono::microseconds(200));
    std::uint32_t sent = 0, disorder = 0, received[20] = {}, expected[20] = {};
    const auto drain = [&] {
        std::uint8_t data[8], length = 0;
        std::uint32_t identifier = 0;
        bool any = false;
        while (cpGetCANMsg(channel, data, &length, &identifier) == 1) {
            any = true;
            const std::uint32_t from = identifier - 0x100, seq = static_cast<std::uint32_t>(data[0] | data[1] << 8 | data[2] << 16 | data[3] << 24);
            if (from >= 20 || length != 4 || seq < expected[from]) {
                ++disorder;
                continue;
            }
            ++received[from];
            expected[from] = seq + 1;
        }
        return any;
    };
    while (now() < stop) {
        const std::uint8_t data[4] = {static_cast<std::uint8_t>(sent), static_cast<std::uint8_t>(sent >> 8),
                                      static_cast<std::uint8_t>(sent >> 16), static_cast<std::uint8_t>(sent >> 24)};
        if (cpSendCANMsg(channel, data, 4, 0x100u + channel) == 1) ++sent;
        drain();
    }
    while (now() < stop + 1500000)
        if (!drain()) std::this_thread::sleep_for(std::chrono::microseconds(500));
    std::uint32_t busErrors = 0, reserved = 0, overruns = 0;
    if (cpGetErrorCounters(channel, &busErrors, &reserved, &overruns) != 1) return 4;
    std::printf("%u %u %u %u %u", channel, sent, overruns, busErrors, disorder);
    for (const std::uint32_t count : received) std::printf(" %u", count);
    std::printf("\n");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    const auto number = [&](int n, int base) { return static_cast<std::uint32_t>(std::strtoul(argv[n], nullptr, base)); };
    if (command == "receive" && argc == 3) return receive(static_cast<std::uint8_t>(number(2, 10)));
    if (command == "send" && argc == 4) return send(static_cast<std::uint8_t>(number(2, 10)), number(3, 16));
    if (command == "hold" && argc == 2) return hold();
    if (command == "listen" && argc == 3) return listenAsProgram(static_cast<std::uint8_t>(number(2, 10)));
    if (command == "connect" && argc == 2) return std::printf("%u\n", cpConnectDriver()) > 0 ? 0 : 1;
    if (command == "stop-in-lock" && argc == 2) return stopInLock();
    if (command == "die-in-lock" && argc == 2) return dieInLock();
    if (command == "reconnect" && argc == 2) return reconnect();
    if (command == "flood" && argc == 3) return flood(static_cast<std::uint8_t>(number(2, 10)));
    if (command == "poll" && argc == 5)
        return poll(static_cast<std::uint8_t>(number(2, 10)), number(3, 10), std::strtoull(argv[4], nullptr, 10));
    if (command == "crowd" && argc == 5)
        return crowd(static_cast<std::uint8_t>(number(2, 10)), std::strtoull(argv[3], nullptr, 10), std::strtoull(argv[4], nullptr, 10));
    std::fprintf(stderr, "usage: card_peer receive DEV | send DEV ID | hold | listen DEV | connect | stop-in-lock | die-in-lock | reconnect | flood DEV | poll DEV N START | crowd DEV START STOP\n");
    return 2;
}
