// Little-endian fields of the records, whatever the host. A record is a struct of bytes and of
// these field types, all of alignment 1, so it has no padding and needs no packing pragmas; the
// field types read and write as plain integers. Freestanding.
#pragma once

#include <cstdint>

namespace brenlo {

inline void storeLe16(std::uint8_t* at, std::uint16_t value) {
    at[0] = static_cast<std::uint8_t>(value);
    at[1] = static_cast<std::uint8_t>(value >> 8);
}
inline std::uint16_t loadLe16(const std::uint8_t* at) {
    return static_cast<std::uint16_t>(at[0] | at[1] << 8);
}

inline void storeLe32(std::uint8_t* at, std::uint32_t value) {
    storeLe16(at, static_cast<std::uint16_t>(value));
    storeLe16(at + 2, static_cast<std::uint16_t>(value >> 16));
}
inline std::uint32_t loadLe32(const std::uint8_t* at) {
    return static_cast<std::uint32_t>(loadLe16(at)) | static_cast<std::uint32_t>(loadLe16(at + 2)) << 16;
}

inline void storeLe64(std::uint8_t* at, std::uint64_t value) {
    storeLe32(at, static_cast<std::uint32_t>(value));
    storeLe32(at + 4, static_cast<std::uint32_t>(value >> 32));
}
inline std::uint64_t loadLe64(const std::uint8_t* at) {
    return loadLe32(at) | static_cast<std::uint64_t>(loadLe32(at + 4)) << 32;
}

// A record field: reads as its value, assigning a value stores it.
template <typename Value, void (*store)(std::uint8_t*, Value), Value (*load)(const std::uint8_t*)>
struct LeField {
    std::uint8_t bytes[sizeof(Value)];

    operator Value() const { return load(bytes); }
    LeField& operator=(Value value) {
        store(bytes, value);
        return *this;
    }
};

using Le16 = LeField<std::uint16_t, storeLe16, loadLe16>;
using Le32 = LeField<std::uint32_t, storeLe32, loadLe32>;
using Le64 = LeField<std::uint64_t, storeLe64, loadLe64>;

static_assert(sizeof(Le16) == 2 && alignof(Le16) == 1, "field layout");
static_assert(sizeof(Le32) == 4 && alignof(Le32) == 1, "field layout");
static_assert(sizeof(Le64) == 8 && alignof(Le64) == 1, "field layout");

}  // namespace brenlo
