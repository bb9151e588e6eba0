// canpanel under a flood, measured from outside while it runs on channel 0 of the virtual card,
// with the flood on the bus (tlvctl gen) already running at the bit rate given here.
//
//   panel_bench drain ROUNDS SECONDS T0 T1
//       Rounds of: channel 0 off the bus, so that canpanel idles, and the time of the pair of
//       requests canpanel makes a message (counters, then a fetch) measured on channel 1, whose
//       queue the flood keeps full; then channel 0 back on the bus and the messages canpanel takes
//       a second from its full queue. Prints both medians with their spread and the ratio of the
//       drain rate to the bound of one message per pair of requests.
//   panel_bench flood SECONDS T0 T1
//       Channel 0 at the bit rate of T0 and T1 with its counters reset; for SECONDS the time
//       canpanel's window takes to answer a message, each sent at a random time after the last
//       answer (uniform over one pass of the receive monitor, from a fixed seed), so that the
//       messages land anywhere in a pass; then its drain rate and channel 0's overruns, as a
//       share of the frames that reached it.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "Brenlo.h"
#include "figures.h"
#include "form1_handlers.h"
#include "panel_texts.h"
#include "resource.h"

namespace {

// A pass ends after the monitor's time budget at most: a pause drawn over it puts the next
// message at any point of a pass, not always early in it.
constexpr std::uint64_t kPassMicroseconds = Form1Handlers::kTickBudgetMicroseconds;
constexpr std::uint32_t kPauseSeed = 17;
constexpr UINT kAnswerTimeoutMs = 10000;

HWND findPanel() {
    for (int waited = 0; waited < 20000; waited += 100) {
        if (HWND form = FindWindowA(nullptr, panel_texts::kWindowTitle)) return form;
        Sleep(100);
    }
    return nullptr;
}

// lblRcvCounter, which canpanel keeps as a decimal text; the runs here stay far below 2^64.
double receiveCount(HWND form) {
    char text[64] = "";
    SendMessageA(GetDlgItem(form, IDC_LBLRCVCOUNTER), WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text));
    return std::strtod(text, nullptr);
}

bool onBus(std::uint8_t channel, std::uint8_t timing0, std::uint8_t timing1) {
    return cpSetBusParam(channel, timing0, timing1, 0, 2047, 0, 2047) == 1;
}

// Messages canpanel takes a second, over seconds.
double drainRate(HWND form, double seconds) {
    const double count0 = receiveCount(form), t0 = bench::nowMicroseconds();
    Sleep(static_cast<DWORD>(seconds * 1000));
    const double count1 = receiveCount(form), t1 = bench::nowMicroseconds();
    return (count1 - count0) * 1e6 / (t1 - t0);
}

// Microseconds of one counters read and one fetch on channel, over seconds.
double pairTime(std::uint8_t channel, double seconds) {
    std::uint8_t data[8];
    std::uint8_t length = 0;
    std::uint32_t identifier = 0, busErrors = 0, reserved = 0, overruns = 0;
    unsigned pairs = 0, empty = 0;
    const double start = bench::nowMicroseconds(), end = start + seconds * 1e6;
    double now = start;
    while (now < end) {
        cpGetErrorCounters(channel, &busErrors, &reserved, &overruns);
        empty += cpGetCANMsg(channel, data, &length, &identifier) ? 0 : 1;
        ++pairs;
        now = bench::nowMicroseconds();
    }
    if (empty) std::printf("  (channel %u was empty at %u of %u fetches)\n", channel, empty, pairs);
    return (now - start) / pairs;
}

