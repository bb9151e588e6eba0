// Brenlo.dll bound at run time the way a Visual Basic caller declares it: every argument in one
// 32-bit slot (so a channel of 256 reaches the library as a full value), stdcall on 32-bit Windows.
#pragma once

#include <cstdint>

#define VB_CALL __stdcall

struct BrenloBinding {
    using Slot = std::uint32_t;
    std::uint32_t(VB_CALL* cpConnectDriver)();
    std::uint32_t(VB_CALL* cpSendCANMsg)(Slot channel, const std::uint8_t* data, Slot length, Slot identifier);
    std::uint32_t(VB_CALL* cpGetCANMsg)(Slot channel, std::uint8_t* data, std::uint8_t* length, std::uint32_t* identifier);
    std::uint32_t(VB_CALL* cpResetErrorCounters)(Slot channel);
    std::uint32_t(VB_CALL* cpResetMsgQue)(Slot channel);
    std::uint32_t(VB_CALL* cpSetBusParam)(Slot channel, Slot timing0, Slot timing1, Slot code1, Slot mask1,
                                          Slot code2, Slot mask2);
    std::uint32_t(VB_CALL* cpSetBusParamEx)(Slot channel, Slot timing0, Slot timing1, Slot c1b0, Slot c1b1,
                                            Slot c2b0, Slot c2b1, Slot m1b0, Slot m1b1, Slot m2b0, Slot m2b1);
    std::uint8_t(VB_CALL* cpBlinkCommsLED)(Slot channel, Slot blinkValue);
    std::uint8_t(VB_CALL* cpBlinkErrorLED)(Slot channel, Slot blinkValue);
    std::uint32_t(VB_CALL* cpGetErrorCounters)(Slot channel, std::uint32_t* busErrors, std::uint32_t* reserved,
                                               std::uint32_t* overruns);
    std::uint32_t(VB_CALL* cpDisableCAN)(Slot channel);

    // Loads the DLL named by the environment variable BRENLO_DLL (a full path) and looks up all
    // eleven functions. False with a reason when anything is missing.
    bool load(const char** failure);
};
