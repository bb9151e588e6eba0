// The first request of a quiet client after an idle time, on a card whose clock ticks every
// millisecond as the simulated library's clock thread ticks it (one lock, at most 10 ms of the
// card's time a hold). The idle time is not waited for: the card's clock is moved a millisecond a
// tick as fast as the ticks run, while a second client polls device 1 under the same lock (it gets
// the lock after the tick in progress, as between the clock thread's ticks). Then
// the quiet client's GET_MSG on device 0 comes one whole period after the last tick, the most a
// request finds left to carry.
//
//   own_clock_benchmark [--short]      idle times 10 s to 1 h (--short: to 600 s), 3 rounds
//
// One line per case and idle time: the first request's median time (lowest and highest round),
// the second client's requests during the idle time and the ticks (one lock hold each): the 99.9th
// percentile and the worst of all rounds. On a machine shared with other work the worst are
// those a thread was preempted in, while it held the lock or waited for it.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "bus_cases.h"
#include "card_engine.h"
#include "protocol.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint64_t kPeriodMicros = 1000, kStepMicros = 10000, kSecond = 1000000;

double microsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

// A card with the simulated library's lock, on a clock the benchmark moves; one client's handle
// open on each of devices 0 and 1.
class VirtualCard : public tlv::ControlTransport {
public:
    VirtualCard()
        : memory_(::operator new(tlvCardSize(), std::align_val_t(tlvCardAlignment()))),
          card_(tlvCardInit(memory_)), handles_{tlvCardHandleOpened(card_, 0), tlvCardHandleOpened(card_, 1)} {}
    ~VirtualCard() { ::operator delete(memory_, std::align_val_t(tlvCardAlignment())); }

    std::atomic<std::uint64_t> now{kSecond};

    bool request(std::uint32_t code, const void* in, std::uint32_t inSize, void* out, std::uint32_t outSize,
                 std::uint32_t* returned) override {
        std::lock_guard<std::mutex> hold(lock_);
        return tlvCardControlRequest(card_, code, in, inSize, out, outSize, returned, now) != 0;
    }

    // A device request; its time in microseconds, waiting for the lock included.
    double timedDeviceRequest(unsigned device, std::uint32_t code, const void* in, std::uint32_t inSize, void* out,
                              std::uint32_t outSize) {
        const Clock::time_point start = Clock::now();
        std::uint32_t returned = 0;
        ++waiting_;
        std::lock_guard<std::mutex> hold(lock_);
        --waiting_;
        tlvCardDeviceRequest(card_, handles_[device], code, in, inSize, out, outSize, &returned, now);
        return microsSince(start);
    }

    // One tick as the clock thread makes it; the longest lock hold of it.
    double tick() {
        double longest = 0;
        for (int result = TLV_CARD_BEHIND; result == TLV_CARD_BEHIND;) {
            const Clock::time_point start = Clock::now();
            std::lock_guard<std::mutex> hold(lock_);
            result = tlvCardAdvance(card_, now, kStepMicros);
            longest = std::max(longest, microsSince(start));
        }
        // The clock thread sleeps a period between ticks, so a client waiting for the lock gets it
        // after the hold in progress; ticking back to back, this loop would take it again first.
        while (waiting_ != 0) std::this_thread::yield();
        return longest;
    }

private:
    void* memory_;
    TlvCard* card_;
    std::uint32_t handles_[2];
    std::mutex lock_;
    std::atomic<int> waiting_{0};
};

double getMsg(VirtualCard& card, unsigned device) {
    std::uint8_t in[1] = {static_cast<std::uint8_t>(device % 2)}, out[16] = {};
    return card.timedDeviceRequest(device, brenlo::IOCTL_CAN_GET_MSG, in, sizeof in, out, sizeof out);
}

