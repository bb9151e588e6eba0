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
#include <mutex>
#include <string>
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

// The card attached, attaching it when there is none: each cpConnectDriver tries again after a
// failure. Why it cannot be had is said on standard error whenever the reason changes, whatever
// the debug variable, since the caller's only sign of it is that no device opens.
brenlo::sim::Card* attachCard() {
    brenlo::sim::Card* const found = brenlo::sim::attachedCard();
    if (found == nullptr) {
        static std::mutex saying;
        static std::string said;
        const std::string error = brenlo::sim::processCardError();
        std::lock_guard<std::mutex> hold(saying);
        if (error != said) std::fprintf(stderr, "libBrenlo: %s\n", error.c_str());
        said = error;
    }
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
    brenlo::sim::Card* const card = brenlo::sim::processCard();
    brenlo::sim::Operation op{};
    op.kind = brenlo::sim::OperationKind::advance;
    op.nowMicros = brenlo::sim::cardMicros();
    op.stepMicros = kTickStepMicros;
    int result = TLV_CARD_IDLE;
    if (card != nullptr) card->run([&](brenlo::sim::Card& held) { result = held.apply(op).advanced; });
    return result;
}

// After a request that may have started traffic.
void keepTicking(bool carrying) {
    static tlv::CardTicker ticker(tickCard, kTickMicros);
    if (carrying) ticker.wake();
}

// Handles are the model's handle number plus one, so that neither 0 nor the invalid value is ever
// one: each a listener of its own on the card.
brenlo::os::DeviceHandle handleOf(std::uint32_t cardHandle) {
    return reinterpret_cast<brenlo::os::DeviceHandle>(static_cast<std::uintptr_t>(cardHandle) + 1);
}

std::uint32_t cardHandleOf(brenlo::os::DeviceHandle handle) {
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(handle) - 1);
}

// A handle of this process on device, on the card's model and its table: the model's number of
// it, or TLV_CARD_NO_HANDLE.
std::uint32_t openHandle(brenlo::sim::Card& card, unsigned device) {
    brenlo::sim::Operation op{};
    op.kind = brenlo::sim::OperationKind::opened;
    op.device = device;
    op.handle = TLV_CARD_NO_HANDLE;
    op.process = brenlo::sim::thisProcess();
    brenlo::sim::Outcome outcome;
    bool full = false;
    card.run([&](brenlo::sim::Card& held) {
        held.closeForEndedProcesses();
        const bool present = tlvCardDevicePresent(held.model(), device) != 0;
        outcome = held.apply(op);
        full = present && !outcome.succeeded;
    });
    if (full)
        std::fprintf(stderr, "libBrenlo: simulated card \"%s\": %u handles are open, no more can be\n",
                     card.choice().name.c_str(), TLV_CARD_MAX_HANDLES);
    return outcome.succeeded ? outcome.handle : TLV_CARD_NO_HANDLE;
}

// A handle of this process closed, on the card's model and its table.
void closeHandle(brenlo::sim::Card& card, std::uint32_t handle) {
    brenlo::sim::Operation op{};
    op.kind = brenlo::sim::OperationKind::closed;
    op.handle = handle;
    op.process = brenlo::sim::thisProcess();
    card.run([&](brenlo::sim::Card& held) {
        held.closeForEndedProcesses();
        held.apply(op);
    });
}

}  // namespace

namespace brenlo::os {

DeviceHandle openDevice(const char* path) {
    const unsigned device = deviceOfPath(path);
    // cpConnectDriver opens TLVDEV_0 first and the others at once after it: the card is attached
    // (or tried again) at the first, and a failure there counts for the rest of that connect.
    sim::Card* const card = device == 0 ? attachCard() : device < TLV_DEVICE_COUNT ? sim::processCard() : nullptr;
    if (card == nullptr) return invalidHandle();
    const std::uint32_t opened = openHandle(*card, device);
    return opened != TLV_CARD_NO_HANDLE ? handleOf(opened) : invalidHandle();
}

bool deviceRequest(DeviceHandle device, std::uint32_t code, const void* in, std::uint32_t inSize,
                   void* out, std::uint32_t outSize, std::uint32_t* returned) {
    sim::Card* const card = sim::processCard();
    // The time is read before the lock is taken, so that the lock is held no longer than the
    // request needs (the card takes a time that comes late as its own latest).
    sim::Operation op{};
    op.kind = sim::OperationKind::deviceRequest;
    op.handle = cardHandleOf(device);
    op.code = code;
    op.inSize = inSize;
    op.outSize = outSize;
    op.order = sim::cardNanos();
    op.nowMicros = op.order / 1000;
    sim::Outcome outcome;
    // Answered in the device's own lane when the card is quiet, without waiting for other devices.
    const int alone = card != nullptr ? card->requestAlone(op, in, out, &outcome.returned) : TLV_CARD_NOT_ALONE;
    if (alone != TLV_CARD_NOT_ALONE)
        outcome.succeeded = alone == 1;
    else if (card != nullptr)
        card->run([&](sim::Card& held) { outcome = held.apply(op, in, out); });
    keepTicking(outcome.carrying);
    // As the driver shell: an answer longer than the caller's buffer is a failed request.
    *returned = outcome.succeeded && outcome.returned <= outSize ? outcome.returned : 0;
    return outcome.succeeded && outcome.returned <= outSize;
}

void closeDevice(DeviceHandle device) {
    if (sim::Card* const card = sim::processCard()) closeHandle(*card, cardHandleOf(device));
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
    brenlo::sim::Card* const card = attachCard();
    if (card == nullptr) {
        if (returned != nullptr) *returned = 0;
        return 0;
    }
    const bool completed = brenlo::sim::controlRequest(*card, code, in, inSize, out, outSize, returned);
    bool carrying = false;
    card->run([&](brenlo::sim::Card& held) { carrying = tlvCardCarrying(held.model()) != 0; });
    keepTicking(carrying);
    return completed ? 1 : 0;
}
