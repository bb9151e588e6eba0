// How the native reader keeps up with a saturated 1 Mbit/s bus of the shortest frames while nobody
// takes for half a second at a time: of 40,000 frames, those the ring kept and those the card's
// 256-frame queue (12 ms of this bus) lost while the reader was held up, with the load of the
// machine, and the widest gap between two frames' stamps. On an idle machine nothing is lost; what
// a busy one costs is this figure, not a test's verdict.
//
//   reader_keeps_up [ROUNDS]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "Brenlo.h"
#include "brenlo_reader.h"
#include "control_protocol.h"
#include "simulated_card.h"

namespace {

constexpr std::uint8_t kChannel = 1, kTiming0 = 0x00, kTiming1 = 0x14;  // 1 Mbit/s
constexpr std::uint32_t kFrames = 40'000;
constexpr std::uint32_t kRingEntries = 212'767;

template <typename Record>
bool control(tlv::ControlRequest request, const Record* record, void* answer = nullptr, std::uint32_t answerSize = 0) {
    std::uint32_t returned = 0;
    return tlvSimControlRequest(tlv::controlCode(request), record, record ? sizeof *record : 0, answer, answerSize,
                                &returned) == 1;
}

std::uint32_t cardOverruns() {
    tlv::CtlValueRecord query{};
    query.value = kChannel;
    tlv::CtlDeviceStateRecord state{};
    control(tlv::ControlRequest::deviceState, &query, &state, sizeof state);
    return state.overruns;
}

double loadAverage() {
    double load = 0;
    if (FILE* file = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(file, "%lf", &load) != 1) load = 0;
        std::fclose(file);
    }
    return load;
}

bool round(int number) {
    if (!control<tlv::CtlValueRecord>(tlv::ControlRequest::resetToDefaults, nullptr) || cpConnectDriver() < 2 ||
        cpSetBusParam(kChannel, kTiming0, kTiming1, 0, 0x7FF, 0, 0x7FF) != 1)
        return false;
    BrenloReader* reader = brenloReaderStart(kChannel, 1e6, 0.0002, kRingEntries);
    if (reader == nullptr) return false;
    tlv::CtlGeneratorRecord generator{};
    generator.timing0 = kTiming0;
    generator.timing1 = kTiming1;
    generator.identifier = 0x100;
    generator.count = kFrames;
    control(tlv::ControlRequest::startGenerator, &generator);
    std::vector<BrenloReaderEntry> batch(4096);
    std::uint32_t frames = 0;
    double previous = 0, widestGap = 0;
    for (int spell = 0; spell < 6; ++spell) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        std::int32_t count;
        while ((count = brenloReaderWait(reader, batch.data(), static_cast<std::uint32_t>(batch.size()), 0)) > 0) {
            for (std::int32_t n = 0; n < count; ++n) {
                if (batch[n].kind != BRENLO_READER_FRAME) continue;
                if (frames++) widestGap = std::max(widestGap, batch[n].hostTime - previous);
                previous = batch[n].hostTime;
            }
        }
    }
    std::printf("round %d: %5u of %u frames kept, %4u lost in the card's queue, widest gap %5.1f ms, load %.1f\n",
                number, frames, kFrames, cardOverruns(), widestGap * 1e3, loadAverage());
    brenloReaderFree(reader);
    cpDisableCAN(kChannel);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 3;
    for (int n = 1; n <= rounds; ++n) {
        if (!round(n)) {
            std::fprintf(stderr, "reader_keeps_up: the simulated card or the reader did not start\n");
            return 1;
        }
    }
    return 0;
}