bool setBusParam(VirtualCard& card, unsigned device, std::uint16_t code, std::uint16_t mask) {
    brenlo::BusParamRecord record{};
    record.cardChannel = static_cast<std::uint8_t>(device % 2);
    const auto word = [](brenlo::FilterWordRecord& w, std::uint16_t value) {
        w.bytes[0] = static_cast<std::uint8_t>(value >> 8);
        w.bytes[1] = static_cast<std::uint8_t>(value);
    };
    word(record.code1, static_cast<std::uint16_t>(code << 5));
    word(record.code2, static_cast<std::uint16_t>(code << 5));
    word(record.mask1, static_cast<std::uint16_t>(mask << 5 | 0x1F));
    word(record.mask2, static_cast<std::uint16_t>(mask << 5 | 0x1F));
    record.timing0 = bench::kTiming0;
    record.timing1 = bench::kTiming1;
    std::uint8_t answer[4] = {};
    card.timedDeviceRequest(device, brenlo::IOCTL_CAN_SET_BUS_PARAM, &record, sizeof record, answer, 0);
    tlv::CtlDeviceStateRecord state{};
    return tlv::CardControl(card).deviceState(device, state) && state.onBus;
}

struct Round {
    double first = 0;
    std::vector<double> second, ticks;
    std::uint64_t frames = 0;
};

Round idleRound(const bench::BusCase& c, std::uint64_t idleMicros) {
    VirtualCard card;
    tlv::CardControl control(card);
    Round round;
    if (!setBusParam(card, 0, c.code, c.mask) || !setBusParam(card, 1, 0, 0x7FF) || !bench::startGenerators(control, c)) {
        std::fprintf(stderr, "own_clock_benchmark: the card refused the case's set-up\n");
        return round;
    }
    std::atomic<bool> idle{true};
    std::thread second([&] {
        while (idle) {
            round.second.push_back(getMsg(card, 1));
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    const std::uint64_t start = card.now;
    for (std::uint64_t t = start + kPeriodMicros; t <= start + idleMicros; t += kPeriodMicros) {
        card.now = t;
        round.ticks.push_back(card.tick());
    }
    idle = false;
    second.join();
    card.now += kPeriodMicros;
    round.first = getMsg(card, 0);
    tlv::CtlCardStateRecord state{};
    control.cardState(state);
    round.frames = state.busLogNextSeq;
    return round;
}

// The value below which the given share of the values lie (nearest rank).
double quantile(std::vector<double> values, double share) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(share * static_cast<double>(values.size() - 1) + 0.5)];
}

void append(std::vector<double>& to, const std::vector<double>& values) { to.insert(to.end(), values.begin(), values.end()); }

}  // namespace

int main(int argc, char** argv) {
    const bool brief = argc > 1 && std::strcmp(argv[1], "--short") == 0;
    std::vector<std::uint64_t> idleSeconds = {10, 60, 600};
    if (!brief) idleSeconds.push_back(3600);
    constexpr int kRounds = 3;
    std::printf("%-46s %6s %8s %20s %21s %21s %8s\n", "traffic", "idle", "frames/s", "first request us",
                "second client us", "tick (lock hold) us", "run s");
    std::printf("%-46s %6s %8s %20s %21s %21s\n", "", "", "", "median (rounds)", "99.9 %    worst", "99.9 %    worst");
    for (const bench::BusCase& c : bench::kBusCases) {
        for (const std::uint64_t seconds : idleSeconds) {
            std::vector<double> first, second, ticks;
            double frames = 0;
            const Clock::time_point start = Clock::now();
            for (int n = 0; n < kRounds; ++n) {
                const Round round = idleRound(c, seconds * kSecond);
                first.push_back(round.first);
                append(second, round.second);
                append(ticks, round.ticks);
                frames = static_cast<double>(round.frames) / static_cast<double>(seconds);
            }
            char spread[40];
            std::snprintf(spread, sizeof spread, "%.1f (%.1f-%.1f)", quantile(first, 0.5), quantile(first, 0),
                          quantile(first, 1));
            std::printf("%-46s %5llus %8.0f %20s %10.1f %10.1f %10.1f %10.1f %8.1f\n", c.name,
                        static_cast<unsigned long long>(seconds), frames, spread, quantile(second, 0.999),
                        quantile(second, 1), quantile(ticks, 0.999), quantile(ticks, 1),
                        microsSince(start) / 1e6 / kRounds);
            std::fflush(stdout);
        }
    }
    return 0;
}
