// The exported functions and the channel table behind them. Each function checks its arguments and
// hands the work to the channel's object; only the send is ever retried.
#include <new>

#include "Brenlo.h"
#include "can_channel.h"
#include "channel_table.h"
#include "facts.h"

namespace {

using brenlo::CanChannel;
using brenlo::kDeviceCount;

using facts::kSendAttempts;
using facts::kSendRetryMilliseconds;

// Constant-initialised, so the table is empty as soon as the library is loaded. The objects are
// never freed at unload: devices stay open until the process ends.
CanChannel* channelTable[kDeviceCount];

// The table entry for a channel, or null for a channel of 20 or more and for an empty entry.
CanChannel* entry(std::uint8_t channel) {
    // The bound is tested before the table is indexed, so channel 19 reads the last slot while 20
    // or 255 gives null. A non-null entry can still hold a channel whose device did not open.
    return channel < kDeviceCount ? channelTable[channel] : nullptr;
}

}  // namespace

void brenlo::emptyChannelTable() {
    // The loop takes each slot by reference so that the null lands in the table itself. Deleting a
    // null slot does nothing, so an empty or partly filled table is fine here.
    for (CanChannel*& slot : channelTable) {
        delete slot;
        slot = nullptr;
    }
}

extern "C" {

// The result counts the devices that opened and does not say which: with devices 2, 5 and 19
// present it is 3, and the channels to use are still 2, 5 and 19. A device that fails to open
// keeps its object in the table.
BRENLO_API std::uint32_t BRENLO_CALL cpConnectDriver(void) {
    // Must come before the loop, which overwrites the slots: the old objects would be lost with
    // their devices still open.
    brenlo::emptyChannelTable();
    std::uint32_t opened = 0;
    for (unsigned n = 0; n < kDeviceCount; ++n) {
        // A failed allocation leaves a null slot instead of throwing through the C interface, and
        // the remaining devices are still tried.
        channelTable[n] = new (std::nothrow) CanChannel(n);
        if (channelTable[n] && channelTable[n]->isOpened()) ++opened;
    }
    return opened;
}

BRENLO_API std::uint32_t BRENLO_CALL cpSendCANMsg(std::uint8_t channel, const std::uint8_t* data,
                                                  std::uint8_t length, std::uint32_t identifier) {
    // The whole length byte is checked here because SendMsg looks at its low four bits alone: 0x18
    // would pass there as 8.
    if (channel >= kDeviceCount || length > brenlo::kMaxDataLength) return 0;
    if (length != 0 && data == nullptr) return 0;
    CanChannel* target = entry(channel);
    // Without the isOpened() test a channel that did not open would fail every attempt and sleep
    // after each one before returning 0.
    if (target == nullptr || !target->isOpened()) return 0;
    for (unsigned attempt = 0; attempt < kSendAttempts; ++attempt) {
        if (target->SendMsg(identifier, data, length)) return 1;
        // The sleep follows every refusal, the last one too: 749 refusals cost 749 sleeps and then
        // succeed, 750 cost 750 sleeps and return 0.
        brenlo::os::sleepMilliseconds(kSendRetryMilliseconds);
    }
    return 0;
}

BRENLO_API std::uint32_t BRENLO_CALL cpGetCANMsg(std::uint8_t channel, std::uint8_t* data,
                                                 std::uint8_t* length, std::uint32_t* identifier) {
    CanChannel* target = entry(channel);
    // GetMsg writes through all three pointers, so they are checked before it runs. A result of 0
    // from GetMsg itself does not mean untouched outputs: a received length of 9 is stored and
    // still gives 0.
    if (target == nullptr || data == nullptr || length == nullptr || identifier == nullptr) return 0;
    return target->GetMsg(identifier, data, length);
}

BRENLO_API std::uint32_t BRENLO_CALL cpResetErrorCounters(std::uint8_t channel) {
    CanChannel* target = entry(channel);
    return target ? target->ResetErrorCounters() : 0;
}

BRENLO_API std::uint32_t BRENLO_CALL cpResetMsgQue(std::uint8_t channel) {
    CanChannel* target = entry(channel);
    return target ? target->ResetMsgQue() : 0;
}

BRENLO_API std::uint32_t BRENLO_CALL cpSetBusParam(std::uint8_t channel, std::uint8_t timing0,
                                                   std::uint8_t timing1, std::uint32_t code1,
                                                   std::uint32_t mask1, std::uint32_t code2,
                                                   std::uint32_t mask2) {
    // The arguments alternate code and mask here, while cpSetBusParamEx takes both codes before
    // both masks.
    CanChannel* target = entry(channel);
    return target ? target->SetBusParam(timing0, timing1, code1, mask1, code2, mask2) : 0;
}

BRENLO_API std::uint32_t BRENLO_CALL cpSetBusParamEx(std::uint8_t channel, std::uint8_t timing0,
                                                     std::uint8_t timing1, std::uint8_t code1Byte0,
                                                     std::uint8_t code1Byte1, std::uint8_t code2Byte0,
                                                     std::uint8_t code2Byte1, std::uint8_t mask1Byte0,
                                                     std::uint8_t mask1Byte1, std::uint8_t mask2Byte0,
                                                     std::uint8_t mask2Byte1) {
    // All ten values have the same type, so two swapped arguments would compile without a
    // complaint.
    CanChannel* target = entry(channel);
    return target ? target->SetBusParamEx(timing0, timing1, code1Byte0, code1Byte1, code2Byte0,
                                          code2Byte1, mask1Byte0, mask1Byte1, mask2Byte0, mask2Byte1)
                  : 0;
}

BRENLO_API std::uint8_t BRENLO_CALL cpBlinkCommsLED(std::uint8_t channel, std::uint8_t blinkValue) {
    CanChannel* target = entry(channel);
    return target ? target->BlinkCommsLED(blinkValue) : 0;
}

BRENLO_API std::uint8_t BRENLO_CALL cpBlinkErrorLED(std::uint8_t channel, std::uint8_t blinkValue) {
    CanChannel* target = entry(channel);
    return target ? target->BlinkErrorLED(blinkValue) : 0;
}

BRENLO_API std::uint32_t BRENLO_CALL cpGetErrorCounters(std::uint8_t channel, std::uint32_t* busErrors,
                                                        std::uint32_t* reserved,
                                                        std::uint32_t* overruns) {
    CanChannel* target = entry(channel);
    // On this early return the counters keep their values. A channel that has an object but no
    // open device goes on to GetErrorCounters, which clears them and also returns 0.
    if (target == nullptr || busErrors == nullptr || reserved == nullptr || overruns == nullptr) return 0;
    return target->GetErrorCounters(busErrors, reserved, overruns);
}

BRENLO_API std::uint32_t BRENLO_CALL cpDisableCAN(std::uint8_t channel) {
    // The object stays in the table and its device stays open, so later calls on the channel still
    // reach it.
    CanChannel* target = entry(channel);
    return target ? target->DisableCAN() : 0;
}

}  // extern "C"
