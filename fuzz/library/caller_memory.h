// The caller's variables for one exported call, each between guard bytes in one block: the data
// buffer, the length, the identifier and the three counters. Each starts with bytes from the
// fuzzer, and each pointer may be null by the fuzzer's choice. After the call, every byte outside
// the variables the call may write must be as it was.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>

#include "fuzz_check.h"
#include "fuzz_input.h"

namespace fuzz {

enum Variable : unsigned { kData, kLength, kIdentifier, kBusErrors, kReserved, kOverruns, kVariables };

class CallerMemory {
public:
    explicit CallerMemory(FuzzInput& input) {
        std::memset(block_, kGuardByte, sizeof block_);
        // Null pointers only when the top bit asks for them, so most calls have all their variables.
        const std::uint8_t nulls = input.byte();
        for (unsigned v = 0; v < kVariables; ++v) {
            input.bytes(block_ + kOffsets[v], kSizes[v]);
            isNull_[v] = (nulls & 0x80) != 0 && (nulls >> v & 1) != 0;
        }
        std::memcpy(before_, block_, sizeof block_);
    }

    std::uint8_t* data() { return bytesOf(kData); }
    std::uint8_t* length() { return bytesOf(kLength); }
    std::uint32_t* identifier() { return wordOf(kIdentifier); }
    std::uint32_t* busErrors() { return wordOf(kBusErrors); }
    std::uint32_t* reserved() { return wordOf(kReserved); }
    std::uint32_t* overruns() { return wordOf(kOverruns); }

    bool anyNull(std::initializer_list<Variable> variables) const {
        for (Variable v : variables)
            if (isNull_[v]) return true;
        return false;
    }
    // The variable's bytes as they are now and as they were before the call.
    const std::uint8_t* now(Variable v) const { return block_ + kOffsets[v]; }
    const std::uint8_t* before(Variable v) const { return before_ + kOffsets[v]; }
    std::uint32_t wordNow(Variable v) const {
        std::uint32_t value;
        std::memcpy(&value, now(v), sizeof value);
        return value;
    }

    // Every byte outside `written` is unchanged: guards and the variables the call must not touch.
    void requireOnlyWritten(std::initializer_list<Variable> written) const {
        bool writable[sizeof block_] = {};
        for (Variable v : written)
            for (unsigned i = 0; i < kSizes[v]; ++i) writable[kOffsets[v] + i] = true;
        for (unsigned i = 0; i < sizeof block_; ++i)
            FUZZ_REQUIRE(writable[i] || block_[i] == before_[i], "a write outside the call's outputs");
    }

private:
    static constexpr std::uint8_t kGuardByte = 0xA5;
    // Word variables on 4-byte boundaries; at least 4 guard bytes around every variable.
    static constexpr unsigned kOffsets[kVariables] = {8, 20, 28, 36, 44, 52};
    static constexpr unsigned kSizes[kVariables] = {8, 1, 4, 4, 4, 4};

    std::uint8_t* bytesOf(Variable v) { return isNull_[v] ? nullptr : block_ + kOffsets[v]; }
    std::uint32_t* wordOf(Variable v) {
        return isNull_[v] ? nullptr : reinterpret_cast<std::uint32_t*>(block_ + kOffsets[v]);
    }

    alignas(8) std::uint8_t block_[64];
    std::uint8_t before_[64];
    bool isNull_[kVariables];
};

}  // namespace fuzz
