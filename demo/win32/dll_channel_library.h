// The handlers' library, served by the run-time binding of Brenlo.dll.
#pragma once

#include "BRENLO_DLL.h"
#include "channel_library.h"

// Passes each ChannelLibrary call to the BRENLO_DLL function of the same name, with the arguments
// in the same order, and returns its result unchanged. Nothing is stored, checked or converted on
// the way, so pointers, lengths and channel numbers reach the binding exactly as the caller gave
// them.
class DllChannelLibrary : public ChannelLibrary {
public:
    // The BRENLO_DLL:: qualifier matters in every forwarder: without it the name would find the
    // method itself and the call would recurse without end.
    bool cpConnectDriver(std::int32_t& count) override { return BRENLO_DLL::cpConnectDriver(count); }
    std::int32_t cpSendCANMsg(std::uint8_t channel, std::uint8_t* data, std::uint8_t length,
                              std::int32_t identifier) override {
        return BRENLO_DLL::cpSendCANMsg(channel, data, length, identifier);
    }
    std::int32_t cpGetCANMsg(std::uint8_t channel, std::uint8_t* data, std::uint8_t* length,
                             std::int32_t* identifier) override {
        return BRENLO_DLL::cpGetCANMsg(channel, data, length, identifier);
    }
    std::int32_t cpResetErrorCounters(std::uint8_t channel) override {
        return BRENLO_DLL::cpResetErrorCounters(channel);
    }
    std::int32_t cpResetMsgQue(std::uint8_t channel) override { return BRENLO_DLL::cpResetMsgQue(channel); }
    std::int32_t cpSetBusParam(std::uint8_t channel, std::uint8_t timing0, std::uint8_t timing1,
                               std::int32_t code1, std::int32_t mask1, std::int32_t code2,
                               std::int32_t mask2) override {
        // Each code is followed by its mask. The four share one type, so a swapped pair would
        // still compile.
        return BRENLO_DLL::cpSetBusParam(channel, timing0, timing1, code1, mask1, code2, mask2);
    }
    std::uint8_t cpBlinkCommsLED(std::uint8_t channel, std::uint8_t blinkValue) override {
        return BRENLO_DLL::cpBlinkCommsLED(channel, blinkValue);
    }
    std::uint8_t cpBlinkErrorLED(std::uint8_t channel, std::uint8_t blinkValue) override {
        return BRENLO_DLL::cpBlinkErrorLED(channel, blinkValue);
    }
    std::int32_t cpGetErrorCounters(std::uint8_t channel, std::int32_t* busErrors, std::int32_t* reserved,
                                    std::int32_t* overruns) override {
        return BRENLO_DLL::cpGetErrorCounters(channel, busErrors, reserved, overruns);
    }
    std::int32_t cpDisableCAN(std::uint8_t channel) override { return BRENLO_DLL::cpDisableCAN(channel); }
};
