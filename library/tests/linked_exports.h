// The library's exports as linked into a native test program, as members of one object like the
// Windows tests' run-time binding, for the checks that go through every export.
#pragma once

#include "Brenlo.h"
#include "exports.h"

struct LinkedExports {
#define BRENLO_LINKED_MEMBER(name, ...) static constexpr auto name = &::name;
    BRENLO_FOR_EACH_EXPORT(BRENLO_LINKED_MEMBER)
#undef BRENLO_LINKED_MEMBER
};
