// The card's own clock under Wine, through Brenlo.dll against the card's driver: the first
// cpGetCANMsg of a quiet client after an idle time, while a second client polls channel 1 every
// millisecond and its requests are kept.
//
//   clock_bench real IDLE_SECONDS ROUNDS    real idle time: the clock thread ticks at its own pace
//   clock_bench moved ROUNDS SECONDS...     the card's clock moved SECONDS ahead (moveClock), a
//                                           millisecond a tick as fast as the clock thread ticks,
//                                           so the traffic is carried as real time would carry it
//   clock_bench spread SECONDS              the spread of single requests with nothing on the bus
//                                           (the clock thread asleep) and on a saturated bus (the
//                                           clock thread ticking): the shell's no-op, which takes
//                                           no lock, beside cpGetCANMsg, and beside them Wine
//                                           alone: an event round trip between two threads
//
// real and moved print one line per kind of traffic (and idle time): the first request's median
// (lowest and highest round), the second client's requests (99th percentile and worst of all
// rounds), and the clock's steps a second while idle (real) or the real seconds a round took
// (moved).
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "Brenlo.h"
#include "bus_cases.h"
#include "figures.h"
#include "shell_requests.h"
#include "win32_transport.h"

namespace {

constexpr double kSecondMicros = 1e6;

double timedGetMsg(std::uint8_t channel) {
    std::uint8_t data[8] = {};
    std::uint8_t length = 0;
    std::uint32_t identifier = 0;
    const double start = bench::nowMicroseconds();
    cpGetCANMsg(channel, data, &length, &identifier);
    return bench::nowMicroseconds() - start;
}

std::uint64_t clockTicks(tlv::ControlTransport& transport) {
    TlvClockFigures figures{};
    std::uint32_t returned = 0;
    transport.request(brenlo::requestCode(TLV_SHELL_CLOCK_FUNCTION), nullptr, 0, &figures, sizeof figures, &returned);
    return figures.ticks;
}

// Sets up the case on a reset card; false when the card refuses it.
bool startCase(tlv::CardControl& control, const bench::BusCase& c) {
    control.resetToDefaults();
    cpSetBusParam(0, bench::kTiming0, bench::kTiming1, c.code, c.mask, c.code, c.mask);
    cpSetBusParam(1, bench::kTiming0, bench::kTiming1, 0, 0x7FF, 0, 0x7FF);
    if (bench::startGenerators(control, c)) return true;
    std::fprintf(stderr, "clock_bench: the card refused the generators\n");
    return false;
}

// A second client polling channel 1 every millisecond while it lives; its request times go to
// `times`.
class SecondClient {
public:
    explicit SecondClient(std::vector<double>& times)
        : thread_([this, &times] {
              while (polling_) {
                  times.push_back(timedGetMsg(1));
                  Sleep(1);
              }
          }) {}
    ~SecondClient() {
        polling_ = false;
        thread_.join();
    }

private:
    std::atomic<bool> polling_{true};
    std::thread thread_;
};

struct Rounds {
    std::vector<double> first, second;
    double perRound = 0;  // the last column
};

void printHeader(const char* last) {
    std::printf("%-46s %6s %20s %21s %8s\n", "traffic", "idle", "first request us", "second client us", last);
    std::printf("%-46s %6s %20s %21s\n", "", "", "median (rounds)", "99 %      worst");
}

void printLine(const bench::BusCase& c, double idleSeconds, const Rounds& r, const char* lastFormat) {
    char spread[40], last[16];
    std::snprintf(spread, sizeof spread, "%.0f (%.0f-%.0f)", bench::median(r.first), bench::lowest(r.first),
                  bench::highest(r.first));
    std::snprintf(last, sizeof last, lastFormat, r.perRound);
    std::printf("%-46s %5.0fs %20s %10.0f %10.0f %8s\n", c.name, idleSeconds, spread, bench::quantile(r.second, 0.99),
                bench::highest(r.second), last);
    std::fflush(stdout);
}

int realIdle(tlv::Win32Transport& transport, tlv::CardControl& control, double idleSeconds, int rounds) {
    printHeader("ticks/s");
    for (const bench::BusCase& c : bench::kBusCases) {
        Rounds r;
        for (int round = 0; round < rounds; ++round) {
            if (!startCase(control, c)) return 1;
            {
                SecondClient second(r.second);
                const std::uint64_t ticksBefore = clockTicks(transport);
                Sleep(static_cast<DWORD>(idleSeconds * 1000));
                r.perRound = static_cast<double>(clockTicks(transport) - ticksBefore) / idleSeconds;
            }
            r.first.push_back(timedGetMsg(0));
        }
        printLine(c, idleSeconds, r, "%.0f");
    }
    return 0;
}

// Moves the card's clock `seconds` ahead and waits until the clock thread has carried it all;
// false when the card refused or its clock fell short.
bool moveAndWait(tlv::CardControl& control, double seconds) {
    const auto micros = static_cast<std::uint64_t>(seconds * kSecondMicros);
    tlv::CtlClockRecord before{}, clock{};
    if (!control.moveClock(0, before) || !control.moveClock(micros, clock)) return false;
    while (clock.movingMicros != 0) {
        Sleep(20);
        if (!control.moveClock(0, clock)) return false;
    }
    return clock.nowMicros - before.nowMicros >= micros;
}

int movedIdle(tlv::CardControl& control, int rounds, const std::vector<double>& idleSeconds) {
    printHeader("run s");
    for (const bench::BusCase& c : bench::kBusCases) {
        for (const double seconds : idleSeconds) {
            Rounds r;
            const double started = bench::nowMicroseconds();
            for (int round = 0; round < rounds; ++round) {
                if (!startCase(control, c)) return 1;
                bool moved = false;
                {
                    SecondClient second(r.second);
                    moved = moveAndWait(control, seconds);
                }
                if (!moved) {
                    std::fprintf(stderr, "clock_bench: the card's clock did not move %.0f s\n", seconds);
                    return 1;
                }
                r.first.push_back(timedGetMsg(0));
            }
            r.perRound = (bench::nowMicroseconds() - started) / kSecondMicros / rounds;
            printLine(c, seconds, r, "%.1f");
        }
    }
    return 0;
}

// The shell's no-op with a GET_MSG's buffer sizes: the driver host's own request path.
double timedNoop(tlv::Win32Transport& transport) {
    std::uint8_t buffer[16] = {1};
    std::uint32_t returned = 0;
    const double start = bench::nowMicroseconds();
    transport.request(brenlo::requestCode(TLV_SHELL_NOOP_FUNCTION), buffer, 1, buffer, sizeof buffer, &returned);
    return bench::nowMicroseconds() - start;
}

// Wine's own wake-ups, with no driver: a thread woken by an event wakes the caller by another.
// Each wait goes through the Wine server, as each step of a request to the driver host does.
class EventPingPong {
public:
    EventPingPong()
        : ping_(CreateEventA(nullptr, FALSE, FALSE, nullptr)), pong_(CreateEventA(nullptr, FALSE, FALSE, nullptr)),
          thread_([this] {
              while (WaitForSingleObject(ping_, INFINITE) == WAIT_OBJECT_0 && !stopping_) SetEvent(pong_);
          }) {}
    ~EventPingPong() {
        stopping_ = true;
        SetEvent(ping_);
        thread_.join();
        CloseHandle(ping_);
        CloseHandle(pong_);
    }
    double timedRoundTrip() {
        const double start = bench::nowMicroseconds();
        SetEvent(ping_);
        WaitForSingleObject(pong_, INFINITE);
        return bench::nowMicroseconds() - start;
    }

private:
    HANDLE ping_, pong_;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

// A request to Wine's own mount manager, a driver in a driver host of its own: the same path as
// a request to the card's driver, with none of this project's code on it: a query of the mount
// points, answered at once.
class MountManager {
public:
    MountManager()
        : handle_(CreateFileA("\\\\.\\MountPointManager", 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              0, nullptr)) {}
    ~MountManager() {
        if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    }
    // The time of one query; 0 when it did not reach the mount manager.
    double timedQuery() {
        constexpr DWORD kQueryPoints = 0x6D0008;  // IOCTL_MOUNTMGR_QUERY_POINTS
        static std::uint8_t out[4096];
        std::uint8_t in[24] = {};  // a MOUNTMGR_MOUNT_POINT that names nothing: every point
        DWORD returned = 0;
        const double start = bench::nowMicroseconds();
        const BOOL ok = DeviceIoControl(handle_, kQueryPoints, in, sizeof in, out, sizeof out, &returned, nullptr);
        const double micros = bench::nowMicroseconds() - start;
        return ok ? micros : 0;
    }

private:
    HANDLE handle_;
};

void printSpread(const char* bus, const char* request, const std::vector<double>& times) {
    const auto over = std::count_if(times.begin(), times.end(), [](double t) { return t > 2000; });
    std::printf("%-34s %-12s %8zu %8.0f %8.0f %8.0f %8.0f %9ld\n", bus, request, times.size(), bench::median(times),
                bench::quantile(times, 0.99), bench::quantile(times, 0.999), bench::highest(times),
                static_cast<long>(over));
}

int spread(tlv::Win32Transport& transport, tlv::CardControl& control, double seconds) {
    std::printf("%-34s %-12s %8s %8s %8s %8s %8s %9s\n", "bus", "request", "count", "median", "99 %", "99.9 %",
                "worst", "> 2 ms");
    const bench::BusCase* cases[] = {&bench::kBusCases[sizeof bench::kBusCases / sizeof bench::kBusCases[0] - 1],
                                     &bench::kBusCases[0]};
    EventPingPong events;
    MountManager mountManager;
    for (const bench::BusCase* c : cases) {
        if (!startCase(control, *c)) return 1;
        const char* bus = c->generators == 0 ? "nothing on the bus (clock asleep)" : "saturated (clock ticking)";
        std::vector<double> noop, getMsg, wine, mount;
        // Interleaved, so that each sees the same moments of the machine.
        const double end = bench::nowMicroseconds() + seconds * kSecondMicros;
        while (bench::nowMicroseconds() < end) {
            noop.push_back(timedNoop(transport));
            Sleep(1);
            getMsg.push_back(timedGetMsg(1));
            Sleep(1);
            wine.push_back(events.timedRoundTrip());
            Sleep(1);
            if (const double micros = mountManager.timedQuery()) mount.push_back(micros);
            Sleep(1);
        }
        printSpread(bus, "no-op", noop);
        printSpread(bus, "cpGetCANMsg", getMsg);
        printSpread(bus, "event pair", wine);
        printSpread(bus, "mountmgr", mount);
        std::fflush(stdout);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    tlv::Win32Transport transport;
    tlv::CardControl control(transport);
    if (!transport.open() || cpConnectDriver() != 2) {
        std::fprintf(stderr, "clock_bench: the card's control device or devices 0 and 1 did not open\n");
        return 1;
    }
    const char* mode = argc > 1 ? argv[1] : "";
    int result = 2;
    if (std::strcmp(mode, "real") == 0 && argc == 4) {
        result = realIdle(transport, control, std::atof(argv[2]), std::atoi(argv[3]));
    } else if (std::strcmp(mode, "moved") == 0 && argc >= 4) {
        std::vector<double> seconds;
        for (int n = 3; n < argc; ++n) seconds.push_back(std::atof(argv[n]));
        result = movedIdle(control, std::atoi(argv[2]), seconds);
    } else if (std::strcmp(mode, "spread") == 0 && argc == 3) {
        result = spread(transport, control, std::atof(argv[2]));
    } else {
        std::fprintf(stderr, "usage: clock_bench real IDLE_SECONDS ROUNDS | moved ROUNDS SECONDS... | spread SECONDS\n");
    }
    control.resetToDefaults();
    return result;
}
