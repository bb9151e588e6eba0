// BRENLO_DLL: the eleven functions of Brenlo.dll as canpanel's handlers call them. The Windows
// build binds them at run time (win32/BRENLO_DLL.cpp): the library is loaded by the name "Brenlo"
// at the first call of any of them, and each function is looked up at its own first call; the
// address is kept for later calls. The native tests link a recording fake instead.
//
// cpConnectDriver reports a call that cannot be made (no library, or no such function in it) in
// its result. For every other function the program's answer to a missing function is a message
// box naming it and then the end of the program, so they return the library's result only.
//
// The types are the Visual Basic module's (Byte and Long), written from the export table as the
// module is; win32/BRENLO_DLL.cpp types its function pointers from them.
#pragma once

#include <cstdint>

namespace BRENLO_DLL {

// BEGIN exports (written by tools/writer from protocol/exports.h)
// False when the call could not be made; count is then untouched.
bool cpConnectDriver(std::int32_t& count);

std::int32_t cpSendCANMsg(std::uint8_t channel, std::uint8_t* data, std::uint8_t length,
                          std::int32_t identifier);
std::int32_t cpGetCANMsg(std::uint8_t channel, std::uint8_t* data, std::uint8_t* length,
                         std::int32_t* identifier);
std::int32_t cpResetErrorCounters(std::uint8_t channel);
std::int32_t cpResetMsgQue(std::uint8_t channel);
std::int32_t cpSetBusParam(std::uint8_t channel, std::uint8_t timing0, std::uint8_t timing1,
                           std::int32_t code1, std::int32_t mask1, std::int32_t code2,
                           std::int32_t mask2);
std::int32_t cpSetBusParamEx(std::uint8_t channel, std::uint8_t timing0, std::uint8_t timing1,
                             std::uint8_t code1Byte0, std::uint8_t code1Byte1,
                             std::uint8_t code2Byte0, std::uint8_t code2Byte1,
                             std::uint8_t mask1Byte0, std::uint8_t mask1Byte1,
                             std::uint8_t mask2Byte0, std::uint8_t mask2Byte1);
std::uint8_t cpBlinkCommsLED(std::uint8_t channel, std::uint8_t blinkValue);
std::uint8_t cpBlinkErrorLED(std::uint8_t channel, std::uint8_t blinkValue);
std::int32_t cpGetErrorCounters(std::uint8_t channel, std::int32_t* busErrors,
                                std::int32_t* reserved, std::int32_t* overruns);
std::int32_t cpDisableCAN(std::uint8_t channel);
// END exports

}  // namespace BRENLO_DLL
