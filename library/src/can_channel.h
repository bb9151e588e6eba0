// One device of the card's driver: opened when the object is made, closed when it is destroyed.
// Each operation issues exactly one device request with a record built on the stack.
#pragma once

#include <cstdint>

#include "os_layer.h"

namespace brenlo {

class CanChannel {
public:
    // Opens the device of deviceNumber; whether that worked shows in isOpened().
    explicit CanChannel(unsigned deviceNumber);
    CanChannel(const CanChannel&) = delete;
    CanChannel& operator=(const CanChannel&) = delete;

    // Slot order of the operations is part of the object's layout: keep it.
    virtual std::uint32_t GetMsg(std::uint32_t* identifier, std::uint8_t* data, std::uint8_t* length);
    virtual std::uint32_t SendMsg(std::uint32_t identifier, const std::uint8_t* data, std::uint8_t length);
    virtual std::uint32_t ResetMsgQue();
    virtual std::uint8_t BlinkCommsLED(std::uint8_t blinkValue);
    virtual std::uint8_t BlinkErrorLED(std::uint8_t blinkValue);
    virtual std::uint32_t ReadStatusByte(std::uint8_t* status);
    virtual std::uint32_t SetBusParam(std::uint8_t timing0, std::uint8_t timing1, std::uint32_t code1,
                                      std::uint32_t mask1, std::uint32_t code2, std::uint32_t mask2);
    virtual std::uint32_t SetBusParamEx(std::uint8_t timing0, std::uint8_t timing1,
                                        std::uint8_t code1Byte0, std::uint8_t code1Byte1,
                                        std::uint8_t code2Byte0, std::uint8_t code2Byte1,
                                        std::uint8_t mask1Byte0, std::uint8_t mask1Byte1,
                                        std::uint8_t mask2Byte0, std::uint8_t mask2Byte1);
    virtual std::uint32_t GetErrorCounters(std::uint32_t* busErrors, std::uint32_t* reserved,
                                           std::uint32_t* overruns);
    virtual std::uint32_t ResetErrorCounters();
    virtual std::uint32_t DisableCAN();
    virtual ~CanChannel();

    bool isOpened() const { return isOpen != 0; }
    std::uint8_t channelOnCard() const { return cardChannel; }

private:
    bool request(std::uint32_t code, const void* in, std::uint32_t inSize, void* out,
                 std::uint32_t outSize, std::uint32_t* returned = nullptr);
    // A request whose only input is cardChannel and which answers nothing.
    std::uint32_t channelRequest(std::uint32_t code);
    std::uint8_t blink(std::uint32_t code, std::uint8_t blinkValue);
    std::uint32_t applyBusParams(BusParamRecord& record, std::uint8_t timing0, std::uint8_t timing1);

    std::uint8_t isOpen = 0;
    os::DeviceHandle deviceHandle = os::invalidHandle();
    std::uint8_t cardChannel = 0;
};

}  // namespace brenlo