int drain(HWND form, int rounds, double seconds, std::uint8_t timing0, std::uint8_t timing1) {
    onBus(1, timing0, timing1);
    std::vector<double> pairs, rates, ratios;
    for (int round = 0; round < rounds; ++round) {
        cpDisableCAN(0);
        Sleep(300);  // canpanel takes what was left and idles
        pairs.push_back(pairTime(1, seconds / 2));
        onBus(0, timing0, timing1);
        Sleep(200);  // the queue fills again
        rates.push_back(drainRate(form, seconds));
        ratios.push_back(rates.back() * pairs.back() / 1e6);
    }
    const double pair = bench::median(pairs), rate = bench::median(rates);
    std::printf("request pair (counters + fetch): %.1f us (rounds %.1f-%.1f); bound 1/(2 x request) = %.0f messages/s\n",
                pair, bench::lowest(pairs), bench::highest(pairs), 1e6 / pair);
    std::printf("canpanel drain from a full queue: %.0f messages/s (rounds %.0f-%.0f)\n", rate, bench::lowest(rates),
                bench::highest(rates));
    std::printf("drain vs bound                  ratio %.3f  (rounds %.3f-%.3f)\n", rate * pair / 1e6,
                bench::lowest(ratios), bench::highest(ratios));
    return 0;
}

int flood(HWND form, double seconds, std::uint8_t timing0, std::uint8_t timing1) {
    onBus(0, timing0, timing1);
    cpResetErrorCounters(0);
    const double count0 = receiveCount(form), t0 = bench::nowMicroseconds();
    std::vector<double> answers;
    std::mt19937 pauses(kPauseSeed);
    std::uniform_real_distribution<double> pauseMicroseconds(0, kPassMicroseconds);
    while (bench::nowMicroseconds() - t0 < seconds * 1e6) {
        // Sleep's whole milliseconds, then the rest yielded away, so that the times do not bunch
        // at Sleep's granularity and the wait takes no core from canpanel.
        const double pause = pauseMicroseconds(pauses), sendAt = bench::nowMicroseconds() + pause;
        Sleep(static_cast<DWORD>(pause / 1000));
        while (bench::nowMicroseconds() < sendAt) Sleep(0);
        const double sent = bench::nowMicroseconds();
        DWORD_PTR result = 0;
        SendMessageTimeoutA(form, WM_NULL, 0, 0, SMTO_NORMAL, kAnswerTimeoutMs, &result);
        answers.push_back((bench::nowMicroseconds() - sent) / 1000);
    }
    std::uint32_t busErrors = 0, reserved = 0, overruns = 0;
    cpGetErrorCounters(0, &busErrors, &reserved, &overruns);
    const double count1 = receiveCount(form), t1 = bench::nowMicroseconds();
    const double drained = count1 - count0, elapsed = (t1 - t0) / 1e6;
    std::printf("window answers (%zu): median %.1f ms, 99th percentile %.1f ms, worst %.1f ms\n", answers.size(),
                bench::median(answers), bench::quantile(answers, 0.99), bench::highest(answers));
    std::printf("drained %.0f messages/s over %.0f s; overruns %u, %.1f %% of the frames that reached channel 0\n",
                drained / elapsed, elapsed, overruns, drained + overruns ? 100.0 * overruns / (drained + overruns) : 0.0);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    const bool drainMode = mode == "drain" && argc == 6, floodMode = mode == "flood" && argc == 5;
    if (!drainMode && !floodMode) {
        std::fprintf(stderr, "usage: panel_bench drain ROUNDS SECONDS T0 T1 | flood SECONDS T0 T1\n");
        return 2;
    }
    HWND form = findPanel();
    if (!form || cpConnectDriver() < 2) {
        std::fprintf(stderr, "panel_bench: no canpanel window, or the card's devices did not open\n");
        return 1;
    }
    auto byte = [](const char* text) { return static_cast<std::uint8_t>(std::strtoul(text, nullptr, 16)); };
    if (drainMode) return drain(form, std::atoi(argv[2]), std::atof(argv[3]), byte(argv[4]), byte(argv[5]));
    return flood(form, std::atof(argv[2]), byte(argv[3]), byte(argv[4]));
}
