/*
 * Fills the function pointers of a BrenloBinding from the library that BRENLO_DLL names. The steps
 * run in order, environment variable, LoadLibraryA, lookups, and the first that fails leaves its
 * reason in *failure.
 */
#include "brenlo_binding.h"

#include <windows.h>

#include <cstdlib>

namespace {

template <typename Function>
bool bind(HMODULE module, const char* name, Function& function) {
    // The cast takes the signature from the struct's member unchecked: a wrong declaration there
    // still binds and shows only when called.
    function = reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
    return function != nullptr;
}

}  // namespace

bool BrenloBinding::load(const char** failure) {
    const char* path = std::getenv("BRENLO_DLL");
    if (path == nullptr) {
        *failure = "BRENLO_DLL is not set";
        return false;
    }
    HMODULE module = LoadLibraryA(path);
    if (module == nullptr) {
        *failure = "LoadLibraryA(BRENLO_DLL) failed";
        return false;
    }
    // The && chain stops at the first name not found, so later pointers stay unassigned; call
    // through the struct only after true.
    const bool all = bind(module, "cpConnectDriver", cpConnectDriver) &&
                     bind(module, "cpSendCANMsg", cpSendCANMsg) && bind(module, "cpGetCANMsg", cpGetCANMsg) &&
                     bind(module, "cpResetErrorCounters", cpResetErrorCounters) &&
                     bind(module, "cpResetMsgQue", cpResetMsgQue) && bind(module, "cpSetBusParam", cpSetBusParam) &&
                     bind(module, "cpSetBusParamEx", cpSetBusParamEx) &&
                     bind(module, "cpBlinkCommsLED", cpBlinkCommsLED) &&
                     bind(module, "cpBlinkErrorLED", cpBlinkErrorLED) &&
                     bind(module, "cpGetErrorCounters", cpGetErrorCounters) &&
                     bind(module, "cpDisableCAN", cpDisableCAN);
    if (!all) *failure = "an export is missing";
    return all;
}
