#include "BRENLO_DLL.h"

#include <windows.h>

#include <cstring>
#include <string>

#include "panel_texts.h"

namespace BRENLO_DLL {

namespace {

HMODULE library = nullptr;

// Takes the current directory out of the search for libraries, so that a Brenlo.dll planted in
// whatever folder the program was started from is never loaded. The program's own folder, the
// system folders, the Windows folder and PATH are still searched, in the standard order.
// SetDllDirectoryA("") does that on Windows but not under Wine 8, which then still searches the
// current directory; a named directory takes the current directory's place on both, and the
// program's own folder, named there, is searched first anyway.
void excludeCurrentDirectory() {
    char path[MAX_PATH * 4];
    const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    char* lastSeparator = length && length < sizeof path ? std::strrchr(path, '\\') : nullptr;
    if (lastSeparator) {
        *lastSeparator = '\0';
        SetDllDirectoryA(path);
    } else {
        SetDllDirectoryA("");
    }
}

HMODULE loadedLibrary() {
    if (!library) {
        excludeCurrentDirectory();
        library = LoadLibraryA("Brenlo");
    }
    return library;
}

template <typename Function>
bool bind(const char* name, Function& slot) {
    if (slot) return true;
    HMODULE module = loadedLibrary();
    if (!module) return false;
    slot = reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
    return slot != nullptr;
}

[[noreturn]] void endForMissingFunction(const char* name) {
    const std::string text = std::string("The function ") + name +
                             " was not found in Brenlo.dll. The program cannot go on and ends now.";
    MessageBoxA(nullptr, text.c_str(), panel_texts::kAppTitle, MB_OK | MB_ICONERROR | MB_TASKMODAL);
    ExitProcess(1);
}

template <typename Function>
Function bound(const char* name, Function& slot) {
    if (!bind(name, slot)) endForMissingFunction(name);
    return slot;
}

// One slot per function, filled at its first call. __stdcall: the called function removes its
// arguments, as the library's exports do.
std::int32_t(__stdcall* connectDriver)() = nullptr;
std::int32_t(__stdcall* sendCANMsg)(std::uint8_t, std::uint8_t*, std::uint8_t, std::int32_t) = nullptr;
std::int32_t(__stdcall* getCANMsg)(std::uint8_t, std::uint8_t*, std::uint8_t*, std::int32_t*) = nullptr;
std::int32_t(__stdcall* resetErrorCounters)(std::uint8_t) = nullptr;
std::int32_t(__stdcall* resetMsgQue)(std::uint8_t) = nullptr;
std::int32_t(__stdcall* setBusParam)(std::uint8_t, std::uint8_t, std::uint8_t, std::int32_t, std::int32_t,
                                       std::int32_t, std::int32_t) = nullptr;
std::int32_t(__stdcall* setBusParamEx)(std::uint8_t, std::uint8_t, std::uint8_t, std::uint8_t, std::uint8_t,
                                         std::uint8_t, std::uint8_t, std::uint8_t, std::uint8_t, std::uint8_t,
                                         std::uint8_t) = nullptr;
std::uint8_t(__stdcall* blinkCommsLED)(std::uint8_t, std::uint8_t) = nullptr;
std::uint8_t(__stdcall* blinkErrorLED)(std::uint8_t, std::uint8_t) = nullptr;
std::int32_t(__stdcall* getErrorCounters)(std::uint8_t, std::int32_t*, std::int32_t*, std::int32_t*) = nullptr;
std::int32_t(__stdcall* disableCAN)(std::uint8_t) = nullptr;

}  // namespace

bool cpConnectDriver(std::int32_t& count) {
    if (!bind("cpConnectDriver", connectDriver)) return false;
    count = connectDriver();
    return true;
}

std::int32_t cpSendCANMsg(std::uint8_t channel, std::uint8_t* data, std::uint8_t length,
                          std::int32_t identifier) {
    return bound("cpSendCANMsg", sendCANMsg)(channel, data, length, identifier);
}

std::int32_t cpGetCANMsg(std::uint8_t channel, std::uint8_t* data, std::uint8_t* length,
                         std::int32_t* identifier) {
    return bound("cpGetCANMsg", getCANMsg)(channel, data, length, identifier);
}

std::int32_t cpResetErrorCounters(std::uint8_t channel) {
    return bound("cpResetErrorCounters", resetErrorCounters)(channel);
}

std::int32_t cpResetMsgQue(std::uint8_t channel) { return bound("cpResetMsgQue", resetMsgQue)(channel); }

std::int32_t cpSetBusParam(std::uint8_t channel, std::uint8_t timing0, std::uint8_t timing1,
                           std::int32_t code1, std::int32_t mask1, std::int32_t code2, std::int32_t mask2) {
    return bound("cpSetBusParam", setBusParam)(channel, timing0, timing1, code1, mask1, code2, mask2);
}

std::int32_t cpSetBusParamEx(std::uint8_t channel, std::uint8_t timing0, std::uint8_t timing1,
                             std::uint8_t code1Byte0, std::uint8_t code1Byte1, std::uint8_t code2Byte0,
                             std::uint8_t code2Byte1, std::uint8_t mask1Byte0, std::uint8_t mask1Byte1,
                             std::uint8_t mask2Byte0, std::uint8_t mask2Byte1) {
    return bound("cpSetBusParamEx", setBusParamEx)(channel, timing0, timing1, code1Byte0, code1Byte1,
                                                   code2Byte0, code2Byte1, mask1Byte0, mask1Byte1,
                                                   mask2Byte0, mask2Byte1);
}

std::uint8_t cpBlinkCommsLED(std::uint8_t channel, std::uint8_t blinkValue) {
    return bound("cpBlinkCommsLED", blinkCommsLED)(channel, blinkValue);
}

std::uint8_t cpBlinkErrorLED(std::uint8_t channel, std::uint8_t blinkValue) {
    return bound("cpBlinkErrorLED", blinkErrorLED)(channel, blinkValue);
}

std::int32_t cpGetErrorCounters(std::uint8_t channel, std::int32_t* busErrors, std::int32_t* reserved,
                                std::int32_t* overruns) {
    return bound("cpGetErrorCounters", getErrorCounters)(channel, busErrors, reserved, overruns);
}

std::int32_t cpDisableCAN(std::uint8_t channel) { return bound("cpDisableCAN", disableCAN)(channel); }

}  // namespace BRENLO_DLL
