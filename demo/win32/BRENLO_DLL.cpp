#include "BRENLO_DLL.h"

#include <windows.h>

#include <cstring>
#include <string>

#include "exports.h"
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

// The library's function behind a declaration of BRENLO_DLL.h: the same result and arguments,
// __stdcall (the called function removes its arguments, as the library's exports do);
// cpConnectDriver's count is the library's result.
template <typename Declaration>
struct Export;
template <typename Result, typename... Arguments>
struct Export<Result(Arguments...)> {
    using Pointer = Result(__stdcall*)(Arguments...);
};
template <typename Count>
struct Export<bool(Count&)> {
    using Pointer = Count(__stdcall*)();
};

// One slot per export of Brenlo.def, filled at its function's first call.
struct Slots {
#define BRENLO_DLL_SLOT(name, ...) Export<decltype(BRENLO_DLL::name)>::Pointer name = nullptr;
    BRENLO_FOR_EACH_EXPORT(BRENLO_DLL_SLOT)
#undef BRENLO_DLL_SLOT
} slots;

#define BOUND(name) bound(#name, slots.name)

}  // namespace

}  // namespace BRENLO_DLL

// Defined by their qualified names, so that each must match its declaration in BRENLO_DLL.h.
bool BRENLO_DLL::cpConnectDriver(std::int32_t& count) {
    if (!bind("cpConnectDriver", slots.cpConnectDriver)) return false;
    count = slots.cpConnectDriver();
    return true;
}

std::int32_t BRENLO_DLL::cpSendCANMsg(std::uint8_t channel, std::uint8_t* data, std::uint8_t length,
                                      std::int32_t identifier) {
    return BOUND(cpSendCANMsg)(channel, data, length, identifier);
}

std::int32_t BRENLO_DLL::cpGetCANMsg(std::uint8_t channel, std::uint8_t* data, std::uint8_t* length,
                                     std::int32_t* identifier) {
    return BOUND(cpGetCANMsg)(channel, data, length, identifier);
}

std::int32_t BRENLO_DLL::cpResetErrorCounters(std::uint8_t channel) {
    return BOUND(cpResetErrorCounters)(channel);
}

std::int32_t BRENLO_DLL::cpResetMsgQue(std::uint8_t channel) { return BOUND(cpResetMsgQue)(channel); }

std::int32_t BRENLO_DLL::cpSetBusParam(std::uint8_t channel, std::uint8_t timing0, std::uint8_t timing1,
                                       std::int32_t code1, std::int32_t mask1, std::int32_t code2, std::int32_t mask2) {
    return BOUND(cpSetBusParam)(channel, timing0, timing1, code1, mask1, code2, mask2);
}

std::int32_t BRENLO_DLL::cpSetBusParamEx(std::uint8_t channel, std::uint8_t timing0, std::uint8_t timing1,
                                         std::uint8_t code1Byte0, std::uint8_t code1Byte1, std::uint8_t code2Byte0,
                                         std::uint8_t code2Byte1, std::uint8_t mask1Byte0, std::uint8_t mask1Byte1,
                                         std::uint8_t mask2Byte0, std::uint8_t mask2Byte1) {
    return BOUND(cpSetBusParamEx)(channel, timing0, timing1, code1Byte0, code1Byte1, code2Byte0, code2Byte1,
                                  mask1Byte0, mask1Byte1, mask2Byte0, mask2Byte1);
}

std::uint8_t BRENLO_DLL::cpBlinkCommsLED(std::uint8_t channel, std::uint8_t blinkValue) {
    return BOUND(cpBlinkCommsLED)(channel, blinkValue);
}

std::uint8_t BRENLO_DLL::cpBlinkErrorLED(std::uint8_t channel, std::uint8_t blinkValue) {
    return BOUND(cpBlinkErrorLED)(channel, blinkValue);
}

std::int32_t BRENLO_DLL::cpGetErrorCounters(std::uint8_t channel, std::int32_t* busErrors, std::int32_t* reserved,
                                            std::int32_t* overruns) {
    return BOUND(cpGetErrorCounters)(channel, busErrors, reserved, overruns);
}

std::int32_t BRENLO_DLL::cpDisableCAN(std::uint8_t channel) { return BOUND(cpDisableCAN)(channel); }

