// One sender against the bus's capacity under Wine: cpSendCANMsg in a loop on channel 0 at each
// standard bit rate, 8-byte and empty frames, for a window of the card's clock after the transmit
// queue has filled. The share is the frames that left the bus in the window times each one's time
// on the bus (the bus log's newest frame) over the window: 1.0 is a bus never idle.
//
//   send_bench SECONDS      the window at each rate, at least 100 frames' time
#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "Brenlo.h"
#include "facts.h"
#include "card_control.h"
#include "win32_transport.h"

namespace {

struct Rate {
    std::uint32_t bitRate;
    std::uint8_t timing0, timing1;
};

#define SEND_BENCH_RATE(bitRate, timing0, timing1) {bitRate, timing0, timing1},
constexpr Rate kRates[] = {BRENLO_BIT_TIMINGS(SEND_BENCH_RATE)};
#undef SEND_BENCH_RATE

tlv::CtlCardStateRecord cardState(tlv::CardControl& control) {
    tlv::CtlCardStateRecord state{};
    control.cardState(state);
    return state;
}

// The newest frame's time on the bus.
std::uint64_t lastFrameMicros(tlv::CardControl& control) {
    const tlv::CtlCardStateRecord state = cardState(control);
    tlv::LogRead<tlv::BusLogEntryRecord> read;
    if (state.busLogNextSeq == 0 || !control.readAllBusLog(state.busLogNextSeq - 1, read) || read.entries.empty()) return 0;
    return read.entries.back().endMicros - read.entries.back().startMicros;
}

struct Share {
    double framesPerSecond, ofTheBus;
};

Share share(tlv::CardControl& control, const Rate& rate, std::uint8_t length, double seconds) {
    control.resetToDefaults();
    cpSetBusParam(0, rate.timing0, rate.timing1, 0, 0x7FF, 0, 0x7FF);
    std::uint8_t data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    for (std::uint32_t n = 0; n < tlv::kDefaultTransmitDepth; ++n) cpSendCANMsg(0, data, length, 0x100);
    // 100 frames of the longest kind at least: 135 bits.
    const double longest = 135e6 / rate.bitRate;
    const double window = seconds * 1e6 > 100.0 * longest ? seconds * 1e6 : 100.0 * longest;
    const tlv::CtlCardStateRecord start = cardState(control);
    tlv::CtlCardStateRecord now = start;
    for (unsigned sends = 1; now.nowMicros - start.nowMicros < window; ++sends) {
        cpSendCANMsg(0, data, length, 0x100);
        if (sends % 16 == 0) now = cardState(control);
    }
    now = cardState(control);
    const double left = static_cast<double>(now.busLogNextSeq - start.busLogNextSeq);
    const double micros = static_cast<double>(now.nowMicros - start.nowMicros);
    return {left * 1e6 / micros, left * static_cast<double>(lastFrameMicros(control)) / micros};
}

}  // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 1.0;
    tlv::Win32Transport transport;
    tlv::CardControl control(transport);
    if (!transport.open() || cpConnectDriver() < 1) {
        std::fprintf(stderr, "send_bench: the card's control device or TLVDEV_0 did not open\n");
        return 1;
    }
    for (const Rate& rate : kRates)
        for (std::uint8_t length : {8, 0}) {
            const Share figures = share(control, rate, length, seconds);
            std::printf("cpSendCANMsg at %7u bit/s, %u-byte frames: %8.1f frames/s, share of the bus %.3f\n",
                        unsigned{rate.bitRate}, unsigned{length}, figures.framesPerSecond, figures.ofTheBus);
        }
    control.resetToDefaults();
    return 0;
}
