// The library's OS seam on the simulated card: the device names \\.\TLVDEV_0 to \\.\TLVDEV_19 open
// devices of the card that BRENLO_CARD chooses (virtualcard/shared_memory/card_name.h): by default
// one card of the user in shared memory, which every process of the user that loads the library
// reaches. Each device
// request is answered by the card's model under the card's lock at the time of the machine's
// monotonic clock, as the card's driver shell does. The sleeps are real: the library's 1 ms send
// retries and its 350 ms wait after bus parameters take as long as they do on Windows. A thread of
// the library moves the card on by that clock while it carries traffic (card_ticker.h).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "card_ticker.h"
#include "os_device_paths.h"
#include "os_layer.h"
#include "process_liveness.h"
#include "simulated_card.h"
#include "simulated_card_access.h"

namespace {

// Where OutputDebugStringA has a debugger to listen, Linux has none: the line goes to standard
// error only when this variable is set.
constexpr char kDebugOutputVariable[] = "BRENLO_DEBUG_OUTPUT";

// The card, or nullptr; a card that cannot be had is said once on standard error, whatever the
// debug variable, since the caller's only sign of it is that no device opens.
brenlo::sim::Card* card() {
    brenlo::sim::Card* const found = brenlo::sim::processCard();
    static const bool said =
        found == nullptr && std::fprintf(stderr, "libBrenlo: %s\n", brenlo::sim::processCardError().c_str()) > 0;
    static_cast<void>(said);
    return found;
}

// The card's clock ticks every millisecond while it carries traffic; one hold of the lock carries at
// most 10 ms of the card's time (about 180 frames of the busiest bus) when a tick comes late.
constexpr std::uint32_t kTickMicros = 1000;
constexpr std::uint64_t kTickStepMicros = 10000;

// Each process that uses a card keeps a ticker for it: whichever process holds the lock moves the
// card on, and a card whose traffic another process started is moved on from this process's first
// request that finds it carrying.
int tickCard() {
    int result = TLV_CARD_IDLE;
    if (brenlo::sim::Card* const shared = card())
        shared->run([&](TlvCard* model, std::uint64_t now) { result = tlvCardAdvance(model, now, kTickStepMicros); });
    return result;
}

// Under the card's lock, after a request that may have started traffic.
void keepTicking(TlvCard* model) {
    static tlv::CardTicker ticker(tickCard, kTickMicros);
    if (tlvCardCarrying(model)) ticker.wake();
}

// Handles are the model's handle number plus one, so that neither 0 nor the invalid value is ever
// one: each a listener of its own on the card.
brenlo::os::DeviceHandle handleOf(std::uint32_t cardHandle) {
    return reinterpret_cast<brenlo::os::DeviceHandle>(static_cast<std::uintptr_t>(cardHandle) + 1);
}

std::uint32_t cardHandleOf(brenlo::os::DeviceHandle handle) {
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(handle) - 1);
}

}  // namespace

namespace brenlo::os {

DeviceHandle openDevice(const char* path) {
    const unsigned device = deviceOfPath(path);
    sim::Card* const shared = device < TLV_DEVICE_COUNT ? card() : nullptr;
    if (shared == nullptr) return invalidHandle();
    const sim::Process self = sim::thisProcess();
    std::uint32_t opened = TLV_CARD_NO_HANDLE;
    bool full = false;
    shared->run([&](TlvCard* model, std::uint64_t) {
        shared->closeForEndedProcesses();
        if (!tlvCardDevicePresent(model, device)) return;
        opened = tlvCardHandleOpened(model, device);
        if (opened != TLV_CARD_NO_HANDLE && !sim::noteOpened(shared->openers(), self, device, opened)) {
            tlvCardHandleClosed(model, opened);
            opened = TLV_CARD_NO_HANDLE;
        }
        full = opened == TLV_CARD_NO_HANDLE;
    });
    if (full)
        std::fprintf(stderr, "libBrenlo: simulated card \"%s\": %u handles are open, no more can be\n",
                     shared->choice().name.c_str(), TLV_CARD_MAX_HANDLES);
    return opened != TLV_CARD_NO_HANDLE ? handleOf(opened) : invalidHandle();
}

bool deviceRequest(DeviceHandle device, std::uint32_t code, const void* in, std::uint32_t inSize,
                   void* out, std::uint32_t outSize, std::uint32_t* returned) {
    sim::Card* const shared = card();
    bool completed = false;
    if (shared != nullptr)
        shared->run([&](TlvCard* model, std::uint64_t now) {
            completed = tlvCardDeviceRequest(model, cardHandleOf(device), code, in, inSize, out, outSize, returned, now) != 0;
            keepTicking(model);
        });
    // As the driver shell: an answer longer than the caller's buffer is a failed request.
    if (!completed || *returned > outSize) {
        *returned = 0;
        return false;
    }
    return true;
}

void closeDevice(DeviceHandle device) {
    sim::Card* const shared = card();
    if (shared == nullptr) return;
    const sim::Process self = sim::thisProcess();
    shared->run([&](TlvCard* model, std::uint64_t) {
        // A handle the table no longer has was closed for this process already: the model's number
        // may be another opener's by now.
        if (sim::noteClosed(shared->openers(), self, cardHandleOf(device))) tlvCardHandleClosed(model, cardHandleOf(device));
    });
}

void sleepMilliseconds(std::uint32_t milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void debugOutput(const char* text) {
    if (std::getenv(kDebugOutputVariable) != nullptr) std::fprintf(stderr, "%s\n", text);
}

}  // namespace brenlo::os

extern "C" uint32_t tlvSimControlRequest(uint32_t code, const void* in, uint32_t inSize, void* out,
                                         uint32_t outSize, uint32_t* returned) {
    brenlo::sim::Card* const shared = card();
    if (shared == nullptr) {
        if (returned != nullptr) *returned = 0;
        return 0;
    }
    const bool completed = brenlo::sim::controlRequest(*shared, code, in, inSize, out, outSize, returned);
    shared->run([](TlvCard* model, std::uint64_t) { keepTicking(model); });
    return completed ? 1 : 0;
}
