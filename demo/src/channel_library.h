// The library functions that canpanel's handlers call, as they use them: the Win32 build forwards
// them to the bound Brenlo.dll, the unit tests to a fake. cpSetBusParamEx is not used by any handler.
#pragma once

#include <cstdint>

class ChannelLibrary {
public:
    virtual ~ChannelLibrary() = default;

    // False when the call could not be made at all (library or function missing); count is then
    // left as it was. Otherwise the count of channels opened.
    virtual bool cpConnectDriver(std::int32_t& count) = 0;

    virtual std::int32_t cpSendCANMsg(std::uint8_t channel, std::uint8_t* data, std::uint8_t length,
                                      std::int32_t identifier) = 0;
    virtual std::int32_t cpGetCANMsg(std::uint8_t channel, std::uint8_t* data, std::uint8_t* length,
                                     std::int32_t* identifier) = 0;
    virtual std::int32_t cpResetErrorCounters(std::uint8_t channel) = 0;
    virtual std::int32_t cpResetMsgQue(std::uint8_t channel) = 0;
    virtual std::int32_t cpSetBusParam(std::uint8_t channel, std::uint8_t timing0, std::uint8_t timing1,
                                       std::int32_t code1, std::int32_t mask1, std::int32_t code2,
                                       std::int32_t mask2) = 0;
    virtual std::uint8_t cpBlinkCommsLED(std::uint8_t channel, std::uint8_t blinkValue) = 0;
    virtual std::uint8_t cpBlinkErrorLED(std::uint8_t channel, std::uint8_t blinkValue) = 0;
    virtual std::int32_t cpGetErrorCounters(std::uint8_t channel, std::int32_t* busErrors,
                                            std::int32_t* reserved, std::int32_t* overruns) = 0;
    virtual std::int32_t cpDisableCAN(std::uint8_t channel) = 0;
};
