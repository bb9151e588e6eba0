/*
 * Loads the DLL from the caller's path or the one in BRENLO_DLL, and fills each function pointer
 * member by looking up the export of the same name.
 */
#include "brenlo_binding.h"

#include <windows.h>

#include <cstdlib>

namespace {

template <typename Function>
bool bind(HMODULE module, const char* name, Function& function) {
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
    return load(path, failure);
}

bool BrenloBinding::load(const char* path, const char** failure) {
    HMODULE module = LoadLibraryA(path);
    if (module == nullptr) {
        *failure = "LoadLibraryA failed";
        return false;
    }
    bool all = true;
// The && stops the lookups at the first missing export, so on a first load the members after it
// stay null.
#define BRENLO_BIND(name, ...) all = all && bind(module, #name, name);
    BRENLO_FOR_EACH_EXPORT(BRENLO_BIND)
#undef BRENLO_BIND
    if (!all) *failure = "an export is missing";
    return all;
}
