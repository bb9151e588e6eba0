// The library allocates nothing per request: over 100,000 sends, receives and counter reads
// through the answering double, no heap allocation at all. Every global operator new of this
// program counts; under AddressSanitizer its allocator hook counts every malloc as well.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "Brenlo.h"
#include "answering_os.h"

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's allocator interface; GCC ships no header for it.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*onMalloc)(const volatile void*, std::size_t),
                                                         void (*onFree)(const volatile void*));
#define BRENLO_COUNT_MALLOC 1
#endif

namespace {

std::atomic<bool> counting{false};
std::atomic<long> allocations{0};

void* counted(std::size_t size) {
    if (counting) ++allocations;
    if (void* memory = std::malloc(size ? size : 1)) return memory;
    throw std::bad_alloc();
}

#ifdef BRENLO_COUNT_MALLOC
void onMalloc(const volatile void*, std::size_t) {
    if (counting) ++allocations;
}
void onFree(const volatile void*) {}
const bool mallocHooked = __sanitizer_install_malloc_and_free_hooks(onMalloc, onFree) == 1;
#endif

// Counts what happens in its lifetime only: the test framework allocates around it.
struct AllocationWindow {
    AllocationWindow() {
        allocations = 0;
        counting = true;
    }
    ~AllocationWindow() { counting = false; }
};

}  // namespace

void* operator new(std::size_t size) { return counted(size); }
void* operator new[](std::size_t size) { return counted(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    if (counting) ++allocations;
    return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }

TEST(NoAllocation, TheCounterSeesAnAllocation) {
    long seen = 0;
    {
        AllocationWindow window;
        int* volatile allocated = new int(1);  // volatile: the pair may not be optimised away
        delete allocated;
        seen = allocations;
    }
    EXPECT_GE(seen, 1);
}

#ifdef BRENLO_COUNT_MALLOC
TEST(NoAllocation, TheCounterSeesAMalloc) {
    ASSERT_TRUE(mallocHooked);
    long seen = 0;
    {
        AllocationWindow window;
        void* volatile memory = std::malloc(24);
        std::free(memory);
        seen = allocations;
    }
    EXPECT_GE(seen, 1);
}
#endif

TEST(NoAllocation, HundredThousandSendsAndReceivesAllocateNothing) {
    ASSERT_EQ(cpConnectDriver(), 2u);  // the channel objects are made here, before counting
    const std::uint64_t requestsBefore = answering::requestCount();
    std::uint8_t sent[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    std::uint8_t received[8] = {};
    std::uint8_t length = 0;
    std::uint32_t identifier = 0, busErrors = 0, reserved = 0, overruns = 0;
    std::uint32_t failures = 0;
    long seen = 0;
    {
        AllocationWindow window;
        for (int i = 0; i < 100000; ++i) {
            failures += 1 - cpSendCANMsg(0, sent, 8, 0x700u + static_cast<std::uint32_t>(i % 16));
            failures += 1 - cpGetErrorCounters(0, &busErrors, &reserved, &overruns);
            failures += 1 - cpGetCANMsg(1, received, &length, &identifier);
        }
        seen = allocations;
    }
    EXPECT_EQ(seen, 0);
    EXPECT_EQ(failures, 0u);
    EXPECT_EQ(answering::requestCount() - requestsBefore, 300000u);
    EXPECT_EQ(identifier, answering::kIdentifier);
    EXPECT_EQ(length, answering::kLength);
}
