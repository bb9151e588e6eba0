// Brenlo.dll bound at run time the way a Visual Basic caller declares it: every argument in one
// 32-bit slot (so a channel of 256 reaches the library as a full value), stdcall on 32-bit Windows.
// The members are the exports of Brenlo.def, each typed from its prototype in Brenlo.h.
#pragma once

#include <cstdint>
#include <type_traits>

#include "Brenlo.h"
#include "exports.h"

// A pointer to a function of Brenlo.h's type F, with every by-value argument widened to a slot.
template <typename F>
struct SlottedPointer;
template <typename R, typename... Arguments>
struct SlottedPointer<R BRENLO_CALL(Arguments...)> {
    template <typename T>
    using Slot = std::conditional_t<std::is_pointer_v<T>, T, std::uint32_t>;
    using type = R(BRENLO_CALL*)(Slot<Arguments>...);
};

struct BrenloBinding {
#define BRENLO_BINDING_MEMBER(name, ...) SlottedPointer<decltype(::name)>::type name = nullptr;
    BRENLO_FOR_EACH_EXPORT(BRENLO_BINDING_MEMBER)
#undef BRENLO_BINDING_MEMBER

    // Loads the DLL named by the environment variable BRENLO_DLL (a full path), or the one at
    // path, and looks up every export. False with a reason when anything is missing.
    bool load(const char** failure);
    bool load(const char* path, const char** failure);
};
